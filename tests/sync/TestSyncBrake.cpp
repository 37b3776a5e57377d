// The brake on mass changes: its rules over a run's rows and the source counts, and the record
// of source download counts that keeps a short source from becoming its own reference.
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "source/SourceSkuCounts.h"
#include "support/FakePrompter.h"
#include "sync/SyncBrake.h"

#include <QTemporaryDir>
#include <QTest>

// Lets QTest data columns hold these types.
Q_DECLARE_METATYPE(QList<BrakeRow>)
Q_DECLARE_METATYPE(SourceSkuCounts::Counts)

class TestSyncBrake : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void priceRules_data();
    void priceRules();
    void massDelisting_data();
    void massDelisting();
    void reasonsNameTheNumbers();
    void heldSourceCountDoesNotBecomeTheReference();
    void settingsKeepWhatWasStored();
};

namespace {
// `count` rows going from `before` to `after`.
QList<BrakeRow> rows(int count, const QString &before, const QString &after)
{
    // Row i has item id "100i" and SKU id "200i", e.g. "1000" and "2000" for i = 0.
    QList<BrakeRow> found;
    for (int i = 0; i < count; ++i)
        found.append(
            {QStringLiteral("100%1").arg(i), QStringLiteral("200%1").arg(i), before, after});
    return found;
}

// -1 in either field stands for no recorded download.
SourceSkuCounts::Counts counts(qint64 latest, qint64 reference)
{
    SourceSkuCounts::Counts c;
    c.latest = latest;
    c.reference = reference;
    return c;
}
} // namespace

void TestSyncBrake::rules_data()
{
    QTest::addColumn<QList<BrakeRow>>("run");
    QTest::addColumn<SourceSkuCounts::Counts>("sourceCounts");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("reasons");
    QTest::addColumn<bool>("sourceShrank");

    // No counts on record, so the source rule stays out of these rows.
    const auto none = counts(-1, -1);
    // Defaults: more than 30 % and at least 3 rows to zero; a drop over 100; under 50 % SKUs.
    QTest::newRow("4 of 10 rows to zero")
        << rows(4, "5", "0") + rows(6, "5", "6") << none << true << 1 << false;
    QTest::newRow("3 of 10 rows to zero is 30 %, not more")
        << rows(3, "5", "0") + rows(7, "5", "6") << none << true << 0 << false;
    QTest::newRow("2 of 2 rows to zero: too few to be a mass change")
        << rows(2, "5", "0") << none << true << 0 << false;
    QTest::newRow("rows already at zero do not go to zero")
        << rows(5, "0", "0") + rows(1, "5", "6") << none << true << 0 << false;
    // Empty or non-numeric new quantities are not counted as zeros.
    QTest::newRow("unreadable source quantities are no zeros")
        << rows(5, "5", "") + rows(5, "5", "abc") + rows(2, "5", "6") << none << true << 0 << false;
    // 150 to 49 is a drop of 101, over the limit of 100.
    QTest::newRow("a drop of 101") << rows(1, "150", "49") << none << true << 1 << false;
    QTest::newRow("a drop of exactly 100") << rows(1, "150", "50") << none << true << 0 << false;
    // 3 of 30 is 10 %, under 50 %, which also sets sourceShrank.
    QTest::newRow("source returned 10 %")
        << rows(1, "5", "6") << counts(3, 30) << true << 1 << true;
    QTest::newRow("source returned exactly half")
        << rows(1, "5", "6") << counts(15, 30) << true << 0 << false;
    QTest::newRow("first download has no reference")
        << rows(1, "5", "6") << counts(3, -1) << true << 0 << false;
    // Three reasons: 4 of 4 rows go to zero, each a drop of 500, and 1 of 30 SKUs came back.
    QTest::newRow("all three at once") << rows(4, "500", "0") << counts(1, 30) << true << 3 << true;
    // Rises and steps by a factor (defaults: one row up by more than 100; more than 30 % of
    // the rows, at least 3, to twice their quantity or more, or to half or less).
    QTest::newRow("a doubled list") << rows(4, "10", "20") << none << true << 1 << false;
    // 3 of 4 rows go to ten times their quantity.
    QTest::newRow("a multiplier typed x10")
        << rows(3, "5", "50") + rows(1, "5", "6") << none << true << 1 << false;
    QTest::newRow("every SKU from 100 to 1") << rows(5, "100", "1") << none << true << 1 << false;
    QTest::newRow("a rise of 101") << rows(1, "10", "111") << none << true << 1 << false;
    QTest::newRow("a rise of exactly 100") << rows(1, "10", "110") << none << true << 0 << false;
    QTest::newRow("restocks from 0 have no factor")
        << rows(5, "0", "50") << none << true << 0 << false;
    // 19/10 = 1.9 is below twice; 6/10 = 0.6 is above half.
    QTest::newRow("below the factor")
        << rows(5, "10", "19") + rows(5, "10", "6") << none << true << 0 << false;
    QTest::newRow("2 of 2 rows doubled: too few")
        << rows(2, "10", "20") << none << true << 0 << false;
    // With the brake off, no rule gives a reason, not even the source count.
    QTest::newRow("switched off") << rows(4, "500", "0") << counts(1, 30) << false << 0 << false;
}

