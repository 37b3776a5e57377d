// The stock upload of 10,000 checked rows (500 items with 20 SKUs each) against the sandbox
// with pacing set to 0, as a plan cycle sends it: one read of the shop's quantities per 20
// items, then one batch write per item. The client's own time is the run's time less that of
// the same calls sent bare, one after the other through the same transport in the same run
// (the network and the sandbox); the time spent inside the job's own functions is reported
// beside it, and the calls the cycle made. Target: under 1 second of processor time per 10,000
// rows, and reads at most 1/20 of the items. `--read-batch N` reads N items a call instead of
// the default 20 (`config set read-batch`).
#include "api/ApiTransport.h"
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "api/RequestBuilder.h"
#include "bench/BenchSupport.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/StockUploadJob.h"
#include "target/ComparisonModel.h"

#include <cstdio>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// 500 items of 20 SKUs make the 10,000 rows. Each item's 20 SKUs match the default batch size of
// 20, which the stock upload writes in one batch write per item.
constexpr int kItems = 500;
constexpr int kSkusPerItem = 20;
constexpr int kRows = kItems * kSkusPerItem;
// The seed, the database rows and the bare calls all derive item and SKU IDs from these two bases,
// so the shop's IDs and the list's IDs agree.
constexpr qint64 kFirstItem = 630000000000;
constexpr qint64 kFirstSku = 4200000000000;
// The nick names the shop, the member, the session's account and TB_Object's UserID.
const QString kNick = QStringLiteral("基准店铺");
// The same key and secret go into the seed's application and into the settings, so the client's
// requests carry an application that the sandbox holds.
const QString kKey = QStringLiteral("21800001");
const QString kSecret = QStringLiteral("5f5c602be8d749222032b62b750166f6");

// SKU IDs run on across items; for example, item 3, SKU 4 is kFirstSku + 64.
qint64 skuIdOf(int item, int sku)
{
    return kFirstSku + qint64(item) * kSkusPerItem + sku;
}

// Every shop SKU has quantity 5 and price 10.00. The colour and size names are C and S followed by
// s / 5 and s % 5, the same values writeRows stores. The one member's name and shop are the nick.
QByteArray benchSeed()
{
    QJsonArray items;
    for (int i = 0; i < kItems; ++i) {
        QJsonArray skus;
        for (int s = 0; s < kSkusPerItem; ++s) {
            skus.append(QJsonObject{
                {QStringLiteral("sku_id"), QJsonValue(skuIdOf(i, s))},
                {QStringLiteral("properties"),
                 QStringLiteral("1627207:%1;20509:%2").arg(s / 5).arg(s % 5)},
                {QStringLiteral("properties_name"),
                 QStringLiteral("1627207:%1:颜色分类:C%1;20509:%2:尺码:S%2").arg(s / 5).arg(s % 5)},
                {QStringLiteral("quantity"), 5},
                {QStringLiteral("price"), QStringLiteral("10.00")},
            });
        }
        items.append(QJsonObject{{QStringLiteral("num_iid"), QJsonValue(kFirstItem + i)},
                                 {QStringLiteral("title"), QStringLiteral("基准商品 %1").arg(i)},
                                 {QStringLiteral("approve_status"), QStringLiteral("onsale")},
                                 {QStringLiteral("price"), QStringLiteral("10.00")},
                                 {QStringLiteral("skus"), skus}});
    }
    const QJsonObject root{
        {QStringLiteral("applications"),
         QJsonArray{QJsonObject{{QStringLiteral("app_key"), kKey},
                                {QStringLiteral("app_secret"), kSecret},
                                {QStringLiteral("name"), QStringLiteral("bench")}}}},
        {QStringLiteral("shops"), QJsonArray{QJsonObject{{QStringLiteral("nick"), kNick},
                                                         {QStringLiteral("items"), items}}}},
        {QStringLiteral("members"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), kNick},
                                {QStringLiteral("password"), QStringLiteral("x")},
                                {QStringLiteral("shop"), kNick}}}}};
    return QJsonDocument(root).toJson();
}

