// Load and soak against the in-process sandbox. Load: a supplier's shop and the own shop of
// 100,000 SKUs each (5,000 items of 20) go through the source download, the target download,
// the comparison list and the stock upload of every differing SKU, with no pause between
// calls. Soak: then 200 `plan --once` cycles of the command line back to back over the same
// data folder, the supplier changing two quantities before each; the resident size of the
// process after cycles 1, 50 and 200, and the database's pages against its rows.
//
// The command line paces its calls as the program does (no setting changes that), so the soak
// keeps 100 of the supplier's items checked: a cycle then downloads 2,000 SKUs in five calls and
// builds the comparison list over all 100,000 own SKUs.
//
//     bench_load_soak [ITEMS]   (default 5000; 20 SKUs an item)
#include "api/ApiTransport.h"
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "api/RequestBuilder.h"
#include "bench/BenchCli.h"
#include "bench/BenchSupport.h"
#include "cli/SessionCommand.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "source/SourceDownloadJob.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/StockUploadJob.h"
#include "target/ComparisonModel.h"
#include "target/TargetDownloadJob.h"

#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// With the default 5,000 items this gives 100,000 SKUs on each side.
constexpr int kSkusPerItem = 20;
constexpr int kCycles = 200;
// 100 items of 20 SKUs: the 2,000 SKUs each soak cycle downloads.
constexpr int kSoakItems = 100;
// Separate ranges for each shop's item and SKU IDs, so no ID is shared between the two shops. A
// SKU's ID is its first value + item * 20 + s.
constexpr qint64 kFirstSourceItem = 610000000000;
constexpr qint64 kFirstTargetItem = 620000000000;
constexpr qint64 kFirstSourceSku = 4100000000000;
constexpr qint64 kFirstTargetSku = 4200000000000;
const QString kSupplier = QStringLiteral("基准供货商");
const QString kNick = QStringLiteral("基准店铺");
const QString kKey = QStringLiteral("21800001");
const QString kSecret = QStringLiteral("5f5c602be8d749222032b62b750166f6");

// The properties carry s / 5 and s % 5, 4 colours by 5 sizes; s = 13 gives 1627207:2;20509:3. The
// supplier's quantity, 6 + (i + s) % 50, runs from 6 to 55, while every own SKU holds 5, so each
// pair differs. The outer_id values follow the same B{i}-{s} pattern on both sides.
QJsonArray shopItems(int items, qint64 firstItem, qint64 firstSku, bool supplier)
{
    QJsonArray list;
    for (int i = 0; i < items; ++i) {
        QJsonArray skus;
        for (int s = 0; s < kSkusPerItem; ++s) {
            skus.append(QJsonObject{
                {QStringLiteral("sku_id"), QJsonValue(firstSku + qint64(i) * kSkusPerItem + s)},
                {QStringLiteral("properties"),
                 QStringLiteral("1627207:%1;20509:%2").arg(s / 5).arg(s % 5)},
                {QStringLiteral("properties_name"),
                 QStringLiteral("1627207:%1:颜色分类:C%1;20509:%2:尺码:S%2").arg(s / 5).arg(s % 5)},
                {QStringLiteral("quantity"), supplier ? 6 + (i + s) % 50 : 5},
                {QStringLiteral("price"), QStringLiteral("10.00")},
                {QStringLiteral("outer_id"), QStringLiteral("B%1-%2").arg(i).arg(s)},
            });
        }
        list.append(QJsonObject{{QStringLiteral("num_iid"), QJsonValue(firstItem + i)},
                                {QStringLiteral("title"), QStringLiteral("基准商品 %1").arg(i)},
                                {QStringLiteral("outer_id"), QStringLiteral("B%1").arg(i)},
                                {QStringLiteral("approve_status"), QStringLiteral("onsale")},
                                {QStringLiteral("price"), QStringLiteral("10.00")},
                                {QStringLiteral("skus"), skus}});
    }
    return list;
}

