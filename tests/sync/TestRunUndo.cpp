// Undoing a run against the sandbox, and the summary of a run: the shop and the journal
// afterwards, the rows passed over, and the counts.
#include "sync/RunSummary.h"
#include "sync/RunUndo.h"
#include "sync/StockUploadJob.h"
#include "sync/UploadFixture.h"

#include <QTest>

// Each slot builds its own UploadFixture, so no shop, database or journal state carries over from
// one slot to the next.
class TestRunUndo : public QObject
{
    Q_OBJECT

private slots:
    void linesRestoreEachRowsFirstOldValue();
    void undoSendsTheInverseOfEachChange();
    void undoOfAnIncrementalRunOverAStaleDownload_data();
    void undoOfAnIncrementalRunOverAStaleDownload();
    void summaryOfARunWithOneFailure();
    void unknownUndoWriteIsMarkedAndNotSentAgain();
    void rowsALaterRunWroteAreSkippedUnlessForced();
    void undoReadsItemsTogether();
    void undoReadsAReadBatchOfItems();
};

namespace {
// Every entry that line() builds carries this run id, so RunUndo::linesOf on it selects them,
// while an entry with any other id stays out.
const QString kRun = QStringLiteral("20261213-050000-000");

// Builds one journal entry of kRun for item 1001 of the fixture's shop. With the defaults it is an
// accepted quantity change; with a non-empty error it is the kind of refused write that the first
// test expects to give no undo line.
SyncJournalEntry line(const QString &skuId, const QString &oldValue, const QString &newValue,
                      SyncJournalEntry::Field field = SyncJournalEntry::Field::Quantity,
                      const QString &error = {})
{
    SyncJournalEntry e;
    e.runId = kRun;
    e.account = UploadShop::kNick;
    e.numIid = QStringLiteral("1001");
    e.skuId = skuId;
    e.field = field;
    e.oldValue = oldValue;
    e.newValue = newValue;
    e.error = error;
    return e;
}

// Runs a full-mode stock upload of the rows checked now, one write per SKU; the run's id.
QString upload(UploadFixture &f)
{
    // Options {0, false} turn SKU batching off and sale-safe writing off. So each checked row gets
    // its own write with its source quantity, just as a limit of 0 gives one write per SKU in the
    // batch tests.
    f.run(std::make_unique<StockUploadJob>(f.context(), StockMode::Full,
                                           StockWriteOptions{0, false}));
    // An empty id means the run left no summary, which callers check before using it.
    return f.summary ? f.summary->runId : QString();
}

// Lists the run's undo lines and runs a RunUndoJob on them with the given read batch. It returns
// nullopt when the lines cannot be listed or when the job has not reported its end by the time
// f.run returns. The lines are passed as listed, without RunUndo::takeLaterWritten, so rows a
// later run wrote are undone too.
std::optional<UndoResult> undo(UploadFixture &f, const QString &runId, int readBatch = 20)
{
    QList<UndoLine> lines;
    QList<UndoLine> notCovered;
    QString error;
    // The lines that are not covered, such as price changes, are dropped here; only the covered
    // lines reach the job.
    if (!RunUndo::linesOf(f.db(), runId, &lines, &notCovered, &error))
        return std::nullopt;
    std::optional<UndoResult> result;
    RunUndoJob::Context context;
    context.db = f.db();
    context.prompter = &f.prompter;
    context.log = &f.log;
    context.readBatch = readBatch;
    // result is captured by reference and read after f.run returns, so only an end reported before
    // then reaches the caller.
    context.ended = [&result](const UndoResult &r) {
        result = r;
    };
    f.run(std::make_unique<RunUndoJob>(std::move(context), lines));
    return result;
}
} // namespace

