// The uniqueness check and the source/target statistics on a data folder whose rows are
// written straight into the tables.
#include "target/ComparisonFixture.h"
#include "tools/SourceTargetStats.h"
#include "tools/ToolListModel.h"
#include "tools/UniquenessCheck.h"

#include <QColor>

using namespace SourceTargetStats;
using namespace Qt::StringLiterals;

namespace {

// Account name passed to every check and statistic below. Fixture rows given another account name,
// such as "别家", fall outside it.
const QString kAccount = QString::fromUtf8(ComparisonData::kAccount);

// Flattens each line to "key|value|count", so a whole result compares as one QStringList and a
// failed compare prints every line.
QStringList uniquenessLines(const QList<UniquenessCheck::Line> &lines)
{
    QStringList texts;
    for (const UniquenessCheck::Line &line : lines)
        texts.append(line.key + u'|' + line.value + u'|' + QString::number(line.count));
    return texts;
}

// "key:source count:target count" per line.
QStringList countLines(const QList<Count> &counts)
{
    QStringList texts;
    for (const Count &count : counts)
        texts.append(count.key + u':' + count.sourceCount + u':' + count.targetCount);
    return texts;
}

// Fills Options in the order mode, account, source, basis, onlyDifferences. The defaults count the
// shop download by source code and list every code.
Options options(int mode, Basis basis = Basis::BySource, Source source = Source::Shop,
                bool onlyDifferences = false)
{
    return {mode, kAccount, source, basis, onlyDifferences};
}

} // namespace

class TestTools : public QObject
{
    Q_OBJECT

private slots:
    void uniquenessListsEachDuplicateOnce();
    void uniquenessWithoutDuplicatesIsEmpty();
    void uniquenessCaptionsFollowTheKeyColumn();
    void statisticsCountPerCode_data();
    void statisticsCountPerCode();
    void statisticsUseScratchTablesMadeAgain();
    void detailsMarkUnmatchedSourceSkus();
    void codesPairAsTheComparisonListPairs();
    void itemLinksOfTheSelectedCodes();
    void listModelColoursAndExport();
};

void TestTools::uniquenessListsEachDuplicateOnce()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // A triple spelled three ways groups as one value, shown as first stored.
    data.addTarget("t1", {"A1", "红", "L"});
    data.addTarget("t2", {"a1", "红", "L"});
    data.addTarget("t3", {"A1", "红", "l "});
    data.addTarget("t4", {"B2", "蓝", "M"});
    // Another account's rows neither add to the triple nor make duplicates of their own.
    data.addTarget("o1", {"A1", "红", "L"}, 0, "10", "别家");
    data.addTarget("o2", {"B2", "蓝", "M"}, 0, "10", "别家");
    // Source rows count whatever account downloaded them.
    data.addSource({"S1", "白", "XL"}, 1);
    data.addSource({"S1", "白", "XL"}, 2);
    data.addSource({"S2", "白", "XL"}, 2);

    UniquenessCheck::Result result;
    QString error;
    // Mode 0 groups by code, colour and size, ignoring Latin case and trailing spaces, so t1 to t3
    // count 3. B2 appears once in this account, so it is not listed.
    QVERIFY2(UniquenessCheck::run(data.db(), 0, kAccount, &result, &error), qPrintable(error));
    QCOMPARE(uniquenessLines(result.target), QStringList{"A1|A1红L|3"});
    // S1白XL has two rows, so its count is 2. S2 has only one row and is left out, so single rows
    // never show.
    QCOMPARE(uniquenessLines(result.source), QStringList{"S1|S1白XL|2"});

    // Mode 1 groups by the key column as well: equal SKU codes under different merchant
    // codes are not duplicates of each other.
    data.addTarget("k1", {"C1", "", "", "SKU-9"});
    data.addTarget("k2", {"C2", "", "", "SKU-9"});
    data.addTarget("k3", {"C2", "", "", "sku-9"});
    QVERIFY(UniquenessCheck::run(data.db(), 1, kAccount, &result, &error));
    // The earlier triples still appear in mode 1, so the filter keeps only the SKU lines. C1/SKU-9
    // is alone, while C2 holds SKU-9 and sku-9, which gives "C2|SKU-9|2" spelled as first stored.
    QCOMPARE(uniquenessLines(result.target).filter(u"SKU"_s), QStringList{"C2|SKU-9|2"});

    // Mode 6 keys on the 货号.
    data.addTarget("h1", {"X1", "绿", "S", {}, "H-7"});
    data.addTarget("h2", {"X2", "绿", "S", {}, "h-7"});
    QVERIFY(UniquenessCheck::run(data.db(), 6, kAccount, &result, &error));
    // contains checks only this line and leaves any other mode 6 line unchecked; H-7 and h-7 fold
    // to one 货号.
    QVERIFY(uniquenessLines(result.target).contains(u"H-7|H-7绿S|2"_s));
}

