// API calls and wall time of the stock upload, one write per SKU against one batch write per
// item (and the re-read that keeps sales), measured in the same run against the in-process
// sandbox:
//   1. the demo seed: the own shop's SKUs paired by SKU code with the supplier's, every
//      differing row checked (the calls only, pacing 0);
//   2. 10,000 checked SKUs (500 items of 20) with the program's default pacing (wall time).
// `--no-10k` leaves out part 2, which takes about 40 minutes for the per-SKU run alone.
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "bench/BenchSupport.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/StockUploadJob.h"
#include "target/ComparisonModel.h"

#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// The application key shared by the sandbox and the settings. The large seed registers it under
// "applications", and upload reads its secret back from the sandbox with appSecret(kKey).
const QString kKey = QStringLiteral("21800001");

// One way of writing stock: the label printed for it and the write options handed unchanged to
// StockUploadJob.
struct Variant
{
    const char *name;
    StockWriteOptions options;
};
// Order matters: main divides the first entry's call count by each later entry's, and the
// 10,000-SKU part indexes its outcomes by the order it runs these in.
const Variant kVariants[] = {
    {"one write per SKU (before)", {0, false}},
    {"batch per item", {StockWriteOptions::kMarketplaceSkuLimit, false}},
    {"batch per item + sale-safe re-read", {StockWriteOptions::kMarketplaceSkuLimit, true}},
};

// A default Outcome, with ok false and rows 0, is what upload returns when the sandbox, the
// database, the list or the job's start fails.
struct Outcome
{
    bool ok = false;
    int rows = 0;
    int succeeded = 0;
    // Counted under each logged request's "method" parameter; QMap keeps the names sorted, so
    // printCalls lists them in the same order on every run.
    QMap<QString, int> calls; // by method
    int total = 0;
    // Wall time from just before the job starts until it ends, in seconds.
    double seconds = 0;
};

using RowWriter = std::function<bool(QSqlDatabase, const SandboxState &)>;

// A fresh sandbox over `seed` and a fresh database written by `writeRows`, then one stock
// upload in full mode with `options` and `timing`.
Outcome upload(const QByteArray &seed, const QString &nick, const RowWriter &writeRows,
               StockWriteOptions options, const Timing &timing)
{
    // Returned as it stands on every early exit, so that variant prints as NOT COMPLETED and
    // main's result becomes 1.
    Outcome outcome;
    SandboxServer sandbox;
    QString error;
    if (!sandbox.loadSeedJson(seed, &error) || sandbox.listen() == 0) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(error));
        return outcome;
    }
    // The engine signs and sends with these settings: the sandbox's gateway, the secret it holds
    // for kKey, and a session it creates for nick.
    SessionSettings settings;
    settings.AppKey = kKey;
    settings.AppSecret = sandbox.appSecret(kKey);
    settings.ApiUrl = sandbox.gatewayUrl();
    settings.ApiReferer = sandbox.baseUrl();
    settings.SessionKey = sandbox.createSession(nick, {QStringLiteral("item")});
    settings.CurrentAccount = nick;

    // The temporary folder is removed when upload returns, so each variant starts from an empty
    // database.
    QTemporaryDir dir;
    PrintingPrompter prompter;
    DataModule data(dir.path());
    // data.open fills `opened`, which nothing reads afterwards; the engine is given `settings`.
    SessionSettings opened;
    if (!data.open(prompter, opened) || !writeRows(data.db(), sandbox.state())) {
        std::fprintf(stderr, "database setup failed\n");
        return outcome;
    }
    ComparisonModel model;
    ComparisonCriteria criteria;
    // Under QuantityDiffers only pairs whose quantities differ stay in the list, so rows is the
    // number of rows the upload has to write.
    criteria.mode = 1; // the SKU code
    criteria.display = ComparisonDisplay::QuantityDiffers;
    criteria.account = nick;
    // The demo seed holds duplicate codes on purpose: only the unique ones pair.
    criteria.uniqueOnly = true;
    if (const auto built = model.refresh(data.db(), criteria); !built.ok()) {
        std::fprintf(stderr, "comparison: %s\n", qPrintable(built.message));
        return outcome;
    }
    outcome.rows = model.rowCount();
    // The job reads its rows through this view of the model; both live on this stack frame until
    // the job has ended.
    ComparisonUploadRows rows(model, data.db());

    JobPanels panels;
    DebugLog log(&settings);
    PipelineEngine engine(settings, panels, log, prompter);
    // The Timing passed in sets the pacing; part 1 passes stockUploadStepMs 0, so only the calls
    // are measured, not the waiting between them.
    engine.setTiming(timing);
    CheckedRowsJob::Context context;
    context.db = data.db();
    context.rows = &rows;
    context.prompter = &prompter;
    // Stays empty until the job's `ended` callback runs, so it also tells whether the job ended at
    // all; succeeded and ok both depend on it.
    std::optional<UploadSummary> summary;
    context.ended = [&summary](const UploadSummary &s) {
        summary = s;
    };
    // Cleared just before the start, so requests made during set-up are not counted and the log
    // holds only the upload's calls.
    sandbox.clearRequestLog();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    // Connected before start. A job that ends inside start has already set summary, and then the
    // loop is skipped: a quit emitted before exec would not end a later exec.
    QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
    if (engine.start(std::make_unique<StockUploadJob>(context, StockMode::Full, options)) !=
        PipelineEngine::StartResult::Started)
        return outcome;
    if (!summary)
        loop.exec();
    // Milliseconds to seconds, e.g. 2500 ms gives 2.5.
    outcome.seconds = wall.elapsed() / 1000.0;
    for (const auto &request : sandbox.requestLog()) {
        ++outcome.calls[request.params.value(QStringLiteral("method"))];
        ++outcome.total;
    }
    // -1 stands for "no summary arrived".
    outcome.succeeded = summary ? summary->succeeded : -1;
    outcome.ok = summary && summary->outcome == JobOutcome::Completed;
    return outcome;
}

