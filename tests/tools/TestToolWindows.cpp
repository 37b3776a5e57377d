// The uniqueness check's and the statistics' windows, offscreen, on rows written straight into
// the tables.
#include "store/AssociationModes.h"
#include "target/ComparisonFixture.h"
#include "store/Gbk.h"
#include "tools/SourceTargetStatsDialog.h"
#include "tools/StatsChartView.h"
#include "tools/ToolListModel.h"
#include "tools/ToolListView.h"
#include "tools/UniquenessCheckDialog.h"

#include <QAction>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QRadioButton>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

const QString kAccount = QString::fromUtf8(ComparisonData::kAccount);

// Returns the first action whose text equals the caption exactly, including the mnemonic and
// trailing spaces. It looks only in the first QMenu child of the widget and yields null when no
// action matches, which the tests check before triggering.
QAction *menuItem(QWidget *list, const QString &caption)
{
    for (QAction *action : list->findChild<QMenu *>()->actions()) {
        if (action->text() == caption)
            return action;
    }
    return nullptr;
}

// Reads a column through the model's text accessor, top to bottom, so the comparisons see the
// list's own wording. A blank count comes back as an empty string, not "0".
QStringList column(const ToolListModel *model, int column)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->text(row, column));
    return texts;
}

// Reads the dialogs' red marking from the foreground of column 1. A cell without a foreground role
// gives an invalid QColor, which never equals red, so unmarked rows are left out.
QList<int> markedRows(const ToolListModel *model)
{
    QList<int> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->data(model->index(row, 1), Qt::ForegroundRole).value<QColor>() == Qt::red)
            rows.append(row);
    }
    return rows;
}

// Clears first so that a copy action sees only the rows given here. Each row is selected whole,
// and an empty list leaves nothing selected.
void select(ToolListView *list, const QList<int> &rows)
{
    list->clearSelection();
    for (const int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Bar values are doubles; truncating them lets them compare with the integer counts parsed from
// the list's text.
QList<int> barValues(const QBarSet *set)
{
    QList<int> values;
    for (int i = 0; i < set->count(); ++i)
        values.append(int(set->at(i)));
    return values;
}

} // namespace

class TestToolWindows : public QObject
{
    Q_OBJECT

private slots:
    void uniquenessCheckFollowsTheMode();
    void uniquenessCheckCopiesAndExports();
    void matchTabListsAndFixes();
    void statisticsListCountsAndDetails();
    void statisticsSourceChoiceAndLinks();
    void chartBarsFollowTheCountList();
};

void TestToolWindows::uniquenessCheckFollowsTheMode()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // The two targets differ only in the case of the fifth code field. Mode 6 keys on that field,
    // so they form one duplicated value with count 2, the single row checked below. Under mode 0
    // their merchant codes A and B differ, so nothing is duplicated.
    data.addTarget("1", {"A", "红", "L", {}, "H1"});
    data.addTarget("2", {"B", "红", "L", {}, "h1"});
    FakePrompter prompter;
    UniquenessCheckDialog dialog(data.db(), prompter);
    QCOMPARE(dialog.windowTitle(), u" 关联值检查工具"_s);
    QAction *sourceCopy = menuItem(dialog.sourceList(), u"复制主商家编码(&C)    "_s);
    QVERIFY(sourceCopy);

    // The same dialog is refreshed twice. The mode label, column headers and copy captions must
    // therefore come from each refresh, not from the constructor.
    dialog.refresh(6, kAccount);
    dialog.show();
    QCOMPARE(dialog.modeLabel()->text(), AssociationModes::caption(6));
    QCOMPARE(dialog.modeLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(dialog.modeLabel()->font().bold());
    // Both lists rename column 1 after the mode's key field.
    for (ToolListView *list : {dialog.sourceList(), dialog.targetList()})
        QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), u"货号"_s);
    QCOMPARE(dialog.targetCopyAction()->text(), u"复制货号(&C)    "_s);
    QCOMPARE(sourceCopy->text(), u"复制主商家编码(&C)    "_s);
    QCOMPARE(column(dialog.targetList()->toolModel(), 3), QStringList{"2"});

    // Reopened after a mode change: the new mode's captions and values.
    dialog.refresh(0, kAccount);
    // Under mode 0 the merchant codes A and B differ, so the duplicate list empties and the
    // wording returns to the merchant code.
    QCOMPARE(dialog.modeLabel()->text(), AssociationModes::caption(0));
    QCOMPARE(dialog.targetList()->model()->headerData(1, Qt::Horizontal).toString(),
             u"主商家编码"_s);
    QCOMPARE(dialog.targetCopyAction()->text(), u"复制主商家编码(&C)    "_s);
    QCOMPARE(dialog.targetList()->model()->rowCount(), 0);
}

