/*
 * Assembles the comparison page from top to bottom: a two-line bar of display radios,
 * list-difference drop-downs, the unique-values box and a keyword bar; the list view over a
 * ComparisonModel; a totals bar; and a context menu. Each radio, drop-down and the unique-values
 * box calls applyDisplayChoice and then refreshWithKeyword, while a search calls
 * refreshWithKeyword alone. A refresh builds the criteria from the controls and the criteria
 * callback, then lets the model reread the list while events are pumped for progress captions.
 * m_loading marks a running read: a refresh asked for meanwhile is kept and run after it. Commands
 * that change data or check marks do nothing while busy().
 */
#include "target/ComparisonView.h"

#include "session/Prompter.h"
#include "store/TextHelpers.h"
#include "target/ComparisonCriteria.h"
#include "target/ComparisonExport.h"
#include "target/ComparisonModel.h"
#include "ui/KeywordBar.h"
#include "ui/ListClipboard.h"
#include "ui/ListExport.h"

#include <utility>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// modeColour(0) and modeColour(1) return these; the incremental-mode bar wears modeColour(1).
const QColor kModeZero(237, 128, 128);
const QColor kModeOther(252, 247, 186);

// Progress captions a few times a second: repainting after every line would cost more than
// reading it.
constexpr int kProgressInterval = 150;

// A 16x16 transparent pixmap with a 9-pixel disc in the middle, outlined in a darker shade of its
// fill.
QIcon drawnMark(const QColor &colour)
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

// The radio's button-group id is the int value of `display`, which display() casts back; `name`
// becomes the radio's object name.
struct DisplayButton
{
    ComparisonDisplay display;
    const char *name;
};

// The order here is the order in which the radios are added within each bar line.
const DisplayButton kDisplayButtons[] = {
    {ComparisonDisplay::All, "_chkstock1"},
    {ComparisonDisplay::QuantityDiffers, "_chkstock2"},
    {ComparisonDisplay::QuantitySame, "_chkstock3"},
    {ComparisonDisplay::SourcePriceHigher, "_chkbig"},
    {ComparisonDisplay::SourcePriceLower, "_chksmall"},
    {ComparisonDisplay::PriceList, "_chkUsePrice"},
    {ComparisonDisplay::StockList, "_chkUseStock"},
    {ComparisonDisplay::NotInStockList, "_chkUnStockShow"},
};

QString stockModeQuestion()
{
    return u"是否要更改 \"库存更新方式\"?\n\n(提示:1.全量:是指源库存数量直接覆盖更新目标库存数量\n"
           "      2.增量:是指源库存数量累加到目标库存数量并更新\n"
           "             (如果减少库存,源库存数量填负数)"_s;
}

} // namespace