// Binds the ten placeholders of the caller's TB_Object insert in column order: title, item code,
// empty colour and size, the pairing code, nick, status, quantity, num_iid and sku_id. Price and
// sku_properties are literals in the SQL.
bool insertTarget(QSqlQuery &target, const QString &nick, const SandboxItem &item,
                  const QString &code, const QString &skuId, int quantity)
{
    for (const QVariant &v :
         QVariantList{item.title, item.outerId, QStringLiteral(""), QStringLiteral(""), code, nick,
                      item.approveStatus, quantity, QString::number(item.numIid), skuId})
        target.addBindValue(v);
    return target.exec();
}

// The demo seed's own shop as downloaded, and the supplier's SKUs as the source, both by SKU
// code (an item without SKUs by its merchant code).
bool writeDemoRows(QSqlDatabase db, const SandboxState &state, const QString &own,
                   const QString &supplier)
{
    // All inserts run in one transaction; the function's result is that of the commit.
    db.transaction();
    QSqlQuery target(db);
    target.prepare(QStringLiteral(
        "insert into TB_Object(title,outer_id,color,sku,outer_id_sku,UserID,approve_status,num,"
        "price,num_iid,sku_id,sku_properties) values(?,?,?,?,?,?,?,?,10,?,?,'')"));
    QSqlQuery source(db);
    source.prepare(QStringLiteral("insert into TB_Source(outer_id,color,sku,outer_id_sku,num,"
                                  "price,approve_status) values(?,'','',?,?,10,'onsale')"));
    for (const SandboxShop &shop : state.shops) {
        const bool isOwn = shop.nick == own;
        // Shops other than the own shop and the supplier are left out.
        if (!isOwn && shop.nick != supplier)
            continue;
        for (const SandboxItem &item : shop.items) {
            // An item without SKUs makes a single row keyed by its merchant code. Without a code
            // it cannot pair and is skipped.
            if (item.skus.isEmpty()) {
                if (item.outerId.isEmpty())
                    continue;
                // The own side goes to TB_Object with an empty sku_id and the item's quantity. The
                // supplier's side binds its code twice, as item and as SKU code; the comma
                // operator binds all three values before exec, and the expression is true only on
                // a failed insert.
                if (isOwn ? !insertTarget(target, own, item, item.outerId, QStringLiteral(""),
                                          item.num)
                          : (source.addBindValue(item.outerId), source.addBindValue(item.outerId),
                             source.addBindValue(item.num), !source.exec()))
                    return false;
                continue;
            }
            // Each coded SKU makes one row: the own side with its sku_id, the supplier's side
            // under the item's code.
            for (const SandboxSku &sku : item.skus) {
                if (sku.outerId.isEmpty())
                    continue;
                if (isOwn ? !insertTarget(target, own, item, sku.outerId,
                                          QString::number(sku.skuId), sku.quantity)
                          : (source.addBindValue(item.outerId), source.addBindValue(sku.outerId),
                             source.addBindValue(sku.quantity), !source.exec()))
                    return false;
            }
        }
    }
    return db.commit();
}

