// The match health report: codes that fail to pair only by their spelling, and the fix that
// makes them pair, on rows written straight into the tables.
#include "target/ComparisonFixture.h"
#include "tools/MatchHealth.h"

using namespace Qt::StringLiterals;

namespace {

const QString kAccount = QString::fromUtf8(ComparisonData::kAccount);

// "source code|target code|differences" per near miss.
QStringList lines(const QList<MatchHealth::NearMiss> &found)
{
    QStringList texts;
    for (const MatchHealth::NearMiss &miss : found)
        texts.append(miss.sourceCode + u'|' + miss.targetCode + u'|' +
                     MatchHealth::differenceText(miss.differences));
    return texts;
}

QList<MatchHealth::NearMiss> findAll(const ComparisonData &data, int mode)
{
    QList<MatchHealth::NearMiss> found;
    QString error;
    if (!MatchHealth::find(data.db(), mode, kAccount, &found, &error))
        qWarning() << error;
    return found;
}

QString stored(const ComparisonData &data, const QString &sql)
{
    QSqlQuery query(data.db());
    return query.exec(sql) && query.next() ? query.value(0).toString() : u"?"_s;
}

} // namespace

class TestMatchHealth : public QObject
{
    Q_OBJECT

private slots:
    void eachSpellingDifferenceIsFound_data();
    void eachSpellingDifferenceIsFound();
    void codesThatPairAlreadyAreLeftOut();
    void fixMakesTheComparisonPair();
};

void TestMatchHealth::eachSpellingDifferenceIsFound_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("source"); // outer_id, color, sku, outer_id_sku, oldcode
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<QStringList>("expected");

    const auto row = [](const char *name, int mode, QStringList source, QStringList target,
                        QStringList expected) {
        QTest::newRow(name) << mode << source << target << expected;
    };
    row("full-width letters", 9, {"ＡＢ１２"}, {"AB12"}, {"ＡＢ１２|AB12|全角/半角"});
    row("full-width space", 9, {"AB　12"}, {"AB12"}, {"AB　12|AB12|全角/半角+空格"});
    row("leading space", 9, {" AB12"}, {"ab12"}, {" AB12|ab12|空格"});
    row("inner space", 0, {"AB 12", "红", "L"}, {"AB12", "红", "L"}, {"AB 12|AB12|空格"});
    row("dash against underscore", 9, {"AB-12"}, {"AB_12"}, {"AB-12|AB_12|分隔符(-/_)"});
    row("dash against nothing", 9, {"AB12"}, {"AB-12"}, {"AB12|AB-12|分隔符(-/_)"});
    row("full-width dash", 9, {"AB－12"}, {"AB_12"}, {"AB－12|AB_12|全角/半角+分隔符(-/_)"});
    row("SKU code", 1, {"", "", "", "S 01"}, {"", "", "", "S01"}, {"S 01|S01|空格"});
    row("both codes", 3, {"A-1", "", "", "S１"}, {"A1", "", "", "S1"},
        {"A-1 / S１|A1 / S1|全角/半角+分隔符(-/_)"});
    row("article number", 6, {"", "红", "L", "", "H_7"}, {"", "红", "L", "", "H-7"},
        {"H_7|H-7|分隔符(-/_)"});
    // Case and trailing spaces pair already; other codes, colours or sizes are no near miss.
    row("case and trailing space", 9, {"ab-12  "}, {"AB-12"}, {});
    row("another code", 9, {"AB12"}, {"AB13"}, {});
    row("another colour", 0, {"AB12", "红", "L"}, {"AB-12", "蓝", "L"}, {});
    row("non-Latin case", 9, {"Ä1"}, {"ä1"}, {});
    row("separators only", 9, {"-"}, {"_"}, {});
}

void TestMatchHealth::eachSpellingDifferenceIsFound()
{
    QFETCH(int, mode);
    QFETCH(QStringList, source);
    QFETCH(QStringList, target);
    QFETCH(QStringList, expected);
    const auto codes = [](QStringList v) {
        v.resize(5);
        return Codes(v[0], v[1], v[2], v[3], v[4]);
    };
    ComparisonData data;
    QVERIFY(data.ok());
    data.addSource(codes(source), 3);
    data.addTarget("t1", codes(target));
    QCOMPARE(lines(findAll(data, mode)), expected);
}

