/*
 * Builds the source pane: the filter bar, the list over a SourceListModel, the totals bar and the
 * context menu. Every load takes its criteria from the radio buttons, the keyword bar and the
 * stored association mode. The model then reads the rows in one blocking pass, and progress is
 * pumped through processEvents. While a load runs, m_loading turns further load requests into one
 * pending reload. Deletes and clears first write to the database through SourceListData and only
 * then change the model, so the list never loses rows the database still holds. Every write is
 * refused while busy().
 */
#include "source/SourceListView.h"

#include "ui/KeywordBar.h"

#include "session/Prompter.h"
#include "source/SourceListData.h"
#include "source/SourceListModel.h"
#include "store/ParameterStore.h"
#include "store/TextHelpers.h"
#include "ui/ListClipboard.h"
#include "ui/ListExport.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The list keeps each row's check mark without showing check boxes.
class NoCheckBoxDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The base call turns the check indicator on when the index reports a check state.
        // Clearing it afterwards hides the box but keeps the icon and text layout.
        option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
    }
};

// Draws a 16×16 transparent image with a filled circle outlined in a darker shade. The 3.5 offset
// with a 9-pixel diameter puts the centre at 8, the middle of the square.
QIcon markIcon(const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return QIcon(pixmap);
}

// One entry of the copy submenu; the menu lists kCopyCommands in table order.
struct CopyCommand
{
    const char *caption;
    int column; // list column, -1 for the item page URL
};

// The -1 entry does not copy a cell: copyColumn turns each row's NumIid into its item page URL.
const CopyCommand kCopyCommands[] = {
    {"复制宝贝名称", SourceListModel::Title},
    {"复制商家编码", SourceListModel::OuterId},
    {"复制颜色", SourceListModel::Color},
    {"复制SKU", SourceListModel::Sku},
    {"复制数量", SourceListModel::Num},
    {"复制价格", SourceListModel::Price},
    {"复制SKU商家编码", SourceListModel::OuterIdSku},
    {"复制商品数字ID", SourceListModel::NumIid},
    {"复制SKUID", SourceListModel::SkuId},
    {"复制卖家昵称", SourceListModel::Nick},
    {"复制货号", SourceListModel::OldCode},
    {"复制URL链接", -1},
};

} // namespace

// The builders create m_filterBar, m_list and m_totalsBar, so they must run before those members
// are added to the layout.
SourceListView::SourceListView(QSqlDatabase db, Prompter &prompter, QString marketHost,
                               std::function<bool()> isBusy, QWidget *parent)
    : QWidget(parent)
    , m_db(std::move(db))
    , m_prompter(prompter)
    , m_marketHost(std::move(marketHost))
    , m_isBusy(std::move(isBusy))
    , m_openUrl([](const QUrl &url) { ListClipboard::openWebPage(url); })
    , m_model(new SourceListModel(this))
{
    setObjectName(u"_SourceListPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    buildFilterBar();
    buildList();
    buildTotalsBar();
    buildContextMenu();
    layout->addWidget(m_filterBar);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_totalsBar);
    // The first icon is for ordinary items and the second for distribution items, matching the
    // argument order of setMarkIcons.
    m_model->setMarkIcons(markIcon(QColor(190, 190, 190)), markIcon(QColor(240, 140, 40)));

    // The pane starts collapsed to its totals bar.
    m_filterBar->hide();
    m_list->hide();
}

SourceListView::~SourceListView() = default;

QString SourceListView::toggleCaption(bool listShown)
{
    return listShown ? u"隐藏源宝贝列表"_s : u"显示源宝贝列表"_s;
}

QString SourceListView::loadingCaption()
{
    return u"读取数据中..."_s;
}

