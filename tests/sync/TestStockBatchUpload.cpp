// The stock upload's call savings against the sandbox: several SKUs of an item in one batch
// write, split at the limit, sent SKU by SKU when the batch is refused, and a full write that
// keeps a sale made since the comparison. Every SKU keeps its own journal line.
#include "UploadFixture.h"

#include "sync/StockUploadJob.h"
#include "sync/StockWriteRules.h"
#include "sync/SyncJournal.h"

namespace {

// The three method names that the counts below look for: a single write of one item or SKU, a
// batch write of several SKUs of one item, and the read of an item's SKU quantities.
const QString kSingle = QStringLiteral("taobao.item.quantity.update");
const QString kBatch = QStringLiteral("taobao.skus.quantity.update");
const QString kRead = QStringLiteral("taobao.item.skus.get");

// Builds a StockUploadJob on the fixture's current context with the given mode and options.
std::unique_ptr<StockUploadJob> stockJob(UploadFixture &f, StockMode mode,
                                         StockWriteOptions options)
{
    return std::make_unique<StockUploadJob>(f.context(), mode, options);
}

// Makes a plan that faults batch writes, with count set to 1. argument carries the error code for
// ErrorReply faults and stays empty for the connection faults.
SandboxFaultPlan batchFault(SandboxFault fault, const QString &argument = {})
{
    SandboxFaultPlan p;
    p.fault = fault;
    p.count = 1;
    p.argument = argument;
    p.method = kBatch;
    return p;
}

// The journal's accepted lines as "SKU: old->new mode", and its refused ones as "SKU: error".
QMap<QString, QString> accepted(const QList<SyncJournalEntry> &entries)
{
    QMap<QString, QString> lines;
    for (const SyncJournalEntry &entry : entries) {
        if (entry.accepted())
            lines.insert(entry.skuId.isEmpty() ? entry.numIid : entry.skuId,
                         entry.oldValue + "->" + entry.newValue + " " + entry.mode);
    }
    return lines;
}

// Entries are keyed by SKU only; the refused writes in these tests are all SKU writes.
QMap<QString, QString> refused(const QList<SyncJournalEntry> &entries)
{
    QMap<QString, QString> lines;
    for (const SyncJournalEntry &entry : entries) {
        if (!entry.accepted())
            lines.insert(entry.skuId, entry.error);
    }
    return lines;
}

// The SKUs a batch call named, in its order.
QStringList skusOf(const QMultiMap<QString, QString> &call)
{
    QStringList skus;
    for (const QString &pair : call.value("skuid_quantities").split(';'))
        skus << pair.section(':', 0, 0);
    return skus;
}

} // namespace

class TestStockBatchUpload : public QObject
{
    Q_OBJECT

private slots:
    void saleSafeRule_data();
    void saleSafeRule();
    void batchLimitSetting_data();
    void batchLimitSetting();
    void batchWritesReplacePerSkuWrites_data();
    void batchWritesReplacePerSkuWrites();
    void refusedBatch_data();
    void refusedBatch();
    void saleSinceTheComparison_data();
    void saleSinceTheComparison();
    void incrementalBatchFailedInTransit_data();
    void incrementalBatchFailedInTransit();
    void incrementLeftInFlightByAnEarlierRun_data();
    void incrementLeftInFlightByAnEarlierRun();
};

void TestStockBatchUpload::saleSafeRule_data()
{
    QTest::addColumn<qint64>("source");
    QTest::addColumn<qint64>("compared");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<bool>("saleSafe");
    QTest::addColumn<qint64>("written");
    // Sale-safe writes the source less what was sold since the comparison (compared less current),
    // never below zero and never above the source. So 3-(10-8)=1 and 15-2=13, and 3-9 clamps to 0.
    // When the shop went up instead, the source is written as it is.
    QTest::newRow("nothing sold: the source") << 3LL << 10LL << 10LL << true << 3LL;
    QTest::newRow("two sold, source down: the sale kept") << 3LL << 10LL << 8LL << true << 1LL;
    QTest::newRow("two sold, source up: the sale kept") << 15LL << 10LL << 8LL << true << 13LL;
    // Stock came back (a cancelled order): never more than the source holds.
    QTest::newRow("a cancelled order returned one") << 3LL << 10LL << 11LL << true << 3LL;
    QTest::newRow("returned, source up: the source") << 15LL << 10LL << 12LL << true << 15LL;
    QTest::newRow("sold to exactly the source's fall") << 3LL << 10LL << 7LL << true << 0LL;
    QTest::newRow("sold more than the source keeps: zero") << 3LL << 10LL << 1LL << true << 0LL;
    QTest::newRow("source as compared: the sale stands") << 10LL << 10LL << 8LL << true << 8LL;
    QTest::newRow("sale-safe off: the source") << 3LL << 10LL << 8LL << false << 3LL;
}