// Target rows differing only in size, and a lone source row, give no group above one, so both
// lists stay empty.
void TestTools::uniquenessWithoutDuplicatesIsEmpty()
{
    ComparisonData data;
    QVERIFY(data.ok());
    data.addTarget("t1", {"A1", "红", "L"});
    data.addTarget("t2", {"A1", "红", "M"});
    data.addSource({"A1", "红", "L"}, 1);
    UniquenessCheck::Result result;
    QString error;
    QVERIFY(UniquenessCheck::run(data.db(), 0, kAccount, &result, &error));
    QVERIFY(result.source.isEmpty());
    QVERIFY(result.target.isEmpty());
}

void TestTools::uniquenessCaptionsFollowTheKeyColumn()
{
    // Modes 6 to 8 switch every caption to the 货号 column, and every other mode up to 9 uses the
    // merchant code. The trailing spaces and the (&C) accelerator belong to the expected copy
    // caption.
    for (int mode = 0; mode < 10; ++mode) {
        const bool articleNumber = mode >= 6 && mode <= 8;
        QCOMPARE(UniquenessCheck::keyCaption(mode), articleNumber ? u"货号"_s : u"主商家编码"_s);
        QCOMPARE(UniquenessCheck::targetCopyCaption(mode),
                 articleNumber ? u"复制货号(&C)    "_s : u"复制主商家编码(&C)    "_s);
        QCOMPARE(basisCaption(Basis::BySource, mode),
                 articleNumber ? u"以源货号统计"_s : u"以源主商家编码统计"_s);
        QCOMPARE(basisCaption(Basis::ByTarget, mode),
                 articleNumber ? u"以目标货号统计"_s : u"以目标主商家编码统计"_s);
    }
}

void TestTools::statisticsCountPerCode_data()
{
    // Basis and Source are stored as int columns and cast back in the test function.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("basis");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("onlyDifferences");
    QTest::addColumn<QStringList>("lines");
    // Source: A×2, B×1, C×1 (stock list: A×1, D×1); target: A×2, B×2, T×1 (only there).
    QTest::newRow("by source") << 0 << int(Basis::BySource) << int(Source::Shop) << false
                               << QStringList{"A:2:2", "B:1:2", "C:1:"};
    QTest::newRow("by target: the target-only code with an empty source count")
        << 0 << int(Basis::ByTarget) << int(Source::Shop) << false
        << QStringList{"A:2:2", "B:1:2", "T::1"};
    // A's 2:2 is equal and drops out; B and C differ and stay.
    QTest::newRow("only differences")
        << 0 << int(Basis::BySource) << int(Source::Shop) << true << QStringList{"B:1:2", "C:1:"};
    // The stock list replaces the shop rows: A has 1 stock row against 2 targets, and D exists
    // only in stock.
    QTest::newRow("custom stock list") << 0 << int(Basis::BySource) << int(Source::StockList)
                                       << false << QStringList{"A:1:2", "D:1:"};
    // 货号 modes key on oldcode: source H1×3 (under two merchant codes), target H1×1, H2×1.
    QTest::newRow("货号+颜色") << 7 << int(Basis::BySource) << int(Source::Shop) << false
                               << QStringList{":1:3", "H1:3:1"};
    QTest::newRow("货号 by target") << 6 << int(Basis::ByTarget) << int(Source::Shop) << false
                                    << QStringList{":1:3", "H1:3:1", "H2::1"};
}

