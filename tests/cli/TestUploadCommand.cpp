// `stocksync upload` against the sandbox: the shop afterwards, the dry run that sends nothing,
// and the refusal to change a shop without a confirmation.
#include "support/CliShopFolder.h"
#include "sync/SyncBrakeSettings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestUploadCommand : public QObject, private CliShopFolder
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void usage_data();
    void usage();
    void stockWithYesSetsTheShopToTheSource_data();
    void stockWithYesSetsTheShopToTheSource();
    void dryRunSendsNothing();
    void refusesWithoutConfirmation();
    void undoPutsBackWhatTheRunChanged();
    void brakeHoldsAMassChangeUntilForced_data();
    void brakeHoldsAMassChangeUntilForced();

private:
    int apiCalls() const;
};

namespace {
const QMap<QString, UploadOffer> kOffers{
    {"2001", {3, "100"}}, {"2003", {8, "100"}}, {"1003", {6, "9.9"}}};
using Offers = QMap<QString, UploadOffer>;
} // namespace

void TestUploadCommand::init()
{
    setUpShop(UploadShop::seed(), kOffers);
}

void TestUploadCommand::cleanup()
{
    tearDownShop();
}

int TestUploadCommand::apiCalls() const
{
    int calls = 0;
    for (const auto &request : m_sandbox->requestLog())
        calls += request.path == "/router/rest" ? 1 : 0;
    return calls;
}

void TestUploadCommand::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("help") << QStringList{"upload", "--help"} << 0;
    QTest::newRow("no action") << QStringList{"upload"} << 2;
    QTest::newRow("unknown action") << QStringList{"upload", "everything", "--yes"} << 2;
    QTest::newRow("unknown option") << QStringList{"upload", "stock", "--all"} << 2;
}

void TestUploadCommand::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    const CliRun result = run(arguments);
    QCOMPARE(result.status, status);
    QVERIFY((status == 0 ? result.out : result.err).contains("upload stock|price|list|delist"));
    QCOMPARE(apiCalls(), 0);
}

void TestUploadCommand::stockWithYesSetsTheShopToTheSource_data()
{
    QTest::addColumn<QStringList>("settings"); // config set KEY VALUE pairs
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("calls");
    // SKUs 2001 and 2003 of item 1001, and item 1003 without SKUs.
    QTest::newRow("defaults: one read and one write per item") << QStringList{} << 2 << 4;
    QTest::newRow("one write per SKU, no read")
        << QStringList{"sku-batch-limit", "off", "sale-safe", "off"} << 3 << 3;
    QTest::newRow("batches without the read") << QStringList{"sale-safe", "off"} << 2 << 2;
}

void TestUploadCommand::stockWithYesSetsTheShopToTheSource()
{
    QFETCH(QStringList, settings);
    QFETCH(int, writes);
    QFETCH(int, calls);
    for (qsizetype i = 0; i + 1 < settings.size(); i += 2)
        QCOMPARE(run({"config", "set", settings[i], settings[i + 1]}).status, 0);
    const CliRun result = run({"upload", "stock", "--yes"});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QVERIFY2(result.out.contains(QStringLiteral("sent: %1, succeeded: 3, failed: 0").arg(writes)),
             qPrintable(result.out));
    QVERIFY(result.err.contains("上传完成."));
    // Every paired SKU now holds the source's quantity: the offered ones changed, the others
    // already held it and were left alone.
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const QString key = UploadShop::keyOf(sku);
        const int expected = kOffers.value(key, {sku.quantity, {}}).quantity;
        const int actual = sku.skuId == 0 ? m_sandbox->itemQuantity(sku.numIid)
                                          : m_sandbox->skuQuantity(sku.skuId);
        QCOMPARE(actual, expected);
    }
    QCOMPARE(apiCalls(), calls);
    int journalled = 0;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (q.exec("select count(*) from TB_SyncJournal where Error=''") && q.next())
            journalled = q.value(0).toInt();
    });
    QCOMPARE(journalled, 3);

    // Nothing differs any more: nothing to send, and that is no failure.
    const CliRun again = run({"upload", "stock", "--yes"});
    QCOMPARE(again.status, 0);
    QVERIFY(again.err.contains("目标店铺没有勾选要更新新库存的宝贝."));
    QCOMPARE(apiCalls(), calls);
}

void TestUploadCommand::dryRunSendsNothing()
{
    const CliRun result = run({"upload", "stock", "--dry-run"});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.takeLast(), "sent: 0, succeeded: 0, failed: 0");
    lines.sort();
    QCOMPARE(lines, (QStringList{"1001\t2001\t宝贝1001\t红色\tL\t10 -> 3",
                                 "1001\t2003\t宝贝1001\t白色\tL\t0 -> 8",
                                 "1003\t\t宝贝1003\t\t\t4 -> 6"}));
    // The sandbox's request log proves it: no API call at all, and nothing journalled.
    QCOMPARE(apiCalls(), 0);
    QCOMPARE(m_sandbox->skuQuantity(2001), 10);
    int journalled = -1;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (q.exec("select count(*) from TB_SyncJournal") && q.next())
            journalled = q.value(0).toInt();
    });
    QCOMPARE(journalled, 0);
}

