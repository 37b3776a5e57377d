/*
 * Tests PipelineEngine by driving a scripted BatchJob that records what the engine asks of it and
 * writes. The requests go either to a sandbox gateway or to a TinyHttpServer answering fixed
 * bodies. init builds fresh settings aimed at the sandbox, plus panels, a log, a fake prompter and
 * an engine with millisecond timings. It also splits the sandbox's first shop into three batches
 * of ten item IDs. Each test starts a job, waits in waitForEnd for jobEnded, then checks request
 * logs, written units, outcome, panel state and prompter messages. Faults are injected into the
 * sandbox, often from unitCompleted so that they hit a chosen batch.
 */
#include "api/DebugLog.h"
#include "api/ErrorReply.h"
#include "api/FlatReply.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "api/ApiTransport.h"
#include "api/RequestBuilder.h"
#include <QNetworkReply>
#include "session/SessionSettings.h"
#include "sandbox/SandboxServer.h"
#include "store/AppConfig.h"
#include "store/Database.h"
#include "store/WriteLock.h"
#include "support/FakePrompter.h"
#include "support/TinyHttpServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The generic text the prompter must show once transport failures have used up their retries.
const QString kTransportMessage = "由于淘宝服务器原因,调用淘宝接口失败,请稍候重试.";

// A whole SKU reply for item 1, as the gateway sends it: a comment and a line break follow
// the document element.
const QByteArray kGoodSkuReply =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_skus_get_response><skus><sku>"
    "<num_iid>1</num_iid><properties_name>1627207:28341:颜色:黑色</properties_name>"
    "<sku_id>7</sku_id></sku></skus></item_skus_get_response><!--top10.gateway-->\n";

// Fields are positional: status, body, extra header lines, then false for "hang" and the trickle
// delay between bytes.
TinyHttpServer::Answer answer(int status, const QByteArray &body, const QByteArray &headers = {},
                              int trickleMs = 0)
{
    return {status, body, headers, false, trickleMs};
}

// What a job did, kept by the test because the engine deletes the job at its end.
struct JobRecord
{
    // The units still to do. BatchJob reads its first entry and removes units from it, so a test
    // may change it while the job runs (the cancel test prepends a unit).
    QStringList queue;
    QList<std::pair<QString, QStringList>> written; // unit, item IDs of the SKUs written
    bool prepared = false;
    bool skipFailedUnits = false; // as the ignore-errors option of listing and price uploads
    // Empty until ended() runs; waitForEnd skips its event loop when this is already set.
    std::optional<JobOutcome> outcome;
};

// A download of SKUs in batches of item IDs, as the source and target downloads do it.
class BatchJob final : public PipelineJob
{
public:
    // Only a reference to the record is held: the record belongs to the test and outlives the job,
    // which the engine deletes.
    BatchJob(PipelineKind kind, JobRecord &record)
        : m_kind(kind)
        , m_record(record)
    {
    }

    PipelineKind kind() const override { return m_kind; }
    bool prepare() override
    {
        m_record.prepared = true;
        return true;
    }
    // Progress and order both come from the queue: the engine sends firstUnit() and reckons what
    // is done from unitsLeft().
    qsizetype unitsLeft() const override { return m_record.queue.size(); }
    QVariant firstUnit() const override { return m_record.queue.first(); }
    ApiCall callFor(const QVariant &unit) const override
    {
        // Each unit is a comma-joined batch of item IDs, sent as num_iids in one SKU read.
        return {ApiMethod::ItemSkusGet, {{"num_iids", unit.toString()}}};
    }
    void writeReply(const QVariant &unit, const QString &replyText) override
    {
        // The flattened reply is split on the SKU separator, and the part before the first SKU is
        // dropped. Each remaining piece gives its num_iid, so a reply with SKUs of items 1 and 3
        // records {"1", "3"}.
        const QString joined = FlatReply::joined(FlatReply::flatten(replyText).lines);
        QStringList skus = joined.split(FlatReply::skuSeparator());
        skus.removeFirst();
        QStringList itemIds;
        for (const QString &sku : std::as_const(skus))
            itemIds << FlatReply::value(sku, "num_iid");
        m_record.written.append({unit.toString(), itemIds});
    }
    void removeUnit(const QVariant &unit) override { m_record.queue.removeOne(unit.toString()); }
    // When the record allows it, the failed unit is removed and true tells the engine to go on.
    // Otherwise false leaves the failure to the engine's own handling.
    bool skipFailedUnit(const QVariant &unit, const QString &) override
    {
        if (m_record.skipFailedUnits)
            removeUnit(unit);
        return m_record.skipFailedUnits;
    }
    QString progressCaption(int percent) const override
    {
        // The tests compare these captions, and the cancel tests wait for the "(33%)" one, which
        // appears just before the second batch is sent.
        return QString("正在下载源宝贝库存数据...(%1%)").arg(percent);
    }
    void ended(JobOutcome outcome) override { m_record.outcome = outcome; }

private:
    PipelineKind m_kind;
    JobRecord &m_record;
};

// Splits the first shop's item IDs into comma-joined batches of batchSize, with a shorter last
// batch for any remainder. For example, 25 items in tens give batches of 10, 10 and 5.
QStringList sourceItemBatches(const SandboxServer &sandbox, int batchSize)
{
    QStringList batches;
    QStringList batch;
    for (const auto &item : sandbox.state().shops.first().items) {
        batch << QString::number(item.numIid);
        if (batch.size() == batchSize) {
            batches << batch.join(',');
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        batches << batch.join(',');
    return batches;
}

} // namespace

class TestPipelineEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void downloadsEveryBatchWithProgress();
    void towerRelayTakesTheUnsignedSuffix();
    void brokenReplyIsRetriedUnread_data();
    void brokenReplyIsRetriedUnread();
    void brokenRepliesEndTheJobAfterFiveRetries();
    void pagesThatAreNoApiReplyNameTheAddress_data();
    void pagesThatAreNoApiReplyNameTheAddress();
    void requestDeadlineEndsATricklingReply();
    void replyOverTheSizeLimitIsNotRead_data();
    void replyOverTheSizeLimitIsNotRead();
    void requestDeadlineSetting_data();
    void requestDeadlineSetting();
    void redirectIsNotFollowed();
    void transportFailureOnThirdBatchIsRetried_data();
    void transportFailureOnThirdBatchIsRetried();
    void droppedConnectionsDoNotBreakTheJob();
    void sixthTransportFailureEndsTheJob();
    void retriesOfBothKindsShareOneCount_data();
    void retriesOfBothKindsShareOneCount();
    void errorReplies_data();
    void errorReplies();
    void jobsWithoutRetryEndAtOnce_data();
    void jobsWithoutRetryEndAtOnce();
    void skippedUnitLetsTheJobGoOn();
    void cancelDuringARequestWritesItsOwnUnit();
    void cancelDuringCountdownEndsAtOnce();
    void cancelledJobStaysCancelledAfterAListLoad();
    void busyRule_data();
    void busyRule();
    void jobWaitsForNoOtherWriter();
    void debugEcho_data();
    void debugEcho();
    void writeAloneIsNeverResentByQt_data();
    void writeAloneIsNeverResentByQt();

private:
    // Starts a job over the source shop's items in batches of ten (three batches).
    void startDownload(PipelineKind kind = PipelineKind::SourceDownload);
    // Only /router/rest requests count. A request without the parameter adds an empty string,
    // which writeAloneIsNeverResentByQt relies on for its read that has no "type".
    QStringList apiCallsFor(const QString &parameter) const;
    // Points the engine at `server` and starts a one-unit download of item 1.
    void startSingleItemDownload(const TinyHttpServer &server);
    bool logContains(const QString &text) const;
    void waitForEnd();

    std::unique_ptr<SandboxServer> m_sandbox;
    SessionSettings m_settings;
    std::unique_ptr<JobPanels> m_panels;
    std::unique_ptr<DebugLog> m_log;
    FakePrompter m_prompter;
    std::unique_ptr<PipelineEngine> m_engine;
    JobRecord m_record;
    QStringList m_batches;
};