void TestRunUndo::linesRestoreEachRowsFirstOldValue()
{
    UploadFixture f;
    QVERIFY(f.ok());
    using Field = SyncJournalEntry::Field;
    // Oldest first, as a run writes them: 2001 written twice, a refused write, a price.
    for (const SyncJournalEntry &e :
         {line("2001", "5", "7"), line("2002", "1", "0", Field::Quantity, "refused"),
          line("2003", "4", "6"), line("2001", "7", "9"), line("2001", "100", "90", Field::Price)})
        QVERIFY(SyncJournal::append(f.db(), e, nullptr));
    // This entry has the same SKU as the refused kRun write but another run id, showing that lines
    // are chosen by run and not by SKU.
    QVERIFY(SyncJournal::append(
        f.db(),
        [] {
            SyncJournalEntry other = line("2002", "3", "8");
            other.runId = QStringLiteral("another run");
            return other;
        }(),
        nullptr));

    QList<UndoLine> lines;
    QList<UndoLine> notCovered;
    QString error;
    // From the kRun entries, 2001 went 5->7->9, so it expects 9 and restores 5, and 2003 expects 6
    // and restores 4. The refused 2002 write gives no line and the price change lands in
    // notCovered. 2001 comes first because its last write is newer than 2003's.
    QVERIFY(RunUndo::linesOf(f.db(), kRun, &lines, &notCovered, &error));
    QStringList shown;
    for (const UndoLine &l : std::as_const(lines))
        shown.append(l.skuId + u':' + l.expected + QStringLiteral("->") + l.restore);
    // Newest first; the row written twice expects its last value and gets its first back.
    QCOMPARE(shown, (QStringList{"2001:9->5", "2003:6->4"}));
    QCOMPARE(notCovered.size(), 1);
    QCOMPARE(notCovered.first().field, Field::Price);
}

void TestRunUndo::undoSendsTheInverseOfEachChange()
{
    UploadFixture f;
    QVERIFY(f.ok());
    // The inverses checked below (+7, -8, -2) show this first upload moving 2001 from 10 to 3,
    // 2003 from 0 to 8 and item 1003, which has no SKUs, from 4 to 6.
    QVERIFY(f.build({{"2001", {3, "100"}}, {"2003", {8, "100"}}, {"1003", {6, "9.9"}}}));
    const QString first = upload(f);
    QVERIFY(!first.isEmpty());
    QCOMPARE(f.sandbox().skuQuantity(2001), 3);

    // A later run changes white L again (8 -> 12), and a buyer takes one red L.
    QVERIFY(QSqlQuery(f.db()).exec("update TB_Source set num=12 where outer_id_sku='S2003'"));
    // Refreshing the comparison after the source change makes 2003 differ again, and checkOnly
    // leaves it the only row the second upload writes.
    ComparisonCriteria criteria = f.model.criteria();
    QVERIFY(f.model.refresh(f.db(), criteria).ok());
    f.checkOnly({"2003"});
    QVERIFY(upload(f) != first);
    QCOMPARE(f.sandbox().skuQuantity(2003), 12);
    QVERIFY(f.sandbox().sellSku(2001, 1));
    f.sandbox().clearRequestLog();

    // The undo sends increments, not set values, so later changes survive. 2001 is 2 after the
    // sale and +7 gives 9; 2003 is 12 and -8 gives 4; item 1003 is 6 and -2 gives 4. 2002 was
    // never in the run and stays at 5.
    const std::optional<UndoResult> result = undo(f, first);
    QVERIFY(result);
    QCOMPARE(result->outcome, JobOutcome::Completed);
    // Each change of the run taken back, what happened since kept: red L 10 less the sale,
    // white L the later run's 4 on top of the 0 before.
    QCOMPARE(f.sandbox().skuQuantity(2001), 9);
    QCOMPARE(f.sandbox().itemQuantity(1003), 4);
    QCOMPARE(f.sandbox().skuQuantity(2003), 4);
    QCOMPARE(f.sandbox().skuQuantity(2002), 5);
    // Each item read before its writes; the inverses go out as increments.
    QStringList methods;
    for (const auto &request : f.sandbox().requestLog())
        methods.append(request.params.value("method"));
    // The seller listing read covers item 1003, which has no SKUs, before its write. The single
    // SKU read covers item 1001 before its two SKU writes.
    QCOMPARE(methods, (QStringList{"taobao.items.seller.list.get", "taobao.item.quantity.update",
                                   "taobao.item.skus.get", "taobao.item.quantity.update",
                                   "taobao.item.quantity.update"}));
    QStringList sent;
    for (const auto &call : f.calls("taobao.item.quantity.update")) {
        QCOMPARE(call.value("type"), "2");
        // Item 1003 has no sku_id, so its write is keyed by num_iid.
        sent.append(call.value("sku_id", call.value("num_iid")) + u':' + call.value("quantity"));
    }
    // The calls are sorted because the order of writes across items is not what this test checks.
    sent.sort();
    QCOMPARE(sent, (QStringList{"1003:-2", "2001:7", "2003:-8"}));
    QVERIFY(result->skipped.isEmpty());
    // Its own run in the journal with the true before and after; the downloaded rows follow.
    QVERIFY(result->runId != first);
    const RunSummary summary = RunSummary::fromJournal(f.db(), result->runId, result->skipped);
    QCOMPARE(summary.countsText(), "updated: 3, unchanged: 0, skipped: 0, failed: 0");
    // The downloaded row for 2001 now holds 9, what the shop has after the undo.
    QCOMPARE(f.scalar("select num from TB_Object where sku_id='2001'"), "9");
    // The undo journals 2 as its before value: the value it read after the sale, not the 3 the
    // first run wrote. It also stores the mode text that incremental runs get.
    QCOMPARE(f.scalar("select OldValue || '>' || NewValue || Mode from TB_SyncJournal where "
                      "RunId=? and sku_id='2001'",
                      {result->runId}),
             "2>9增量");
}

