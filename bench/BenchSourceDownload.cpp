// The source download of 2,000 items with 25 SKUs each (50,000 rows) against the sandbox with
// pacing set to 0. Reports the client's own time (reply parsing and row writing, measured
// inside the job) per 10,000 rows, against inserting the same rows with one prepared
// statement in one transaction in the same run.
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "bench/BenchSupport.h"
#include "session/DataModule.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "sandbox/SandboxServer.h"
#include "source/SourceDownloadJob.h"

#include <cstdio>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// 2,000 items of 25 SKUs give the 50,000 rows that main expects in TB_Source; the exit status is 1
// when the count differs.
constexpr int kItems = 2000;
constexpr int kSkusPerItem = 25;

// There are five colours and five sizes: SKU s takes colour s / 5 and size s % 5, so SKU 13 of any
// item gets colour index 2 and size index 3, and each of the 25 pairs occurs once per item.
const char *const kColours[] = {"红色", "黑色", "白色", "军绿色", "藏青色"};
const char *const kSizes[] = {"S", "M", "L", "XL", "XXL"};

// Builds the sandbox seed: one application, one shop that holds every item, and no members. SKU
// IDs start one above 3100000000000 and keep rising across items, so item 0 ends at ...025 and
// item 1, SKU 0 gets 3100000000026.
QByteArray benchSeed()
{
    QJsonArray items;
    qint64 skuId = 3100000000000;
    for (int i = 0; i < kItems; ++i) {
        QJsonArray skus;
        for (int s = 0; s < kSkusPerItem; ++s) {
            const QString colour = QString::fromUtf8(kColours[s / 5]);
            const QString size = QString::fromLatin1(kSizes[s % 5]);
            // Quantity (i * 7 + s) % 90 stays in 0..89. The price text runs from 39.90 to 88.90 by
            // i % 50, and item and SKU share it.
            skus.append(QJsonObject{
                {QStringLiteral("sku_id"), QJsonValue(qint64(++skuId))},
                {QStringLiteral("properties"),
                 QStringLiteral("1627207:%1;20509:%2").arg(s / 5).arg(s % 5)},
                {QStringLiteral("properties_name"),
                 QStringLiteral("1627207:%1:颜色分类:%2;20509:%3:尺码:%4")
                     .arg(s / 5)
                     .arg(colour)
                     .arg(s % 5)
                     .arg(size)},
                {QStringLiteral("quantity"), (i * 7 + s) % 90},
                {QStringLiteral("price"), QStringLiteral("%1.90").arg(39 + i % 50)},
                {QStringLiteral("outer_id"), QStringLiteral("B%1-%2").arg(i).arg(s)},
                {QStringLiteral("barcode"), QStringLiteral("B%1-%2").arg(i).arg(s)},
            });
        }
        // Item IDs are 520000000000 + i, the same numbers that main writes into TB_URL and that
        // the baseline binds as num_iid.
        items.append(QJsonObject{
            {QStringLiteral("num_iid"), QJsonValue(qint64(520000000000 + i))},
            {QStringLiteral("title"), QStringLiteral("基准商品 %1 纯棉短袖T恤").arg(i)},
            {QStringLiteral("outer_id"), QStringLiteral("B%1").arg(i)},
            {QStringLiteral("approve_status"), QStringLiteral("onsale")},
            {QStringLiteral("price"), QStringLiteral("%1.90").arg(39 + i % 50)},
            {QStringLiteral("skus"), skus},
        });
    }
    const QJsonObject seed{
        {QStringLiteral("applications"),
         QJsonArray{QJsonObject{
             {QStringLiteral("app_key"), QStringLiteral("21800001")},
             {QStringLiteral("app_secret"), QStringLiteral("5f5c602be8d749222032b62b750166f6")}}}},
        {QStringLiteral("shops"),
         QJsonArray{QJsonObject{{QStringLiteral("nick"), QStringLiteral("基准供应商")},
                                {QStringLiteral("items"), items}}}},
        {QStringLiteral("members"), QJsonArray{}},
    };
    return QJsonDocument(seed).toJson(QJsonDocument::Compact);
}