void TestPipelineEngine::init()
{
    // Each test gets a fresh sandbox, and stops unless listen() returns nonzero.
    m_sandbox = std::make_unique<SandboxServer>();
    QVERIFY(m_sandbox->listen() != 0);
    // Settings are rebuilt from empty, so that changes a test makes (UseTower, RetryEnabled,
    // SessionKey, ApiUrl) never reach the next test.
    m_settings = {};
    m_settings.AppKey = m_sandbox->demoAppKey();
    m_settings.AppSecret = m_sandbox->demoAppSecret();
    m_settings.ApiUrl = m_sandbox->gatewayUrl();
    m_settings.ApiReferer = m_sandbox->baseUrl();
    m_panels = std::make_unique<JobPanels>();
    m_log = std::make_unique<DebugLog>(&m_settings);
    // A fresh prompter, so that `shown` and texts() hold only this test's messages.
    m_prompter = {};
    // Tests change m_settings after this line, for example ApiUrl in startSingleItemDownload, and
    // rely on the engine seeing those changes.
    m_engine = std::make_unique<PipelineEngine>(m_settings, *m_panels, *m_log, m_prompter);
    // Step delays of 5 ms and a 1 ms retry tick keep runs short. A transfer time-out of 1000 ms
    // makes the sandbox's 1500 ms Delay fault count as a time-out.
    Timing fast;
    fast.sourceDownloadStepMs = fast.targetDownloadStepMs = fast.stockUploadStepMs = 5;
    fast.listingStepMs = fast.delistingStepMs = fast.priceUploadStepMs = 5;
    fast.retryTickMs = 1;
    fast.transferTimeoutMs = 1000;
    m_engine->setTiming(fast);
    m_record = {};
    // Captions, call lists and fault timings across the tests assume exactly three batches.
    m_batches = sourceItemBatches(*m_sandbox, 10);
    QCOMPARE(m_batches.size(), 3);
}

void TestPipelineEngine::cleanup()
{
    // The engine is destroyed first, while the sandbox it talks to still exists.
    m_engine.reset();
    m_sandbox.reset();
}

void TestPipelineEngine::startDownload(PipelineKind kind)
{
    // The queue is refilled from m_batches on every start, so each run begins with all three
    // batches.
    m_record.queue = m_batches;
    QCOMPARE(m_engine->start(std::make_unique<BatchJob>(kind, m_record)),
             PipelineEngine::StartResult::Started);
}

QStringList TestPipelineEngine::apiCallsFor(const QString &parameter) const
{
    QStringList values;
    for (const auto &request : m_sandbox->requestLog()) {
        // Only gateway calls are counted. The tower relay's path is not, so
        // towerRelayTakesTheUnsignedSuffix reads the request log directly.
        if (request.path == "/router/rest")
            values << request.params.value(parameter);
    }
    return values;
}