void TestRunUndo::undoOfAnIncrementalRunOverAStaleDownload_data()
{
    QTest::addColumn<std::optional<SandboxFault>>("fault"); // on the undo's write
    QTest::addColumn<int>("sold");                          // between it and its read-back
    QTest::addColumn<int>("shop2001");
    QTest::addColumn<int>("writes");
    QTest::addColumn<bool>("skipped");
    // In each row the incremental run took 2001 from 6 to 9, so the undo sends -3 and expects 6.
    // After a lost answer the read-back decides: 6 means the write was taken and is not sent
    // again; 9 means it was not taken and is sent again; 5, after a sale of 1, matches neither, so
    // the line is skipped with 5 in its reason.
    QTest::newRow("answered") << std::optional<SandboxFault>() << 0 << 6 << 1 << false;
    QTest::newRow("taken, answer lost: not sent again")
        << std::optional(SandboxFault::ExecuteReset) << 0 << 6 << 1 << false;
    QTest::newRow("not taken: sent again")
        << std::optional(SandboxFault::ConnectionReset) << 0 << 6 << 2 << false;
    QTest::newRow("taken, then a sale: unknown, skipped")
        << std::optional(SandboxFault::ExecuteReset) << 1 << 5 << 1 << true;
}

void TestRunUndo::undoOfAnIncrementalRunOverAStaleDownload()
{
    QFETCH(std::optional<SandboxFault>, fault);
    QFETCH(int, sold);
    QFETCH(int, shop2001);
    QFETCH(int, writes);
    QFETCH(bool, skipped);
    UploadFixture f;
    QVERIFY(f.ok());
    // A source delta of +3 in incremental mode, over a download that says 10.
    QVERIFY(f.build({{"2001", {3, "100"}}}, StockMode::Incremental));
    // The download says 10; four were sold since.
    QVERIFY(f.sandbox().sellSku(2001, 4));
    f.run(std::make_unique<StockUploadJob>(f.context(), StockMode::Incremental,
                                           StockWriteOptions{0, false}));
    // 10 less the 4 sold gives 6, and the increment of 3 makes it 9.
    QCOMPARE(f.sandbox().skuQuantity(2001), 9);
    const QString run = f.summary->runId;
    // The journal holds the true before, not the download's.
    QCOMPARE(
        f.scalar("select OldValue || '>' || NewValue from TB_SyncJournal where RunId=?", {run}),
        "6>9");
    const QString write = QStringLiteral("taobao.item.quantity.update");
    if (fault) {
        SandboxFaultPlan lost;
        lost.fault = *fault;
        lost.method = write;
        f.sandbox().injectFault(lost);
    }
    if (sold > 0) {
        SandboxFaultPlan sale;
        sale.fault = SandboxFault::Sale;
        sale.argument = QStringLiteral("2001,%1").arg(sold);
        sale.method = QStringLiteral("taobao.item.skus.get");
        // skip 1 lets the read before the write through, so the sale lands just before the
        // read-back that follows the lost answer.
        sale.skip = 1;
        f.sandbox().injectFault(sale);
    }
    f.sandbox().clearRequestLog();

    const std::optional<UndoResult> result = undo(f, run);

    QVERIFY(result);
    QCOMPARE(result->outcome, JobOutcome::Completed);
    QCOMPARE(f.sandbox().skuQuantity(2001), shop2001);
    QCOMPARE(f.calls(write).size(), writes);
    // Whatever the fault, the first write is the inverse of the run's +3.
    QCOMPARE(f.calls(write).first().value("quantity"), "-3");
    QCOMPARE(result->skipped.size(), skipped ? 1 : 0);
    if (skipped)
        QCOMPARE(result->skipped.first().reason, RunUndo::unknownReason("5"));
}