// The build steps add the bar, the list and the totals bar to the layout in that order, top to
// bottom. The last two calls bring the drop-downs' enabled state, the captions and the bar colour
// in line with the starting choices, emitting displayChanged and stockModeChanged once each.
ComparisonView::ComparisonView(QSqlDatabase db, Prompter &prompter, std::function<bool()> isBusy,
                               QWidget *parent)
    : QWidget(parent)
    , m_db(std::move(db))
    , m_prompter(prompter)
    , m_isBusy(std::move(isBusy))
    , m_model(new ComparisonModel(this))
    , m_stockMode(StockMode::Full)
{
    setObjectName(u"_ComparisonPage"_s);
    // The default opener; setUrlOpener replaces it.
    m_openUrl = [](const QUrl &url) {
        ListClipboard::openWebPage(url);
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    buildBar();
    buildList();
    buildTotalsBar();
    buildContextMenu();
    // Index 0 is ordinary and 1 is distribution, the order in which setMarkIcons takes them.
    m_model->setMarkIcons(markIcon(false), markIcon(true));
    // A job running on the list takes its rows as it goes: no ticking meanwhile.
    m_model->setCheckLock([this] { return busy(); });
    applyDisplayChoice();
    applyStockModeLook();
}

ComparisonView::~ComparisonView() = default;

QString ComparisonView::loadingCaption()
{
    return u"读取数据中..."_s;
}

// The caption refresh shows when the uniqueness pre-check is expected to run first.
QString ComparisonView::checkingCaption()
{
    return u"读取数据中...(检查关联值)"_s;
}

QString ComparisonView::tabCaption(StockMode mode)
{
    return mode == StockMode::Incremental ? u"目标-店铺宝贝(我的店铺):增量更新"_s
                                          : u"目标-店铺宝贝(我的店铺)"_s;
}

QColor ComparisonView::modeColour(int index)
{
    return index == 0 ? kModeZero : kModeOther;
}

// Radios for the choices before PriceList go on the first line; the custom lists with their
// drop-downs go on the second line, followed by the keyword bar.
void ComparisonView::buildBar()
{
    m_bar = new QWidget(this);
    m_bar->setObjectName(u"_ObjectPanelTop"_s);
    m_bar->setAutoFillBackground(true);
    // A narrow window clips the bar's right end instead of growing past the screen.
    m_bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *rows = new QVBoxLayout(m_bar);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    auto *first = new QHBoxLayout;
    auto *second = new QHBoxLayout;
    rows->addLayout(first);
    rows->addLayout(second);

    m_displays = new QButtonGroup(this);
    m_showPrice = new QComboBox(m_bar);
    m_showPrice->setObjectName(u"cmbShowPrice"_s);
    m_showDigit = new QComboBox(m_bar);
    m_showDigit->setObjectName(u"cmbShowDigit"_s);
    // Both drop-downs list the ListDifference values in enum order, so criteria() casts each
    // current index straight back to a ListDifference.
    for (int entry = 0; entry < int(ListDifference::Count); ++entry) {
        m_showPrice->addItem(ComparisonCriteriaText::listDifferenceCaption(
            ComparisonDisplay::PriceList, ListDifference(entry)));
        m_showDigit->addItem(ComparisonCriteriaText::listDifferenceCaption(
            ComparisonDisplay::StockList, ListDifference(entry)));
    }
    for (const DisplayButton &button : kDisplayButtons) {
        auto *radio =
            new QRadioButton(ComparisonCriteriaText::displayCaption(button.display), m_bar);
        radio->setObjectName(QString::fromLatin1(button.name));
        radio->setToolTip(ComparisonCriteriaText::displayHint(button.display));
        m_displays->addButton(radio, int(button.display));
        // The first five choices compare with the downloaded source shop; the custom lists
        // with their drop-downs go on the second line.
        QHBoxLayout *line =
            int(button.display) < int(ComparisonDisplay::PriceList) ? first : second;
        line->addWidget(radio);
        if (button.display == ComparisonDisplay::PriceList)
            line->addWidget(m_showPrice);
        else if (button.display == ComparisonDisplay::StockList)
            line->addWidget(m_showDigit);
        // clicked comes from a user click or click(), not from setChecked, so neither the default
        // choice set below nor restoreOptions triggers a refresh.
        connect(radio, &QRadioButton::clicked, this, [this] {
            applyDisplayChoice();
            refreshWithKeyword();
        });
    }
    // The same default that display() falls back to when nothing is checked.
    m_displays->button(int(ComparisonDisplay::QuantityDiffers))->setChecked(true);
    for (QComboBox *combo : {m_showPrice, m_showDigit}) {
        // activated comes only from a user choice, so setCurrentIndex in restoreOptions does not
        // trigger it.
        connect(combo, &QComboBox::activated, this, [this] {
            applyDisplayChoice();
            refreshWithKeyword();
        });
    }

    m_uniqueOnly = new QCheckBox(u"不显示不是唯一关联值的宝贝"_s, m_bar);
    m_uniqueOnly->setObjectName(u"_NoShowOnly"_s);
    connect(m_uniqueOnly, &QCheckBox::clicked, this, [this] {
        applyDisplayChoice();
        refreshWithKeyword();
    });
    first->addWidget(m_uniqueOnly);
    first->addStretch(1);

    second->addStretch(1);
    QStringList fields;
    // The captions follow SearchField order, so criteria() casts the bar's field index back to
    // SearchField.
    for (int i = 0; i < int(SourceListQuery::SearchField::Count); ++i)
        fields.append(SourceListQuery::searchFieldCaption(SourceListQuery::SearchField(i)));
    m_keywordBar = new KeywordBar(
        fields, int(SourceListQuery::SearchField::ArticleNumber),
        {u"_ObjectKeyword"_s, u"chksearch1"_s, u"_fields1"_s, u"_ObjectSearch"_s}, false, m_bar);
    second->addWidget(m_keywordBar);
    connect(m_keywordBar, &KeywordBar::searchRequested, this, &ComparisonView::refreshWithKeyword);
    layout()->addWidget(m_bar);
}

// The view's own sorting is off. Header clicks go to sortByHeader, which lets the model reorder
// its rows.
void ComparisonView::buildList()
{
    m_list = new ListView(this);
    m_list->setObjectName(u"_RzListViewTo"_s);
    m_list->setSortingEnabled(false);
    m_list->setModel(m_model);

    QHeaderView *header = m_list->header();
    header->setSectionsClickable(true);
    // The listed widths suit a smaller font than ours: a column is never narrower than its
    // caption.
    for (int column = 0; column < ComparisonModel::ColumnCount; ++column) {
        int width = ComparisonModel::columnWidth(column);
        // columnWidth returns 0 or 1 for a column the list keeps hidden.
        if (width == 0 || width == 1) {
            m_list->setColumnHidden(column, true);
            continue;
        }
        // Columns without a listed width show a whole listing state or price.
        if (width < 0)
            width = m_list->fontMetrics().horizontalAdvance(u"销售中"_s) + 16;
        // The first column also holds the check box and the line's image.
        if (column == ComparisonModel::Account)
            width += 2 * m_list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
        // The final width is the larger of the computed width and the header's size hint for the
        // caption.
        header->resizeSection(column, std::max(width, header->sectionSizeHint(column)));
    }
    connect(header, &QHeaderView::sectionClicked, this, &ComparisonView::sortByHeader);
    connect(m_list, &QTreeView::customContextMenuRequested, this, &ComparisonView::showContextMenu);
    layout()->addWidget(m_list);
    // The list takes all the height the two bars leave.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(m_list, 1);
}

void ComparisonView::buildTotalsBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"_PanelObject_Total"_s);
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(2, 2, 2, 2);
    m_totals = new QLabel(bar);
    m_totals->setObjectName(u"_PanelObject_TotalText"_s);
    m_update = new QLabel(bar);
    m_update->setObjectName(u"_lblObjectUpdate"_s);
    m_update->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The totals text stretches; the update time stays at the right end.
    line->addWidget(m_totals, 1);
    line->addWidget(m_update);
    layout()->addWidget(bar);
}

