/*
 * Shows SourceTargetStats results in a dialog: a count list per key on the left, the chosen key's
 * source and target SKUs in two lists beside it, and a bar chart below that follows the rows
 * visible in the count list. refresh sets the association mode and account and recomputes; after
 * that, each source, basis or filter choice calls compute again. Double-clicking a count row loads
 * its details, clicking a bar selects its row, and the count list's menu copies keys, exports the
 * list or copies item links.
 */
#include "tools/SourceTargetStatsDialog.h"

#include "session/Prompter.h"
#include "tools/StatsChartView.h"
#include "tools/ToolListModel.h"
#include "tools/ToolListView.h"
#include "ui/ListClipboard.h"
#include "ui/WindowPlacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace SourceTargetStats;

namespace {

// The menu is built once and owned by the list. A scroll area reports customContextMenuRequested
// in viewport coordinates, hence the mapping through the viewport.
void addMenu(ToolListView *list, const std::function<void(QMenu *)> &fill)
{
    auto *menu = new QMenu(list);
    fill(menu);
    QObject::connect(
        list, &QWidget::customContextMenuRequested, menu,
        [menu, list](const QPoint &at) { menu->popup(list->viewport()->mapToGlobal(at)); });
}

// Key, colour and SKU go in as texts; unmatched is the line's flag, as differs() is for count
// lines.
QList<ToolListModel::Line> detailLines(const QList<Detail> &details)
{
    QList<ToolListModel::Line> lines;
    lines.reserve(details.size());
    for (const Detail &detail : details)
        lines.append({{detail.key, detail.color, detail.sku}, detail.unmatched});
    return lines;
}

} // namespace