void TestRunUndo::summaryOfARunWithOneFailure()
{
    UploadFixture f;
    QVERIFY(f.ok());
    // With batching off each of the three targets gets its own write. Refusing the second write
    // therefore leaves one success, one failure and one row never reached.
    QVERIFY(f.build({{"2001", {3, "100"}}, {"2003", {8, "100"}}, {"1003", {6, "9.9"}}}));
    // The second write is refused for good; the run ends there.
    SandboxFaultPlan refusal;
    refusal.fault = SandboxFault::ErrorReply;
    refusal.argument = QStringLiteral("item-not-exist");
    refusal.method = QStringLiteral("taobao.item.quantity.update");
    refusal.skip = 1;
    f.sandbox().injectFault(refusal);
    const QString runId = upload(f);
    QVERIFY(f.summary);
    QCOMPARE(f.summary->checked, 3);

    RunSummary summary = RunSummary::fromJournal(f.db(), runId);
    // The journal holds only the two rows that were sent. checked 3 less 2 rows gives the one not
    // reached, which countsText reports under skipped.
    summary.notReached = f.summary->checked - int(summary.rows.size());
    QCOMPARE(summary.countsText(), "updated: 1, unchanged: 0, skipped: 1, failed: 1");
    // rows.at(1) is the refused write, second in the run's order.
    const RunSummaryRow failed = summary.rows.at(1);
    QCOMPARE(failed.result, RunSummaryRow::Result::Failed);
    QVERIFY2(!failed.reason.isEmpty(), qPrintable(summary.text()));
    QVERIFY(summary.text().contains(failed.reason));
    QVERIFY(summary.text().contains(RunSummary::notReachedReason()));
}

void TestRunUndo::unknownUndoWriteIsMarkedAndNotSentAgain()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {3, "100"}}}));
    // The upload moves 2001 from 10 to 3; the undo will send +7 and expect 10.
    const QString run = upload(f);
    QCOMPARE(f.sandbox().skuQuantity(2001), 3);
    // The undo's write is taken and its answer lost; a buyer takes one before the read-back.
    const QString write = QStringLiteral("taobao.item.quantity.update");
    SandboxFaultPlan lost;
    lost.fault = SandboxFault::ExecuteReset;
    lost.method = write;
    f.sandbox().injectFault(lost);
    SandboxFaultPlan sale;
    sale.fault = SandboxFault::Sale;
    sale.argument = QStringLiteral("2001,1");
    sale.method = QStringLiteral("taobao.item.skus.get");
    sale.skip = 1;
    f.sandbox().injectFault(sale);

    // The +7 is executed (10) and then the sale leaves 9, which is neither the 10 expected nor the
    // 3 before. So the line is skipped as unknown and not sent again.
    const std::optional<UndoResult> first = undo(f, run);
    QVERIFY(first);
    QCOMPARE(first->skipped.size(), 1);
    QCOMPARE(f.sandbox().skuQuantity(2001), 9);
    // Marked like an upload's write: the next upload reads the SKU back first.
    QCOMPARE(f.scalar("select RunId from TB_InFlightWrite where sku_id='2001'"), first->runId);

    // A second undo of the run sends nothing for it.
    f.sandbox().clearRequestLog();
    // The run's journal still lists 2001, yet this second undo sends no quantity write for it.
    const std::optional<UndoResult> second = undo(f, run);
    QVERIFY(second);
    QCOMPARE(f.calls(write).size(), 0);
    QCOMPARE(f.sandbox().skuQuantity(2001), 9);
}