void TestSyncBrake::rules()
{
    QFETCH(QList<BrakeRow>, run);
    QFETCH(SourceSkuCounts::Counts, sourceCounts);
    QFETCH(bool, enabled);
    QFETCH(int, reasons);
    QFETCH(bool, sourceShrank);
    // Defaults apart from the enabled flag.
    SyncBrakeSettings settings;
    settings.enabled = enabled;
    const BrakeVerdict verdict = SyncBrake::evaluate(settings, run, sourceCounts);
    QCOMPARE(verdict.reasons.size(), reasons);
    // A verdict is held exactly when it has at least one reason.
    QCOMPARE(verdict.held(), reasons > 0);
    QCOMPARE(verdict.sourceShrank, sourceShrank);
}

void TestSyncBrake::priceRules_data()
{
    QTest::addColumn<QList<BrakeRow>>("run");
    QTest::addColumn<QStringList>("reasons"); // the start of each reason
    // Defaults: a new price below 50 % or 0; more than 30 % of rows (at least 3) by over 20 %.
    QTest::newRow("a formula of x0.1") << rows(3, "100", "10")
                                       << QStringList{"有 3 行的新价格低于现价的 50% 或为0",
                                                      "3 个勾选行中有 3 个的价格变化超过 20%"};
    QTest::newRow("a price of 0") << rows(1, "99.5", "0")
                                  << QStringList{"有 1 行的新价格低于现价的 50% 或为0"};
    // Exactly 50 % is not below half.
    QTest::newRow("exactly half") << rows(1, "100", "50") << QStringList{};
    // 4 of 10 is 40 %, each up 25 %; the other 6 change only 1 %.
    QTest::newRow("many rows up by a quarter")
        << rows(4, "100", "125") + rows(6, "100", "101")
        << QStringList{"10 个勾选行中有 4 个的价格变化超过 20%"};
    QTest::newRow("ordinary changes") << rows(5, "100", "110") << QStringList{};
    QTest::newRow("unreadable prices are left out") << rows(5, "100", "abc") << QStringList{};
}

void TestSyncBrake::priceRules()
{
    QFETCH(QList<BrakeRow>, run);
    QFETCH(QStringList, reasons);
    // Empty braces give the default settings.
    const BrakeVerdict verdict = SyncBrake::evaluatePrices({}, run);
    QCOMPARE(verdict.reasons.size(), reasons.size());
    for (qsizetype i = 0; i < reasons.size(); ++i)
        QVERIFY2(verdict.reasons[i].startsWith(reasons[i]), qPrintable(verdict.reasons[i]));
    if (verdict.held())
        QVERIFY(verdict.text().startsWith("同步保护已暂停本次价格上传:\r\n"));
    // Switched off, the same rows never hold.
    SyncBrakeSettings off;
    off.enabled = false;
    QVERIFY(!SyncBrake::evaluatePrices(off, run).held());
}

void TestSyncBrake::massDelisting_data()
{
    QTest::addColumn<int>("delisted");
    QTest::addColumn<int>("onSale");
    QTest::addColumn<bool>("held");
    // Default: more than 30 % of the items on sale, at least 3 items.
    QTest::newRow("4 of 10") << 4 << 10 << true;
    QTest::newRow("3 of 10 is 30 %, not more") << 3 << 10 << false;
    QTest::newRow("the whole shop") << 40 << 40 << true;
    QTest::newRow("2 of 2: too few") << 2 << 2 << false;
}

