/*
 * Builds one custom list tab and carries out its commands: loading through the subclass's readRows
 * while a progress panel pumps events, importing a CSV file under a folder write lock, editing or
 * deleting rows, emptying the table and exporting. Each command that changes data writes the table
 * first through CustomListTable, and only then updates or reloads the model. The m_loading flag
 * and the context's isBusy keep a load, an import or an emptying from starting while events are
 * pumped during another. addTabs wires the two concrete tabs together.
 */
#include "target/CustomListView.h"

#include "api/ProgressState.h"
#include "session/FolderWrite.h"
#include "session/Prompter.h"
#include "source/SourceListData.h"
#include "target/CustomListTable.h"
#include "target/CustomPriceListView.h"
#include "target/CustomStockListView.h"
#include "ui/ListClipboard.h"
#include "ui/ListExport.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString loadingCaption()
{
    return u"读取数据中..."_s;
}

} // namespace

CustomListView::CustomListView(const CustomListContext &context, CustomListImport::List kind,
                               CustomListModel *model, const QString &listName, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_kind(kind)
    , m_model(model)
{
    // Reparenting makes the view own the model, so the model is destroyed with the tab.
    m_model->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto *bar = new QWidget(this);
    // The stock tab's bar is wide: it must not set a minimum width for the whole window.
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_topBar = new QHBoxLayout(bar);
    m_topBar->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);

    m_list = new ListView(this);
    m_list->setObjectName(listName);
    m_list->setModel(m_model);
    QHeaderView *header = m_list->header();
    // Each column starts at its configured width, widened to the header's size hint when the
    // caption needs more room.
    for (int column = 0; column < m_model->columnCount(); ++column)
        header->resizeSection(
            column, std::max(m_model->columnWidth(column), header->sectionSizeHint(column)));
    layout->addWidget(m_list, 1);

    m_footer = new QLabel(SourceListData::shownText(0), this);
    layout->addWidget(m_footer);

    buildMenu();
    connect(m_list, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_list->viewport()->mapToGlobal(at)); });
}

CustomListView::~CustomListView() = default;

void CustomListView::addTabs(QTabWidget *tabs, const CustomListContext &context)
{
    auto *prices = new CustomPriceListView(context, tabs);
    auto *stock = new CustomStockListView(context, tabs);
    tabs->addTab(prices, u"自宝义商品价格列表"_s);
    tabs->addTab(stock, u"自宝义商品库存列表"_s);
    // The export submenu of either tab offers both lists.
    for (CustomListView *view :
         {static_cast<CustomListView *>(prices), static_cast<CustomListView *>(stock)}) {
        // The submenu is found by the object name buildMenu gave it. Both tabs get an item for
        // each list, and each item exports from the list it names, not from the tab where it is
        // clicked.
        QMenu *exports = view->m_menu->findChild<QMenu *>(u"_ExportMenu"_s);
        exports->addAction(u"导出自定义商品价格列表数据..."_s, prices, &CustomListView::exportList);
        exports->addAction(u"导出自定义商品库存列表数据..."_s, stock, &CustomListView::exportList);
    }
    // prices is the connection's context object, so the connection ends when the price tab is
    // destroyed. A tab reloads with an empty keyword each time it becomes current.
    QObject::connect(tabs, &QTabWidget::currentChanged, prices, [tabs, prices, stock](int index) {
        if (tabs->widget(index) == prices)
            prices->reload();
        else if (tabs->widget(index) == stock)
            stock->reload();
    });
}

void CustomListView::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->addAction(u"全选(&A)        "_s, m_list, &QTreeView::selectAll);
    m_copyMenu = m_menu->addMenu(u"复制文本"_s);
    m_menu->addSeparator();
    // Each edit item captures only its column; editCell looks the edit up again in cellEdits by
    // that column.
    for (const CustomListTable::CellEdit &edit : CustomListTable::cellEdits(m_kind)) {
        const int column = edit.column;
        m_menu->addAction(edit.menuText, this, [this, column] { editCell(column); });
    }
    m_menu->addSeparator();
    QMenu *exports = m_menu->addMenu(u"导出(&E)"_s);
    // addTabs searches for this object name.
    exports->setObjectName(u"_ExportMenu"_s);
    m_menu->addSeparator();
    m_menu->addAction(u"删除选中项(&D)"_s, this, &CustomListView::deleteSelected);
    QMenu *advanced = m_menu->addMenu(u"高级功能"_s);
    advanced->addAction(m_kind == CustomListImport::List::Price ? u"清空自定义商品价格表"_s
                                                                : u"清空自定义商品库存列表"_s,
                        this, &CustomListView::emptyTable);
    m_menu->addSeparator();
    m_menu->addAction(u"刷新(&F)"_s, this, &CustomListView::reload);
}