void TestRunUndo::rowsALaterRunWroteAreSkippedUnlessForced()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {3, "100"}}, {"2003", {8, "100"}}}));
    const QString first = upload(f);
    // A later run writes white L again.
    QVERIFY(QSqlQuery(f.db()).exec("update TB_Source set num=12 where outer_id_sku='S2003'"));
    ComparisonCriteria criteria = f.model.criteria();
    QVERIFY(f.model.refresh(f.db(), criteria).ok());
    f.checkOnly({"2003"});
    const QString later = upload(f);
    QVERIFY(later != first);

    // The same first run is listed twice, once without force and once with it.
    for (const bool force : {false, true}) {
        QList<UndoLine> lines;
        QList<UndoLine> notCovered;
        QString error;
        QVERIFY(RunUndo::linesOf(f.db(), first, &lines, &notCovered, &error));
        // Here 2003 was written again by the later run. Without force it is taken out of lines and
        // returned as a skipped row naming that run, leaving only 2001; with force both stay and
        // nothing is skipped.
        const QList<RunSummaryRow> skipped = RunUndo::takeLaterWritten(&lines, force);
        QStringList kept;
        for (const UndoLine &line : std::as_const(lines))
            kept.append(line.skuId);
        kept.sort();
        QCOMPARE(kept, force ? QStringList({"2001", "2003"}) : QStringList{"2001"});
        QCOMPARE(skipped.size(), force ? 0 : 1);
        if (!force)
            QCOMPARE(skipped.first().reason, RunUndo::laterRunReason(later));
    }
}

void TestRunUndo::undoReadsItemsTogether()
{
    UploadFixture f;
    QVERIFY(f.ok());
    // Two items with SKUs: 1001 and 1002.
    QVERIFY(f.build({{"2001", {3, "100"}}, {"2101", {1, "50"}}}));
    // The upload moves 2001 from 10 to 3 and 2101 from 2 to 1, on two different items.
    const QString run = upload(f);
    QCOMPARE(f.sandbox().skuQuantity(2101), 1);
    f.sandbox().clearRequestLog();

    const std::optional<UndoResult> result = undo(f, run);

    QVERIFY(result);
    QCOMPARE(result->outcome, JobOutcome::Completed);
    // With the default read batch of 20 both items go in one read, their ids joined by commas in
    // num_iids.
    const auto reads = f.calls(QStringLiteral("taobao.item.skus.get"));
    QCOMPARE(reads.size(), 1);
    QStringList items = reads.first().value("num_iids").split(u',');
    items.sort();
    QCOMPARE(items, (QStringList{"1001", "1002"}));
    // Both SKUs are back at the values they had before the run.
    QCOMPARE(f.sandbox().skuQuantity(2001), 10);
    QCOMPARE(f.sandbox().skuQuantity(2101), 2);
}

void TestRunUndo::undoReadsAReadBatchOfItems()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {3, "100"}}, {"2101", {1, "50"}}}));
    const QString run = upload(f);
    f.sandbox().clearRequestLog();

    // `config set read-batch 1`: one item per read.
    const std::optional<UndoResult> result = undo(f, run, 1);

    QVERIFY(result);
    QCOMPARE(result->outcome, JobOutcome::Completed);
    const auto reads = f.calls(QStringLiteral("taobao.item.skus.get"));
    // A read batch of 1 splits the same two items into one read each, and each read names a single
    // item.
    QCOMPARE(reads.size(), 2);
    for (const auto &read : reads)
        QCOMPARE(read.value("num_iids").split(u',').size(), 1);
    QCOMPARE(f.sandbox().skuQuantity(2001), 10);
    QCOMPARE(f.sandbox().skuQuantity(2101), 2);
}

QTEST_GUILESS_MAIN(TestRunUndo)
#include "TestRunUndo.moc"