void TestStockBatchUpload::saleSafeRule()
{
    QFETCH(qint64, source);
    QFETCH(qint64, compared);
    QFETCH(qint64, current);
    QFETCH(bool, saleSafe);
    QFETCH(qint64, written);
    QCOMPARE(StockWriteRules::saleSafeQuantity(source, compared, current, saleSafe), written);
}

void TestStockBatchUpload::batchLimitSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    // Blanks around a number are ignored and values above 20 are capped at 20; a negative number
    // and non-numeric text both give -1.
    QTest::newRow("off") << "off" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("five") << " 5 " << 5;
    QTest::newRow("above the marketplace's limit") << "50" << 20;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("text") << "many" << -1;
}

void TestStockBatchUpload::batchLimitSetting()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QCOMPARE(StockWriteOptions::parseSkuBatchLimit(text), limit);
}

void TestStockBatchUpload::batchWritesReplacePerSkuWrites_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("batchCalls");
    QTest::addColumn<int>("singleCalls");
    QTest::addColumn<int>("readBatch");
    QTest::addColumn<int>("reads"); // of the items with SKUs
    // Item 1001: three SKUs, item 1002: two, item 1003: no SKUs.
    QTest::newRow("one write per SKU") << 0 << 0 << 6 << 20 << 1;
    // With a limit of 20, items 1001 and 1002 each go in one batch, and item 1003, having no SKUs,
    // goes in a single write.
    QTest::newRow("one batch per item") << 20 << 2 << 1 << 20 << 1;
    // These counts fit item 1001 as a batch of two plus one single write, item 1002 as one batch
    // of two, and item 1003 as its single write.
    QTest::newRow("limit 2: three SKUs split in two") << 2 << 2 << 2 << 20 << 1;
    QTest::newRow("read-batch 1: one read per item") << 20 << 2 << 1 << 1 << 2;
    QTest::newRow("read-batch 40") << 20 << 2 << 1 << 40 << 1;
}

void TestStockBatchUpload::batchWritesReplacePerSkuWrites()
{
    QFETCH(int, limit);
    QFETCH(int, batchCalls);
    QFETCH(int, singleCalls);
    QFETCH(int, readBatch);
    QFETCH(int, reads);
    UploadFixture f;
    QVERIFY(f.ok());
    // There are six targets: three SKUs of item 1001, two of item 1002 and item 1003. SKU 2102 of
    // item 1002 is not built, so it is not written and stays at 0.
    QVERIFY(f.build({{"2001", {3, "100"}},
                     {"2002", {9, "100"}},
                     {"2003", {8, "100"}},
                     {"2101", {1, "50"}},
                     {"2103", {7, "50"}},
                     {"1003", {6, "9.9"}}}));

    StockWriteOptions options{limit, false};
    // readBatch is set apart from the two values the braces give.
    options.readBatch = readBatch;
    f.run(stockJob(f, StockMode::Full, options));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    // sent counts calls, whether a call carries one SKU or a batch, while succeeded counts the six
    // targets.
    QCOMPARE(f.summary->sent, batchCalls + singleCalls);
    QCOMPARE(f.calls(kRead).size(), reads);
    QCOMPARE(f.summary->succeeded, 6);
    const auto batches = f.calls(kBatch);
    QCOMPARE(batches.size(), batchCalls);
    QCOMPARE(f.calls(kSingle).size(), singleCalls);
    for (const auto &call : batches) {
        QCOMPARE(call.value("type"), "2");
        // qMax keeps the bound at least 1 for the limit-0 row, which sends no batches anyway.
        QVERIFY(skusOf(call).size() <= qMax(limit, 1));
        for (const QString &sku : skusOf(call))
            QCOMPARE(sku.left(2), call.value("num_iid") == "1001" ? "20" : "21");
    }
    const QList<std::pair<qint64, int>> shop{{2001, 3}, {2002, 9}, {2003, 8},
                                             {2101, 1}, {2102, 0}, {2103, 7}};
    for (const auto &[sku, quantity] : shop)
        QCOMPARE(f.sandbox().skuQuantity(sku), quantity);
    QCOMPARE(f.sandbox().itemQuantity(1003), 6);
    // The downloaded rows now hold the shop's values in Uniqid order, including the 0 of the
    // unwritten 2102.
    QCOMPARE(f.scalar("select group_concat(num) from (select num from TB_Object order by "
                      "Uniqid)"),
             "3,9,8,1,0,7,6");
    // One journal line per SKU, whatever call carried it.
    QCOMPARE(f.journal().size(), 6);
    // The before values (10, 5, 0, 2, 5 and 4) are the shop's quantities before the run,
    // journalled per SKU even when one batch carried several.
    QCOMPARE(accepted(f.journal()), (QMap<QString, QString>{{"2001", "10->3 全量"},
                                                            {"2002", "5->9 全量"},
                                                            {"2003", "0->8 全量"},
                                                            {"2101", "2->1 全量"},
                                                            {"2103", "5->7 全量"},
                                                            {"1003", "4->6 全量"}}));
    QCOMPARE(f.model.rowCount(), 0); // rebuilt: nothing differs any more
}

