// The stock upload against the sandbox: what the shop, the list, TB_Object and the journal hold
// afterwards, the retries, cancel, and an incremental write that is never applied twice.
#include "UploadFixture.h"

#include "store/ParameterStore.h"
#include "sync/StockUploadJob.h"
#include "sync/SyncJournal.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// API method name that the sandbox request log is filtered by and that fault plans target by
// default; every write count below counts calls of it.
const QString kQuantityUpdate = QStringLiteral("taobao.item.quantity.update");
// Fixed prompt text expected when a run ends on a transport failure; unlike a business error, it
// carries no prefix and no error text.
const QString kTransportMessage = QStringLiteral("由于淘宝服务器原因,调用淘宝接口失败,请稍候重试.");

// One write per row, as the cases below count them.
const StockWriteOptions kPerRow{0, false};

// Builds a job on the fixture's context; inPlan picks the sync-plan context, which nothingChecked
// shows is the silent one, and the per-row default keeps write counts equal to row counts.
std::unique_ptr<StockUploadJob> stockJob(UploadFixture &f, StockMode mode, bool inPlan = false,
                                         StockWriteOptions options = kPerRow)
{
    return std::make_unique<StockUploadJob>(f.context(inPlan), mode, options);
}

// Fault plan aimed at the quantity update call: count is how many matching calls it hits, and
// argument is passed through (an error code such as "limited", or "300" for Delay); callers may
// retarget method afterwards.
SandboxFaultPlan plan(SandboxFault fault, int count, const QString &argument = {})
{
    SandboxFaultPlan p;
    p.fault = fault;
    p.count = count;
    p.argument = argument;
    p.method = kQuantityUpdate;
    return p;
}

} // namespace

// Each slot builds its own UploadFixture, so no sandbox, database or prompter state carries over
// between cases; each _data slot feeds its namesake through QFETCH.
class TestStockUpload : public QObject
{
    Q_OBJECT

private slots:
    void fullUploadSetsTheShopToTheSource();
    void incrementalWriteAddsOnce_data();
    void incrementalWriteAddsOnce();
    void failures_data();
    void failures();
    void nothingChecked_data();
    void nothingChecked();
    void declinedQuestionSendsNothing();
    void cancelWhileWaitingSendsNoMore();
    void cancelBeforeAnIncrementIsReadBackSaysItIsUnknown();
    void incrementLeftInFlightIsReadBackByTheNextRun_data();
    void incrementLeftInFlightIsReadBackByTheNextRun();
    void lostAnswerIsResolvedPerSku_data();
    void lostAnswerIsResolvedPerSku();
    void markOfAnotherWriteIsReadBackAndOneNotCheckedStays();
    void markSurvivesARunThatDoesNotCheckItsRow();
    void replyAfterCancelAndRebuildLandsOnItsRow();
};