void TestToolWindows::uniquenessCheckCopiesAndExports()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // The two source rows differ only in case, like the earlier H1/h1 pair. The three targets are
    // identical and give the one duplicate row exported below, with count 3.
    data.addSource({"S1", "白", "XL"}, 1);
    data.addSource({"s1", "白", "XL"}, 1);
    data.addTarget("1", {"A1", "红", "L"});
    data.addTarget("2", {"A1", "红", "L"});
    data.addTarget("3", {"A1", "红", "L"});
    FakePrompter prompter;
    UniquenessCheckDialog dialog(data.db(), prompter);
    dialog.refresh(0, kAccount);

    // The sentinel shows that copying with nothing selected leaves the clipboard untouched rather
    // than clearing it.
    QApplication::clipboard()->setText(u"before"_s);
    dialog.targetCopyAction()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), u"before"_s); // nothing selected
    select(dialog.targetList(), {0});
    dialog.targetCopyAction()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), u"A1"_s);

    const QString path = data.dataDir() + u"/out.csv"_s;
    prompter.files = {path};
    menuItem(dialog.targetList(), u"导出列表数据(&E)..."_s)->trigger();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The export is read back through Gbk::toUnicode and has CRLF line ends. The unique value
    // joins code, colour and size: A1 + 红 + L gives A1红L.
    QCOMPARE(Gbk::toUnicode(file.readAll()), u"序号,主商家编码,唯一值,个数\r\n1,A1,A1红L,3\r\n"_s);
    QCOMPARE(prompter.shown.last().text, u"完成导出列表数据,请确认"_s);
    // Cancelling the file choice does nothing.
    const qsizetype shown = prompter.shown.size();
    // The one queued file name was used by the first export, so this file question goes
    // unanswered. The shown count grows only by that question, with no completion message.
    menuItem(dialog.sourceList(), u"导出列表数据(&E)..."_s)->trigger();
    QCOMPARE(prompter.shown.size(), shown + 1); // the file question only
}

void TestToolWindows::matchTabListsAndFixes()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // The Tag 0 override row for item 31 is where the fix writes. Afterwards its outer_id2 holds
    // the target's spelling A1, as read back at the end.
    data.insert("TB_URL", {{"Tag", 0}, {"num_iid", "31"}});
    data.insert("TB_Source", {{"outer_id", "Ａ 1"}, {"num_iid", "31"}});
    data.addTarget("1", {"A1"});
    FakePrompter prompter;
    UniquenessCheckDialog dialog(data.db(), prompter);
    QCOMPARE(dialog.tabs()->tabText(1), u"编码近似匹配"_s);
    dialog.refresh(9, kAccount);
    const ToolListModel *model = dialog.matchList()->toolModel();
    QCOMPARE(model->rowCount(), 1);
    // Columns 1 to 4 are source code, target code, difference text and source items. "Ａ 1" differs
    // from A1 by a full-width letter and a space.
    QCOMPARE(model->text(0, 1) + u'|' + model->text(0, 2) + u'|' + model->text(0, 3) + u'|' +
                 model->text(0, 4),
             u"Ａ 1|A1|全角/半角+空格|31"_s);
    QVERIFY(dialog.fixButton()->isEnabled());

    // Declined: nothing is written.
    prompter.answers = {false};
    // With a false answer queued, the confirmation is declined and the row stays.
    dialog.fixButton()->click();
    QCOMPARE(model->rowCount(), 1);

    // Accepted this time. One override is written and no SKU rows, the list is searched again and
    // empties, and an empty list disables the button.
    dialog.fixButton()->click();
    QCOMPARE(prompter.shown.last().text,
             u"修复完成: 写入自定义商家编码 1 项, 改写源SKU 0 行,请确认."_s);
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!dialog.fixButton()->isEnabled());
    QSqlQuery stored(data.db());
    QVERIFY(stored.exec(u"select outer_id2 from TB_URL"_s) && stored.next());
    QCOMPARE(stored.value(0).toString(), u"A1"_s);
}