// The sandbox's seed: one application holding the key and secret, the two shops with their items,
// and a member for each shop.
QByteArray seed(int items)
{
    const auto member = [](const QString &nick) {
        return QJsonObject{{QStringLiteral("name"), nick},
                           {QStringLiteral("password"), QStringLiteral("x")},
                           {QStringLiteral("shop"), nick}};
    };
    const QJsonObject root{
        {QStringLiteral("applications"),
         QJsonArray{QJsonObject{{QStringLiteral("app_key"), kKey},
                                {QStringLiteral("app_secret"), kSecret},
                                {QStringLiteral("name"), QStringLiteral("bench")}}}},
        {QStringLiteral("shops"),
         QJsonArray{QJsonObject{{QStringLiteral("nick"), kSupplier},
                                {QStringLiteral("items"),
                                 shopItems(items, kFirstSourceItem, kFirstSourceSku, true)}},
                    QJsonObject{{QStringLiteral("nick"), kNick},
                                {QStringLiteral("items"),
                                 shopItems(items, kFirstTargetItem, kFirstTargetSku, false)}}}},
        {QStringLiteral("members"), QJsonArray{member(kSupplier), member(kNick)}}};
    return QJsonDocument(root).toJson();
}

// Reads this process's resident size in kB from the VmRSS line of /proc/self/status, so it works
// only on Linux. A line of "VmRSS:   123456 kB" gives 123456. It returns -1 when the file cannot
// be opened or has no such line.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// One item page link for each num_iid, fed to the items add command.
QStringList urls(int items, qint64 firstItem)
{
    QStringList list;
    for (int i = 0; i < items; ++i)
        list.append(QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(firstItem + i));
    return list;
}

// It returns false only when the engine refuses to start the job. Otherwise it blocks in a local
// loop until jobEnded, and the job's outcome is read afterwards from the database or the upload
// summary.
bool runJob(PipelineEngine &engine, std::unique_ptr<PipelineJob> job)
{
    if (engine.start(std::move(job)) != PipelineEngine::StartResult::Started)
        return false;
    QEventLoop loop;
    QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

qint64 scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    // The first column of the first row as an integer, or -1 when the query fails or returns no
    // row, so a broken count prints -1.
    return query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
}

// Pages in use against the rows they hold, and any scratch table left behind.
void reportDatabase(QSqlDatabase db, const QString &path, const char *when)
{
    QSqlQuery scratch(db);
    // group_concat returns null when no table matches, so left stays empty and the report prints
    // none.
    scratch.exec(QStringLiteral("select group_concat(name) from sqlite_master where type='table' "
                                "and name like '%Staging%'"));
    const QString left = scratch.next() ? scratch.value(0).toString() : QString();
    // The WAL file's size is shown beside the main file. Free pages against total pages show how
    // much space the database has left unused after deletes.
    std::printf("%s: file %lld KB (wal %lld KB), pages %lld, free pages %lld, rows: source %lld, "
                "target %lld, journal %lld; scratch tables: %s\n",
                when, QFileInfo(path).size() / 1024,
                QFileInfo(path + QStringLiteral("-wal")).size() / 1024,
                scalar(db, QStringLiteral("pragma page_count")),
                scalar(db, QStringLiteral("pragma freelist_count")),
                scalar(db, QStringLiteral("select count(*) from TB_Source")),
                scalar(db, QStringLiteral("select count(*) from TB_Object")),
                scalar(db, QStringLiteral("select count(*) from TB_SyncJournal")),
                left.isEmpty() ? "none" : qPrintable(left));
}