// The radio button ids 0..3 follow the order of SourceListQuery::Filter, because criteria() casts
// checkedId() straight back to that enum. Any click reloads with the keyword currently in the bar.
void SourceListView::buildFilterBar()
{
    m_filterBar = new QWidget(this);
    m_filterBar->setObjectName(u"_SourcePanelTop"_s);
    auto *bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(0, 0, 0, 0);

    m_filters = new QButtonGroup(this);
    const QString captions[] = {u"显示所有"_s, u"仅显有商家编码"_s, u"仅显无商家编码"_s,
                                u"仅显目标店铺没有"_s};
    // Four is the number of Filter values; the captions array must stay in that same order.
    for (int i = 0; i < 4; ++i) {
        auto *radio = new QRadioButton(captions[i], m_filterBar);
        radio->setObjectName(u"_chkouterid"_s + QString::number(i + 1));
        m_filters->addButton(radio, i);
        bar->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this] { loadList(m_keywordBar->keyword()); });
    }
    // Checking WithCode up front matches the default of Criteria, so the first load and the shown
    // button agree.
    m_filters->button(int(SourceListQuery::Filter::WithCode))->setChecked(true);
    bar->addStretch(1);

    QStringList fields;
    for (int i = 0; i < int(SourceListQuery::SearchField::Count); ++i)
        fields.append(SourceListQuery::searchFieldCaption(SourceListQuery::SearchField(i)));
    // The combo captions come from searchFieldCaption in SearchField order, so the bar's field
    // index casts directly to SearchField. ArticleNumber is the preselected entry.
    m_keywordBar = new KeywordBar(
        fields, int(SourceListQuery::SearchField::ArticleNumber),
        {u"_SourceKeyword"_s, u"chkSearch"_s, u"_fields"_s, u"_SourceSearch"_s}, true, m_filterBar);
    bar->addWidget(m_keywordBar);
    connect(m_keywordBar, &KeywordBar::searchRequested, this,
            [this] { loadList(m_keywordBar->keyword()); });
}

// View sorting stays off: header clicks go to sortByHeader, which sorts through the model's row
// order, not through a proxy.
void SourceListView::buildList()
{
    m_list = new ListView(this);
    m_list->setObjectName(u"_RzListView"_s);
    m_list->setSortingEnabled(false);
    m_list->setItemDelegate(new NoCheckBoxDelegate(m_list));
    m_list->setModel(m_model);

    QHeaderView *header = m_list->header();
    // With sorting disabled the header is not clickable by default, and sectionClicked would never
    // fire.
    header->setSectionsClickable(true);
    // The listed widths suit a smaller font than ours: a column is never narrower than its
    // caption, and the ID columns hold a whole ID.
    const int idWidth = m_list->fontMetrics().horizontalAdvance(u"00000000000000"_s) + 12;
    // A width of 0 hides the column. Any other width is raised to at least the caption's size
    // hint. NumIid and SkuId are also raised to fit fourteen digits plus 12 pixels. For example, a
    // listed width of 80 whose caption needs 95 becomes 95.
    for (int column = 0; column < SourceListModel::ColumnCount; ++column) {
        int width = SourceListModel::columnWidth(column);
        if (width == 0) {
            m_list->setColumnHidden(column, true);
            continue;
        }
        width = std::max(width, header->sectionSizeHint(column));
        if (column == SourceListModel::NumIid || column == SourceListModel::SkuId)
            width = std::max(width, idWidth);
        header->resizeSection(column, width);
    }
    connect(header, &QHeaderView::sectionClicked, this, &SourceListView::sortByHeader);
    connect(m_list, &QTreeView::customContextMenuRequested, this, &SourceListView::showContextMenu);
}

// The counts label starts with the text for zero shown rows until the first load or showTotals
// replaces it.
void SourceListView::buildTotalsBar()
{
    m_totalsBar = new QWidget(this);
    m_totalsBar->setObjectName(u"_PanelSource_Total"_s);
    auto *bar = new QHBoxLayout(m_totalsBar);
    bar->setContentsMargins(2, 2, 2, 2);
    m_totals = new QLabel(SourceListData::shownText(0), m_totalsBar);
    m_totals->setObjectName(u"_PanelSource_TotalText"_s);
    m_update = new QLabel(m_totalsBar);
    m_update->setObjectName(u"_lblSourceUpdate"_s);
    m_update->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(m_totals, 1);
    bar->addWidget(m_update);
}

// Each copy action captures its own column by value, so every lambda calls copyColumn with its
// table entry.
void SourceListView::buildContextMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"_SourceListMenu"_s);
    m_menu->addAction(u"全选(&A)        "_s, this, &SourceListView::selectAll);
    QMenu *copy = m_menu->addMenu(u"复制文本"_s);
    for (const CopyCommand &command : kCopyCommands) {
        const int column = command.column;
        copy->addAction(QString::fromUtf8(command.caption), this,
                        [this, column] { copyColumn(column); });
    }
    m_menu->addAction(u"打开所选项网页地址(&T)"_s, this, &SourceListView::openItemPage);
    m_menu->addSeparator();
    m_menu->addAction(u"导出列表数据(&E)..."_s, this, &SourceListView::exportAll);
    m_menu->addAction(u"选中项另存为..."_s, this, &SourceListView::exportSelected);
    m_menu->addSeparator();
    m_menu->addAction(u"删除选中项(&D)"_s, this, &SourceListView::deleteSelected);
    QMenu *advanced = m_menu->addMenu(u"高级功能"_s);
    advanced->addAction(u"清空源店铺所有已下载的数据"_s, this, &SourceListView::clearAll);
}