void TestToolWindows::statisticsListCountsAndDetails()
{
    ComparisonData data;
    QVERIFY(data.ok());
    data.addSource({"A", "红", "L"}, 1);
    data.addSource({"A", "蓝", "L"}, 1);
    data.addSource({"B", "红", "L"}, 1);
    data.addTarget("1", {"A", "红", "L"});
    data.addTarget("2", {"A", "黑", "L"});
    data.addTarget("3", {"T", "红", "L"});
    FakePrompter prompter;
    SourceTargetStatsDialog dialog(data.db(), prompter, u"http://m.test"_s);
    QCOMPARE(dialog.windowTitle(), u"源与目标宝贝检查统计工具"_s);
    dialog.refresh(0, kAccount);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const ToolListModel *counts = dialog.countList()->toolModel();
    // Code A has two source SKUs and two target SKUs. B has no target, so its target cell is empty
    // rather than 0 and row 1 is red.
    QCOMPARE(column(counts, 1), (QStringList{"A", "B"}));
    QCOMPARE(column(counts, 2), (QStringList{"2", "1"}));
    QCOMPARE(column(counts, 3), (QStringList{"2", ""}));
    QCOMPARE(markedRows(counts), QList<int>{1});

    // By target: the target-only code, with an empty source count, in red.
    dialog.byTargetButton()->click();
    // By target the rows follow the target codes. T has no source, so its source cell is empty and
    // it is the marked row.
    QCOMPARE(column(counts, 1), (QStringList{"A", "T"}));
    QCOMPARE(column(counts, 2), (QStringList{"2", ""}));
    QCOMPARE(markedRows(counts), QList<int>{1});
    dialog.onlyDifferencesBox()->click();
    QCOMPARE(column(counts, 1), QStringList{"T"});
    // Filtering to differences keeps only T, and the number column restarts at 1 instead of
    // keeping T's earlier number 2.
    QCOMPARE(column(counts, 0), QStringList{"1"}); // numbering stays consecutive
    dialog.onlyDifferencesBox()->click();

    // Double-click: both sides' SKUs, the unmatched source SKU in red.
    const QRect first = dialog.countList()->visualRect(dialog.countList()->model()->index(0, 1));
    // The click, then the double-click, on row 0's code cell opens code A's SKUs, compared by
    // colour and size. Source 蓝 has no target partner and is red. The target side marks no row
    // even though 黑 has no source partner.
    QTest::mouseClick(dialog.countList()->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(dialog.countList()->viewport(), Qt::LeftButton, {}, first.center());
    const ToolListModel *sourceDetails = dialog.sourceDetailList()->toolModel();
    QCOMPARE(column(sourceDetails, 2), (QStringList{"红", "蓝"}));
    QCOMPARE(markedRows(sourceDetails), QList<int>{1});
    QCOMPARE(column(dialog.targetDetailList()->toolModel(), 2), (QStringList{"红", "黑"}));
    QCOMPARE(markedRows(dialog.targetDetailList()->toolModel()), QList<int>{});

    // Copy a column of the selected detail rows.
    select(dialog.sourceDetailList(), {1});
    menuItem(dialog.sourceDetailList(), u"复制 颜色"_s)->trigger();
    QCOMPARE(QApplication::clipboard()->text(), u"蓝"_s);
    // A recomputation clears the details.
    dialog.bySourceButton()->click();
    // Switching the count direction recomputes the list and empties the detail lists.
    QCOMPARE(sourceDetails->rowCount(), 0);

    // 货号 mode: the captions follow the key.
    dialog.refresh(8, kAccount);
    // Mode 8 keys on the article number: both buttons and all three headers change their wording.
    QCOMPARE(dialog.bySourceButton()->text(), u"以源货号统计"_s);
    QCOMPARE(dialog.byTargetButton()->text(), u"以目标货号统计"_s);
    for (ToolListView *list :
         {dialog.countList(), dialog.sourceDetailList(), dialog.targetDetailList()})
        QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), u"货号"_s);
}

void TestToolWindows::statisticsSourceChoiceAndLinks()
{
    ComparisonData data;
    QVERIFY(data.ok());
    data.addSource({"A", "红", "L"}, 1);
    // Once the stock-list source is chosen, these two stock rows replace the shop's source rows.
    // Code S'1 then counts 2 SKUs, while source code A drops out. The target's lower-case s'1
    // still counts against S'1.
    data.addStock({"S'1", "红", "L"}, 1);
    data.addStock({"S'1", "红", "M"}, 1);
    data.addTarget("1", {"s'1", "红", "L"});
    data.insert(u"TB_URL"_s, {{"outer_id", "S'1"}, {"num_iid", "7"}, {"Tag", 0}});
    FakePrompter prompter;
    SourceTargetStatsDialog dialog(data.db(), prompter, u"http://m.test"_s);
    dialog.refresh(0, kAccount);
    QCOMPARE(dialog.sourceCaptionLabel()->text(), u"源宝贝列表(对方店铺)"_s);
    dialog.stockListSourceButton()->click();
    QCOMPARE(dialog.sourceCaptionLabel()->text(), u"自定义商品库存列表"_s);
    const ToolListModel *counts = dialog.countList()->toolModel();
    QCOMPARE(column(counts, 1), QStringList{"S'1"});
    QCOMPARE(column(counts, 2), QStringList{"2"});
    QCOMPARE(column(counts, 3), QStringList{"1"});
    // The M-size stock SKU has no target partner, so detail row 1 is red.
    dialog.showDetails(0);
    QCOMPARE(markedRows(dialog.sourceDetailList()->toolModel()), QList<int>{1});

    QApplication::clipboard()->setText(u"before"_s);
    menuItem(dialog.countList(), u"复制URL链接"_s)->trigger();
    QCOMPARE(QApplication::clipboard()->text(), u"before"_s);
    select(dialog.countList(), {0});
    menuItem(dialog.countList(), u"复制URL链接"_s)->trigger();
    // The link joins the base URL, "/item.htm?id=" and the num_iid of the TB_URL row whose
    // outer_id is the code, here 7. The quote in S'1 passes through unchanged.
    QCOMPARE(QApplication::clipboard()->text(), u"http://m.test/item.htm?id=7"_s);
    menuItem(dialog.countList(), u"复制主商家编码(&C)    "_s)->trigger();
    QCOMPARE(QApplication::clipboard()->text(), u"S'1"_s);
}