// The shop's SKUs as downloaded rows, each paired by SKU code with a source row of another
// quantity, so that every row is checked.
bool writeRows(QSqlDatabase db)
{
    // The 20,000 inserts share one transaction; an insert that fails returns false before the
    // commit, and main then stops.
    db.transaction();
    QSqlQuery target(db);
    // TB_Object mirrors the shop: onsale, quantity 5, price 10, the shop's item and SKU IDs, and
    // the nick as UserID.
    target.prepare(QStringLiteral(
        "insert into TB_Object(title,outer_id,color,sku,outer_id_sku,UserID,approve_status,num,"
        "price,num_iid,sku_id,sku_properties) values(?,?,?,?,?,?,'onsale',5,10,?,?,'')"));
    QSqlQuery source(db);
    source.prepare(QStringLiteral("insert into TB_Source(outer_id,color,sku,outer_id_sku,num,"
                                  "price,approve_status) values(?,?,?,?,?,10,'onsale')"));
    for (int i = 0; i < kItems; ++i) {
        for (int s = 0; s < kSkusPerItem; ++s) {
            const QString code = QStringLiteral("B%1-%2").arg(i).arg(s);
            const QString colour = QStringLiteral("C%1").arg(s / 5);
            const QString size = QStringLiteral("S%1").arg(s % 5);
            for (const QVariant &v :
                 QVariantList{QStringLiteral("基准商品 %1").arg(i), QStringLiteral("B%1").arg(i),
                              colour, size, code, kNick, QString::number(kFirstItem + i),
                              QString::number(skuIdOf(i, s))})
                target.addBindValue(v);
            // The source quantity is 6 + (i + s) % 50, which runs from 6 to 55 and is never 5, so
            // every pair differs from the shop. That is why the QuantityDiffers list must hold all
            // 10,000 rows; for example, item 2, SKU 3 gets 11.
            for (const QVariant &v :
                 QVariantList{QStringLiteral("B%1").arg(i), colour, size, code, 6 + (i + s) % 50})
                source.addBindValue(v);
            if (!target.exec() || !source.exec())
                return false;
        }
    }
    // The result is the commit's result.
    return db.commit();
}

// Where the time inside the job went.
struct JobTimes
{
    // Each timed call adds its span both to all and to its own part, so all is the sum of the four
    // parts.
    Span all;
    Span pick;      // prepare, firstUnit, removeUnit: finding the next checked row
    Span request;   // callFor
    Span writeBack; // writeReply: the list, TB_Object and the journal
    Span end;       // finish and ended: the last-update time and the list's rebuild
};

// Forwards to the stock upload and adds up the time spent in its own functions.
class TimedRowsJob final : public PipelineJob
{
public:
    // Takes ownership of the real job. times refers to the caller's JobTimes, which must outlive
    // this wrapper.
    TimedRowsJob(std::unique_ptr<PipelineJob> job, JobTimes &times)
        : m_job(std::move(job))
        , m_times(times)
    {
    }
    // Runs f under a SpanClock and adds the span to all and to the part the member pointer names.
    // The if constexpr branch lets void calls such as writeReply share this code with calls whose
    // result is passed back.
    template <typename F> auto timed(Span JobTimes::*part, F f) const
    {
        const SpanClock clock;
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            const Span spent = clock.read();
            m_times.all += spent;
            m_times.*part += spent;
        } else {
            auto result = f();
            const Span spent = clock.read();
            m_times.all += spent;
            m_times.*part += spent;
            return result;
        }
    }
    // kind, unitsLeft, the check and refusal calls and progressPercent forward untimed, so their
    // time counts in none of the parts.
    PipelineKind kind() const override { return m_job->kind(); }
    bool prepare() override
    {
        return timed(&JobTimes::pick, [&] { return m_job->prepare(); });
    }
    qsizetype unitsLeft() const override { return m_job->unitsLeft(); }
    QVariant firstUnit() const override
    {
        return timed(&JobTimes::pick, [&] { return m_job->firstUnit(); });
    }
    ApiCall callFor(const QVariant &unit) const override
    {
        return timed(&JobTimes::request, [&] { return m_job->callFor(unit); });
    }
    bool isRepeatUnsafe(const QVariant &unit) const override { return m_job->isRepeatUnsafe(unit); }
    ApiCall checkCallFor(const QVariant &unit) const override { return m_job->checkCallFor(unit); }
    bool tookEffect(const QVariant &unit, const QString &text) const override
    {
        return m_job->tookEffect(unit, text);
    }
    void unitLeftUnresolved(const QVariant &unit) override { m_job->unitLeftUnresolved(unit); }
    bool replacedRefusedUnit(const QVariant &unit, const QString &text) override
    {
        return m_job->replacedRefusedUnit(unit, text);
    }
    void noteRefused(const QVariant &unit, const QString &text) override
    {
        m_job->noteRefused(unit, text);
    }
    void writeReply(const QVariant &unit, const QString &replyText) override
    {
        timed(&JobTimes::writeBack, [&] { m_job->writeReply(unit, replyText); });
    }
    void removeUnit(const QVariant &unit) override
    {
        timed(&JobTimes::pick, [&] { m_job->removeUnit(unit); });
    }
    // The caption is built per progress step and is counted under request, together with callFor.
    QString progressCaption(int percent) const override
    {
        return timed(&JobTimes::request, [&] { return m_job->progressCaption(percent); });
    }
    int progressPercent(int unitsDone) const override { return m_job->progressPercent(unitsDone); }
    // finish and ended both add to end.
    void finish(ProgressState &panel) override
    {
        timed(&JobTimes::end, [&] { m_job->finish(panel); });
    }
    void ended(JobOutcome outcome) override
    {
        timed(&JobTimes::end, [&] { m_job->ended(outcome); });
    }