void TestPipelineEngine::waitForEnd()
{
    // An event loop rather than QTRY_VERIFY, whose 10 ms naps would stretch every retry
    // countdown tick.
    if (!m_record.outcome) {
        // The loop quits on jobEnded or after 20 s, whichever comes first. The checks below then
        // fail if the job never ended.
        QEventLoop loop;
        connect(m_engine.get(), &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QVERIFY(m_record.outcome.has_value());
    // The engine must also be idle, not just the job's outcome recorded.
    QVERIFY(!m_engine->isRunning());
}

void TestPipelineEngine::downloadsEveryBatchWithProgress()
{
    ProgressState &panel = m_panels->source();
    QSignalSpy captions(&panel, &ProgressState::captionChanged);
    startDownload();
    // The panel shows as soon as the job starts, before any reply.
    QVERIFY(panel.isVisible());
    waitForEnd();

    QCOMPARE(m_record.outcome, JobOutcome::Completed);
    QVERIFY(!panel.isVisible());
    // One call per batch, in queue order, so there were no retries.
    QCOMPARE(apiCallsFor("num_iids"), m_batches);
    QCOMPARE(m_record.written.size(), 3);
    // Each SKU written belongs to an item of the batch that asked for it.
    for (const auto &[unit, itemIds] : m_record.written) {
        QVERIFY(!itemIds.isEmpty());
        for (const QString &id : itemIds)
            QVERIFY2(unit.split(',').contains(id), qPrintable(id + " not in " + unit));
    }
    QStringList shown;
    for (const auto &args : captions)
        shown << args.at(0).toString();
    // Each caption shows the share done before its batch is sent: 0 of 3 gives 0%, 1 of 3 gives
    // 33%, 2 of 3 gives 67%. No caption follows the last batch.
    QCOMPARE(shown, (QStringList{"正在下载源宝贝库存数据...(0%)", "正在下载源宝贝库存数据...(33%)",
                                 "正在下载源宝贝库存数据...(67%)"}));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPipelineEngine::towerRelayTakesTheUnsignedSuffix()
{
    // With UseTower set, requests go to the tower URL, with TowerSuffix appended to them as given.
    m_settings.UseTower = true;
    m_settings.ApiUrl = m_sandbox->towerUrl();
    m_settings.TowerSuffix = "&codeid=%E5%B0%8F%E7%BE%8E&qnversion=3.8.0.6&t=data";
    startDownload();
    waitForEnd();

    QCOMPARE(m_record.outcome, JobOutcome::Completed);
    QCOMPARE(m_record.written.size(), 3);
    const auto request = m_sandbox->requestLog().first();
    QCOMPARE(request.path, "/openapi/getdata.aspx");
    // The suffix's percent-encoded codeid reaches the relay and is read back decoded there.
    QCOMPARE(request.params.value("codeid"), "小美");
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPipelineEngine::startSingleItemDownload(const TinyHttpServer &server)
{
    // Pointing ApiUrl at the test server makes server.requestedTargets count every send. Unit "1"
    // matches the num_iid in kGoodSkuReply.
    m_settings.ApiUrl = server.url("/router/rest");
    m_record.queue = {"1"};
    QCOMPARE(m_engine->start(std::make_unique<BatchJob>(PipelineKind::SourceDownload, m_record)),
             PipelineEngine::StartResult::Started);
}

bool TestPipelineEngine::logContains(const QString &text) const
{
    for (const QString &line : m_log->lines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void TestPipelineEngine::brokenReplyIsRetriedUnread_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("problem"); // the start of the reason in the debug log

    const QByteArray good = kGoodSkuReply;
    // The offset of the closing tag, used to cut the reply just before its final '>'.
    const qsizetype rootEnd = good.indexOf("</item_skus_get_response>");
    // Rows with an empty problem check only the fixed start of the log line, since "" matches any
    // reason.
    QTest::newRow("cut in the declaration") << 200 << good.left(12) << "";
    QTest::newRow("cut after the document element's start")
        << 200 << good.left(good.indexOf("<skus>")) << "";
    // "+ 3" keeps the first of the two three-byte UTF-8 characters, so the cut falls inside the
    // value.
    QTest::newRow("cut inside a value") << 200 << good.left(good.indexOf("黑色") + 3) << "";
    QTest::newRow("cut before the last '>'")
        << 200 << good.left(rootEnd + qsizetype(strlen("</item_skus_get_response"))) << "";
    // Even a cut in the trailing comment makes the document incomplete.
    QTest::newRow("cut inside the trailing comment")
        << 200 << good.left(good.indexOf("gateway")) << "";
    // The right element nested in an HTML page does not count: the reason names the document
    // element <html>.
    QTest::newRow("HTML page with status 200")
        << 200
        << QByteArray("<!DOCTYPE html><html><head><title>Login</title></head>"
                      "<body><item_skus_get_response/></body></html>")
        << "the document element is <html>";
    QTest::newRow("empty body") << 200 << QByteArray() << "empty body";
    QTest::newRow("not XML") << 200 << QByteArray("Service Unavailable") << "";
    QTest::newRow("JSON") << 200 << QByteArray(R"({"item_skus_get_response":{}})") << "";
    QTest::newRow("another method's document")
        << 200
        << QByteArray("<?xml version=\"1.0\"?><items_onsale_get_response><total_results>0"
                      "</total_results></items_onsale_get_response>")
        << "the document element is <items_onsale_get_response>";
    // A whole document followed by a second document element is refused.
    QTest::newRow("a second document element")
        << 200 << good + "<item_skus_get_response></item_skus_get_response>"
        << "";
    QByteArray invalid = good;
    // Bytes 0xFF and 0xFE never occur in valid UTF-8.
    invalid.replace("黑色", "\xff\xfe");
    QTest::newRow("invalid UTF-8 byte") << 200 << invalid << "invalid UTF-8";
    // A 204 with no body is treated as an empty body.
    QTest::newRow("status 204 without a body") << 204 << QByteArray() << "empty body";
    // Well-formed, and still no answer to this request.
    QByteArray foreign = good;
    foreign.replace("<num_iid>1</num_iid>", "<num_iid>2</num_iid>");
    // Item 2 was not asked for; the request named only item 1.
    QTest::newRow("an item not asked for")
        << 200 << foreign << "the reply names item 2, which its request did not ask for";
    QByteArray renamed = good;
    // Element names are case-sensitive, so <SKU> is a foreign element in the SKU list.
    renamed.replace("<sku>", "<SKU>").replace("</sku>", "</SKU>");
    QTest::newRow("a SKU list holding another element")
        << 200 << renamed << "a list of <sku> holds <SKU>";
    QByteArray items = good;
    // Wrapping <skus> in <items> makes an item list that holds a non-item child.
    items.replace("<skus>", "<items><skus>").replace("</skus>", "</skus></items>");
    QTest::newRow("an item list holding another element")
        << 200 << items << "a list of <item> holds <skus>";
}

void TestPipelineEngine::brokenReplyIsRetriedUnread()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, problem);

    TinyHttpServer server;
    // The broken answer is sent first, and the retry gets the good one.
    server.queueAnswers("/router/rest", {answer(status, body), answer(200, kGoodSkuReply)});
    QSignalSpy transportFailures(m_engine.get(), &PipelineEngine::transportFailed);
    startSingleItemDownload(server);
    waitForEnd();

    // Only the whole reply of the retry is written.
    QCOMPARE(m_record.outcome, JobOutcome::Completed);
    QCOMPARE(server.requestedTargets.size(), 2);
    // A broken reply counts as one transport failure and one retry.
    QCOMPARE(transportFailures.size(), 1);
    QCOMPARE(m_engine->retryCount(), 1);
    QCOMPARE(m_record.written.size(), 1);
    // Only the retry's reply, naming item 1, reaches writeReply; the broken one is never handed to
    // the job.
    QCOMPARE(m_record.written[0].second, QStringList{"1"});
    // A failure that a retry cures shows no message.
    QVERIFY(m_prompter.shown.isEmpty());
    QVERIFY(logContains("reply is not a whole item_skus_get_response document: " + problem));
}

void TestPipelineEngine::brokenRepliesEndTheJobAfterFiveRetries()
{
    TinyHttpServer server;
    // setAnswer gives every request the same reply, cut after 80 bytes, so no retry can succeed.
    server.setAnswer("/router/rest", answer(200, kGoodSkuReply.left(80)));
    startSingleItemDownload(server);
    waitForEnd();

    QCOMPARE(m_record.outcome, JobOutcome::Failed);
    // The first send plus kMaxRetriesBeforeTransportFailure retries; the next broken reply ends
    // the job.
    QCOMPARE(server.requestedTargets.size(), PipelineEngine::kMaxRetriesBeforeTransportFailure + 1);
    QVERIFY(m_record.written.isEmpty());
    // One message, the generic transport text, once the retries run out.
    QCOMPARE(m_prompter.texts(), QStringList{kTransportMessage});
}

// A gateway address that reaches a web server but no API: the message names the address and
// the page instead of the marketplace's server; a missing page is not waited for.
void TestPipelineEngine::pagesThatAreNoApiReplyNameTheAddress_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("page");
    // A 404 ends the job after one request, while a 200 web page is retried like any broken reply.
    QTest::newRow("missing page") << 404 << QByteArray("<html><body>Not Found</body></html>") << 1
                                  << "HTTP 404";
    QTest::newRow("web page") << 200 << QByteArray("<!DOCTYPE html>\n<html><p>shop</p></html>")
                              << PipelineEngine::kMaxRetriesBeforeTransportFailure + 1
                              << "HTTP 200, a web page";
}

void TestPipelineEngine::pagesThatAreNoApiReplyNameTheAddress()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, requests);
    QFETCH(QString, page);
    TinyHttpServer server;
    server.setAnswer("/router/rest", answer(status, body));
    startSingleItemDownload(server);
    waitForEnd();

    QCOMPARE(m_record.outcome, JobOutcome::Failed);
    QCOMPARE(server.requestedTargets.size(), requests);
    QCOMPARE(m_prompter.texts().size(), 1);
    const QString text = m_prompter.texts().first();
    // The port changes between runs, so only the start of the message and the page kind are
    // checked.
    QVERIFY2(text.startsWith(u"网关地址 http://127.0.0.1:"_s) &&
                 text.contains(u"/router/rest 的回复不是淘宝接口的回复("_s + page + u")"_s),
             qPrintable(text));
}