// The supplier changes two of the soak's SKUs through the API, as a seller would.
void supplierChanges(SessionSettings supplier, int cycle)
{
    ApiTransport transport;
    const RequestBuilder builder;
    for (int n = 0; n < 2; ++n) {
        // The index wraps at 2,000, so the changed SKUs stay within the soak's first 100 items.
        // Cycle 1 changes index 7 (item 0) and index 20 (item 1).
        const int index = (cycle * 7 + n * 13) % (kSoakItems * kSkusPerItem);
        const int item = index / kSkusPerItem;
        const ApiRequest request = builder.build(
            supplier, {ApiMethod::ItemQuantityUpdate,
                       {{QStringLiteral("num_iid"), QString::number(kFirstSourceItem + item)},
                        {QStringLiteral("sku_id"), QString::number(kFirstSourceSku + index)},
                        {QStringLiteral("quantity"), QString::number(100 + cycle)},
                        {QStringLiteral("type"), QStringLiteral("1")}}});
        QNetworkReply *reply = transport.post(request, 10000);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop waits only if the reply has not finished yet, and it ends on finished; the
        // reply's result is not checked.
        if (!reply->isFinished())
            loop.exec();
        reply->deleteLater();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The item count comes from the first argument; text that is not a number gives 0.
    const int items = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    QTemporaryDir dir;
    const QString dataDir = dir.path();
    const QString dbPath = dir.filePath(QStringLiteral("TBData.db"));
    SandboxServer sandbox;
    QString error;
    // A listen result of 0 counts as a failure, in which case error may be empty.
    if (!sandbox.loadSeedJson(seed(items), &error) || sandbox.listen() == 0) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%d SKUs each side; resident at start %ld KB\n", items * kSkusPerItem,
                residentKb());

    // Set up through the command line, as a user would.
    const QString codes = dir.filePath(QStringLiteral("codes.csv"));
    {
        QFile file(codes);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // Maps each outer code B{i} to its source num_iid for the import-codes command.
        file.write("code,id\r\n");
        for (int i = 0; i < items; ++i)
            file.write(QStringLiteral("B%1,%2\r\n").arg(i).arg(kFirstSourceItem + i).toUtf8());
    }
    const QString sessionKey = sandbox.createSession(kNick, {QStringLiteral("item")});
    // The && chain stops at the first command that fails. The secret, the account password and the
    // session key go in on standard input, not as arguments.
    bool ok = runCommand(dataDir, words("config", "set", "gateway", sandbox.gatewayUrl())) == 0 &&
              runCommand(dataDir, words("config", "set", "appkey", kKey)) == 0 &&
              runCommand(dataDir, words("config", "set", "secret"), kSecret) == 0 &&
              runCommand(dataDir, words("config", "set", "mode", "0")) == 0 &&
              runCommand(dataDir, words("account", "add", kNick), QStringLiteral("pw\n")) == 0 &&
              runCommand(dataDir, words("account", "use", kNick)) == 0 &&
              runCommand(dataDir, words("session", "set"), sessionKey + u'\n') == 0 &&
              runCommand(dataDir, words("items", "add", "--side", "source") +
                                      urls(items, kFirstSourceItem)) == 0 &&
              runCommand(dataDir, words("items", "import-codes", "--side", "source", codes)) == 0 &&
              runCommand(dataDir, words("items", "add", "--side", "target") +
                                      urls(items, kFirstTargetItem)) == 0;
    if (!ok)
        return 1;

    {
        // Load: the jobs as the window runs them, without pauses between calls.
        PrintingPrompter prompter;
        // The block's end also ends the lifetime of this DataModule and engine before the soak's
        // commands use the same data folder.
        SessionSettings settings;
        DataModule data(dataDir);
        if (!data.open(prompter, settings))
            return 1;
        fillSession(data, settings);
        JobPanels panels;
        DebugLog log(&settings);
        PipelineEngine engine(settings, panels, log, prompter);
        Timing timing;
        // Zero step pauses and a 1 ms retry tick run the jobs back to back, with no pacing.
        timing.sourceDownloadStepMs = timing.targetDownloadStepMs = timing.stockUploadStepMs = 0;
        timing.retryTickMs = 1;
        engine.setTiming(timing);

        SpanClock clock;
        runJob(engine, std::make_unique<SourceDownloadJob>(data.db(), prompter, &log));
        std::printf("source download: %.1f s, %lld rows\n", clock.read().elapsed / 1e9,
                    scalar(data.db(), QStringLiteral("select count(*) from TB_Source")));
        // Assigning a new SpanClock restarts the timing for the next phase.
        clock = SpanClock();
        TargetDownloadJob::Options full;
        full.mode = TargetDownloadJob::Mode::Full;
        runJob(engine, std::make_unique<TargetDownloadJob>(data.db(), kNick, prompter, &log, full,
                                                           TargetDownloadJob::Hooks{}));
        std::printf("target download: %.1f s, %lld rows\n", clock.read().elapsed / 1e9,
                    scalar(data.db(), QStringLiteral("select count(*) from TB_Object")));

        clock = SpanClock();
        ComparisonModel model;
        ComparisonCriteria criteria;
        criteria.mode = 0;
        criteria.account = kNick;
        if (!model.refresh(data.db(), criteria).ok())
            return 1;
        int checked = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            checked += model.isChecked(row) ? 1 : 0;
        std::printf("comparison: %.1f s, %d lines, %d checked\n", clock.read().elapsed / 1e9,
                    model.rowCount(), checked);

        clock = SpanClock();
        ComparisonUploadRows rows(model, data.db());
        std::optional<UploadSummary> summary;
        CheckedRowsJob::Context context;
        context.db = data.db();
        context.rows = &rows;
        context.prompter = &prompter;
        context.log = &log;
        // The summary is set only when the job calls ended; otherwise the print shows -1 for each
        // count.
        context.ended = [&summary](const UploadSummary &s) {
            summary = s;
        };
        runJob(engine, std::make_unique<StockUploadJob>(context, StockMode::Full));
        std::printf("stock upload: %.1f s, sent %d, succeeded %d, failed %d; resident %ld KB\n",
                    clock.read().elapsed / 1e9, summary ? summary->sent : -1,
                    summary ? summary->succeeded : -1, summary ? summary->failed : -1,
                    residentKb());
        reportDatabase(data.db(), dbPath, "after the load");

        // The soak's source side: the first items only (see the top of the file).
        QSqlQuery(data.db()).exec(
            QStringLiteral(
                "update TB_URL set bCheck=0 where Tag=0 and cast(num_iid as integer)>=%1")
                .arg(kFirstSourceItem + kSoakItems));
    }
    // Empties the sandbox's request log here and after each cycle, so the in-process log does not
    // grow through the soak and add to the resident size.
    sandbox.clearRequestLog();

    // The supplier's settings are built by hand with their own session. They are used only by
    // supplierChanges and stay apart from the own shop's session stored in the data folder.
    SessionSettings supplier;
    supplier.AppKey = kKey;
    supplier.AppSecret = kSecret;
    supplier.ApiUrl = sandbox.gatewayUrl();
    supplier.SessionKey = sandbox.createSession(kSupplier, {QStringLiteral("item")});
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        supplierChanges(supplier, cycle);
        QString line;
        const SpanClock clock;
        // The first cycle's source is far smaller than the load's on purpose: the brake would
        // hold it, so that one cycle is let through (and its count becomes the reference).
        const QStringList plan =
            cycle == 1 ? words("plan", "--once", "--force") : words("plan", "--once");
        // runCommand returns the exit status and puts a line of output into line, which is printed
        // with the cycle's figures.
        const int status = runCommand(dataDir, plan, {}, &line);
        sandbox.clearRequestLog();
        // Prints at cycles 1, 50 and 200, and on any failing cycle. The flush makes each line
        // appear while the soak is still running.
        if (cycle == 1 || cycle == 50 || cycle == kCycles || status != 0) {
            std::printf("cycle %d: %.1f s, status %d, resident %ld KB: %s\n", cycle,
                        clock.read().elapsed / 1e9, status, residentKb(), qPrintable(line));
            std::fflush(stdout);
        }
        if (cycle == 1 || cycle == kCycles) {
            {
                // A separate named connection reads the file. The inner scope destroys db before
                // removeDatabase, since Qt expects no live handle to a connection when it is
                // removed.
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
                db.setDatabaseName(dbPath);
                if (db.open())
                    reportDatabase(db, dbPath,
                                   cycle == 1 ? "after cycle 1" : "after the last cycle");
            }
            QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        }
    }
    return 0;
}