// A null isBusy callback counts as not busy; only the pane's own load then blocks.
bool SourceListView::busy() const
{
    return m_loading || (m_isBusy && m_isBusy());
}

bool SourceListView::isListShown() const
{
    return m_shown;
}

void SourceListView::setListShown(bool shown)
{
    // Repeating the current state or switching while busy leaves the visibility, the signal and
    // the data untouched.
    if (shown == m_shown || busy())
        return;
    m_shown = shown;
    m_filterBar->setVisible(shown);
    m_list->setVisible(shown);
    emit listShownChanged(shown);
    // A shown list loads its rows; a hidden one only refreshes the counts line, so hiding never
    // reads the list.
    if (shown)
        loadList(m_keywordBar->keyword());
    else
        showTotals();
}

void SourceListView::toggleList()
{
    setListShown(!m_shown);
}

// checkedId() is -1 when no radio button is checked; that case falls back to WithCode. The
// association mode is read from the parameter store on every load, so a changed setting applies to
// the next load.
SourceListQuery::Criteria SourceListView::criteria(const QString &keyword) const
{
    SourceListQuery::Criteria criteria;
    const int filter = m_filters->checkedId();
    criteria.filter =
        filter >= 0 ? SourceListQuery::Filter(filter) : SourceListQuery::Filter::WithCode;
    criteria.keyword = keyword;
    criteria.fieldSearch = m_keywordBar->isFieldSearch();
    criteria.field = SourceListQuery::SearchField(m_keywordBar->field());
    criteria.associationMode = ParameterStore(m_db).read(9999).toInt();
    return criteria;
}

// The load runs synchronously inside this call. The loading* signals let the main window show and
// hide its reading panel around it.
void SourceListView::loadList(const QString &keyword)
{
    if (m_loading) {
        // A load asked for while the rows are being read (the Cancel of the reading panel
        // asks for a reload): the reading runs to its end, then the list is read again.
        m_reloadPending = true;
        m_pendingKeyword = keyword;
        return;
    }
    if (busy())
        return;
    // The flag is set before the first processEvents, so a click handled during the pump reaches
    // the pending branch above instead of starting a second read.
    m_loading = true;
    emit loadingStarted(loadingCaption());
    // Lets the reading panel paint before the blocking read begins.
    QCoreApplication::processEvents();

    QElapsedTimer sincePump;
    sincePump.start();
    auto progress = [this, &sincePump](int row, int count) {
        // Repainting after every row would cost more than the reading itself.
        if (sincePump.elapsed() < 50)
            return;
        emit loadingProgress(loadingCaption() + u'(' + QString::number(row) + u'/' +
                             QString::number(count) + u')');
        QCoreApplication::processEvents();
        sincePump.restart();
    };
    QString error;
    // On failure the model keeps its previous rows and error holds the engine's text.
    const bool loaded = m_model->load(m_db, criteria(keyword), &error, progress);
    m_loading = false;
    // A failed load drops any pending reload; the panel then waits for the main window's reload().
    if (!loaded) {
        m_reloadPending = false;
        m_prompter.error(error);
        emit loadFailed(error);
        return;
    }
    m_update->setText(SourceListData::listUpdateLabel(SourceListData::lastDownloadTime(m_db)));
    emit loadingFinished();
    m_totals->setText(SourceListData::shownText(m_model->rowCount()));
    // With the All filter, the shown row count is replaced by the full totals and the totals
    // update label.
    if (m_shown && m_filters->checkedId() == int(SourceListQuery::Filter::All))
        showTotals();
    // A reload queued during the read runs now with the last keyword asked for. std::exchange
    // leaves the pending keyword empty for the next round.
    if (m_reloadPending) {
        m_reloadPending = false;
        loadList(std::exchange(m_pendingKeyword, QString()));
    }
}

void SourceListView::reload()
{
    loadList(QString());
}

void SourceListView::refresh()
{
    if (m_shown)
        loadList(m_keywordBar->keyword());
    else
        showTotals();
}