// Says whether a refusedBatch row expects the run to complete or to fail.
enum class End { Completes, Fails };

void TestStockBatchUpload::refusedBatch_data()
{
    using enum SandboxFault;
    QTest::addColumn<std::optional<SandboxFaultPlan>>("fault");
    QTest::addColumn<int>("shopLimit");
    QTest::addColumn<End>("end");
    QTest::addColumn<int>("batchCalls");
    QTest::addColumn<int>("singleCalls");

    const std::optional<SandboxFaultPlan> none;
    // For these error codes, and for a batch over a shop limit of 2, the one refused batch is
    // followed by the three SKUs of item 1001 written one by one.
    QTest::newRow("unknown method: SKU by SKU")
        << std::optional(batchFault(ErrorReply, "invalid-method")) << 20 << End::Completes << 1
        << 3;
    QTest::newRow("no permission: SKU by SKU")
        << std::optional(batchFault(ErrorReply, "insufficient-permissions")) << 20 << End::Completes
        << 1 << 3;
    QTest::newRow("one SKU refused: SKU by SKU")
        << std::optional(batchFault(ErrorReply, "business")) << 20 << End::Completes << 1 << 3;
    QTest::newRow("over the shop's limit: SKU by SKU") << none << 2 << End::Completes << 1 << 3;
    // A call limit makes the run send the same batch a second time, so there are two batch calls
    // and no single writes.
    QTest::newRow("call limit: the batch again after the countdown")
        << std::optional(batchFault(ErrorReply, "limited")) << 20 << End::Completes << 2 << 0;
    // An invalid session ends the run after its one batch, with nothing written.
    QTest::newRow("invalid session: the run stops")
        << std::optional(batchFault(ErrorReply, "invalid-session")) << 20 << End::Fails << 1 << 0;
}

void TestStockBatchUpload::refusedBatch()
{
    QFETCH(std::optional<SandboxFaultPlan>, fault);
    QFETCH(int, shopLimit);
    QFETCH(End, end);
    QFETCH(int, batchCalls);
    QFETCH(int, singleCalls);
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {3, "100"}}, {"2002", {9, "100"}}, {"2003", {8, "100"}}}));
    f.settings.RetryEnabled = true;
    // A shop limit of 2 makes the three-SKU batch too large without any injected fault.
    f.sandbox().setSkuBatchLimit(shopLimit);
    if (fault)
        f.sandbox().injectFault(*fault);

    f.run(stockJob(f, StockMode::Full, {20, false}));

    QCOMPARE(f.calls(kBatch).size(), batchCalls);
    QCOMPARE(f.calls(kSingle).size(), singleCalls);
    const QList<SyncJournalEntry> entries = f.journal();
    if (end == End::Completes) {
        QCOMPARE(f.summary->outcome, JobOutcome::Completed);
        QCOMPARE(f.sandbox().skuQuantity(2001), 3);
        QCOMPARE(f.sandbox().skuQuantity(2002), 9);
        QCOMPARE(f.sandbox().skuQuantity(2003), 8);
        QCOMPARE(accepted(entries).keys(), (QStringList{"2001", "2002", "2003"}));
        // A batch sent another way is no refusal of its SKUs, nor is a ban waited out.
        QCOMPARE(refused(entries).isEmpty(),
                 singleCalls > 0 || (fault && fault->argument == QLatin1String("limited")));
        return;
    }
    QCOMPARE(f.summary->outcome, JobOutcome::Failed);
    // Nothing was written, so 2001 keeps its starting 10.
    QCOMPARE(f.sandbox().skuQuantity(2001), 10);
    // Each SKU of the refused batch has its own line with the reason, and stays checked.
    const QMap<QString, QString> reasons = refused(entries);
    QCOMPARE(reasons.keys(), (QStringList{"2001", "2002", "2003"}));
    for (const QString &reason : reasons)
        QCOMPARE(reason, f.engine->lastErrorText());
    QVERIFY(accepted(entries).isEmpty());
    for (const char *key : {"2001", "2002", "2003"})
        QVERIFY(f.model.isChecked(f.rowOf(key)));
}