// Every data row runs on this same fixture; only the options change.
void TestTools::statisticsCountPerCode()
{
    QFETCH(int, mode);
    QFETCH(int, basis);
    QFETCH(int, source);
    QFETCH(bool, onlyDifferences);
    QFETCH(QStringList, lines);
    ComparisonData data;
    QVERIFY(data.ok());
    data.addSource({"A", "红", "L", {}, "H1"}, 1);
    data.addSource({"A", "红", "M", {}, "H1"}, 1);
    data.addSource({"B", "红", "L", {}, "H1"}, 1);
    data.addSource({"C", "红", "L"}, 1);
    data.addStock({"A", "红", "L"}, 1);
    data.addStock({"D", "红", "L"}, 1);
    data.addTarget("1", {"A", "红", "L"});
    data.addTarget("2", {"A", "红", "M"});
    data.addTarget("3", {"B", "红", "L", {}, "H1"});
    data.addTarget("4", {"B", "红", "M", {}, "H2"});
    data.addTarget("5", {"T", "红", "L"});
    data.addTarget("6", {"A", "红", "L"}, 0, "10", "别家");

    QList<Count> counts;
    QString error;
    QVERIFY2(computeCounts(data.db(), options(mode, Basis(basis), Source(source), onlyDifferences),
                           &counts, &error),
             qPrintable(error));
    QCOMPARE(countLines(counts), lines);
}

void TestTools::statisticsUseScratchTablesMadeAgain()
{
    ComparisonData data;
    QVERIFY(data.ok());
    data.addSource({"A", "", "", {}, "H1"}, 1);
    data.addSource({"B", "", "", {}, "H1"}, 1);
    data.addTarget("1", {"A", "", "", {}, "H1"});
    QList<Count> counts;
    QString error;
    // Mode 0 first fills the scratch tables per merchant code (A, B), then mode 6 runs over the
    // same tables.
    QVERIFY(computeCounts(data.db(), options(0), &counts, &error));
    QVERIFY(computeCounts(data.db(), options(6), &counts, &error));
    // Made again, not added to; in 货号 mode the column is still outer_id.
    QSqlQuery query(data.db());
    // Only one H1 row with num 2 remains, so the second run rebuilt Tmp_Source instead of keeping
    // the A and B rows of the first.
    QVERIFY(query.exec(u"select outer_id,num from Tmp_Source"_s));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), u"H1"_s);
    QCOMPARE(query.value(1).toInt(), 2);
    QVERIFY(!query.next());
    // The single target row leaves one row in Tmp_Object after both runs.
    QCOMPARE(data.count(u"Tmp_Object"_s), 1);
}

void TestTools::detailsMarkUnmatchedSourceSkus()
{
    ComparisonData data;
    QVERIFY(data.ok());
    data.addSource({"A", "红", "L"}, 1);
    data.addSource({"A", "蓝", "L"}, 1); // the target has this size in another colour only
    data.addSource({"a ", "红", "m"}, 1);
    data.addSource({"B", "红", "L"}, 1);
    data.addStock({"A", "绿", "S"}, 1);
    data.addTarget("1", {"A", "红", "L"});
    data.addTarget("2", {"A", "黑", "L"});
    data.addTarget("3", {"A", "红", "M "});
    data.addTarget("4", {"A", "蓝", "L"}, 0, "10", "别家");

    QList<Detail> source;
    QList<Detail> target;
    QString error;
    // Details for key A with mode 0: source "a " matches A under case and trailing-space folding.
    // Its m size pairs with target "M ", and B is left out.
    QVERIFY2(details(data.db(), options(0), u"A"_s, &source, &target, &error), qPrintable(error));
    QStringList sourceTexts;
    for (const Detail &detail : source)
        sourceTexts.append(detail.key + detail.color + detail.sku +
                           (detail.unmatched ? u" unmatched"_s : QString()));
    // Target 黑L differs in colour and the 蓝L target belongs to another account, so A蓝L is the only
    // unmatched source row.
    QCOMPARE(sourceTexts, (QStringList{"A红L", "A蓝L unmatched", "a 红m"}));
    QCOMPARE(target.size(), 3); // the other account's row is not listed

    // With the stock list as source, only A绿S is listed, and no target has 绿 S, so it is
    // unmatched.
    QVERIFY(details(data.db(), options(0, Basis::BySource, Source::StockList), u"A"_s, &source,
                    &target, &error));
    QCOMPARE(source.size(), 1);
    QCOMPARE(source.first().color, u"绿"_s);
    QVERIFY(source.first().unmatched);
}