// If the totals cannot be read, the error is shown and both labels keep their previous text.
void SourceListView::showTotals()
{
    SourceListData::Totals totals;
    QString error;
    if (!SourceListData::readTotals(m_db, &totals, &error)) {
        m_prompter.error(error);
        return;
    }
    m_totals->setText(SourceListData::totalsText(totals));
    m_update->setText(SourceListData::totalsUpdateLabel(SourceListData::lastDownloadTime(m_db)));
}

void SourceListView::deleteSelected()
{
    if (busy())
        return;
    // The focused row supplies the single-row question text, so a selection without a current
    // index is refused.
    const QModelIndex focused = m_list->currentIndex();
    const QList<int> rows = m_list->selectedRows();
    if (!focused.isValid() || rows.isEmpty()) {
        m_prompter.warning(u"请选择要删除的项"_s);
        m_list->setFocus();
        return;
    }
    // The database keys are taken while the row numbers still point at the right model rows.
    QList<qint64> keys;
    keys.reserve(rows.size());
    for (const int row : rows)
        keys.append(m_model->uniqid(row));
    const QString question =
        rows.size() == 1
            ? u"是否要删除:"_s + m_model->text(focused.row(), SourceListModel::OuterId) + u'.' +
                  m_model->text(focused.row(), SourceListModel::Title)
            : u"是否要删除选中的 "_s + QString::number(rows.size()) + u" 条记录"_s;
    if (!m_prompter.question(Prompter::defaultCaption(), question))
        return;
    QString error;
    if (!SourceListData::deleteRows(m_db, keys, &error)) {
        m_prompter.error(error);
        return;
    }
    // The model rows are removed only after the database delete succeeded, so a failed delete
    // leaves the list as it was.
    m_model->removeListRows(rows);
    m_totals->setText(SourceListData::shownText(m_model->rowCount()));
}

void SourceListView::clearAll()
{
    if (busy())
        return;
    if (!m_prompter.question(Prompter::defaultCaption(), u"是否要清空源店铺所有已下载数据?"_s))
        return;
    QString error;
    if (!SourceListData::clearAll(m_db, &error)) {
        m_prompter.error(error);
        return;
    }
    m_prompter.information(u"完成清空源店铺所有已下载数据，请确认."_s);
    // The model is cleared only after the database clear succeeded.
    m_model->clear();
    m_totals->setText(SourceListData::shownText(0));
}

void SourceListView::selectAll()
{
    m_list->selectAll();
}

void SourceListView::copyColumn(int column)
{
    QStringList values;
    // Values follow the order of selectedRows, one per line item handed to the clipboard helper.
    for (const int row : m_list->selectedRows()) {
        values.append(column < 0
                          ? itemPageUrl(m_model->text(row, SourceListModel::NumIid)).toString()
                          : m_model->text(row, column));
    }
    ListClipboard::copy(values);
}

void SourceListView::exportAll()
{
    // Lists every row index from 0 to rowCount()-1, so the export follows the list's current
    // display order.
    QList<int> rows(m_model->rowCount());
    for (int row = 0; row < rows.size(); ++row)
        rows[row] = row;
    ListExport::run(m_prompter, ListExport::exportAllCommand(),
                    SourceListData::exportContent(*m_model, rows));
}

void SourceListView::exportSelected()
{
    ListExport::run(m_prompter, ListExport::exportSelectedCommand(),
                    SourceListData::exportContent(*m_model, m_list->selectedRows()));
}

QUrl SourceListView::itemPageUrl(const QString &itemId) const
{
    return QUrl(ListExport::itemPageUrl(m_marketHost, itemId));
}

// Opens only the focused row's page, even when several rows are selected.
void SourceListView::openItemPage()
{
    const QModelIndex focused = m_list->currentIndex();
    if (!focused.isValid())
        return;
    m_openUrl(itemPageUrl(m_model->text(focused.row(), SourceListModel::NumIid)));
}

void SourceListView::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_openUrl = std::move(opener);
}

int SourceListView::collapsedHeight() const
{
    return m_totalsBar->sizeHint().height() + 5;
}

void SourceListView::showContextMenu(const QPoint &position)
{
    // The request position is in viewport coordinates, so it is mapped from the viewport, not from
    // the list widget.
    m_menu->popup(m_list->viewport()->mapToGlobal(position));
}

void SourceListView::sortByHeader(int column)
{
    // The model chooses the order; the indicator is set by hand because view sorting is off.
    const Qt::SortOrder order = m_model->sortByClick(column);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(column, order);
}