void TestStockBatchUpload::saleSinceTheComparison_data()
{
    QTest::addColumn<bool>("saleSafe");
    QTest::addColumn<int>("sold"); // of SKU 2001 (10 at the comparison, source 3)
    QTest::addColumn<int>("shop2001");
    QTest::addColumn<QString>("journal2001"); // the true before: the read

    // The journal's before value is the read value, 10 less the sold. Sale-safe writes 3 less the
    // sold, clamped at zero: 3-2=1 and 3-9 gives 0. With sale-safe off the source 3 overwrites the
    // sale.
    QTest::newRow("nothing sold: the source") << true << 0 << 3 << "10->3 全量";
    QTest::newRow("two sold: the sale kept") << true << 2 << 1 << "8->1 全量";
    QTest::newRow("more sold than the source keeps: zero") << true << 9 << 0 << "1->0 全量";
    QTest::newRow("sale-safe off: the sale is overwritten") << false << 2 << 3 << "8->3 全量";
}

void TestStockBatchUpload::saleSinceTheComparison()
{
    QFETCH(bool, saleSafe);
    QFETCH(int, sold);
    QFETCH(int, shop2001);
    QFETCH(QString, journal2001);
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {3, "100"}}, {"2002", {9, "100"}}, {"2003", {8, "100"}}}));
    QVERIFY(f.sandbox().sellSku(2001, sold));

    f.run(stockJob(f, StockMode::Full, {20, saleSafe}));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    QCOMPARE(f.sandbox().skuQuantity(2001), shop2001);
    QCOMPARE(f.sandbox().skuQuantity(2002), 9);
    QCOMPARE(f.sandbox().skuQuantity(2003), 8);
    // One read for the item, whatever its SKUs, then one full batch.
    QCOMPARE(f.calls(kRead).size(), 1);
    const auto batches = f.calls(kBatch);
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches[0].value("type"), "2");
    QStringList sent = skusOf(batches[0]);
    sent.sort();
    QCOMPARE(sent, (QStringList{"2001", "2002", "2003"}));
    QVERIFY(f.calls(kSingle).isEmpty());
    QCOMPARE(accepted(f.journal()).value("2001"), journal2001);
    // The downloaded row for 2001 takes the quantity actually written, not the source.
    QCOMPARE(f.scalar("select num from TB_Object where Uniqid=?", {f.uniqid("2001")}),
             QString::number(shop2001));
}

void TestStockBatchUpload::incrementalBatchFailedInTransit_data()
{
    QTest::addColumn<std::optional<SandboxFault>>("fault");
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("reads");
    // One read before the batch, one more after a lost answer.
    QTest::newRow("accepted") << std::optional<SandboxFault>() << 1 << 1;
    QTest::newRow("executed, then the connection reset: read back, not sent again")
        << std::optional(SandboxFault::ExecuteReset) << 1 << 2;
    QTest::newRow("reset before it was executed: read back, sent again")
        << std::optional(SandboxFault::ConnectionReset) << 2 << 2;
}

void TestStockBatchUpload::incrementalBatchFailedInTransit()
{
    QFETCH(std::optional<SandboxFault>, fault);
    QFETCH(int, writes);
    QFETCH(int, reads);
    UploadFixture f;
    QVERIFY(f.ok());
    // The deltas are -3 for 2001 and +2 for 2002, over shop values of 10 and 5, so both SKUs end
    // at 7.
    QVERIFY(f.build({{"2001", {-3, "100"}}, {"2002", {2, "100"}}}, StockMode::Incremental));
    if (fault)
        f.sandbox().injectFault(batchFault(*fault));

    f.run(stockJob(f, StockMode::Incremental, {}));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    QCOMPARE(f.sandbox().skuQuantity(2001), 7);
    QCOMPARE(f.sandbox().skuQuantity(2002), 7);
    const auto batches = f.calls(kBatch);
    QCOMPARE(batches.size(), writes);
    QCOMPARE(batches[0].value("type"), "2");
    QCOMPARE(f.calls(kRead).size(), reads);
    // Both rows hold 7 and have bCheck 0 after this completed run, while the failed run in
    // refusedBatch leaves its rows checked.
    QCOMPARE(f.scalar("select group_concat(num||','||bCheck,' ') from (select num, bCheck from "
                      "TB_Object where sku_id in ('2001','2002') order by sku_id)"),
             "7,0 7,0");
    QCOMPARE(accepted(f.journal()),
             (QMap<QString, QString>{{"2001", "10->7 增量"}, {"2002", "5->7 增量"}}));
}

