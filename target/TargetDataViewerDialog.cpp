/*
 * Builds the downloaded-data window around a TargetDataViewer model: a toolbar, a search line, the
 * list and a totals label, with a ProgressPanel laid over the list while loading. Every load goes
 * through loadList. It reads the criteria from the widgets and the account text from the
 * `accounts` callback, then gives the model a progress callback that handles cancelling and calls
 * processEvents so the window keeps responding. The context menu copies, deletes, exports and
 * opens pages for the selected rows. Deletion removes rows from the database through
 * TargetRowDeletion first, and from the list only after that succeeds.
 */
#include "target/TargetDataViewerDialog.h"

#include "session/Prompter.h"
#include "source/SourceListData.h"
#include "target/ComparisonView.h"
#include "target/TargetDataViewer.h"
#include "target/TargetRowDeletion.h"
#include "ui/ListClipboard.h"
#include "ui/ListExport.h"
#include "ui/ProgressPanel.h"
#include "ui/WindowPlacement.h"

#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString loadingCaption()
{
    return u"读取数据中..."_s;
}

// Without the 200-row limit the list may hold the whole table: repaint a few times a second,
// not after every row.
constexpr int kProgressInterval = 100;

} // namespace

// The builders append to the layout top to bottom in call order. buildList's popup lambda uses
// m_menu, which buildContextMenu creates before any popup can occur.
TargetDataViewerDialog::TargetDataViewerDialog(QSqlDatabase db, Prompter &prompter,
                                               std::function<QString()> accounts,
                                               QString marketHost, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_prompter(prompter)
    , m_accounts(std::move(accounts))
    , m_marketHost(std::move(marketHost))
    , m_openUrl([](const QUrl &url) { ListClipboard::openWebPage(url); })
    , m_model(new TargetDataViewer(this))
{
    WindowPlacement::centreOnShow(this);
    setObjectName(u"TargetDataViewerDialog"_s);
    setWindowTitle(u"目标店铺(我的店铺)已下载数据"_s);
    resize(960, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    buildToolbar();
    buildSearchPanel();
    buildList();
    m_totals = new QLabel(this);
    m_totals->setObjectName(u"_PanelObject_Total"_s);
    layout->addWidget(m_totals);
    buildContextMenu();
    // setMarkIcons emits nothing while the model is still empty.
    m_model->setMarkIcons(ComparisonView::markIcon(false), ComparisonView::markIcon(true));

    m_panel = new ProgressPanel(this);
    m_panel->setCaption(u"正在处理中..."_s);
    // The panel's visibility doubles as loadList's busy flag, so it starts hidden.
    m_panel->hide();
    // Cancel only raises the flag; the running load notices it on its next row.
    connect(m_panel, &ProgressPanel::cancelClicked, this, &TargetDataViewerDialog::cancelLoading);
    // The totals show zero until the first load ends.
    updateTotals();
}

TargetDataViewerDialog::~TargetDataViewerDialog() = default;

void TargetDataViewerDialog::buildToolbar()
{
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *close = bar->addAction(u"关闭"_s, this, &QDialog::reject);
    close->setObjectName(u"_Close"_s);
    QAction *refresh = bar->addAction(u"刷新"_s, this, &TargetDataViewerDialog::loadList);
    refresh->setObjectName(u"_refresh"_s);
    // layout() is the QVBoxLayout made in the constructor, so every builder must run after it.
    layout()->addWidget(bar);
}

void TargetDataViewerDialog::buildSearchPanel()
{
    auto *panel = new QWidget(this);
    auto *line = new QHBoxLayout(panel);
    line->setContentsMargins(2, 0, 2, 0);
    m_first200 = new QCheckBox(u"只显示前200行"_s, panel);
    m_first200->setObjectName(u"_chkrows200"_s);
    // The limit is on by default, and each click on the box reloads at once.
    m_first200->setChecked(true);
    m_first200->setStyleSheet(u"color: red;"_s);
    connect(m_first200, &QCheckBox::clicked, this, &TargetDataViewerDialog::loadList);
    m_fieldSearch = new QCheckBox(u"仅搜索"_s, panel);
    m_fieldSearch->setObjectName(u"chkSearch"_s);
    m_fields = new QComboBox(panel);
    m_fields->setObjectName(u"_fields"_s);
    m_fields->addItems(TargetDataViewer::fieldCaptions());
    // The drop-down index is cast to Field later, so fieldCaptions() must stay in Field order.
    m_fields->setCurrentIndex(int(TargetDataViewer::Field::OldCode));
    m_fields->setEnabled(false);
    // The drop-down is enabled only while field search is checked; toggling it does not reload.
    connect(m_fieldSearch, &QCheckBox::toggled, m_fields, &QComboBox::setEnabled);
    m_keyword = new QLineEdit(panel);
    m_keyword->setObjectName(u"_ObjectKeyword"_s);
    connect(m_keyword, &QLineEdit::returnPressed, this, &TargetDataViewerDialog::loadList);
    auto *search = new QPushButton(u"搜索"_s, panel);
    search->setObjectName(u"_ObjectSearch"_s);
    // This keeps Enter from pressing the button as the dialog's default button; the keyword's
    // returnPressed already loads.
    search->setAutoDefault(false);
    connect(search, &QPushButton::clicked, this, &TargetDataViewerDialog::loadList);
    line->addWidget(m_first200);
    line->addSpacing(12);
    line->addWidget(m_fieldSearch);
    line->addWidget(m_fields);
    line->addWidget(new QLabel(u"关键字:"_s, panel));
    line->addWidget(m_keyword, 1);
    line->addWidget(search);
    layout()->addWidget(panel);
}

void TargetDataViewerDialog::buildList()
{
    m_list = new ListView(this);
    m_list->setObjectName(u"_RzListViewTo"_s);
    m_list->setModel(m_model);
    QHeaderView *header = m_list->header();
    header->setSectionsMovable(false);
    // The item and SKU IDs sit in columns one pixel wide: present for copy and export, out of
    // the way on screen.
    header->setMinimumSectionSize(1);
    for (int column = 0; column < TargetDataViewer::ColumnCount; ++column) {
        int width = TargetDataViewer::columnWidth(column);
        // A width of 0 hides the column outright.
        if (width == 0) {
            m_list->setColumnHidden(column, true);
            continue;
        }
        if (width < 0)
            width = m_list->fontMetrics().horizontalAdvance(u"销售中"_s) + 16;
        // The first column also holds the check box and the row's image.
        if (column == TargetDataViewer::Account)
            width += 2 * m_list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
        header->resizeSection(column, width);
    }
    // The request comes in viewport coordinates, so it is mapped to global ones before the popup.
    connect(m_list, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_list->viewport()->mapToGlobal(at)); });
    layout()->addWidget(m_list);
    // The cast holds because the constructor installed a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(m_list, 1);
}