void TestPipelineEngine::requestDeadlineEndsATricklingReply()
{
    Timing timing = m_engine->timing();
    // A 400 ms deadline against a reply that sends one byte every 50 ms: only the deadline can end
    // it.
    timing.requestDeadlineMs = 400;
    timing.transferTimeoutMs = 1000; // never reached: a byte comes every 50 ms
    m_engine->setTiming(timing);
    TinyHttpServer server;
    server.queueAnswers("/router/rest",
                        {answer(200, kGoodSkuReply, {}, 50), answer(200, kGoodSkuReply)});
    QSignalSpy transportFailures(m_engine.get(), &PipelineEngine::transportFailed);
    QElapsedTimer clock;
    clock.start();
    startSingleItemDownload(server);
    waitForEnd();

    // The retry's untrickled reply completes the unit.
    QCOMPARE(m_record.outcome, JobOutcome::Completed);
    QCOMPARE(transportFailures.size(), 1);
    QCOMPARE(server.requestedTargets.size(), 2);
    QCOMPARE(m_record.written.size(), 1);
    // The log states the deadline in seconds: 400 ms shows as "0.4 seconds".
    QVERIFY(logContains("no whole reply within 0.4 seconds"));
    // The trickle alone would take over ten seconds.
    QVERIFY(clock.elapsed() < 5000);
}

// A server that sends without end cannot fill the memory: a reply over the limit, announced
// or trickled, fails as a transfer, and the unit is asked again.
void TestPipelineEngine::replyOverTheSizeLimitIsNotRead_data()
{
    QTest::addColumn<int>("trickleMs");
    QTest::newRow("announced") << 0;
    QTest::newRow("trickled") << 1;
}

void TestPipelineEngine::replyOverTheSizeLimitIsNotRead()
{
    QFETCH(int, trickleMs);
    Timing timing = m_engine->timing();
    TinyHttpServer server;
    // 200 spaces inside <skus> keep the document well-formed, so only its size can fail it.
    const QByteArray huge =
        QByteArray(kGoodSkuReply).replace("<skus>", "<skus>" + QByteArray(200, ' '));
    // The limit is exactly the good reply's size, so the retry fits and the padded reply is 200
    // bytes over.
    timing.maxReplyBytes = kGoodSkuReply.size();
    m_engine->setTiming(timing);
    server.queueAnswers("/router/rest",
                        {answer(200, huge, {}, trickleMs), answer(200, kGoodSkuReply)});
    QSignalSpy transportFailures(m_engine.get(), &PipelineEngine::transportFailed);
    startSingleItemDownload(server);
    waitForEnd();

    // The oversized reply costs one transport failure, and the second request completes the unit.
    QCOMPARE(m_record.outcome, JobOutcome::Completed);
    QCOMPARE(transportFailures.size(), 1);
    QCOMPARE(server.requestedTargets.size(), 2);
    QCOMPARE(m_record.written.size(), 1);
    QVERIFY(logContains(u"reply larger than %1 bytes; not read"_s.arg(kGoodSkuReply.size())));
}

// Another process writes the data folder: a job does not start, and the user is told who
// holds the folder; nothing is asked of the marketplace. Once the folder is free it starts.
void TestPipelineEngine::jobWaitsForNoOtherWriter()
{
    QTemporaryDir dir;
    // A database of its own in a temporary folder, so the lock file belongs to this test alone.
    const QString database = dir.filePath("TBData.db");
    QString error;
    QVERIFY2(Database::open(database, &error), qPrintable(error));
    // The guard restores the lock wait and closes the database even when a QVERIFY returns early.
    const auto cleanUp = qScopeGuard([wait = WriteLock::waitMs()] {
        WriteLock::setWaitMs(wait);
        Database::close();
    });
    // A 50 ms wait, so the refused start does not hold up the test.
    WriteLock::setWaitMs(50);
    QProcess holder;
    // -o: the lock is flock's own, not its shell's, and goes when flock is killed.
    holder.start("flock", {"-o", WriteLock::lockPath(database), "-c", "echo held; sleep 10"});
    // Waiting for "held" makes sure flock has the lock before the job is started.
    QVERIFY(holder.waitForReadyRead(5000));

    m_record.queue = m_batches;
    QCOMPARE(m_engine->start(std::make_unique<BatchJob>(PipelineKind::SourceDownload, m_record)),
             PipelineEngine::StartResult::Refused);
    QCOMPARE(m_prompter.texts(), QStringList{WriteLock::refusalText({})});
    // The refusal comes before prepare(), before the panel shows and before any request.
    QVERIFY(!m_record.prepared);
    QVERIFY(!m_panels->source().isVisible());
    QVERIFY(m_sandbox->requestLog().isEmpty());

    // Killing flock frees the lock, and the same start then runs to completion.
    holder.kill();
    QVERIFY(holder.waitForFinished(5000));
    startDownload();
    waitForEnd();
    QCOMPARE(*m_record.outcome, JobOutcome::Completed);
}

void TestPipelineEngine::requestDeadlineSetting_data()
{
    QTest::addColumn<QString>("value"); // empty: not in the file
    QTest::addColumn<int>("deadlineMs");
    // Seconds are turned into milliseconds, so "120" gives 120000. A missing, non-numeric or zero
    // value falls back to 60000.
    QTest::newRow("not set") << "" << 60000;
    QTest::newRow("two minutes") << "120" << 120000;
    QTest::newRow("not a number") << "soon" << 60000;
    QTest::newRow("zero") << "0" << 60000;
}

void TestPipelineEngine::requestDeadlineSetting()
{
    QFETCH(QString, value);
    QFETCH(int, deadlineMs);

    QTemporaryDir dir;
    AppConfig config(dir.filePath("stocksync.ini"));
    if (!value.isEmpty())
        config.setValue(AppConfig::Key::ApiRequestDeadlineSeconds, value);
    QCOMPARE(Timing::fromConfig(config).requestDeadlineMs, deadlineMs);
}