// Opens a second database and times only the insert of the same 50,000 rows through one prepared
// statement. The open happens before the SpanClock starts, so it is outside the figure.
Span baseline(const QString &dir)
{
    PrintingPrompter prompter;
    SessionSettings settings;
    DataModule data(dir);
    data.open(prompter, settings);
    QSqlDatabase db = data.db();
    const SpanClock clock;
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "insert into TB_Source (title,oldcode,sku_properties,nick,outer_id_sku,approve_status,"
        "outer_id,color,sku,num,price,num_iid,sku_id) values(?,?,'','',?,'onsale',?,?,?,?,?,?,?)"));
    // One transaction covers all rows, so the floor measures the statement work and not a commit
    // per row.
    db.transaction();
    qint64 skuId = 3100000000000;
    for (int i = 0; i < kItems; ++i) {
        for (int s = 0; s < kSkusPerItem; ++s) {
            insert.addBindValue(QStringLiteral("基准商品 %1 纯棉短袖T恤").arg(i));
            insert.addBindValue(QStringLiteral("B%1").arg(i));
            insert.addBindValue(QStringLiteral("B%1-%2").arg(i).arg(s));
            insert.addBindValue(QStringLiteral("B%1").arg(i));
            insert.addBindValue(QString::fromUtf8(kColours[s / 5]));
            insert.addBindValue(QString::fromLatin1(kSizes[s % 5]));
            insert.addBindValue((i * 7 + s) % 90);
            // This is the number form of the seed's price text; for example, item 7 gives 46.9
            // where the seed sends "46.90".
            insert.addBindValue(39.9 + i % 50);
            insert.addBindValue(QString::number(520000000000 + i));
            insert.addBindValue(QString::number(++skuId));
            insert.exec();
        }
    }
    db.commit();
    return clock.read();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SandboxServer sandbox;
    QString error;
    // The error text is set only by a failed seed load. If listen returns 0 instead, the message
    // printed may be empty.
    if (!sandbox.loadSeedJson(benchSeed(), &error) || sandbox.listen() == 0) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(error));
        return 1;
    }

    PrintingPrompter prompter;
    SessionSettings settings;
    // The download's database sits in its own subfolder, apart from the baseline's, so the floor's
    // inserts never reach the table counted below.
    DataModule data(dir.filePath(QStringLiteral("download")));
    if (!data.open(prompter, settings))
        return 1;
    // The key, secret, gateway URL and referer all come from the sandbox, so every call the job
    // makes goes to the in-process server.
    settings.AppKey = sandbox.demoAppKey();
    settings.AppSecret = sandbox.demoAppSecret();
    settings.ApiUrl = sandbox.gatewayUrl();
    settings.ApiReferer = sandbox.baseUrl();
    {
        QSqlQuery insert(data.db());
        // One TB_URL row per seeded item, with the same num_iid, title and code as the seed; Tag
        // and uGroup are the constants 0 and 1.
        insert.prepare(QStringLiteral("insert into TB_URL(Tag,uGroup,num_iid,title,outer_id) "
                                      "values(0,1,?,?,?)"));
        // All 2,000 inserts go in one transaction, so this setup costs little before the timed
        // job.
        data.db().transaction();
        for (int i = 0; i < kItems; ++i) {
            insert.addBindValue(QString::number(520000000000 + i));
            insert.addBindValue(QStringLiteral("基准商品 %1 纯棉短袖T恤").arg(i));
            insert.addBindValue(QStringLiteral("B%1").arg(i));
            insert.exec();
        }
        data.db().commit();
    }

    JobPanels panels;
    DebugLog log(&settings);
    PipelineEngine engine(settings, panels, log, prompter);
    Timing timing;
    // Pacing between download calls is 0, so the job's time is its own work and the sandbox's,
    // with no waits.
    timing.sourceDownloadStepMs = 0;
    engine.setTiming(timing);

    SourceDownloadJob::Hooks hooks;
    hooks.quiet = [] {
        return true;
    };
    // runTimed drives the job through the engine and returns its times; the table is counted only
    // after it returns.
    const DownloadTimes times =
        runTimed(engine, std::make_unique<SourceDownloadJob>(data.db(), prompter, &log, hooks));

    QSqlQuery count(data.db());
    count.exec(QStringLiteral("select count(*) from TB_Source"));
    count.next();
    const int rows = count.value(0).toInt();
    // The baseline runs after the download, in the same process, so both figures come from one
    // run.
    const Span insertFloor = baseline(dir.filePath(QStringLiteral("baseline")));
    printDownloadFigures("source download", rows, times, insertFloor, kItems * kSkusPerItem);
    return rows == kItems * kSkusPerItem ? 0 : 1;
}