void TargetDataViewerDialog::buildContextMenu()
{
    m_menu = new QMenu(this);
    m_menu->addAction(u"全选(&A)"_s, this, &TargetDataViewerDialog::selectAll);
    QMenu *copy = m_menu->addMenu(u"复制文本"_s);
    const QStringList captions = TargetDataViewer::copyCaptions();
    const QList<int> columns = TargetDataViewer::copyColumns();
    // Captions and columns are paired by index, so copyCaptions() and copyColumns() must keep the
    // same length and order.
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const int column = columns.at(i);
        copy->addAction(captions.at(i), this, [this, column] { copyColumn(column); });
    }
    // Column -1 tells copyColumn to build each row's page URL from its item ID.
    copy->addAction(u"复制URL链接"_s, this, [this] { copyColumn(-1); });
    m_menu->addSeparator();
    m_menu->addAction(u"删除选中项(&D)"_s, this, &TargetDataViewerDialog::deleteSelected);
    m_menu->addSeparator();
    m_menu->addAction(u"选中项另存为(&S)..."_s, this, &TargetDataViewerDialog::exportSelected);
    m_menu->addAction(u"导出列表数据(&E)..."_s, this, &TargetDataViewerDialog::exportAll);
    m_menu->addSeparator();
    m_menu->addAction(u"打开所选项网页地址(&T)"_s, this, &TargetDataViewerDialog::openItemPage);
}

void TargetDataViewerDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The delay lets the window paint before the blocking read. It fires on every show, so
    // reopening the window reloads it.
    QTimer::singleShot(200, this, &TargetDataViewerDialog::loadList);
}