void TestUploadCommand::refusesWithoutConfirmation()
{
    // The tests' standard input is no terminal: without --yes nobody can be asked.
    const CliRun result = run({"upload", "stock"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("--yes"), qPrintable(result.err));
    QCOMPARE(apiCalls(), 0);
    QCOMPARE(m_sandbox->skuQuantity(2001), 10);
}

void TestUploadCommand::undoPutsBackWhatTheRunChanged()
{
    const CliRun uploaded = run({"upload", "stock", "--yes"});
    QCOMPARE(uploaded.status, 0);
    QVERIFY2(uploaded.out.contains("updated: 3, unchanged: 0, skipped: 0, failed: 0"),
             qPrintable(uploaded.out));
    QString runId;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (q.exec("select RunId from TB_SyncJournal limit 1") && q.next())
            runId = q.value(0).toString();
    });
    QVERIFY(!runId.isEmpty());
    m_sandbox->clearRequestLog();

    QCOMPARE(run({"undo"}).status, 2);
    QCOMPARE(run({"undo", runId}).status, 1); // no terminal to ask on, no --yes
    QCOMPARE(run({"undo", "no-such-run", "--yes"}).status, 1);
    // A run that does not exist is said so before any question.
    const CliRun noSuchRun = run({"undo", "no-such-run"});
    QCOMPARE(noSuchRun.status, 1);
    QVERIFY2(noSuchRun.err.contains("changed nothing in the journal") &&
                 !noSuchRun.err.contains("--yes"),
             qPrintable(noSuchRun.err));
    const CliRun dry = run({"undo", runId, "--dry-run"});
    QCOMPARE(dry.status, 0);
    QVERIFY2(dry.out.contains("1001\t2001\t宝贝1001\t红色\tL\t3 -> 10\n"), qPrintable(dry.out));
    QVERIFY(dry.out.contains("would restore: 3"));
    QCOMPARE(apiCalls(), 0);

    const CliRun undone = run({"undo", runId, "--yes"});
    QVERIFY2(undone.status == 0, qPrintable(undone.err + undone.out));
    QVERIFY2(undone.out.contains("updated: 3, unchanged: 0, skipped: 0, failed: 0"),
             qPrintable(undone.out));
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const int actual = sku.skuId == 0 ? m_sandbox->itemQuantity(sku.numIid)
                                          : m_sandbox->skuQuantity(sku.skuId);
        QCOMPARE(actual, sku.quantity);
    }

    // Undone again: every row now holds another value than the run wrote, and each skipped
    // row is said once, in the summary.
    const CliRun again = run({"undo", runId, "--yes"});
    QVERIFY2(again.out.contains("skipped: 3"), qPrintable(again.out));
    QVERIFY2(!again.err.contains("passed over"), qPrintable(again.err));
}

void TestUploadCommand::brakeHoldsAMassChangeUntilForced_data()
{
    QTest::addColumn<Offers>("offers");
    QTest::addColumn<int>("dropLimit");
    QTest::addColumn<QString>("reason");
    // Red L 10, blue L 5, black S 2 and the item without SKUs 4 all to zero: 4 of 5 rows.
    QTest::newRow("most rows to zero") << Offers{{"2001", {0, "100"}},
                                                 {"2002", {0, "100"}},
                                                 {"2101", {0, "50"}},
                                                 {"1003", {0, "9.9"}},
                                                 {"2103", {6, "50"}}}
                                       << 100 << "5 个勾选行中有 4 个的库存将变为0,超过设定的 30%.";
    QTest::newRow("one row drops too far")
        << Offers{{"2001", {2, "100"}}, {"2003", {8, "100"}}} << 5
        << "有 1 行的库存将减少超过 5,最多的是宝贝 1001 SKU 2001:10 -> 2.";
}

void TestUploadCommand::brakeHoldsAMassChangeUntilForced()
{
    QFETCH(Offers, offers);
    QFETCH(int, dropLimit);
    QFETCH(QString, reason);
    bool written = false;
    withDatabase([&](QSqlDatabase db) {
        SyncBrakeSettings brake;
        brake.dropLimit = dropLimit;
        QMap<QString, qint64> uniqids;
        written = QSqlQuery(db).exec("delete from TB_Object") &&
                  QSqlQuery(db).exec("delete from TB_Source") && brake.store(db) &&
                  writeShopRows(db, offers, &uniqids);
    });
    QVERIFY(written);

    const CliRun held = run({"upload", "stock", "--yes"});
    QCOMPARE(held.status, 1);
    QVERIFY2(held.err.contains("同步保护已暂停本次库存上传:\n" + reason), qPrintable(held.err));
    QCOMPARE(apiCalls(), 0);
    // The dry run shows the same reason and what would be sent.
    const CliRun dry = run({"upload", "stock", "--dry-run"});
    QCOMPARE(dry.status, 0);
    QVERIFY(dry.err.contains(reason));
    QCOMPARE(apiCalls(), 0);

    // One write per row, so the calls count the rows let through.
    QCOMPARE(run({"config", "set", "sku-batch-limit", "off"}).status, 0);
    QCOMPARE(run({"config", "set", "sale-safe", "off"}).status, 0);
    const CliRun forced = run({"upload", "stock", "--yes", "--force"});
    QVERIFY2(forced.status == 0, qPrintable(forced.err));
    QCOMPARE(apiCalls(), offers.size());
    QCOMPARE(m_sandbox->skuQuantity(2001), offers.value("2001").quantity);
}

QTEST_GUILESS_MAIN(TestUploadCommand)
#include "TestUploadCommand.moc"