void TestStockUpload::fullUploadSetsTheShopToTheSource()
{
    UploadFixture f;
    QVERIFY(f.ok());
    // Three checked rows: two SKUs of item 1001 and item 1003, which has no SKUs; the sandbox
    // starts 2001 at 10, 2003 at 0 and 1003 at 4.
    QVERIFY(f.build({{"2001", {3, "100"}}, {"2003", {8, "100"}}, {"1003", {6, "9.9"}}}));
    QStringList captions;
    QObject::connect(&f.panels.target(), &ProgressState::captionChanged,
                     [&captions](const QString &caption) { captions << caption; });

    // run returns only once the job has ended, so the summary can be read straight after.
    QCOMPARE(f.run(stockJob(f, StockMode::Full)), PipelineEngine::StartResult::Started);

    QVERIFY(f.summary);
    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    QCOMPARE(f.summary->sent, 3);
    QCOMPARE(f.summary->succeeded, 3);
    QCOMPARE(f.sandbox().skuQuantity(2001), 3);
    QCOMPARE(f.sandbox().skuQuantity(2003), 8);
    QCOMPARE(f.sandbox().itemQuantity(1003), 6);
    QCOMPARE(f.sandbox().skuQuantity(2002), 5); // not checked: unchanged
    QCOMPARE(f.sandbox().skuQuantity(2101), 2);

    // One update per checked row, in per-row mode.
    const auto calls = f.calls(kQuantityUpdate);
    QCOMPARE(calls.size(), 3);
    for (const auto &call : calls) {
        // A change from the quantity read, so a sale in between stays sold.
        QCOMPARE(call.value("type"), "2");
        // An item without SKUs is written without sku_id.
        QCOMPARE(call.contains("sku_id"), call.value("num_iid") != "1003");
    }
    // Rows count as done when their item's writes are over: 1001's two, then 1003.
    QCOMPARE(captions, (QStringList{"店铺:测试小店\r\n正在上传最新库存...(0%)",
                                    "正在上传最新库存数量到目标店铺...(0%)",
                                    "正在上传最新库存数量到目标店铺...(67%)", "上传完成."}));
    // The confirmation question is the only prompt; a successful run shows no closing message.
    QCOMPARE(f.prompter.texts(), QStringList{StockUploadJob::questionText()});
    QVERIFY(!f.panels.target().isVisible());

    // The local copy in TB_Object takes the quantity the shop now holds.
    QCOMPARE(f.scalar("select num from TB_Object where Uniqid=?", {f.uniqid("2001")}), "3");
    QCOMPARE(f.scalar("select num from TB_Object where Uniqid=?", {f.uniqid("1003")}), "6");
    // After the run, parameter 2 must read as a date and time of the form yyyy/MM/dd hh:mm:ss.
    QVERIFY(QRegularExpression(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d$)")
                .match(ParameterStore(f.db()).read(2))
                .hasMatch());
    // Rebuilt: no quantity differs any more.
    QCOMPARE(f.model.rowCount(), 0);

    // Journal keyed by SKU id, or by item id for an item without SKUs; the old value is what the
    // shop held before, e.g. 2003 went from 0 to 8.
    QMap<QString, QString> changes;
    for (const SyncJournalEntry &entry : f.journal()) {
        QVERIFY(entry.accepted());
        QCOMPARE(entry.runId, f.summary->runId);
        QCOMPARE(entry.mode, "全量");
        QCOMPARE(entry.account, UploadShop::kNick);
        changes.insert(entry.skuId.isEmpty() ? entry.numIid : entry.skuId,
                       entry.oldValue + "->" + entry.newValue);
    }
    QCOMPARE(changes,
             (QMap<QString, QString>{{"2001", "10->3"}, {"2003", "0->8"}, {"1003", "4->6"}}));
}

void TestStockUpload::incrementalWriteAddsOnce_data()
{
    // Incremental rows carry a change, not a target: -3 takes 2001 from 10 to 7 and 1003 from 4 to
    // 1.
    QTest::addColumn<QString>("key"); // SKU 2001 holds 10; item 1003 (no SKUs) holds 4
    QTest::addColumn<std::optional<SandboxFault>>("fault");
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("reads");

    const std::optional<SandboxFault> none;
    // ExecuteReset: the shop applies the write, then the connection drops; ConnectionReset: it
    // drops before the write is applied.
    const auto executedThenReset = std::optional(SandboxFault::ExecuteReset);
    const auto resetBefore = std::optional(SandboxFault::ConnectionReset);
    // One read before the write, one more after a lost answer.
    QTest::newRow("SKU: accepted") << "2001" << none << 1 << 1;
    QTest::newRow("SKU: executed, then the connection reset: read back, not sent again")
        << "2001" << executedThenReset << 1 << 2;
    QTest::newRow("SKU: reset before it was executed: read back, sent again")
        << "2001" << resetBefore << 2 << 2;
    QTest::newRow("item without SKUs: executed, then reset: read back, not sent again")
        << "1003" << executedThenReset << 1 << 2;
    QTest::newRow("item without SKUs: reset before it was executed: sent again")
        << "1003" << resetBefore << 2 << 2;
}