void TestPipelineEngine::redirectIsNotFollowed()
{
    TinyHttpServer elsewhere;
    elsewhere.setAnswer("/router/rest", answer(200, kGoodSkuReply));
    TinyHttpServer gateway;
    const QString target = elsewhere.url("/router/rest");
    // The gateway's first answer redirects to the other server; its second is a good reply.
    gateway.queueAnswers("/router/rest", {answer(302, {}, "Location: " + target.toUtf8() + "\r\n"),
                                          answer(200, kGoodSkuReply)});
    QSignalSpy transportFailures(m_engine.get(), &PipelineEngine::transportFailed);
    startSingleItemDownload(gateway);
    waitForEnd();

    QCOMPARE(m_record.outcome, JobOutcome::Completed);
    QCOMPARE(transportFailures.size(), 1);
    QCOMPARE(gateway.requestedTargets.size(), 2);
    // The redirect is never followed. It counts as a transport failure, and the unit is sent to
    // the gateway again.
    QCOMPARE(elsewhere.requestedTargets, QStringList{});
    QVERIFY(logContains("HTTP 302 with a redirect to \"" + target + "\""));
}

void TestPipelineEngine::transportFailureOnThirdBatchIsRetried_data()
{
    QTest::addColumn<SandboxServer::Fault>("fault");
    QTest::addColumn<QString>("argument");
    QTest::newRow("HTTP 502 page") << SandboxServer::Fault::Http502 << "";
    // A 1500 ms delay is longer than the 1000 ms transfer time-out set in init.
    QTest::newRow("time-out") << SandboxServer::Fault::Delay << "1500";
    QTest::newRow("cut-off reply") << SandboxServer::Fault::MalformedXml << "";
}

void TestPipelineEngine::transportFailureOnThirdBatchIsRetried()
{
    QFETCH(SandboxServer::Fault, fault);
    QFETCH(QString, argument);

    ProgressState &panel = m_panels->source();
    QStringList labels;
    // Records every change of the retry label, with "-" whenever it is hidden.
    connect(&panel, &ProgressState::retryChanged, this,
            [&labels](const QString &text, bool visible) { labels << (visible ? text : "-"); });
    // After the second batch is done, one fault is injected, which the third batch's first send
    // meets.
    connect(m_engine.get(), &PipelineEngine::unitCompleted, this, [&](int done) {
        if (done == 2)
            m_sandbox->injectFault(fault, 1, argument);
    });
    QSignalSpy transportFailures(m_engine.get(), &PipelineEngine::transportFailed);
    startDownload();
    waitForEnd();

    QCOMPARE(m_record.outcome, JobOutcome::Completed);
    // The third batch is sent twice: once into the fault and once on the retry.
    QCOMPARE(apiCallsFor("num_iids"),
             (QStringList{m_batches[0], m_batches[1], m_batches[2], m_batches[2]}));
    QCOMPARE(m_record.written.size(), 3);
    QCOMPARE(m_record.written[2].first, m_batches[2]);
    QCOMPARE(transportFailures.size(), 1);
    QCOMPARE(m_engine->retryCount(), 1);
    // A countdown from 30 down to 1, one label per tick, then one hide: 31 changes.
    QCOMPARE(labels.size(), 31);
    QCOMPARE(labels.first(), "重试 = 30");
    QCOMPARE(labels.at(29), "重试 = 1");
    QCOMPARE(labels.last(), "-");
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPipelineEngine::droppedConnectionsDoNotBreakTheJob()
{
    // Qt's HTTP client resends a request by itself when the connection drops before any
    // answer, and whether a drop reaches the engine depends on timing: only the outcome is
    // certain.
    connect(m_engine.get(), &PipelineEngine::unitCompleted, this, [this](int done) {
        // After the first batch, the next two calls get their connections reset.
        if (done == 1)
            m_sandbox->injectFault(SandboxServer::Fault::ConnectionReset, 2);
    });
    startDownload();
    waitForEnd();

    QCOMPARE(m_record.outcome, JobOutcome::Completed);
    // At least four calls, since Qt may resend a dropped request itself without the engine ever
    // counting a failure.
    QVERIFY(apiCallsFor("num_iids").size() >= 4);
    QCOMPARE(m_record.written.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_record.written[i].first, m_batches[i]);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPipelineEngine::sixthTransportFailureEndsTheJob()
{
    // Even with error retries off, transport failures are still retried.
    m_settings.RetryEnabled = false; // transport failures are retried regardless
    // Six 502s: the first batch's first send and all five of its retries fail.
    m_sandbox->injectFault(SandboxServer::Fault::Http502, 6);
    startDownload();
    waitForEnd();

    QCOMPARE(m_record.outcome, JobOutcome::Failed);
    QCOMPARE(apiCallsFor("num_iids"), QStringList(6, m_batches[0]));
    // Five retries were made; the sixth failure ended the job without another.
    QCOMPARE(m_engine->retryCount(), 5);
    QVERIFY(m_record.written.isEmpty());
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].icon, Prompter::Icon::Error);
    QCOMPARE(m_prompter.shown[0].caption, "提示");
    QCOMPARE(m_prompter.shown[0].text, kTransportMessage);
    QVERIFY(!m_panels->source().isVisible());
    // Both the panel and its retry label are hidden when the job fails.
    QVERIFY(!m_panels->source().isRetryVisible());
}

// Faults in the order the first batch meets them; a following good reply completes it.
struct FaultStep
{
    // The kind of fault that the next calls to the sandbox meet.
    SandboxServer::Fault fault;
    // How many consecutive calls meet it.
    int count;
};
using FaultSteps = QList<FaultStep>;

void TestPipelineEngine::retriesOfBothKindsShareOneCount_data()
{
    using enum SandboxServer::Fault;
    QTest::addColumn<FaultSteps>("steps");
    QTest::addColumn<bool>("completes");
    QTest::addColumn<QString>("message"); // when it fails: "transport" or "error text"

    // One retry count is shared by both kinds of failure. A transport failure is retried only
    // while fewer than five retries have been made, and error replies up to thirty. So four error
    // retries leave room for the 502, but five do not.
    QTest::newRow("four error retries, then a transport failure: retried")
        << FaultSteps{{ErrorReply, 4}, {Http502, 1}} << true << "";
    QTest::newRow("five error retries, then a transport failure: final")
        << FaultSteps{{ErrorReply, 5}, {Http502, 1}} << false << "transport";
    QTest::newRow("seven error retries, then a transport failure: final")
        << FaultSteps{{ErrorReply, 7}, {Http502, 1}} << false << "transport";
    // Four transport retries plus 27 error replies make 31 failures. The thirtieth retry is the
    // last, so the 31st failure ends the job with the error text.
    QTest::newRow("transport retries count towards the thirty of error replies")
        << FaultSteps{{Http502, 4}, {ErrorReply, 27}} << false << "error text";
    // 4 + 26 = 30 retries, within the limit, so the good reply that follows completes the batch.
    QTest::newRow("four transport and twenty-six error retries: completes")
        << FaultSteps{{Http502, 4}, {ErrorReply, 26}} << true << "";
}