private:
    std::unique_ptr<PipelineJob> m_job;
    JobTimes &m_times;
};

// The calls the cycle makes, one after the other, with nothing else around them: a read of 20
// items, then each item's batch write on a connection of its own (as the program sends every
// write whose answer it must not lose).
Span bareCalls(const SessionSettings &settings, int readItems)
{
    ApiTransport transport;
    const RequestBuilder builder;
    // send posts with a timeout of 10000 and waits on a local event loop until the reply finishes,
    // then reads and drops the body. The isFinished check keeps the loop from waiting for a
    // finished signal that was already emitted.
    const auto send = [&](const ApiCall &call, ApiTransport::Connection connection) {
        QNetworkReply *reply = transport.post(builder.build(settings, call), 10000, connection);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        reply->readAll();
        reply->deleteLater();
    };
    const SpanClock clock;
    // Reads go in groups of readItems, each followed by one write per item of the group. At 20
    // that is 25 reads and 500 writes, 525 calls in all; at 40 it is 13 reads, the last covering
    // 20 items.
    for (int first = 0; first < kItems; first += readItems) {
        QStringList items;
        for (int i = first; i < qMin(kItems, first + readItems); ++i)
            items.append(QString::number(kFirstItem + i));
        send({ApiMethod::ItemSkusGet, {{QStringLiteral("num_iids"), items.join(u',')}}},
             ApiTransport::Connection::Kept);
        for (int i = first; i < qMin(kItems, first + readItems); ++i) {
            QStringList pairs;
            for (int sku = 0; sku < kSkusPerItem; ++sku)
                pairs.append(QString::number(skuIdOf(i, sku)) + QStringLiteral(":7"));
            send({ApiMethod::SkusQuantityUpdate,
                  {{QStringLiteral("num_iid"), QString::number(kFirstItem + i)},
                   {QStringLiteral("skuid_quantities"), pairs.join(u';')},
                   {QStringLiteral("type"), QStringLiteral("1")}}},
                 ApiTransport::Connection::Alone);
        }
    }
    return clock.read();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StockWriteOptions options; // the defaults: batches of 20 SKUs, sale-safe
    const QStringList arguments = app.arguments();
    // indexOf > 0 skips the program name at index 0. When the flag comes last, value(at + 1) gives
    // an empty string for parse to reject. A bad value exits with 2; setup failures exit with 1.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--read-batch")); at > 0) {
        const std::optional<int> size = ReadBatch::parse(arguments.value(at + 1));
        if (!size) {
            std::fprintf(stderr, "--read-batch takes a number from 1 to 40\n");
            return 2;
        }
        options.readBatch = *size;
    }
    SandboxServer sandbox;
    QString error;
    if (!sandbox.loadSeedJson(benchSeed(), &error) || sandbox.listen() == 0) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(error));
        return 1;
    }
    SessionSettings settings;
    settings.AppKey = kKey;
    settings.AppSecret = kSecret;
    settings.ApiUrl = sandbox.gatewayUrl();
    settings.ApiReferer = sandbox.baseUrl();
    // The session is created for the nick with the item scope. These settings drive both the
    // engine's run and the bare calls afterwards.
    settings.SessionKey = sandbox.createSession(kNick, {QStringLiteral("item")});
    settings.CurrentAccount = kNick;

    QTemporaryDir dir;
    PrintingPrompter prompter;
    DataModule data(dir.path());
    // open is handed a separate SessionSettings, so whatever it loads leaves the sandbox values in
    // settings as set above.
    SessionSettings opened;
    if (!data.open(prompter, opened) || !writeRows(data.db())) {
        std::fprintf(stderr, "database setup failed\n");
        return 1;
    }
    ComparisonModel model;
    ComparisonCriteria criteria;
    criteria.mode = 1;
    // The list must hold exactly 10,000 rows, which depends on writeRows giving every pair a
    // different quantity; otherwise the run stops before uploading.
    criteria.display = ComparisonDisplay::QuantityDiffers;
    criteria.account = kNick;
    if (!model.refresh(data.db(), criteria).ok() || model.rowCount() != kRows) {
        std::fprintf(stderr, "the list holds %d rows, not %d\n", model.rowCount(), kRows);
        return 1;
    }
    ComparisonUploadRows rows(model, data.db());

    JobPanels panels;
    DebugLog log(&settings);
    PipelineEngine engine(settings, panels, log, prompter);
    Timing timing;
    // Pacing between upload steps is 0, so the run is not slowed by waits between calls.
    timing.stockUploadStepMs = 0;
    engine.setTiming(timing);

    CheckedRowsJob::Context context;
    context.db = data.db();
    context.rows = &rows;
    context.prompter = &prompter;
    std::optional<UploadSummary> summary;
    // The summary's presence is how main learns that the upload ended.
    context.ended = [&summary](const UploadSummary &s) {
        summary = s;
    };

    JobTimes inJob;
    const SpanClock wall;
    QEventLoop loop;
    // The quit is connected before start, and the loop runs only when no summary has arrived yet,
    // so a job that ends during start does not leave the loop waiting.
    QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
    // The full-mode stock upload is wrapped in TimedRowsJob, so inJob gathers the job's own time
    // while the engine drives it.
    if (engine.start(std::make_unique<TimedRowsJob>(
            std::make_unique<StockUploadJob>(context, StockMode::Full, options), inJob)) !=
        PipelineEngine::StartResult::Started) {
        std::fprintf(stderr, "the upload did not start\n");
        return 1;
    }
    if (!summary)
        loop.exec();
    // The wall span runs from before start to the end, network and sandbox included.
    const Span run = wall.read();
    int reads = 0;
    int writes = 0;
    // Counts from the sandbox's request log: reads by the SKU read method, and writes by any
    // method ending in quantity.update.
    for (const auto &request : sandbox.requestLog()) {
        const QString method = request.params.value(QStringLiteral("method"));
        reads += method == u"taobao.item.skus.get" ? 1 : 0;
        writes += method.endsWith(u"quantity.update") ? 1 : 0;
    }
    sandbox.clearRequestLog();
    // The bare calls run after the upload in the same process, with the read batch the run used,
    // so run minus bare leaves the client's share.
    const Span bare = bareCalls(settings, options.readBatch);

    std::printf("stock upload of %d checked rows (%d items), pacing 0, in-process sandbox\n", kRows,
                kItems);
    std::printf("  rows written:            %d of %d\n", summary ? summary->succeeded : -1, kRows);
    std::printf("  calls per cycle:         %d (%d reads, %d writes) at read-batch %d; reads per "
                "item 1/%.0f (target: 1/20 or fewer)\n",
                reads + writes, reads, writes, options.readBatch,
                reads > 0 ? double(kItems) / reads : 0.0);
    std::printf("  whole run:               %.0f ms (processor %.0f ms)\n", run.elapsed / 1e6,
                run.cpu / 1e6);
    std::printf("  the same calls bare:     %.0f ms (processor %.0f ms)\n", bare.elapsed / 1e6,
                bare.cpu / 1e6);
    // Scales figures to 10,000 rows, which is a factor of 1 at kRows = 10,000. For example, 4,000
    // ms of processor time against 3,400 ms bare prints 600 ms.
    const double perTenThousand = 10000.0 / kRows;
    std::printf("  client per 10,000 rows (run - bare): %.0f ms elapsed, %.0f ms processor "
                "(target < 1000); run / bare processor: %.2f\n",
                (run.elapsed - bare.elapsed) / 1e6 * perTenThousand,
                (run.cpu - bare.cpu) / 1e6 * perTenThousand, double(run.cpu) / double(bare.cpu));
    const auto line = [](const char *label, const Span &span) {
        std::printf("  %-46s %6.0f ms (processor %.0f ms)\n", label, span.elapsed / 1e6,
                    span.cpu / 1e6);
    };
    line("inside the job's own functions:", inJob.all);
    line("  finding the next checked row:", inJob.pick);
    line("  making the requests:", inJob.request);
    line("  reads and write-back (list, TB_Object, journal, marks):", inJob.writeBack);
    line("  end (last-update time, rebuilt list):", inJob.end);
    // Exits with 0 only when the summary reports every one of the 10,000 rows written.
    return summary && summary->succeeded == kRows ? 0 : 1;
}