void TestStockUpload::incrementalWriteAddsOnce()
{
    QFETCH(QString, key);
    QFETCH(std::optional<SandboxFault>, fault);
    QFETCH(int, writes);
    QFETCH(int, reads);
    // Starting quantities come from the sandbox: 10 for 2001 and 4 for 1003, so after is "7" or
    // "1".
    const bool hasSkus = key != "1003";
    const int before = hasSkus ? 10 : 4;
    const QString after = QString::number(before - 3);
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{key, {-3, "1"}}}, StockMode::Incremental));
    QCOMPARE(f.model.rowCount(), 1);
    QVERIFY(f.model.isChecked(0));
    QCOMPARE(f.model.targetQuantity(0), QString::number(before));
    // A count of 1 hits only the first write; any resend goes through.
    if (fault)
        f.sandbox().injectFault(plan(*fault, 1));
    QStringList cells; // what the row's "数量" showed at each change
    // The row is found by uniqid, not by position, so the capture follows it even if it moves.
    QObject::connect(&f.model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &topLeft) {
        if (f.model.uniqid(topLeft.row()) == f.uniqid(key))
            cells << f.model.targetQuantity(topLeft.row());
    });

    f.run(stockJob(f, StockMode::Incremental));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    // The -3 lands exactly once in every case, even when the write was sent twice.
    QCOMPARE(hasSkus ? f.sandbox().skuQuantity(2001) : f.sandbox().itemQuantity(1003), before - 3);
    const auto calls = f.calls(kQuantityUpdate);
    QCOMPARE(calls.size(), writes);
    // The first call sends the change itself (-3) with type 2, not an absolute quantity.
    QCOMPARE(calls.first().value("quantity"), "-3");
    QCOMPARE(calls.first().value("type"), "2");
    // The SKU is read back from its item's SKUs, an item without SKUs from the item itself.
    QCOMPARE(f.calls(hasSkus ? "taobao.item.skus.get" : "taobao.items.seller.list.get").size(),
             reads);
    // num takes the new shop quantity and bCheck is cleared, so the row is not uploaded again.
    QCOMPARE(f.scalar("select num||','||bCheck from TB_Object where Uniqid=?", {f.uniqid(key)}),
             after + ",0");
    // The row showed the new quantity before the rebuild dropped it.
    QVERIFY2(cells.contains(after), qPrintable(cells.join(',')));
    // Rebuilt: uploaded rows leave the list of rows not uploaded yet.
    QCOMPARE(f.model.rowCount(), 0);
    const QList<SyncJournalEntry> entries = f.journal();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].oldValue, QString::number(before));
    QCOMPARE(entries[0].newValue, after);
    QCOMPARE(entries[0].mode, "增量");
    // No error or result prompt follows the question.
    QVERIFY(f.prompter.shown.size() == 1); // the question alone
}

// How a failures row must end: normally, with the prefixed error prompt, or with the fixed
// transport message.
enum class End { Completes, FailsWithPrefix, FailsWithTransportMessage };

void TestStockUpload::failures_data()
{
    using enum SandboxFault;
    QTest::addColumn<bool>("retryEnabled");
    QTest::addColumn<QList<SandboxFaultPlan>>("faults");
    QTest::addColumn<End>("end");
    QTest::addColumn<int>("writes");

    // A business error is not retried: one write and done.
    QTest::newRow("business error: stops at once")
        << true << QList{plan(ErrorReply, 1, "item-not-exist")} << End::FailsWithPrefix << 1;
    QTest::newRow("call limit, retrying on: sent again after the countdown")
        << true << QList{plan(ErrorReply, 1, "limited")} << End::Completes << 2;
    QTest::newRow("call limit, retrying off: stops at once")
        << false << QList{plan(ErrorReply, 1, "limited")} << End::FailsWithPrefix << 1;
    // Five call-limit replies are each retried (six writes), then the 502 on the sixth ends the
    // run.
    QTest::newRow("five retries of a call limit, then a transport failure: stops")
        << true << QList{plan(ErrorReply, 5, "limited"), plan(Http502, 1)}
        << End::FailsWithTransportMessage << 6;
}