// 500 items of 20 SKUs, every SKU paired with a source row of another quantity.
constexpr int kItems = 500;
constexpr int kSkusPerItem = 20;
// Item i gets id kFirstItem + i. SKU s of item i gets kFirstSku + i*20 + s, e.g. item 3, SKU 4 is
// kFirstSku + 64; since s < 20, no two SKUs share an id.
constexpr qint64 kFirstItem = 630000000000;
constexpr qint64 kFirstSku = 4200000000000;
const QString kBenchNick = QStringLiteral("基准店铺");

// One shop of kBenchNick holding every item with quantity 5 on each SKU, one application for kKey,
// and a member tied to that shop. Outer ids are "B<i>" for items and "B<i>-<s>" for SKUs.
QByteArray largeSeed()
{
    QJsonArray items;
    for (int i = 0; i < kItems; ++i) {
        QJsonArray skus;
        for (int s = 0; s < kSkusPerItem; ++s)
            skus.append(QJsonObject{
                {QStringLiteral("sku_id"), QJsonValue(kFirstSku + qint64(i) * kSkusPerItem + s)},
                {QStringLiteral("properties"), QStringLiteral("20509:%1").arg(s)},
                {QStringLiteral("properties_name"), QStringLiteral("20509:%1:尺码:S%1").arg(s)},
                {QStringLiteral("quantity"), 5},
                {QStringLiteral("price"), QStringLiteral("10.00")},
                {QStringLiteral("outer_id"), QStringLiteral("B%1-%2").arg(i).arg(s)}});
        items.append(QJsonObject{{QStringLiteral("num_iid"), QJsonValue(kFirstItem + i)},
                                 {QStringLiteral("title"), QStringLiteral("基准商品 %1").arg(i)},
                                 {QStringLiteral("outer_id"), QStringLiteral("B%1").arg(i)},
                                 {QStringLiteral("price"), QStringLiteral("10.00")},
                                 {QStringLiteral("skus"), skus}});
    }
    return QJsonDocument(
               QJsonObject{
                   {QStringLiteral("applications"),
                    QJsonArray{QJsonObject{{QStringLiteral("app_key"), kKey},
                                           {QStringLiteral("app_secret"),
                                            QStringLiteral("5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e")}}}},
                   {QStringLiteral("shops"),
                    QJsonArray{QJsonObject{{QStringLiteral("nick"), kBenchNick},
                                           {QStringLiteral("items"), items}}}},
                   {QStringLiteral("members"),
                    QJsonArray{QJsonObject{{QStringLiteral("name"), kBenchNick},
                                           {QStringLiteral("shop"), kBenchNick}}}}})
        .toJson();
}

// The target rows mirror the shop's SKUs at their seeded quantity of 5.
bool writeLargeRows(QSqlDatabase db, const SandboxState &state)
{
    db.transaction();
    QSqlQuery target(db);
    target.prepare(QStringLiteral(
        "insert into TB_Object(title,outer_id,color,sku,outer_id_sku,UserID,approve_status,num,"
        "price,num_iid,sku_id,sku_properties) values(?,?,?,?,?,?,?,?,10,?,?,'')"));
    QSqlQuery source(db);
    source.prepare(QStringLiteral("insert into TB_Source(outer_id,color,sku,outer_id_sku,num,"
                                  "price,approve_status) values(?,'','',?,?,10,'onsale')"));
    int n = 0;
    // The large seed holds exactly one shop, so first() is it.
    for (const SandboxItem &item : state.shops.first().items) {
        for (const SandboxSku &sku : item.skus) {
            if (!insertTarget(target, kBenchNick, item, sku.outerId, QString::number(sku.skuId),
                              sku.quantity))
                return false;
            source.addBindValue(item.outerId);
            source.addBindValue(sku.outerId);
            // Source quantities cycle through 6 to 55 (n = 49 gives 55, n = 50 gives 6). None
            // equals the seeded 5, so every pair differs and all 10,000 rows are checked.
            source.addBindValue(6 + n++ % 50);
            if (!source.exec())
                return false;
        }
    }
    return db.commit();
}