// `add` connects an entry to a slot of this view. `later` makes a disabled entry, and
// m_statisticsCommand and m_uniquenessCommand keep the two such entries for the main window.
void ComparisonView::buildContextMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"_ObjectListMenu"_s);
    auto add = [this](QMenu *menu, const QString &caption, const char *name, auto slot) {
        QAction *action = menu->addAction(caption, this, slot);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    // The tools' commands live on the main window, which enables and connects these entries.
    auto later = [](QMenu *menu, const QString &caption, const char *name) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(false);
        return action;
    };
    add(m_menu, u"全选(&A)"_s, "MenuItem1", &ComparisonView::selectAll);
    QMenu *copy = m_menu->addMenu(u"复制文本"_s);
    copy->setObjectName(u"N28"_s);
    // The number of each command is the column it copies; -1 the item page addresses.
    const std::pair<const char *, int> copies[] = {
        {"复制宝贝名称", ComparisonModel::Title},
        {"复制主商家编码", ComparisonModel::OuterId},
        {"复制颜色", ComparisonModel::Color},
        {"复制SKU(尺码)", ComparisonModel::Sku},
        {"复制数量", ComparisonModel::Num},
        {"复制源数量", ComparisonModel::SourceNum},
        {"复制价格", ComparisonModel::Price},
        {"复制源价格", ComparisonModel::SourcePrice},
        {"复制SKU商家编码", ComparisonModel::OuterIdSku},
        {"复制商品数字ID", ComparisonModel::NumIid},
        {"复制SKUID", ComparisonModel::SkuId},
        {"复制货号", ComparisonModel::OldCode},
        {"复制URL链接", -1},
    };
    // Each action captures its own column number; copyColumn turns -1 into item page addresses.
    for (const auto &[caption, column] : copies) {
        const int copied = column;
        copy->addAction(QString::fromUtf8(caption), this, [this, copied] { copyColumn(copied); });
    }
    add(m_menu, u"打开所选项网页地址(&T)"_s, "N29", &ComparisonView::openItemPage);
    m_menu->addSeparator();
    add(m_menu, u"勾选所有(&Q)"_s, "N52", &ComparisonView::checkAll);
    add(m_menu, u"所有不勾选"_s, "N53", &ComparisonView::uncheckAll);
    add(m_menu, u"选中-勾选"_s, "N45", &ComparisonView::checkSelected);
    add(m_menu, u"选中-取消勾选"_s, "N46", &ComparisonView::uncheckSelected);
    m_menu->addSeparator();
    add(m_menu, u"导出列表数据(&E)..."_s, "N31", &ComparisonView::exportAll);
    add(m_menu, u"选中项另存为(&S)..."_s, "N32", &ComparisonView::exportSelected);
    m_menu->addSeparator();
    m_statisticsCommand = later(m_menu, u"源与目标宝贝检查统计工具"_s, "N37");
    m_uniquenessCommand = later(m_menu, u"关联值自动检查工具"_s, "N59");
    m_menu->addSeparator();
    add(m_menu, u"删除选中项(&D)"_s, "MenuItem3", &ComparisonView::deleteSelected);
    QMenu *advanced = m_menu->addMenu(u"高级功能"_s);
    add(advanced, u"清空目标店铺当前用户所有已下载的数据"_s, "N67",
        &ComparisonView::clearAccountRows);
    add(advanced, u"查看目标店铺当前用户所有已下载的数据"_s, "N68",
        &ComparisonView::downloadedDataRequested);
}