void TestStockUpload::failures()
{
    QFETCH(bool, retryEnabled);
    QFETCH(QList<SandboxFaultPlan>, faults);
    QFETCH(End, end);
    QFETCH(int, writes);
    UploadFixture f;
    QVERIFY(f.ok());
    // Decides whether call-limit replies are waited out and resent.
    f.settings.RetryEnabled = retryEnabled;
    QVERIFY(f.build({{"2001", {3, "100"}}}));
    for (const SandboxFaultPlan &p : std::as_const(faults))
        f.sandbox().injectFault(p);
    QStringList labels;
    // Collects only the texts shown while the retry countdown is visible.
    QObject::connect(&f.panels.target(), &ProgressState::retryChanged,
                     [&labels](const QString &text, bool visible) {
                         if (visible)
                             labels << text;
                     });

    f.run(stockJob(f, StockMode::Full));

    QCOMPARE(f.calls(kQuantityUpdate).size(), writes);
    const int row = f.rowOf("2001");
    if (end == End::Completes) {
        QCOMPARE(f.summary->outcome, JobOutcome::Completed);
        // A ban that names its length is waited out for that long (plus a second).
        QVERIFY2(labels.first() == "淘宝错误重试 = 30" || labels.first() == "接口调用受限重试 = 3",
                 qPrintable(labels.first()));
        QCOMPARE(f.sandbox().skuQuantity(2001), 3);
        return;
    }
    QCOMPARE(f.summary->outcome, JobOutcome::Failed);
    // The shop keeps its 10, and so does the local row.
    QCOMPARE(f.sandbox().skuQuantity(2001), 10);
    // The row stays checked and unchanged for the next start.
    QVERIFY(f.model.isChecked(row));
    QCOMPARE(f.model.targetQuantity(row), "10");
    QCOMPARE(f.scalar("select num from TB_Object where Uniqid=?", {f.uniqid("2001")}), "10");
    QVERIFY(!f.panels.target().isVisible());
    // The last prompt is the error shown at the end of the run.
    const auto &shown = f.prompter.shown.last();
    QCOMPARE(shown.icon, Prompter::Icon::Error);
    QCOMPARE(shown.caption, "提示");
    const QList<SyncJournalEntry> entries = f.journal();
    // The failed write is journalled as not accepted.
    QVERIFY(!entries.isEmpty());
    QVERIFY(!entries.first().accepted());
    if (end == End::FailsWithPrefix) {
        // The prompt's prefix is followed by the engine's last error text, and the journal stores
        // that same text.
        QCOMPARE(shown.text, "上传库存失败.\r\n错误原因: " + f.engine->lastErrorText());
        QCOMPARE(entries.first().error, f.engine->lastErrorText());
    } else {
        QCOMPARE(shown.text, kTransportMessage);
    }
}

void TestStockUpload::nothingChecked_data()
{
    QTest::addColumn<bool>("inPlan");
    QTest::newRow("by hand: the warning") << false;
    QTest::newRow("in a sync plan: silent") << true;
}

void TestStockUpload::nothingChecked()
{
    QFETCH(bool, inPlan);
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {3, "100"}}}));
    // With no row checked, the job must not start.
    f.model.setAllChecked(false);

    QCOMPARE(f.run(stockJob(f, StockMode::Full, inPlan)), PipelineEngine::StartResult::NothingToDo);

    // The plan hears of it and goes on waiting.
    QVERIFY(f.summary && f.summary->nothingChecked);
    // Nothing is sent in either case; only the prompt differs.
    QVERIFY(f.calls(kQuantityUpdate).isEmpty());
    if (inPlan) {
        QVERIFY(f.prompter.shown.isEmpty());
    } else {
        QCOMPARE(f.prompter.shown.size(), 1);
        QCOMPARE(f.prompter.shown[0].icon, Prompter::Icon::Warning);
        QCOMPARE(f.prompter.shown[0].caption, "提示");
        QCOMPARE(f.prompter.shown[0].text, "目标店铺没有勾选要更新新库存的宝贝.");
    }
}

void TestStockUpload::declinedQuestionSendsNothing()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {3, "100"}}}));
    // Declines the confirmation question, the first prompt.
    f.prompter.answers = {false};

    // Declining counts as nothing to do, not as a started run.
    QCOMPARE(f.run(stockJob(f, StockMode::Full)), PipelineEngine::StartResult::NothingToDo);
    QCOMPARE(f.prompter.texts(), QStringList{"是否要上传更新目标店铺的宝贝库存数量?"});
    QVERIFY(f.calls(kQuantityUpdate).isEmpty());
    QVERIFY(!f.panels.target().isVisible());
}