// One line per variant: total calls, the summary's succeeded count (-1 without a summary), and the
// per-method counts.
void printCalls(const Variant &variant, const Outcome &outcome)
{
    QStringList parts;
    for (auto it = outcome.calls.cbegin(); it != outcome.calls.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    std::printf("  %-38s %s: %d calls for %d rows written (%s)\n", variant.name,
                outcome.ok ? "completed" : "NOT COMPLETED", outcome.total, outcome.succeeded,
                qPrintable(parts.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Part 2 runs unless --no-10k is given.
    const bool large = !app.arguments().contains(QStringLiteral("--no-10k"));

    QFile demo(SandboxServer::demoSeedPath());
    if (!demo.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no demo seed\n");
        return 1;
    }
    const QByteArray demoSeed = demo.readAll();
    const QString own = QStringLiteral("小美的衣橱");
    const QString supplier = QStringLiteral("源头工厂服饰");
    Timing unpaced;
    unpaced.stockUploadStepMs = 0;
    bool ok = true;

    std::printf("demo seed: the own shop's differing SKUs, uploaded in full mode\n");
    QList<Outcome> demoOutcomes;
    // Each variant gets a fresh sandbox and database, so its writes cannot change what the next
    // one counts.
    for (const Variant &variant : kVariants) {
        const Outcome outcome = upload(
            demoSeed, own,
            [&](QSqlDatabase db, const SandboxState &state) {
                return writeDemoRows(db, state, own, supplier);
            },
            variant.options, unpaced);
        // Printed once, from the first variant; every variant builds the same list from the same
        // seed.
        if (demoOutcomes.isEmpty())
            std::printf("  %d rows checked\n", outcome.rows);
        printCalls(variant, outcome);
        ok = ok && outcome.ok;
        demoOutcomes << outcome;
    }
    // The baseline's calls over each batch variant's, e.g. 300 calls against 100 prints 3.0x.
    for (int i = 1; i < demoOutcomes.size(); ++i)
        std::printf("  %-38s %.1fx fewer calls than one write per SKU (target 3x)\n",
                    kVariants[i].name, double(demoOutcomes[0].total) / demoOutcomes[i].total);
    std::fflush(stdout);
    if (!large)
        return ok ? 0 : 1;

    // A default-constructed Timing carries the program's own pacing.
    const Timing paced; // the program's own pacing
    std::printf("\n%d checked SKUs (%d items of %d), default pacing (%d ms between requests)\n",
                kItems * kSkusPerItem, kItems, kSkusPerItem, paced.stockUploadStepMs);
    std::fflush(stdout);
    const QByteArray seed = largeSeed();
    QList<Outcome> outcomes;
    // The slow one last, so that the batch figures come early.
    for (const int i : {1, 2, 0}) {
        const Outcome outcome =
            upload(seed, kBenchNick, writeLargeRows, kVariants[i].options, paced);
        printCalls(kVariants[i], outcome);
        std::printf("  %-38s %.1f s\n", "", outcome.seconds);
        std::fflush(stdout);
        ok = ok && outcome.ok;
        outcomes << outcome;
    }
    // E.g. 2400 s per SKU against 600 s batched prints 4.0x.
    std::printf("  wall time, one write per SKU against batch per item: %.1fx; against batch + "
                "sale-safe: %.1fx\n",
                outcomes[2].seconds / outcomes[0].seconds,
                outcomes[2].seconds / outcomes[1].seconds);
    // Non-zero when any variant, in either part, did not complete.
    return ok ? 0 : 1;
}