// The callback fills what the view does not take from its own controls, such as the account that
// clearAccountRows deletes. It runs last in criteria(), so it may override any field set there.
void ComparisonView::setCriteriaSource(CriteriaSource source)
{
    m_criteriaSource = std::move(source);
}

// checkedId() is -1 when no radio is checked.
ComparisonDisplay ComparisonView::display() const
{
    const int id = m_displays->checkedId();
    return id >= 0 ? ComparisonDisplay(id) : ComparisonDisplay::QuantityDiffers;
}

// Uses click() rather than setChecked() so that an unchecked choice goes through the clicked
// handler, which applies it and refreshes the list. A choice that is already checked only receives
// focus.
void ComparisonView::chooseDisplay(ComparisonDisplay display)
{
    QAbstractButton *choice = m_displays->button(int(display));
    if (!choice->isChecked())
        choice->click();
    choice->setFocus();
}

ComparisonCriteria ComparisonView::criteria(const QString &keyword) const
{
    ComparisonCriteria criteria;
    criteria.mode = m_mode;
    criteria.stockMode = m_stockMode;
    criteria.display = display();
    criteria.priceListDifference = ListDifference(m_showPrice->currentIndex());
    criteria.stockListDifference = ListDifference(m_showDigit->currentIndex());
    criteria.uniqueOnly = m_uniqueOnly->isChecked();
    criteria.keyword = keyword;
    criteria.fieldSearch = m_keywordBar->isFieldSearch();
    criteria.field = SourceListQuery::SearchField(m_keywordBar->field());
    if (m_criteriaSource)
        m_criteriaSource(criteria);
    return criteria;
}

// The view is busy while it reads lines, or while the outside callback, if any, reports a job.
bool ComparisonView::busy() const
{
    return m_loading || (m_isBusy && m_isBusy());
}

QString ComparisonView::keyword() const
{
    return m_keywordBar->keyword();
}