// buildCountPane must run first: it creates m_counts, whose model the chart reads and whose scroll
// bar and resizing the chart follows below.
SourceTargetStatsDialog::SourceTargetStatsDialog(QSqlDatabase db, Prompter &prompter,
                                                 QString marketHost, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_prompter(prompter)
    , m_marketHost(std::move(marketHost))
{
    WindowPlacement::centreOnShow(this);
    setObjectName(u"TfrmTotalForm"_s);
    setWindowTitle(u"源与目标宝贝检查统计工具"_s);

    auto *lists = new QSplitter(Qt::Horizontal, this);
    lists->addWidget(buildCountPane());

    auto *middle = new QWidget(lists);
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    // The caption follows the source choice; compute resets it each time.
    m_sourceCaption = new QLabel(sourceCaption(Source::Shop), middle);
    QFont bold = m_sourceCaption->font();
    bold.setBold(true);
    m_sourceCaption->setFont(bold);
    middleLayout->addWidget(m_sourceCaption);
    m_sourceDetails = addDetailList(u"_RzListViewSource"_s);
    // The source side's list has a cream background.
    m_sourceDetails->setStyleSheet(u"QTreeView { background: rgb(255,251,240); }"_s);
    middleLayout->addWidget(m_sourceDetails);
    lists->addWidget(middle);

    auto *right = new QWidget(lists);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(u"目标店铺(我的店铺):"_s, right));
    m_targetDetails = addDetailList(u"_RzListViewObject"_s);
    rightLayout->addWidget(m_targetDetails);
    lists->addWidget(right);
    lists->setSizes({330, 300, 300});

    m_chart = new StatsChartView(m_counts->toolModel(), this);
    m_chart->setObjectName(u"_CountChart"_s);
    // A bar click selects that count row only and makes it current without touching the selection
    // again. It does not load details; that takes a double-click.
    connect(m_chart, &StatsChartView::rowClicked, this, [this](int row) {
        const QModelIndex index = m_counts->model()->index(row, 0);
        m_counts->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
        m_counts->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    });
    // The chart follows the rows the list shows: after a scroll and once it has its size.
    connect(m_counts->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SourceTargetStatsDialog::updateChart);
    connect(m_counts, &ToolListView::resized, this, &SourceTargetStatsDialog::updateChart);

    auto *parts = new QSplitter(Qt::Vertical, this);
    parts->addWidget(lists);
    parts->addWidget(m_chart);
    parts->setSizes({430, 300});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(parts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(u"取消"_s, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // A fixed border, as the other tool windows have.
    setFixedSize(1000, 780);
}

QWidget *SourceTargetStatsDialog::buildCountPane()
{
    auto *pane = new QWidget(this);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(u"源数据"_s, pane);
    auto *groupLayout = new QHBoxLayout(group);
    m_shop = new QRadioButton(sourceCaption(Source::Shop), group);
    m_shop->setObjectName(u"_OP1"_s);
    // Checked before the toggled connections below exist, so building the pane computes nothing.
    m_shop->setChecked(true);
    m_stockList = new QRadioButton(sourceCaption(Source::StockList), group);
    m_stockList->setObjectName(u"_OP2"_s);
    groupLayout->addWidget(m_shop);
    groupLayout->addWidget(m_stockList);
    layout->addWidget(group);
    layout->addWidget(new QLabel(u"请双击列表项,显示明细:"_s, pane));
    m_onlyDifferences = new QCheckBox(u"只显示存在差异的宝贝"_s, pane);
    m_onlyDifferences->setObjectName(u"_chkOnly"_s);
    layout->addWidget(m_onlyDifferences);
    auto *basis = new QHBoxLayout;
    // Captions are built with mode 0 until refresh sets the mode's own captions.
    m_bySource = new QRadioButton(basisCaption(Basis::BySource, 0), pane);
    m_bySource->setObjectName(u"_optotal1"_s);
    m_bySource->setChecked(true);
    m_byTarget = new QRadioButton(basisCaption(Basis::ByTarget, 0), pane);
    m_byTarget->setObjectName(u"_optotal2"_s);
    auto *basisGroup = new QButtonGroup(pane);
    basisGroup->addButton(m_bySource);
    basisGroup->addButton(m_byTarget);
    basis->addWidget(m_bySource);
    basis->addWidget(m_byTarget);
    layout->addLayout(basis);

    // Column 1 holds the key; copying, details and links all read it from there.
    auto *model = new ToolListModel({u"NO"_s, u"主商家编码"_s, u"源:个数"_s, u"目标:个数"_s}, this);
    m_counts = new ToolListView(model, {30, 80, 70, 82}, pane);
    m_counts->setObjectName(u"_RzListView"_s);
    layout->addWidget(m_counts, 1);
    addMenu(m_counts, [this](QMenu *menu) {
        menu->addAction(u"复制主商家编码(&C)    "_s, this, [this] { m_counts->copyColumn(1); });
        menu->addAction(u"导出列表数据(&E)..."_s, this,
                        [this] { m_counts->exportList(m_prompter); });
        menu->addAction(u"复制URL链接"_s, this, &SourceTargetStatsDialog::copyItemLinks);
    });
    connect(m_counts, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { showDetails(index.row()); });

    // Each choice recomputes; a radio pair reports once, from the button turned on.
    connect(m_shop, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            compute();
    });
    connect(m_stockList, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            compute();
    });
    // clicked fires on user clicks only, and for the basis buttons also when the checked one is
    // clicked again, which recomputes.
    connect(m_onlyDifferences, &QCheckBox::clicked, this, &SourceTargetStatsDialog::compute);
    connect(m_bySource, &QRadioButton::clicked, this, &SourceTargetStatsDialog::compute);
    connect(m_byTarget, &QRadioButton::clicked, this, &SourceTargetStatsDialog::compute);
    return pane;
}

// Model and list are parented to the dialog; the caller puts the list into a layout.
ToolListView *SourceTargetStatsDialog::addDetailList(const QString &objectName)
{
    auto *model = new ToolListModel({u"NO"_s, u"主商家编码"_s, u"颜色"_s, u"SKU尺码"_s}, this);
    auto *list = new ToolListView(model, {30, 90, 80, 80}, this);
    list->setObjectName(objectName);
    addMenu(list, [this, list](QMenu *menu) {
        menu->addAction(u"复制 商家编码"_s, this, [list] { list->copyColumn(1); });
        menu->addAction(u"复制 颜色"_s, this, [list] { list->copyColumn(2); });
        menu->addAction(u"复制 SKU尺码"_s, this, [list] { list->copyColumn(3); });
        menu->addAction(u"导出列表数据(&E)..."_s, this,
                        [this, list] { list->exportList(m_prompter); });
    });
    return list;
}