void TestPipelineEngine::retriesOfBothKindsShareOneCount()
{
    QFETCH(FaultSteps, steps);
    QFETCH(bool, completes);
    QFETCH(QString, message);

    m_settings.RetryEnabled = true;
    // Starts at 1 for the good reply after all faults; each fault adds one call.
    int calls = 1;
    for (const FaultStep &step : std::as_const(steps)) {
        m_sandbox->injectFault(
            step.fault, step.count,
            step.fault == SandboxServer::Fault::ErrorReply ? QStringLiteral("isp") : QString());
        calls += step.count;
    }
    startDownload();
    waitForEnd();

    if (completes) {
        QCOMPARE(m_record.outcome, JobOutcome::Completed);
        // Every fault was retried, so retryCount is one less than the calls made.
        QCOMPARE(apiCallsFor("num_iids").count(m_batches[0]), calls);
        QCOMPARE(m_engine->retryCount(), calls - 1);
        QVERIFY(m_prompter.shown.isEmpty());
        return;
    }
    QCOMPARE(m_record.outcome, JobOutcome::Failed);
    // A failing run never reaches the final good reply, so one call fewer than `calls`.
    QCOMPARE(apiCallsFor("num_iids").count(m_batches[0]), calls - 1);
    QVERIFY(m_record.written.isEmpty());
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].text,
             message == "transport" ? kTransportMessage : m_engine->lastErrorText());
}

// How a run ends: it completes, it fails with the download-failure prefix, or it fails with the
// error text alone.
enum class Ending { Completes, FailsWithPrefix, FailsWithErrorTextAlone };

void TestPipelineEngine::errorReplies_data()
{
    QTest::addColumn<bool>("retryEnabled");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("callsOfFirstBatch");
    QTest::addColumn<Ending>("ending");

    // With retrying off, even a retryable service fault ends the job at once.
    QTest::newRow("service fault, retrying off: ends at once")
        << false << "isp" << 1 << 1 << Ending::FailsWithPrefix;
    QTest::newRow("service fault, retrying on: retried")
        << true << "isp" << 3 << 4 << Ending::Completes;
    QTest::newRow("call limit, retrying on: retried")
        << true << "limited" << 2 << 3 << Ending::Completes;
    QTest::newRow("invalid method, retrying on: retried")
        << true << "invalid-method" << 1 << 2 << Ending::Completes;
    // Business and invalid-session errors end the job at once even with retrying on.
    QTest::newRow("business error, retrying on: ends at once")
        << true << "business" << 1 << 1 << Ending::FailsWithPrefix;
    QTest::newRow("invalid session, retrying on: ends at once")
        << true << "invalid-session" << 1 << 1 << Ending::FailsWithPrefix;
    // 31 service faults mean the first send plus 30 retries, all failing. The thirtieth retry ends
    // the job without the prefix.
    QTest::newRow("thirty retries, then the error text alone")
        << true << "isp" << 31 << 31 << Ending::FailsWithErrorTextAlone;
}

void TestPipelineEngine::errorReplies()
{
    QFETCH(bool, retryEnabled);
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(int, callsOfFirstBatch);
    QFETCH(Ending, ending);

    m_settings.RetryEnabled = retryEnabled;
    m_sandbox->injectFault(SandboxServer::Fault::ErrorReply, count, kind);
    QStringList labels;
    // Only shown labels are kept, so labels.first() is the first countdown text.
    connect(&m_panels->source(), &ProgressState::retryChanged, this,
            [&labels](const QString &text, bool visible) {
                if (visible)
                    labels << text;
            });
    startDownload();
    waitForEnd();

    QCOMPARE(apiCallsFor("num_iids").count(m_batches[0]), callsOfFirstBatch);
    if (ending == Ending::Completes) {
        QCOMPARE(m_record.outcome, JobOutcome::Completed);
        QCOMPARE(m_record.written.size(), 3);
        // Every error reply was retried once, so retryCount equals the number injected.
        QCOMPARE(m_engine->retryCount(), count);
        // A ban that names its length is waited out for that long (plus a second).
        QCOMPARE(labels.first(), kind == "limited" ? "接口调用受限重试 = 3" : "淘宝错误重试 = 30");
        QVERIFY(m_prompter.shown.isEmpty());
        return;
    }
    QCOMPARE(m_record.outcome, JobOutcome::Failed);
    QVERIFY(m_record.written.isEmpty());
    QVERIFY(!m_panels->source().isVisible());
    // The error text is taken from the engine's last reply, and must be more than a couple of
    // characters.
    const QString errorText = ErrorReply::errorText(m_engine->replyText());
    QVERIFY(errorText.size() > 2);
    QCOMPARE(m_engine->lastErrorText(), errorText);
    // A failure that ends at once carries the download-failure prefix; a failure after the retries
    // run out shows the error text alone.
    const QString expected =
        ending == Ending::FailsWithPrefix ? "下载失败.\r\n错误原因: " + errorText : errorText;
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].icon, Prompter::Icon::Error);
    QCOMPARE(m_prompter.shown[0].caption, "提示");
    QCOMPARE(m_prompter.shown[0].text, expected);
}

void TestPipelineEngine::jobsWithoutRetryEndAtOnce_data()
{
    QTest::addColumn<PipelineKind>("kind");
    QTest::addColumn<SandboxServer::Fault>("fault");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("messageStart");

    using Fault = SandboxServer::Fault;
    // Listing, delisting and price upload never retry, not even transport failures, though
    // RetryEnabled is on.
    QTest::newRow("listing, time-out")
        << PipelineKind::Listing << Fault::Delay << "1500" << kTransportMessage;
    QTest::newRow("delisting, HTTP 502")
        << PipelineKind::Delisting << Fault::Http502 << "" << kTransportMessage;
    QTest::newRow("price upload, cut-off reply")
        << PipelineKind::PriceUpload << Fault::MalformedXml << "" << kTransportMessage;
    QTest::newRow("price upload, transient error reply")
        << PipelineKind::PriceUpload << Fault::ErrorReply << "isp"
        << "商品更新价格失败.\r\n错误原因: Remote service error,isp.";
    // A price upload without the needed authorisation gets a message of its own before the error
    // reason.
    QTest::newRow("price upload without the price scope")
        << PipelineKind::PriceUpload << Fault::ErrorReply << "insufficient-permissions"
        << "商品更新价格失败,更改价格需要淘宝进行短授权，请重新获取短授权.\r\n错误原因: ";
}