void TestSyncBrake::massDelisting()
{
    QFETCH(int, delisted);
    QFETCH(int, onSale);
    QFETCH(bool, held);
    // Default settings; the text below names the counts passed in.
    const BrakeVerdict verdict = SyncBrake::evaluateDelisting({}, delisted, onSale);
    QCOMPARE(verdict.held(), held);
    if (held)
        QCOMPARE(verdict.text(),
                 QStringLiteral("同步保护已暂停本次商品下架:\r\n本次将下架 %1 个宝贝,"
                                "在售的共 %2 个,超过设定的 30%.")
                     .arg(delisted)
                     .arg(onSale));
}

void TestSyncBrake::reasonsNameTheNumbers()
{
    SyncBrakeSettings settings;
    // Each row's drop beats 5: 8, 10 and 8; the biggest, 40 -> 30 for SKU 2002, is named.
    settings.dropLimit = 5;
    const QList<BrakeRow> run{
        {"1001", "2001", "10", "2"}, {"1001", "2002", "40", "30"}, {"1003", "", "9", "1"}};
    // Recorded counts of 3 against 30 add the source reason after the drop reason.
    const BrakeVerdict verdict = SyncBrake::evaluate(settings, run, counts(3, 30));
    QCOMPARE(verdict.reasons,
             (QStringList{"有 3 行的库存将减少超过 5,最多的是宝贝 1001 SKU 2002:40 -> 30.",
                          "最近一次源下载只返回了 3 个SKU,不到上一次 30 个的 50%."}));
    QVERIFY(verdict.text().startsWith("同步保护已暂停本次库存上传:\r\n有 3 行"));
}

void TestSyncBrake::heldSourceCountDoesNotBecomeTheReference()
{
    // A fresh database in a temporary directory for each case.
    QTemporaryDir dir;
    DataModule data(dir.path());
    FakePrompter prompter;
    SessionSettings opened;
    QVERIFY(data.open(prompter, opened));
    QSqlDatabase db = data.db();

    // -1 before any download has been recorded.
    QCOMPARE(SourceSkuCounts::read(db).latest, -1);
    QVERIFY(SourceSkuCounts::record(db, 30));
    // Recording 3 after 30 makes 30 the reference.
    QVERIFY(SourceSkuCounts::record(db, 3));
    QCOMPARE(SourceSkuCounts::read(db).reference, 30);
    QCOMPARE(SourceSkuCounts::read(db).latest, 3);

    // Held: the next short download is still compared with the 30.
    const BrakeVerdict held = SyncBrake::evaluate({}, {}, SourceSkuCounts::read(db));
    QVERIFY(held.sourceShrank);
    // false: the held run was not let through, so 30 stays the reference.
    SyncBrake::noteDecision(db, held, false);
    QVERIFY(SourceSkuCounts::record(db, 4));
    QCOMPARE(SourceSkuCounts::read(db).reference, 30);
    QCOMPARE(SourceSkuCounts::read(db).latest, 4);
    QVERIFY(!SourceSkuCounts::read(db).latestHeld);

    // Let through: the short count is accepted as the new reference.
    SyncBrake::noteDecision(db, SyncBrake::evaluate({}, {}, SourceSkuCounts::read(db)), true);
    QVERIFY(SourceSkuCounts::record(db, 5));
    QCOMPARE(SourceSkuCounts::read(db).reference, 4);
}

void TestSyncBrake::settingsKeepWhatWasStored()
{
    QTemporaryDir dir;
    DataModule data(dir.path());
    FakePrompter prompter;
    SessionSettings opened;
    QVERIFY(data.open(prompter, opened));
    // A fresh database loads the defaults.
    QCOMPARE(SyncBrakeSettings::load(data.db()), SyncBrakeSettings());
    // A value set that must come back field for field after storing.
    const SyncBrakeSettings changed{false, 50, 0, 7, 20, 8, 40, 3, 60, 10, 15, 25};
    QVERIFY(changed.store(data.db()));
    QCOMPARE(SyncBrakeSettings::load(data.db()), changed);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestSyncBrake)
#include "TestSyncBrake.moc"