void ComparisonView::refresh(const QString &keyword)
{
    if (m_loading) {
        // Asked for while the lines are read (the Cancel of the reading panel asks for a
        // refresh): the reading runs to its end, then the list is read again.
        m_reloadPending = true;
        m_pendingKeyword = keyword;
        return;
    }
    // Apart from a running read, a job reported by m_isBusy blocks the refresh outright, and the
    // request is dropped rather than queued.
    if (busy())
        return;
    // Set before the first processEvents, so any refresh requested by events pumped during the
    // read is queued above instead of starting a second read.
    m_loading = true;
    const ComparisonCriteria criteria = this->criteria(keyword);
    // Mirrors ComparisonQuery::needsDuplicateCheck, only to pick the caption.
    const bool checksFirst = criteria.display != ComparisonDisplay::PriceList &&
                             !criteria.ignoreCheck && !criteria.uniqueOnly;
    emit loadingStarted(checksFirst ? checkingCaption() : loadingCaption());
    // Lets the caption paint before the model's refresh blocks the event loop.
    QCoreApplication::processEvents();

    QElapsedTimer sincePump;
    sincePump.start();
    // The lambda holds sincePump by reference, which works because the model calls it only within
    // the refresh below. With 150 ms between captions, a three-second read shows about 20
    // captions.
    auto progress = [this, &sincePump](int row, int count) {
        if (sincePump.elapsed() < kProgressInterval)
            return;
        emit loadingProgress(loadingCaption() + u'(' + QString::number(row) + u'/' +
                             QString::number(count) + u')');
        QCoreApplication::processEvents();
        sincePump.restart();
    };
    const ComparisonModel::RefreshResult result = m_model->refresh(m_db, criteria, progress);
    // Cleared before any message, so busy() reports false while a warning or error dialog is open.
    m_loading = false;
    // Only a successful refresh writes the long totals text and the update time; the other
    // outcomes leave the update label as it was.
    switch (result.status) {
    case ComparisonModel::RefreshStatus::Ok:
        m_totals->setText(m_model->totalsText());
        m_update->setText(ComparisonModel::updateLabelText(m_db));
        break;
    case ComparisonModel::RefreshStatus::TooManyDuplicates:
    case ComparisonModel::RefreshStatus::MissingColumns:
        m_prompter.warning(result.message);
        m_totals->setText(m_model->shortTotalsText());
        break;
    case ComparisonModel::RefreshStatus::DatabaseError:
        // Reported here, and the window is unlocked below: the list stays empty.
        m_prompter.error(result.message);
        m_totals->setText(m_model->shortTotalsText());
        break;
    }
    emit loadingFinished();
    // Requests made during one read collapse into a single further read with the last keyword
    // asked for; std::exchange empties the stored keyword.
    if (m_reloadPending) {
        m_reloadPending = false;
        refresh(std::exchange(m_pendingKeyword, QString()));
    }
}

void ComparisonView::refreshWithKeyword()
{
    refresh(keyword());
}

// Reads without a keyword, while refreshWithKeyword uses the bar's current one.
void ComparisonView::reload()
{
    refresh(QString());
}

void ComparisonView::clearList()
{
    m_model->clear();
    m_totals->setText(m_model->shortTotalsText());
}

// Resets both drop-downs to their first entry. None of these setters emits clicked or activated,
// so the list is not refreshed here.
void ComparisonView::restoreOptions(int mode, StockMode stockMode, bool uniqueOnly)
{
    m_mode = mode;
    m_stockMode = stockMode;
    m_uniqueOnly->setChecked(uniqueOnly);
    m_showPrice->setCurrentIndex(0);
    m_showDigit->setCurrentIndex(0);
    applyDisplayChoice();
    applyStockModeLook();
}

// Returns true only when the mode was stored and the list refreshed. A refused question or a
// failed store leaves m_mode as it was.
bool ComparisonView::changeMode(int mode)
{
    if (busy())
        return false;
    if (mode == m_mode)
        return false;
    if (!m_prompter.question(Prompter::defaultCaption(), ComparisonModel::modeChangeQuestion(),
                             Prompter::Icon::Warning))
        return false;
    QString error;
    if (!ComparisonParameters::storeMode(m_db, mode, &error)) {
        m_prompter.error(error);
        return false;
    }
    m_mode = mode;
    refreshWithKeyword();
    return true;
}

// Works as changeMode does, with the bar's look updated before the refresh.
bool ComparisonView::changeStockMode(StockMode mode)
{
    if (busy() || mode == m_stockMode)
        return false;
    if (!m_prompter.question(Prompter::defaultCaption(), stockModeQuestion(),
                             Prompter::Icon::Warning))
        return false;
    QString error;
    if (!ComparisonParameters::storeStockMode(m_db, mode, &error)) {
        m_prompter.error(error);
        return false;
    }
    m_stockMode = mode;
    applyStockModeLook();
    refreshWithKeyword();
    return true;
}

void ComparisonView::applyDisplayChoice()
{
    const ComparisonDisplay choice = display();
    // Each drop-down is enabled only while its own list is the chosen display.
    m_showPrice->setEnabled(choice == ComparisonDisplay::PriceList);
    m_showDigit->setEnabled(choice == ComparisonDisplay::StockList);
    emit displayChanged(choice);
}