void TestPipelineEngine::jobsWithoutRetryEndAtOnce()
{
    QFETCH(PipelineKind, kind);
    QFETCH(SandboxServer::Fault, fault);
    QFETCH(QString, argument);
    QFETCH(QString, messageStart);

    m_settings.RetryEnabled = true;
    m_sandbox->injectFault(fault, 1, argument);
    startDownload(kind);
    // These kinds run on the target panel.
    QVERIFY(m_panels->target().isVisible());
    waitForEnd();

    QCOMPARE(m_record.outcome, JobOutcome::Failed);
    QCOMPARE(apiCallsFor("num_iids"), QStringList{m_batches[0]});
    QVERIFY(!m_panels->target().isVisible());
    QCOMPARE(m_prompter.shown.size(), 1);
    QVERIFY2(m_prompter.shown[0].text.startsWith(messageStart),
             qPrintable(m_prompter.shown[0].text));
}

void TestPipelineEngine::skippedUnitLetsTheJobGoOn()
{
    m_record.skipFailedUnits = true;
    // A business error would end the job at once, but skipFailedUnits drops the first batch and
    // the job goes on.
    m_sandbox->injectFault(SandboxServer::Fault::ErrorReply, 1, "business");
    startDownload(PipelineKind::Delisting);
    waitForEnd();

    QCOMPARE(m_record.outcome, JobOutcome::Completed);
    QCOMPARE(apiCallsFor("num_iids"), m_batches);
    // Only the second and third batches are written, starting with the second.
    QCOMPARE(m_record.written.size(), 2);
    QCOMPARE(m_record.written[0].first, m_batches[1]);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPipelineEngine::cancelDuringARequestWritesItsOwnUnit()
{
    ProgressState &panel = m_panels->source();
    // The window reloads its lists on Cancel; here that puts another unit first in the queue.
    connect(&panel, &ProgressState::cancelled, this, [this] { m_record.queue.prepend("999"); });
    connect(m_engine.get(), &PipelineEngine::unitCompleted, this, [this](int done) {
        // A 300 ms delay on the second batch's reply leaves time to cancel while it is in flight.
        if (done == 1)
            m_sandbox->injectFault(SandboxServer::Fault::Delay, 1, "300");
    });
    // The caption changes just before the second batch is sent: Cancel while it is on its way.
    connect(&panel, &ProgressState::captionChanged, this, [this, &panel](const QString &caption) {
        if (!caption.endsWith("(33%)"))
            return;
        // Deferred to the event loop, so the cancel lands after the caption handler returns and
        // the second request is on its way.
        QTimer::singleShot(0, this, [this, &panel] {
            panel.cancel();
            // The panel hides at once, while the engine keeps running until the in-flight reply
            // lands.
            QVERIFY(!panel.isVisible());
            QVERIFY(m_engine->isRunning());
        });
    });
    startDownload();
    waitForEnd();
    // A short wait catches any request sent after the end.
    QTest::qWait(50);

    QCOMPARE(m_record.outcome, JobOutcome::Cancelled);
    // No third call: the cancel stopped the queue after the in-flight batch.
    QCOMPARE(apiCallsFor("num_iids"), (QStringList{m_batches[0], m_batches[1]}));
    QCOMPARE(m_record.written.size(), 2);
    // The in-flight reply is written under the unit that was sent, not under "999", which now
    // heads the queue.
    QCOMPARE(m_record.written[1].first, m_batches[1]);
    for (const QString &id : m_record.written[1].second)
        QVERIFY(m_batches[1].split(',').contains(id));
    // The engine removed the unit it sent, so "999" and the third batch remain.
    QCOMPARE(m_record.queue, (QStringList{"999", m_batches[2]}));
    QVERIFY(!panel.isVisible());
    // The cancel request is cleared once the job has ended.
    QVERIFY(!panel.isCancelRequested());
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPipelineEngine::cancelDuringCountdownEndsAtOnce()
{
    Timing slow = m_engine->timing();
    // 1000 ms ticks keep the countdown running long enough to cancel during it.
    slow.retryTickMs = 1000;
    m_engine->setTiming(slow);
    m_sandbox->injectFault(SandboxServer::Fault::Http502, 1);
    startDownload();
    // QTRY_VERIFY polls until the 502 has started the countdown.
    QTRY_VERIFY(m_engine->isCountingDown());
    QVERIFY(m_panels->source().isRetryVisible());

    m_panels->source().cancel();
    // The cancel ends the job synchronously: the outcome is set before any waiting.
    QCOMPARE(m_record.outcome, JobOutcome::Cancelled);
    QVERIFY(!m_engine->isRunning());
    QVERIFY(!m_panels->source().isRetryVisible());
    QTest::qWait(50);
    // No retry is sent after the cancel.
    QCOMPARE(apiCallsFor("num_iids").size(), 1);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPipelineEngine::cancelledJobStaysCancelledAfterAListLoad()
{
    ProgressState &panel = m_panels->source();
    connect(m_engine.get(), &PipelineEngine::unitCompleted, this, [this](int done) {
        if (done == 1)
            m_sandbox->injectFault(SandboxServer::Fault::Delay, 1, "300");
    });
    std::optional<PipelineEngine::StartResult> startWhileCancelling;
    connect(&panel, &ProgressState::captionChanged, this, [&](const QString &caption) {
        if (!caption.endsWith("(33%)"))
            return;
        QTimer::singleShot(0, this, [&] {
            // Cancel with the second batch on its way, then a list load: it clears the
            // panel's flag and shows the panel while the reply lands.
            panel.cancel();
            // The list load clears the panel's cancel flag; the engine must still remember the
            // cancel.
            panel.clearCancelRequest();
            panel.show("读取数据中...(1/2)");
            JobRecord other;
            other.queue = {"1"};
            // A start while the cancelled job still awaits its reply must be refused as Busy.
            startWhileCancelling =
                m_engine->start(std::make_unique<BatchJob>(PipelineKind::TargetDownload, other));
        });
    });
    startDownload();
    waitForEnd();
    QTest::qWait(50);

    QCOMPARE(m_record.outcome, JobOutcome::Cancelled);
    QCOMPARE(apiCallsFor("num_iids"), (QStringList{m_batches[0], m_batches[1]}));
    QCOMPARE(m_record.written.size(), 2);
    QCOMPARE(startWhileCancelling, PipelineEngine::StartResult::Busy);
    // The job's end must not hide a panel that the list load showed afterwards.
    QVERIFY2(panel.isVisible(), "the list load's panel stays");
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPipelineEngine::busyRule_data()
{
    QTest::addColumn<bool>("sourceShown");
    QTest::addColumn<bool>("targetShown");
    QTest::addColumn<PipelineKind>("kind");
    QTest::addColumn<bool>("starts");

    QTest::newRow("nothing shown") << false << false << PipelineKind::SourceDownload << true;
    // A shown source panel holds back source downloads and stock uploads, but price upload,
    // listing and delisting still run.
    QTest::newRow("source shown: source download waits")
        << true << false << PipelineKind::SourceDownload << false;
    QTest::newRow("source shown: stock upload waits")
        << true << false << PipelineKind::StockUpload << false;
    QTest::newRow("source shown: price upload runs")
        << true << false << PipelineKind::PriceUpload << true;
    QTest::newRow("source shown: listing runs") << true << false << PipelineKind::Listing << true;
    QTest::newRow("source shown: delisting runs")
        << true << false << PipelineKind::Delisting << true;
    // A shown target panel holds back delisting and source downloads.
    QTest::newRow("target shown: delisting waits")
        << false << true << PipelineKind::Delisting << false;
    QTest::newRow("target shown: source download waits")
        << false << true << PipelineKind::SourceDownload << false;
}

void TestPipelineEngine::busyRule()
{
    QFETCH(bool, sourceShown);
    QFETCH(bool, targetShown);
    QFETCH(PipelineKind, kind);
    QFETCH(bool, starts);

    if (sourceShown)
        m_panels->source().show("读取数据中...(1/2)");
    if (targetShown)
        m_panels->target().show("读取数据中...(1/2)");
    // The panels count as busy when either one is shown.
    QCOMPARE(m_panels->isBusy(), sourceShown || targetShown);

    m_record.queue = m_batches;
    const auto result = m_engine->start(std::make_unique<BatchJob>(kind, m_record));
    QCOMPARE(result,
             starts ? PipelineEngine::StartResult::Started : PipelineEngine::StartResult::Busy);
    // A refused job has not touched anything (a download empties its table when prepared).
    QCOMPARE(m_record.prepared, starts);
    if (!starts) {
        QCOMPARE(apiCallsFor("num_iids").size(), 0);
        return;
    }
    // One engine runs one job.
    JobRecord other;
    other.queue = m_batches;
    QCOMPARE(m_engine->start(std::make_unique<BatchJob>(kind, other)),
             PipelineEngine::StartResult::Busy);
    // The second job is refused before its prepare() is called.
    QVERIFY(!other.prepared);
    waitForEnd();
}

void TestPipelineEngine::debugEcho_data()
{
    QTest::addColumn<PipelineKind>("kind");
    QTest::addColumn<bool>("logShown");
    QTest::addColumn<QString>("echoSeparator"); // empty: requests are not echoed

    QTest::newRow("hidden log stays empty") << PipelineKind::SourceDownload << false << "";
    QTest::newRow("shown log gets requests and replies")
        << PipelineKind::SourceDownload << true << "?";
    QTest::newRow("target download echoes even to a hidden log")
        << PipelineKind::TargetDownload << false << ":";
    QTest::newRow("delisting does not echo its requests") << PipelineKind::Delisting << true << "";
}

void TestPipelineEngine::debugEcho()
{
    QFETCH(PipelineKind, kind);
    QFETCH(bool, logShown);
    QFETCH(QString, echoSeparator);

    // A real session key, so the test can check that the echoed requests mask it.
    m_settings.SessionKey = m_sandbox->createSession("小美的衣橱", {"item"});
    QVERIFY(!m_settings.SessionKey.isEmpty());
    m_log->setVisible(logShown);
    startDownload(kind);
    waitForEnd();
    QCOMPARE(m_record.outcome, JobOutcome::Completed);

    // An echoed request starts with the gateway address, the expected separator and "app_key=".
    const QString echoStart = m_settings.ApiUrl + echoSeparator + "app_key=";
    int echoes = 0;
    int replies = 0;
    for (const QString &line : m_log->lines()) {
        // No log line may contain the session key itself.
        QVERIFY(!line.contains(m_settings.SessionKey));
        if (line.startsWith(m_settings.ApiUrl)) {
            QVERIFY2(!echoSeparator.isEmpty() && line.startsWith(echoStart), qPrintable(line));
            // The session value appears only masked.
            QVERIFY(line.contains("&session=******&"));
            ++echoes;
        } else if (line.contains("<item_skus_get_response>")) {
            ++replies;
        }
    }
    // One echo per batch when echoing applies, else none.
    QCOMPARE(echoes, echoSeparator.isEmpty() ? 0 : 3);
    // Replies are logged only when the log is shown, whatever the kind.
    QCOMPARE(replies, logShown ? 3 : 0);
}

QTEST_GUILESS_MAIN(TestPipelineEngine)
#include "TestPipelineEngine.moc"

void TestPipelineEngine::writeAloneIsNeverResentByQt_data()
{
    QTest::addColumn<ApiTransport::Connection>("connection");
    QTest::addColumn<int>("timesExecuted");
    // Qt resends a POST whose connection is reset before an answer byte, once.
    QTest::newRow("kept: resent by Qt") << ApiTransport::Connection::Kept << 2;
    QTest::newRow("alone: never resent") << ApiTransport::Connection::Alone << 1;
}

void TestPipelineEngine::writeAloneIsNeverResentByQt()
{
    QFETCH(ApiTransport::Connection, connection);
    QFETCH(int, timesExecuted);
    m_settings.SessionKey = m_sandbox->createSession("小美的衣橱", {"item"});
    // The first item with SKUs in the named shop; `!item` keeps that first match.
    const SandboxItem *item = nullptr;
    for (const SandboxShop &shop : m_sandbox->state().shops) {
        for (const SandboxItem &candidate : shop.items) {
            if (!item && shop.nick == "小美的衣橱" && !candidate.skus.isEmpty())
                item = &candidate;
        }
    }
    QVERIFY(item);
    const qint64 skuId = item->skus.first().skuId;
    const int before = m_sandbox->skuQuantity(skuId);
    const RequestBuilder builder;
    // Each execution of this update raises the SKU's quantity by 10, as the last check shows.
    const ApiRequest increment =
        builder.build(m_settings, {ApiMethod::ItemQuantityUpdate,
                                   {{"num_iid", QString::number(item->numIid)},
                                    {"quantity", "10"},
                                    {"type", "2"},
                                    {"sku_id", QString::number(skuId)}}});
    const ApiRequest read = builder.build(
        m_settings, {ApiMethod::ItemSkusGet, {{"num_iids", QString::number(item->numIid)}}});

    ApiTransport transport;
    // Waits up to 5 s for the reply to finish, then returns its error and schedules its deletion.
    auto finish = [](QNetworkReply *reply) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(5000);
        const QNetworkReply::NetworkError error = reply->error();
        reply->deleteLater();
        return error;
    };
    // A connection kept alive from a first request.
    QCOMPARE(finish(transport.post(read, 5000, connection)), QNetworkReply::NoError);
    // The next two calls are executed and then have their connections reset before any answer.
    m_sandbox->injectFault(SandboxServer::Fault::ExecuteReset, 2);
    const QNetworkReply::NetworkError error = finish(transport.post(increment, 5000, connection));
    QVERIFY(error != QNetworkReply::NoError);
    // The read has no "type", giving "". Then there is one "2" for each time the update was
    // executed.
    QCOMPARE(apiCallsFor("type"), (QStringList{""} + QStringList(timesExecuted, "2")));
    // Each execution adds 10, so a resend by Qt would apply the change twice.
    QCOMPARE(m_sandbox->skuQuantity(skuId), before + 10 * timesExecuted);
}