void TestStockUpload::cancelWhileWaitingSendsNoMore()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {3, "100"}}, {"2003", {8, "100"}}, {"1003", {6, "9.9"}}}));
    // 300 ms between steps leaves time for the cancel to land before the second write.
    Timing slow = f.engine->timing();
    slow.stockUploadStepMs = 300;
    f.engine->setTiming(slow);
    // Counts completed units: the read is the first and the first write the second, so cancelling
    // at 2 stops the run with exactly one write sent.
    QObject::connect(f.engine.get(), &PipelineEngine::unitCompleted, f.engine.get(),
                     [&f](int done) {
                         if (done == 2) // the read, then the first write
                             f.panels.target().cancel();
                     });

    f.run(stockJob(f, StockMode::Full));

    QCOMPARE(f.summary->outcome, JobOutcome::Cancelled);
    const auto calls = f.calls(kQuantityUpdate);
    QCOMPARE(calls.size(), 1);
    // The two rows never sent stay checked for the next start.
    int checked = 0;
    for (int row = 0; row < f.model.rowCount(); ++row)
        checked += f.model.isChecked(row) ? 1 : 0;
    QCOMPARE(checked, 2);
    // The first call names a SKU by sku_id; an item without SKUs only by num_iid.
    const QString sent = calls[0].value("sku_id", calls[0].value("num_iid"));
    QVERIFY(!f.model.isChecked(f.rowOf(sent)));
    // Only the sent row is journalled.
    QCOMPARE(f.journal().size(), 1);
}

void TestStockUpload::cancelBeforeAnIncrementIsReadBackSaysItIsUnknown()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {-3, "100"}}}, StockMode::Incremental));
    // The shop applies -3 and the answer is lost; cancelling on transportFailed stops the run
    // before the read-back.
    f.sandbox().injectFault(plan(SandboxFault::ExecuteReset, 1));
    QObject::connect(f.engine.get(), &PipelineEngine::transportFailed, f.engine.get(),
                     [&f] { f.panels.target().cancel(); });

    f.run(stockJob(f, StockMode::Incremental));

    QCOMPARE(f.summary->outcome, JobOutcome::Cancelled);
    QCOMPARE(f.sandbox().skuQuantity(2001), 7); // the shop took it...
    // ...but the program could not know: the row stays as it was, and the journal says so.
    QCOMPARE(f.scalar("select num||','||bCheck from TB_Object where Uniqid=?", {f.uniqid("2001")}),
             "10,1");
    const QList<SyncJournalEntry> entries = f.journal();
    QCOMPARE(entries.size(), 1);
    // The entry records the unresolved text and the change (-3) rather than a resulting quantity.
    QCOMPARE(entries[0].error, StockUploadJob::unresolvedText());
    QCOMPARE(entries[0].newValue, "-3");
}

void TestStockUpload::incrementLeftInFlightIsReadBackByTheNextRun_data()
{
    QTest::addColumn<SandboxFault>("fault");
    QTest::addColumn<int>("writesOfTheNextRun");
    // ExecuteReset leaves the shop at 7, so the next run only writes 7 back; ConnectionReset
    // leaves it at 10, so -3 is sent.
    QTest::newRow("the shop took it: written back, not sent") << SandboxFault::ExecuteReset << 0;
    QTest::newRow("the shop did not take it: sent") << SandboxFault::ConnectionReset << 1;
}