void ComparisonView::applyStockModeLook()
{
    m_displays->button(int(ComparisonDisplay::QuantityDiffers))
        ->setText(ComparisonCriteriaText::displayCaption(ComparisonDisplay::QuantityDiffers,
                                                         m_stockMode));
    m_displays->button(int(ComparisonDisplay::QuantitySame))
        ->setText(
            ComparisonCriteriaText::displayCaption(ComparisonDisplay::QuantitySame, m_stockMode));
    // In incremental mode the bar wears the stock drop-down's colour, so the mode is never
    // overlooked; in full mode it looks like the source bar.
    QPalette bar = palette();
    // The palette starts from the view's own, so switching back to full mode drops the incremental
    // colour.
    if (m_stockMode == StockMode::Incremental)
        bar.setColor(QPalette::Window, modeColour(1));
    m_bar->setPalette(bar);
    emit stockModeChanged(m_stockMode);
}

// Rows are copied in the order selectedRows gives. A negative column copies the item page address
// built from the row's NumIid and m_marketHost.
void ComparisonView::copyColumn(int column)
{
    QStringList values;
    for (const int row : m_list->selectedRows())
        values.append(column < 0 ? ListExport::itemPageUrl(
                                       m_marketHost, m_model->text(row, ComparisonModel::NumIid))
                                 : m_model->text(row, column));
    ListClipboard::copy(values);
}

void ComparisonView::exportAll()
{
    ListExport::run(m_prompter, ComparisonExport::exportAllCommand(),
                    ComparisonExport::content(*m_model));
}

void ComparisonView::exportSelected()
{
    ListExport::run(m_prompter, ComparisonExport::exportSelectedCommand(),
                    ComparisonExport::content(*m_model, m_list->selectedRows()));
}

// Opens the page of the current, focused line rather than the selection; nothing happens when
// there is no current line.
void ComparisonView::openItemPage()
{
    const QModelIndex focused = m_list->currentIndex();
    if (!focused.isValid())
        return;
    m_openUrl(QUrl(ListExport::itemPageUrl(m_marketHost,
                                           m_model->text(focused.row(), ComparisonModel::NumIid))));
}

void ComparisonView::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_openUrl = std::move(opener);
}

// Grey for ordinary items, orange for distribution items.
QIcon ComparisonView::markIcon(bool distribution)
{
    return drawnMark(distribution ? QColor(240, 140, 40) : QColor(190, 190, 190));
}

void ComparisonView::selectAll()
{
    m_list->selectAll();
}

// The check commands do nothing while busy, matching the model's check lock that stops ticking in
// the list.
void ComparisonView::checkAll()
{
    if (!busy())
        m_model->setAllChecked(true);
}

void ComparisonView::uncheckAll()
{
    if (!busy())
        m_model->setAllChecked(false);
}

void ComparisonView::checkSelected()
{
    if (!busy())
        m_model->setRowsChecked(m_list->selectedRows(), true);
}

void ComparisonView::uncheckSelected()
{
    if (!busy())
        m_model->setRowsChecked(m_list->selectedRows(), false);
}

// With no selection it warns and returns focus to the list. After a delete only the short totals
// form is shown.
void ComparisonView::deleteSelected()
{
    if (busy())
        return;
    const QList<int> rows = m_list->selectedRows();
    if (rows.isEmpty()) {
        m_prompter.warning(ComparisonModel::noSelectionWarning());
        m_list->setFocus();
        return;
    }
    if (!m_prompter.question(Prompter::defaultCaption(), m_model->deleteQuestion(rows)))
        return;
    QString error;
    if (!m_model->deleteRows(m_db, rows, &error)) {
        m_prompter.error(error);
        return;
    }
    m_totals->setText(m_model->shortTotalsText());
}

// The account comes from criteria(), that is, from the criteria callback. On success the user is
// told, quotaRefreshRequested is emitted and the list is emptied.
void ComparisonView::clearAccountRows()
{
    if (busy())
        return;
    if (!m_prompter.question(Prompter::defaultCaption(), ComparisonModel::clearQuestion()))
        return;
    QString error;
    if (!m_model->clearAccountRows(m_db, criteria(QString()).account, &error)) {
        m_prompter.error(error);
        return;
    }
    m_prompter.information(ComparisonModel::clearDoneMessage());
    emit quotaRefreshRequested();
    m_model->clear();
    m_totals->setText(m_model->shortTotalsText());
}

void ComparisonView::showContextMenu(const QPoint &position)
{
    m_menu->popup(m_list->viewport()->mapToGlobal(position));
}

// The model chooses the order for each click; the view only shows it as the header's sort
// indicator.
void ComparisonView::sortByHeader(int column)
{
    const Qt::SortOrder order = m_model->sortByClick(column);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(column, order);
}