// Mode and account come from the last refresh; the rest comes from the widgets.
Options SourceTargetStatsDialog::options() const
{
    Options options;
    options.mode = m_mode;
    options.account = m_account;
    options.source = m_stockList->isChecked() ? Source::StockList : Source::Shop;
    options.basis = m_byTarget->isChecked() ? Basis::ByTarget : Basis::BySource;
    options.onlyDifferences = m_onlyDifferences->isChecked();
    return options;
}

// The mode's key caption goes into column 1 of all three lists and into both basis buttons before
// the recompute.
void SourceTargetStatsDialog::refresh(int mode, const QString &account)
{
    m_mode = mode;
    m_account = account;
    const QString key = keyCaption(mode);
    for (ToolListView *list : {m_counts, m_sourceDetails, m_targetDetails})
        list->toolModel()->setCaption(1, key);
    m_bySource->setText(basisCaption(Basis::BySource, mode));
    m_byTarget->setText(basisCaption(Basis::ByTarget, mode));
    compute();
}

// The detail lists are emptied because the key they showed may not be in the new counts. The count
// list and chart are set even on failure, when the list comes out empty, and then the error is
// shown.
void SourceTargetStatsDialog::compute()
{
    const Options chosen = options();
    m_sourceCaption->setText(sourceCaption(chosen.source));
    m_sourceDetails->toolModel()->clear();
    m_targetDetails->toolModel()->clear();
    QList<Count> counts;
    QString error;
    const bool ok = computeCounts(m_db, chosen, &counts, &error);
    QList<ToolListModel::Line> lines;
    lines.reserve(counts.size());
    for (const Count &count : counts)
        lines.append({{count.key, count.sourceCount, count.targetCount}, count.differs()});
    m_counts->toolModel()->setLines(std::move(lines));
    updateChart();
    if (!ok)
        m_prompter.error(error);
}

void SourceTargetStatsDialog::updateChart()
{
    // The codes the count list shows; before the list is laid out, the first ones.
    const QModelIndex top = m_counts->indexAt(QPoint(0, 0));
    const QModelIndex bottom = m_counts->indexAt(QPoint(0, m_counts->viewport()->height() - 1));
    const int first = top.isValid() ? top.row() : 0;
    // When the rows do not reach the bottom, or the list is not laid out yet, the range runs
    // kMaxBars rows from the first; for example, first 40 gives rows 40 to 40+kMaxBars-1.
    const int last =
        bottom.isValid() && top.isValid() ? bottom.row() : first + StatsChartView::kMaxBars - 1;
    m_chart->showRows(first, last);
}

void SourceTargetStatsDialog::showDetails(int row)
{
    ToolListModel *counts = m_counts->toolModel();
    // Out-of-range rows, such as -1 from an invalid index, do nothing.
    if (row < 0 || row >= counts->rowCount())
        return;
    QList<Detail> source;
    QList<Detail> target;
    QString error;
    // The shown key is the group's first spelling; details matches it through keyOf, so all
    // spellings of the group are read.
    const bool ok = details(m_db, options(), counts->text(row, 1), &source, &target, &error);
    // The lists are set even on failure, and then the error is shown.
    m_sourceDetails->toolModel()->setLines(detailLines(source));
    m_targetDetails->toolModel()->setLines(detailLines(target));
    if (!ok)
        m_prompter.error(error);
}

// Links for every selected row's key go to the clipboard together. With no selection, or on error,
// the clipboard is left as it was.
void SourceTargetStatsDialog::copyItemLinks()
{
    const QList<int> rows = m_counts->selectedRows();
    if (rows.isEmpty())
        return;
    QStringList keys;
    for (const int row : rows)
        keys.append(m_counts->toolModel()->text(row, 1));
    QStringList links;
    QString error;
    if (!itemLinks(m_db, keys, m_marketHost, &links, &error)) {
        m_prompter.error(error);
        return;
    }
    ListClipboard::copy(links);
}