void TestStockUpload::incrementLeftInFlightIsReadBackByTheNextRun()
{
    QFETCH(SandboxFault, fault);
    QFETCH(int, writesOfTheNextRun);
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {-3, "100"}}}, StockMode::Incremental));
    f.sandbox().injectFault(plan(fault, 1));
    // The run ends before its read-back, as a killed one would.
    const auto connection = QObject::connect(f.engine.get(), &PipelineEngine::transportFailed,
                                             f.engine.get(), [&f] { f.panels.target().cancel(); });
    f.run(stockJob(f, StockMode::Incremental));
    QObject::disconnect(connection);
    QCOMPARE(f.summary->outcome, JobOutcome::Cancelled);
    // The in-flight mark holds item, SKU, the quantity before the write and the change, keyed by
    // the row's uniqid.
    const QString mark = "select num_iid||','||sku_id||','||OldNum||','||Increment from "
                         "TB_InFlightWrite where ObjectId=?";
    QCOMPARE(f.scalar(mark, {f.uniqid("2001")}), "1001,2001,10,-3");
    // Clears the log so the second run's calls are counted from zero.
    f.sandbox().clearRequestLog();

    // The second run reads 2001 once and compares with the mark: 7 is 10 + -3 (taken), 10 is not
    // taken.
    f.run(stockJob(f, StockMode::Incremental));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    QCOMPARE(f.sandbox().skuQuantity(2001), 7);
    QCOMPARE(f.calls("taobao.item.skus.get").size(), 1);
    QCOMPARE(f.calls(kQuantityUpdate).size(), writesOfTheNextRun);
    QCOMPARE(f.scalar("select num||','||bCheck from TB_Object where Uniqid=?", {f.uniqid("2001")}),
             "7,0");
    // The mark is dropped once its outcome is known.
    QCOMPARE(f.scalar("select count(*) from TB_InFlightWrite"), "0");
    const QList<SyncJournalEntry> entries = f.journal();
    QCOMPARE(entries.size(), 2); // the unknown outcome, then the write-back
    // The write-back entry is the one without an error.
    const auto done = std::find_if(entries.cbegin(), entries.cend(),
                                   [](const SyncJournalEntry &e) { return e.error.isEmpty(); });
    QVERIFY(done != entries.cend());
    QCOMPARE(done->oldValue, "10");
    QCOMPARE(done->newValue, "7");
}

void TestStockUpload::lostAnswerIsResolvedPerSku_data()
{
    using enum SandboxFault;
    QTest::addColumn<bool>("batch");
    QTest::addColumn<SandboxFault>("fault"); // on the first write
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("sold"); // of 2001, between the write and its read-back
    QTest::addColumn<int>("shop2001");
    QTest::addColumn<int>("batchWrites");
    QTest::addColumn<int>("singleWrites");
    // 2001 holds 10 and gets -3, 2002 holds 5 and gets 2: both end at 7 when all goes well.
    QTest::newRow("single, taken, answer lost: not sent again")
        << false << ExecuteReset << "" << 0 << 7 << 0 << 2;
    QTest::newRow("single, cut before it was taken: sent again")
        << false << ConnectionReset << "" << 0 << 7 << 0 << 3;
    QTest::newRow("single, taken, service error: not sent again")
        << false << ExecuteError << "isp" << 0 << 7 << 0 << 2;
    QTest::newRow("single, service error, not taken: sent again")
        << false << ErrorReply << "isp" << 0 << 7 << 0 << 3;
    // Taken then one sold: 10 - 3 - 1 = 6, which is neither 10 nor 7, so the outcome is unknown
    // and 2001 is not resent.
    QTest::newRow("single, taken, then a sale: unknown")
        << false << ExecuteReset << "" << 1 << 6 << 0 << 2;
    // Not taken then one sold: 9 matches neither value either; the two writes are the lost one and
    // 2002's.
    QTest::newRow("single, not taken, then a sale: unknown")
        << false << ConnectionReset << "" << 1 << 9 << 0 << 2;
    QTest::newRow("batch, taken, answer lost: not sent again")
        << true << ExecuteReset << "" << 0 << 7 << 1 << 0;
    QTest::newRow("batch, cut before it was taken: sent again")
        << true << ConnectionReset << "" << 0 << 7 << 2 << 0;
    // One SKU sold in between: the other SKU of the batch is resolved on its own.
    QTest::newRow("batch, taken, then a sale of one SKU: that SKU unknown")
        << true << ExecuteReset << "" << 1 << 6 << 1 << 0;
    // The batch was not taken; 2002 reads back at 5, its old value, so it alone is resent singly,
    // while 2001 at 9 stays unknown.
    QTest::newRow("batch, not taken, then a sale of one SKU: the other sent again")
        << true << ConnectionReset << "" << 1 << 9 << 1 << 1;
    QTest::newRow("batch, service error, then a sale of one SKU: the other sent again")
        << true << ErrorReply << "isp" << 1 << 9 << 1 << 1;
}