void TestToolWindows::chartBarsFollowTheCountList()
{
    ComparisonData data;
    QVERIFY(data.ok());
    QVERIFY(data.db().transaction());
    // Code i gets i%3+1 source SKUs, and a target SKU unless i%4 is 0. For example, C000 has 1
    // source SKU and no target, C001 has 2 and 1, and C004 has 2 and none.
    for (int i = 0; i < 120; ++i) {
        const QString code = u"C%1"_s.arg(i, 3, 10, QLatin1Char('0'));
        for (int n = 0; n <= i % 3; ++n)
            data.addSource({code, "红", QString::number(n)}, 1);
        if (i % 4 != 0)
            data.addTarget(QString::number(i), {code, "红", "0"});
    }
    // The 120 codes are written in one transaction and committed before the dialog reads them.
    QVERIFY(data.db().commit());
    FakePrompter prompter;
    SourceTargetStatsDialog dialog(data.db(), prompter, {});
    // Computed before the window shows, as the main window does.
    dialog.refresh(0, kAccount);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const ToolListView *list = dialog.countList();
    const ToolListModel *counts = list->toolModel();
    StatsChartView *chart = dialog.chart();
    const auto checkBars = [&] {
        const int first = chart->firstRow();
        // The chart's first bar must be the list's top visible row.
        QCOMPARE(first, list->indexAt(QPoint(0, 0)).row());
        const QStringList codes = chart->codes();
        // The rows the list shows, as many as fit the chart.
        const QModelIndex bottom = list->indexAt(QPoint(0, list->viewport()->height() - 1));
        // When the viewport's bottom pixel lies below the last row, indexAt is invalid and the
        // last row bounds the range. For example, top row 50 and bottom row 69 give 20 shown rows.
        const int shown = (bottom.isValid() ? bottom.row() : counts->rowCount() - 1) - first + 1;
        QVERIFY(shown > 3);
        // The bar count is the number of visible rows, capped at kMaxBars.
        QCOMPARE(codes.size(), qMin(shown, int(StatsChartView::kMaxBars)));
        QCOMPARE(codes, column(counts, 1).mid(first, codes.size()));
        const QList<QBarSet *> sets = chart->series()->barSets();
        QCOMPARE(sets.size(), 2);
        QList<int> sourceCounts;
        QList<int> targetCounts;
        for (int row = first; row < first + codes.size(); ++row) {
            sourceCounts.append(counts->text(row, 2).toInt());
            // An empty target cell parses as 0, matching the bar drawn for a code without targets.
            targetCounts.append(counts->text(row, 3).toInt());
        }
        QCOMPARE(barValues(sets.at(0)), sourceCounts);
        QCOMPARE(barValues(sets.at(1)), targetCounts);
        QCOMPARE(sets.at(0)->label(), u"源:个数"_s);
        QCOMPARE(sets.at(1)->label(), u"目标:个数"_s);
    };
    checkBars();
    QCOMPARE(chart->firstRow(), 0);
    // Scrolling the list moves the chart along.
    list->verticalScrollBar()->setValue(50);
    checkBars();
    QVERIFY(chart->firstRow() > 0);

    // A bar click selects its code's row.
    emit chart->series()->barSets().at(1)->clicked(2);
    const int row = chart->firstRow() + 2;
    QCOMPARE(dialog.countList()->selectedRows(), QList<int>{row});
    QCOMPARE(counts->text(row, 1), chart->codes().at(2));
}

QTEST_MAIN(TestToolWindows)
#include "TestToolWindows.moc"