void TargetDataViewerDialog::loadList()
{
    // processEvents inside a load can deliver another click or Enter; returning while the panel
    // shows keeps loads from nesting.
    if (m_panel->isVisible())
        return;
    // A Cancel that came after the last load ended is not meant for this one.
    m_cancel = false;
    m_panel->setCaption(loadingCaption());
    m_panel->showOver(m_list);
    // Paints the panel before the query blocks the event loop.
    QCoreApplication::processEvents();

    TargetDataViewer::Criteria criteria;
    criteria.accounts = m_accounts ? m_accounts() : QString();
    criteria.keyword = m_keyword->text();
    criteria.fieldSearch = m_fieldSearch->isChecked();
    criteria.field = TargetDataViewer::Field(m_fields->currentIndex());
    criteria.first200 = m_first200->isChecked();
    QElapsedTimer sincePaint;
    sincePaint.start();
    // Captures by reference, which is sound only because the model calls it during load() alone.
    auto progress = [&](int row, int count) {
        if (m_cancel) {
            // The flag is consumed, so one Cancel stops exactly one load.
            m_cancel = false;
            return false;
        }
        // Repaints at most every 100 ms: 5000 rows read in 2 s update the caption about 20 times,
        // not 5000.
        if (sincePaint.elapsed() >= kProgressInterval) {
            sincePaint.restart();
            m_panel->setCaption(loadingCaption() + u'(' + QString::number(row) + u'/' +
                                QString::number(count) + u')');
            // This is where a Cancel click reaches cancelLoading.
            QCoreApplication::processEvents();
        }
        return true;
    };
    QString error;
    const bool loaded = m_model->load(m_db, criteria, &error, progress);
    // Hiding the panel also allows the next load.
    m_panel->hide();
    updateTotals();
    if (!loaded)
        m_prompter.error(error);
}

void TargetDataViewerDialog::cancelLoading()
{
    // Hides the panel at once; the load stops at its next row and keeps the rows read so far.
    m_cancel = true;
    m_panel->hide();
}

void TargetDataViewerDialog::updateTotals()
{
    // Counts only the rows the list now holds.
    m_totals->setText(SourceListData::shownText(m_model->rowCount()));
}

void TargetDataViewerDialog::selectAll()
{
    m_list->selectAll();
}

void TargetDataViewerDialog::copyColumn(int column)
{
    QStringList values;
    for (const int row : m_list->selectedRows())
        values.append(column < 0 ? ListExport::itemPageUrl(
                                       m_marketHost, m_model->text(row, TargetDataViewer::NumIid))
                                 : m_model->text(row, column));
    ListClipboard::copy(values);
}

void TargetDataViewerDialog::deleteSelected()
{
    const QList<int> rows = m_list->selectedRows();
    if (rows.isEmpty()) {
        m_prompter.warning(u"请选择要删除的项"_s);
        m_list->setFocus();
        return;
    }
    // Keys are taken before anything changes, because row indices no longer mean anything once
    // rows are removed.
    QList<qint64> keys;
    for (const int row : rows)
        keys.append(m_model->uniqid(row));
    // The one selected row, which need not be the focused one after Ctrl+clicks.
    const int named = rows.first();
    const QString question =
        rows.size() == 1 ? u"是否要删除:"_s + m_model->text(named, TargetDataViewer::Title) + u'.' +
                               m_model->text(named, TargetDataViewer::Account)
                         : u"是否要删除选中的 "_s + QString::number(rows.size()) + u" 条记录"_s;
    // Declining leaves both the table and the list untouched.
    if (!m_prompter.question(Prompter::defaultCaption(), question))
        return;
    QString error;
    // The database goes first; the list changes only after that succeeds, so a failure leaves the
    // two in step.
    if (!TargetRowDeletion::deleteRows(m_db, keys, &error)) {
        m_prompter.error(error);
        return;
    }
    m_model->removeListRows(rows);
    updateTotals();
}

void TargetDataViewerDialog::exportAll()
{
    // Exports the rows the list holds now, not every row in the table.
    ListExport::run(m_prompter, ListExport::exportAllCommand(), m_model->exportContent());
}

void TargetDataViewerDialog::exportSelected()
{
    ListExport::run(m_prompter, ListExport::exportSelectedCommand(),
                    m_model->exportContent(m_list->selectedRows()));
}

void TargetDataViewerDialog::openItemPage()
{
    // Uses the focused row, not the selection, so only one page opens.
    const QModelIndex focused = m_list->currentIndex();
    if (!focused.isValid())
        return;
    m_openUrl(QUrl(ListExport::itemPageUrl(
        m_marketHost, m_model->text(focused.row(), TargetDataViewer::NumIid))));
}

// Replaces the default opener, which hands the URL to ListClipboard::openWebPage.
void TargetDataViewerDialog::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_openUrl = std::move(opener);
}