void TestStockBatchUpload::incrementLeftInFlightByAnEarlierRun_data()
{
    QTest::addColumn<bool>("incremental"); // else full, sale-safe
    QTest::addColumn<SandboxFault>("fault");
    QTest::addColumn<int>("writesOfTheNextRun"); // increments sent again
    QTest::addColumn<int>("shop2001");
    QTest::addColumn<int>("shop2002");
    QTest::addColumn<QString>("journal2001");
    // Incremental: a batch of 2001 (10, -3 added) and 2002 (5, 2 added).
    QTest::newRow("incremental batch, taken: written back, not sent")
        << true << SandboxFault::ExecuteReset << 0 << 7 << 7 << "10->7 增量";
    QTest::newRow("incremental batch, not taken: sent")
        << true << SandboxFault::ConnectionReset << 1 << 7 << 7 << "10->7 增量";
    // Full and sale-safe: 2001 sold two since the comparison, so a full batch of 2001 (8 read
    // before, 1 written), 2002 and 2003.
    QTest::newRow("full batch keeping a sale, taken: not written again")
        << false << SandboxFault::ExecuteReset << 0 << 1 << 9 << "8->1 全量";
    QTest::newRow("full batch keeping a sale, not taken: written")
        << false << SandboxFault::ConnectionReset << 1 << 1 << 9 << "8->1 全量";
}

void TestStockBatchUpload::incrementLeftInFlightByAnEarlierRun()
{
    QFETCH(bool, incremental);
    QFETCH(SandboxFault, fault);
    QFETCH(int, writesOfTheNextRun);
    QFETCH(int, shop2001);
    QFETCH(int, shop2002);
    QFETCH(QString, journal2001);
    const StockMode mode = incremental ? StockMode::Incremental : StockMode::Full;
    UploadFixture f;
    QVERIFY(f.ok());
    if (incremental) {
        QVERIFY(f.build({{"2001", {-3, "100"}}, {"2002", {2, "100"}}}, mode));
    } else {
        QVERIFY(f.build({{"2001", {3, "100"}}, {"2002", {9, "100"}}, {"2003", {8, "100"}}}, mode));
        QVERIFY(f.sandbox().sellSku(2001, 2));
    }
    // The increment's answer is lost and the run ends before reading it back, as a killed
    // one would.
    const QString increments = kBatch;
    // A batch limit of 20 puts each item's SKUs in one batch, so in both modes this plan hits the
    // write of all the run's SKUs.
    SandboxFaultPlan plan = batchFault(fault);
    plan.method = increments;
    f.sandbox().injectFault(plan);
    // On the first transport failure the target panel is cancelled. The run stops before the
    // read-back that would settle the write, leaving its SKUs marked in TB_InFlightWrite: two for
    // the incremental batch, three for the full one.
    const auto connection = QObject::connect(f.engine.get(), &PipelineEngine::transportFailed,
                                             f.engine.get(), [&f] { f.panels.target().cancel(); });
    f.run(stockJob(f, mode, {20, true}));
    // Disconnected so the second run carries on through failures instead of cancelling.
    QObject::disconnect(connection);
    QCOMPARE(f.summary->outcome, JobOutcome::Cancelled);
    QCOMPARE(f.scalar("select count(*) from TB_InFlightWrite"), incremental ? "2" : "3");
    f.sandbox().clearRequestLog();

    // The second run reads the marked SKUs back in a single read. A write that was taken is
    // recorded without being sent; one that was not taken is sent once.
    f.run(stockJob(f, mode, {20, true}));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    QCOMPARE(f.sandbox().skuQuantity(2001), shop2001);
    QCOMPARE(f.sandbox().skuQuantity(2002), shop2002);
    QCOMPARE(f.calls(kRead).size(), 1);
    QCOMPARE(f.calls(increments).size(), writesOfTheNextRun);
    QCOMPARE(f.scalar("select group_concat(num,' ') from (select num from TB_Object where sku_id "
                      "in ('2001','2002') order by sku_id)"),
             QString::number(shop2001) + " " + QString::number(shop2002));
    // Every marker is cleared once the second run has settled the writes.
    QCOMPARE(f.scalar("select count(*) from TB_InFlightWrite"), "0");
    // The before value of 2001 stays the first read: 10 in the incremental rows, 8 (10 less the 2
    // sold) in the full rows, whether or not the write was taken.
    QCOMPARE(accepted(f.journal()).value("2001"), journal2001);
}

QTEST_GUILESS_MAIN(TestStockBatchUpload)
#include "TestStockBatchUpload.moc"