void CustomListView::addCopyItems(const QList<std::pair<QString, int>> &items)
{
    for (const auto &[caption, column] : items)
        m_copyMenu->addAction(caption, this, [this, column = column] { copyColumn(column); });
}

QLabel *CustomListView::templateLink(const QString &objectName)
{
    auto *link = new QLabel(u"<a href=\"template\">下载导入格式模版</a>"_s, this);
    link->setObjectName(objectName);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link, &QLabel::linkActivated, this, &CustomListView::saveTemplate);
    return link;
}

bool CustomListView::busy() const
{
    // m_loading covers this tab's own load; isBusy, when set, reports a progress panel in use
    // elsewhere.
    return m_loading || (m_context.isBusy && m_context.isBusy());
}

void CustomListView::updateFooter()
{
    m_footer->setText(SourceListData::shownText(m_model->rowCount()));
}

void CustomListView::loadList(const QString &keyword)
{
    // Returning while busy also stops a tab change during the event pumping below from starting a
    // nested load.
    if (busy())
        return;
    m_loading = true;
    ProgressState &panel = m_context.panel;
    panel.show(loadingCaption());
    setEnabled(false);
    // Lets the panel and the disabled state paint before the reading blocks the event loop.
    QCoreApplication::processEvents();

    QElapsedTimer sincePump;
    sincePump.start();
    // The caption update and the cancel check run at most every 100 ms. A cancel request is
    // cleared and then stops the reading.
    auto progress = [&](int row, int count) {
        // Pumping events after every row would cost more than the reading itself.
        if (sincePump.elapsed() < 100)
            return true;
        sincePump.restart();
        panel.setCaption(loadingCaption() + u'(' + QString::number(row) + u'/' +
                         QString::number(count) + u')');
        QCoreApplication::processEvents();
        if (!panel.isCancelRequested())
            return true;
        panel.clearCancelRequest();
        return false;
    };
    QString error;
    const bool loaded = readRows(keyword, &error, progress);
    panel.hide();
    setEnabled(true);
    m_loading = false;
    // The footer below is updated even after a failure, from whatever rows the model still holds.
    if (!loaded)
        m_context.prompter.error(error);
    updateFooter();
}

void CustomListView::reload()
{
    loadList(QString());
}