void TestMatchHealth::codesThatPairAlreadyAreLeftOut()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // AB-1 pairs on both sides: the stray AB_1 of the source is a duplicate spelling, not a
    // near miss of a lonely target SKU.
    data.addSource({"AB-1"}, 1);
    data.addSource({"AB_1"}, 1);
    data.addTarget("t1", {"AB-1"});
    // Another account's SKUs are not this account's near misses.
    data.addSource({"C 2"}, 1);
    data.addTarget("o1", {"C2"}, 0, "10", "别家");
    // Two source items spelled apart from one target SKU: both are listed, with their items.
    data.insert("TB_Source", {{"outer_id", "D 3"}, {"num_iid", "501"}});
    data.insert("TB_Source", {{"outer_id", "D 3"}, {"num_iid", "502"}});
    data.insert("TB_Source", {{"outer_id", "D-3"}, {"num_iid", "503"}});
    data.insert("TB_Object", {{"outer_id", "D3"}, {"num_iid", "9"}, {"UserID", kAccount}});

    const QList<MatchHealth::NearMiss> found = findAll(data, 9);
    QCOMPARE(lines(found), (QStringList{"D 3|D3|空格", "D-3|D3|分隔符(-/_)"}));
    QCOMPARE(found.first().sourceItems, (QStringList{"501", "502"}));
    QCOMPARE(found.first().sourceSkus, 2);
    QCOMPARE(found.first().targetItems, QStringList{"9"});
}

void TestMatchHealth::fixMakesTheComparisonPair()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // Mode 3 pairs merchant code and SKU code: the first is fixed by the item's override, the
    // second in the downloaded row.
    const qint64 configured =
        data.insert("TB_URL", {{"Tag", 0}, {"num_iid", "701"}, {"outer_id", "ＡＢ-1"}});
    data.insert("TB_URL", {{"Tag", 1}, {"num_iid", "701"}, {"outer_id", "own"}});
    data.insert("TB_Source",
                {{"outer_id", "ＡＢ-1"}, {"outer_id_sku", "S 1"}, {"num_iid", "701"}, {"num", 4}});
    data.insert("TB_Source",
                {{"outer_id", "ＡＢ-1"}, {"outer_id_sku", "S2"}, {"num_iid", "701"}, {"num", 6}});
    data.addTarget("t1", {"AB_1", "", "", "S1"});
    data.addTarget("t2", {"AB_1", "", "", "S2"});
    // A pair that is fine stays as it is.
    data.addSource({"OK1", "", "", "K"}, 9);
    data.addTarget("t3", {"OK1", "", "", "K"});

    ComparisonModel before;
    QVERIFY(before.refresh(data.db(), ComparisonData::criteria(ComparisonDisplay::All, 3)).ok());
    QCOMPARE(pairs(before).filter(u":9"_s), QStringList{"t3:9"});
    QCOMPARE(pairs(before).size(), 1);

    const QList<MatchHealth::NearMiss> found = findAll(data, 3);
    QCOMPARE(lines(found), (QStringList{"ＡＢ-1 / S 1|AB_1 / S1|全角/半角+空格+分隔符(-/_)",
                                        "ＡＢ-1 / S2|AB_1 / S2|全角/半角+分隔符(-/_)"}));
    MatchHealth::FixResult result;
    QString error;
    QVERIFY2(MatchHealth::fix(data.db(), found, &result, &error), qPrintable(error));
    QCOMPARE(result.overrides, 1);
    QCOMPARE(result.skuRows, 1);
    QCOMPARE(stored(data, u"select outer_id2 from TB_URL where Uniqid=%1"_s.arg(configured)),
             u"AB_1"_s);
    QCOMPARE(stored(data, u"select outer_id2 from TB_URL where Tag=1"_s), QString());

    QVERIFY(findAll(data, 3).isEmpty());
    ComparisonModel after;
    QVERIFY(after.refresh(data.db(), ComparisonData::criteria(ComparisonDisplay::All, 3)).ok());
    QCOMPARE(pairs(after), (QStringList{"t1:4", "t2:6", "t3:9"}));
}

QTEST_GUILESS_MAIN(TestMatchHealth)
#include "TestMatchHealth.moc"