void TestStockUpload::lostAnswerIsResolvedPerSku()
{
    QFETCH(bool, batch);
    QFETCH(SandboxFault, fault);
    QFETCH(QString, argument);
    QFETCH(int, sold);
    QFETCH(int, shop2001);
    QFETCH(int, batchWrites);
    QFETCH(int, singleWrites);
    const QString batchMethod = QStringLiteral("taobao.skus.quantity.update");
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {-3, "100"}}, {"2002", {2, "100"}}}, StockMode::Incremental));
    SandboxFaultPlan lost = plan(fault, 1, argument);
    // The lost answer hits the batch call in batch mode, otherwise the first single write.
    lost.method = batch ? batchMethod : kQuantityUpdate;
    f.sandbox().injectFault(lost);
    if (sold > 0) {
        // A buyer just before the read-back (the second read).
        SandboxFaultPlan sale;
        sale.fault = SandboxFault::Sale;
        // Sells the given number of SKU 2001; skip 1 lets the first skus.get, the read before the
        // writes, pass untouched.
        sale.argument = QStringLiteral("2001,%1").arg(sold);
        sale.method = QStringLiteral("taobao.item.skus.get");
        sale.skip = 1;
        f.sandbox().injectFault(sale);
    }

    // Default options batch the SKUs of an item into one call; kPerRow forces one call per row.
    f.run(stockJob(f, StockMode::Incremental, false, batch ? StockWriteOptions{} : kPerRow));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    QCOMPARE(f.sandbox().skuQuantity(2001), shop2001);
    QCOMPARE(f.sandbox().skuQuantity(2002), 7);
    QCOMPARE(f.calls(batchMethod).size(), batchWrites);
    QCOMPARE(f.calls(kQuantityUpdate).size(), singleWrites);
    QCOMPARE(f.calls("taobao.item.skus.get").size(), 2); // before the writes, after the loss
    const bool unknown = sold > 0;
    // Unknown writes are listed as item:SKU.
    QCOMPARE(f.summary->unknown, unknown ? QStringList{"1001:2001"} : QStringList());
    QMap<QString, QString> journal;
    for (const SyncJournalEntry &e : f.journal())
        journal.insert(e.skuId, e.accepted() ? e.oldValue + "->" + e.newValue : e.error);
    QCOMPARE(journal.value("2002"), "5->7");
    if (!unknown) {
        QCOMPARE(journal.value("2001"), "10->7");
        QCOMPARE(f.scalar("select count(*) from TB_InFlightWrite"), "0");
        return;
    }
    // Never journalled as taken, never sent again: the row stays checked and marked.
    QCOMPARE(journal.value("2001"), StockUploadJob::unknownText(QString::number(shop2001)));
    // The mark keeps the original before-value and change, so a later run can still resolve it.
    QCOMPARE(f.scalar("select sku_id||','||OldNum||','||Increment from TB_InFlightWrite"),
             "2001,10,-3");
    QCOMPARE(f.scalar("select num||','||bCheck from TB_Object where Uniqid=?", {f.uniqid("2001")}),
             "10,1");
}

void TestStockUpload::markOfAnotherWriteIsReadBackAndOneNotCheckedStays()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {-3, "100"}}, {"2003", {2, "100"}}}, StockMode::Incremental));
    // Marks left by an earlier run: one of another increment of 2001 (the shop holds 10, not
    // 15: not taken), one of 2003, whose row is not checked now.
    QSqlQuery insert(f.db());
    // Two old marks: 2001 expects 10 + 5 = 15 but the shop holds 10, so not taken; 2003 expects 0
    // + 2.
    insert.prepare("insert into TB_InFlightWrite (ObjectId, num_iid, sku_id, OldNum, Increment, "
                   "RunId) values (?, '1001', '2001', 10, 5, 'old'), (?, '1001', '2003', 0, 2, "
                   "'old')");
    insert.addBindValue(f.uniqid("2001"));
    insert.addBindValue(f.uniqid("2003"));
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    // Unchecked after its mark was written, so this run does not read it back.
    f.model.setChecked(f.uniqid("2003"), false);

    f.run(stockJob(f, StockMode::Incremental));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    // Item 1001 is read once, serving both the old mark and the pre-write read.
    QCOMPARE(f.calls("taobao.item.skus.get").size(), 1);
    // The old +5 is not resent; only the current -3 goes out.
    QCOMPARE(f.calls(kQuantityUpdate).size(), 1);
    QCOMPARE(f.sandbox().skuQuantity(2001), 7);
    // The mark of the row not checked is not dropped: nothing has read it yet.
    QCOMPARE(f.scalar("select group_concat(sku_id) from TB_InFlightWrite"), "2003");
}