void TestTools::codesPairAsTheComparisonListPairs()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // Codes differing in Latin letter case and trailing spaces; a non-Latin letter and a
    // leading space do make a different code.
    const QList<std::pair<Codes, Codes>> codePairs = {
        {{"AB-1", "Red", "L"}, {"ab-1 ", "red", "L  "}},
        {{"Ä1", "红", "L"}, {"ä1", "红", "L"}},
        {{" C1", "红", "L"}, {"C1", "红", "L"}},
    };
    for (int i = 0; i < codePairs.size(); ++i) {
        data.addSource(codePairs.at(i).first, 1);
        data.addTarget(QString::number(i), codePairs.at(i).second, 5);
    }
    ComparisonModel model;
    // The comparison list is built with display All over the same rows, giving the pairing the
    // statistics must agree with.
    QVERIFY(model.refresh(data.db(), ComparisonData::criteria(ComparisonDisplay::All, 0)).ok());
    const QStringList paired = pairs(model);

    QList<Count> counts;
    QString error;
    QVERIFY(computeCounts(data.db(), options(0), &counts, &error));
    // The codes are listed by source spelling with a leading space sorting first. Only AB-1 finds
    // a target, so Ä1 (non-Latin case) and " C1" (leading space) have empty target counts.
    QCOMPARE(countLines(counts), (QStringList{" C1:1:", "AB-1:1:1", "Ä1:1:"}));
    for (int i = 0; i < codePairs.size(); ++i) {
        // A code pairs in the statistics exactly when its SKU pairs in the comparison list.
        const QString key = codePairs.at(i).first.outerId;
        // A target row counts as paired when some entry of pairs(model) contains its id followed
        // by a colon.
        const bool inComparison = !paired.filter(QString::number(i) + u':').isEmpty();
        QList<Detail> source;
        QList<Detail> target;
        QVERIFY(details(data.db(), options(0), key, &source, &target, &error));
        QCOMPARE(source.size(), 1);
        QCOMPARE(!source.first().unmatched, inComparison);
        QCOMPARE(countLines(counts).contains(key + u":1:1"_s), inComparison);
    }
    // Only the AB-1 rows pair.
    QCOMPARE(paired.size(), 1);
}

void TestTools::itemLinksOfTheSelectedCodes()
{
    ComparisonData data;
    QVERIFY(data.ok());
    data.insert(u"TB_URL"_s, {{"outer_id", "A"}, {"num_iid", " 101 "}, {"Tag", 0}});
    data.insert(u"TB_URL"_s, {{"outer_id", "o'1"}, {"num_iid", "102"}, {"Tag", 0}});
    data.insert(u"TB_URL"_s, {{"outer_id", "A"}, {"num_iid", "103"}, {"Tag", 1}});
    data.insert(u"TB_URL"_s, {{"outer_id", "B"}, {"num_iid", "104"}, {"Tag", 0}});
    QStringList links;
    QString error;
    // A matches " 101 " trimmed, but not 103, whose Tag is 1. "O'1" matches "o'1" despite case and
    // the apostrophe. B is not selected. Each ID joins the host as /item.htm?id=.
    QVERIFY2(itemLinks(data.db(), {"A", "O'1"}, u"http://m.test"_s, &links, &error),
             qPrintable(error));
    QCOMPARE(links,
             (QStringList{"http://m.test/item.htm?id=101", "http://m.test/item.htm?id=102"}));
}

void TestTools::listModelColoursAndExport()
{
    ToolListModel model({"NO", "主商家编码", "源:个数", "目标:个数"});
    // Each line holds its cells and a flag. The second line is flagged and its source count is
    // empty.
    model.setLines({{{"A", "2", "2"}, false}, {{"B", "", "1"}, true}});
    // Column 0 is the row number counted from 1, not a stored cell.
    QCOMPARE(model.data(model.index(0, 0)).toString(), u"1"_s);
    QCOMPARE(model.data(model.index(1, 0), Qt::BackgroundRole).value<QColor>(),
             QColor(255, 255, 240));
    QVERIFY(!model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
    // Only the flagged line gets the pale background and a red foreground, and the unflagged line
    // has no foreground at all.
    QCOMPARE(model.data(model.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    const ListContent content = model.content();
    QCOMPARE(content.header, (QStringList{"NO", "主商家编码", "源:个数", "目标:个数"}));
    // content() fills the number column into each exported row beside the header.
    QCOMPARE(content.rows, (QList<QStringList>{{"1", "A", "2", "2"}, {"2", "B", "", "1"}}));
}

QTEST_GUILESS_MAIN(TestTools)
#include "TestTools.moc"