void CustomListView::importFile()
{
    if (busy())
        return;
    const QString path = m_context.prompter.openFile(CustomListImport::openTitle(m_kind),
                                                     CustomListImport::openFilter());
    // Nothing happens when the file dialog is cancelled or the confirmation is refused.
    if (path.isEmpty() || !m_context.prompter.question(Prompter::defaultCaption(),
                                                       CustomListImport::confirmation(m_kind)))
        return;
    // The import only starts once the write lock is held; the lock object lives until this
    // function returns, which includes the reload at the end.
    const WriteLock lock =
        FolderWrite::begin(m_context.db, CustomListImport::openTitle(m_kind), m_context.prompter);
    if (!lock.isHeld())
        return;
    ProgressState &panel = m_context.panel;
    panel.show(CustomListImport::progressCaption(m_kind));
    setEnabled(false);
    // User input is excluded while pumping, so nothing can be clicked during the import; only
    // painting and other events run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QElapsedTimer sincePump;
    sincePump.start();
    const CustomListImport::Result result = CustomListImport::importFile(
        m_context.db, m_kind, path, importOptions(), [&](int line, int total) {
            if (sincePump.elapsed() < 200)
                return;
            sincePump.restart();
            panel.setCaption(CustomListImport::progressCaption(m_kind, line, total));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    panel.hide();
    setEnabled(true);
    if (result.ok)
        m_context.prompter.information(CustomListImport::doneText(m_kind, result.imported));
    else
        m_context.prompter.warning(CustomListImport::failureText(result));
    // Reloads after either outcome with an empty keyword, so the list shows the table as it now
    // stands.
    reload();
}

void CustomListView::saveTemplate()
{
    const QString path = m_context.prompter.saveFile(
        QString(), CustomListImport::templateFileName(m_kind), u"csv 文件(*.csv)"_s);
    if (path.isEmpty())
        return;
    QString error;
    if (!CustomListImport::writeTemplate(ListExport::withCsvSuffix(path), m_kind, &error))
        m_context.prompter.error(error);
}

void CustomListView::editCell(int column)
{
    // Edits the row of the current index, which can differ from the selected rows.
    const QModelIndex focused = m_list->currentIndex();
    if (!focused.isValid()) {
        m_context.prompter.warning(u"请选择要修改的项."_s);
        return;
    }
    const QList<CustomListTable::CellEdit> edits = CustomListTable::cellEdits(m_kind);
    const auto edit = std::find_if(edits.begin(), edits.end(),
                                   [column](const auto &e) { return e.column == column; });
    if (edit == edits.end())
        return;
    const int row = focused.row();
    const QString oldText = m_model->text(row, column);
    // The input field starts with the old text, and the caption quotes it.
    QString typed = oldText;
    if (!m_context.prompter.textInput(edit->captionPrefix + u'"' + oldText + u'"', u"请输入新值:"_s,
                                      &typed))
        return;
    const std::optional<QString> value = CustomListTable::acceptedValue(edit->rule, oldText, typed);
    // A rejected or unchanged value ends the edit silently, without a message.
    if (!value)
        return;
    QString error;
    if (!CustomListTable::updateCell(m_context.db, m_kind, *edit, m_model->uniqid(row), *value,
                                     &error)) {
        m_context.prompter.error(error);
        return;
    }
    // The model cell changes only after the table update succeeded.
    m_model->setText(row, column, *value);
}

void CustomListView::deleteSelected()
{
    const QModelIndex focused = m_list->currentIndex();
    // Both a current index and a non-empty selection are required.
    const QList<int> rows = m_list->selectedRows();
    if (!focused.isValid() || rows.isEmpty()) {
        m_context.prompter.warning(u"请选择要删除的项"_s);
        m_list->setFocus();
        return;
    }
    QList<qint64> keys;
    // Keys are collected from the model before any rows are removed, while the row numbers still
    // match.
    for (const int row : rows)
        keys.append(m_model->uniqid(row));
    const QString question =
        rows.size() == 1 ? u"是否要删除:"_s + m_model->text(focused.row(), 1)
                         : u"是否要删除选中的 "_s + QString::number(rows.size()) + u" 条记录"_s;
    if (!m_context.prompter.question(Prompter::defaultCaption(), question))
        return;
    QString error;
    if (!CustomListTable::deleteRows(m_context.db, m_kind, keys, &error)) {
        m_context.prompter.error(error);
        return;
    }
    // List rows are removed only after the table delete committed; the list is not reloaded.
    m_model->removeListRows(rows);
    updateFooter();
}

void CustomListView::emptyTable()
{
    if (busy())
        return;
    const bool prices = m_kind == CustomListImport::List::Price;
    if (!m_context.prompter.question(Prompter::defaultCaption(),
                                     prices ? u"是否执行清空自定义商品价格表?"_s
                                            : u"是否执行清空自定义商品库存列表?"_s))
        return;
    QString error;
    if (!CustomListTable::clear(m_context.db, m_kind, &error)) {
        m_context.prompter.error(error);
        return;
    }
    m_context.prompter.information(prices ? u"完成清空自定义商品价格表."_s
                                          : u"完成清空自定义商品库存列表."_s);
    // Reloads with the tab's own keyword rather than an empty one.
    loadList(keywordText());
}

void CustomListView::exportList()
{
    // Exports the rows the tab currently holds, as filtered when they were loaded.
    ListExport::run(m_context.prompter, CustomListTable::exportCommand(m_kind),
                    m_model->exportContent());
}

void CustomListView::copyColumn(int column)
{
    QStringList values;
    // Values follow the order in which selectedRows returns the rows, one line per row.
    for (const int row : m_list->selectedRows())
        values.append(m_model->text(row, column));
    ListClipboard::copy(values);
}