void TestStockUpload::markSurvivesARunThatDoesNotCheckItsRow()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {-3, "100"}}, {"2003", {2, "100"}}}, StockMode::Incremental));
    // The first run covers 2001 only.
    f.checkOnly({"2001"});
    f.sandbox().injectFault(plan(SandboxFault::ExecuteReset, 1));
    // The first run is killed before its read-back: the shop took -3, nobody knows.
    const auto connection = QObject::connect(f.engine.get(), &PipelineEngine::transportFailed,
                                             f.engine.get(), [&f] { f.panels.target().cancel(); });
    f.run(stockJob(f, StockMode::Incremental));
    QObject::disconnect(connection);
    QCOMPARE(f.sandbox().skuQuantity(2001), 7);
    QCOMPARE(f.summary->unknown, QStringList{"1001:2001"});

    // The user unchecks 2001 and uploads another row: the mark stays.
    f.checkOnly({"2003"});
    f.run(stockJob(f, StockMode::Incremental));
    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    QCOMPARE(f.scalar("select group_concat(sku_id) from TB_InFlightWrite"), "2001");

    // Checked again, it is read back first: the increment was taken and is not added twice.
    f.rows->rebuild();
    f.checkOnly({"2001"});
    f.sandbox().clearRequestLog();
    f.run(stockJob(f, StockMode::Incremental));
    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    QVERIFY(f.summary->unknown.isEmpty());
    // The read-back shows 7 = 10 - 3, so the -3 is recorded as taken and not sent again.
    QCOMPARE(f.calls(kQuantityUpdate).size(), 0);
    QCOMPARE(f.sandbox().skuQuantity(2001), 7);
    QCOMPARE(f.scalar("select count(*) from TB_InFlightWrite"), "0");
}

void TestStockUpload::replyAfterCancelAndRebuildLandsOnItsRow()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {3, "100"}}, {"2002", {9, "100"}}, {"2003", {8, "100"}}}));
    // The run starts from the top of a list sorted the other way round than a rebuild sorts.
    f.model.sort(ComparisonModel::SkuId, Qt::DescendingOrder);
    QCOMPARE(f.model.skuId(0), "2003");
    // Delays the first write by 300 ms so the cancel and rebuild happen while it is in flight.
    f.sandbox().injectFault(plan(SandboxFault::Delay, 1, "300"));

    // start rather than run: control returns at once, so the test can act while the job is still
    // running.
    QCOMPARE(f.engine->start(stockJob(f, StockMode::Full)), PipelineEngine::StartResult::Started);
    // The write is on its way (after the read).
    QTRY_COMPARE(f.calls(kQuantityUpdate).size(), 1);
    f.panels.target().cancel();
    // The rebuild sorts 2001 back to the top, so a reply applied by position would land on the
    // wrong row.
    f.rows->rebuild();
    QCOMPARE(f.model.skuId(0), "2001");
    QTRY_VERIFY(f.summary.has_value());

    QCOMPARE(f.summary->outcome, JobOutcome::Cancelled);
    QCOMPARE(f.calls(kQuantityUpdate).size(), 1);
    // The delayed write still went through at the shop.
    QCOMPARE(f.sandbox().skuQuantity(2003), 8);
    // The result went to 2003's row, wherever it stands now; the row now at the top kept its
    // quantity and its mark.
    QCOMPARE(f.model.targetQuantity(f.rowOf("2003")), "8");
    QVERIFY(!f.model.isChecked(f.rowOf("2003")));
    QCOMPARE(f.model.targetQuantity(0), "10");
    QVERIFY(f.model.isChecked(0));
    // In TB_Object only 2003 changed; 2001 and 2002 keep 10 and 5.
    QCOMPARE(f.scalar("select group_concat(num) from (select num from TB_Object where sku_id in "
                      "('2001','2002','2003') order by sku_id)"),
             "10,5,8");
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestStockUpload)
#include "TestStockUpload.moc"
