// The target download of the own shop's 1,000 items with 20 SKUs each (20,000 rows) against the
// sandbox with pacing set to 0, in full mode and then in simple mode. Reports the client's own
// time (reply parsing and row writing, measured inside the job) per 10,000 rows, against
// inserting the same rows with one prepared statement in one transaction in the same run.
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "bench/BenchSupport.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "target/TargetDownloadJob.h"

#include <cstdio>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

constexpr int kItems = 1000;
constexpr int kSkusPerItem = 20;
// Item ids run from kFirstItem to kFirstItem + 999. SKU ids are pre-incremented, so they run from
// kFirstSku + 1 to kFirstSku + 20000, in both the seed and the baseline.
constexpr qint64 kFirstItem = 620000000000;
constexpr qint64 kFirstSku = 4100000000000;

const QString kNick = QStringLiteral("基准店铺");
// Four colours times five sizes gives the 20 SKUs of an item. s / 5 picks the colour and s % 5 the
// size, so s = 13 gives colour index 2 and size index 3.
const char *const kColours[] = {"红色", "黑色", "白色", "军绿色"};
const char *const kSizes[] = {"S", "M", "L", "XL", "XXL"};

QString title(int item)
{
    return QStringLiteral("基准商品 %1 纯棉短袖T恤").arg(item);
}

// Only 50 prices occur. Item 60 gives 39 + 10, which is "49.90".
QString price(int item)
{
    return QStringLiteral("%1.90").arg(39 + item % 50);
}

// Builds the data the sandbox serves: one application, one shop under kNick holding all the items,
// and one member who belongs to that shop.
QByteArray benchSeed()
{
    QJsonArray items;
    qint64 skuId = kFirstSku;
    for (int i = 0; i < kItems; ++i) {
        QJsonArray skus;
        for (int s = 0; s < kSkusPerItem; ++s) {
            const QString colour = QString::fromUtf8(kColours[s / 5]);
            const QString size = QString::fromLatin1(kSizes[s % 5]);
            // The quantity is (i * 7 + s) % 90, so item 3, SKU 4 has 25. The outer_id and barcode
            // of that SKU are both T3-4.
            skus.append(QJsonObject{
                {QStringLiteral("sku_id"), QJsonValue(++skuId)},
                {QStringLiteral("properties"),
                 QStringLiteral("1627207:%1;20509:%2").arg(s / 5).arg(s % 5)},
                {QStringLiteral("properties_name"),
                 QStringLiteral("1627207:%1:颜色分类:%2;20509:%3:尺码:%4")
                     .arg(s / 5)
                     .arg(colour)
                     .arg(s % 5)
                     .arg(size)},
                {QStringLiteral("quantity"), (i * 7 + s) % 90},
                {QStringLiteral("price"), price(i)},
                {QStringLiteral("outer_id"), QStringLiteral("T%1-%2").arg(i).arg(s)},
                {QStringLiteral("barcode"), QStringLiteral("T%1-%2").arg(i).arg(s)},
            });
        }
        // Every item carries the same total num of 900, whatever its SKU quantities add up to.
        items.append(QJsonObject{
            {QStringLiteral("num_iid"), QJsonValue(kFirstItem + i)},
            {QStringLiteral("title"), title(i)},
            {QStringLiteral("outer_id"), QStringLiteral("T%1").arg(i)},
            {QStringLiteral("props_name"),
             QStringLiteral("20000:1:品牌:基准;13021751:%1:货号:T%1").arg(i)},
            {QStringLiteral("property_alias"), QStringLiteral("1627207:1:经典黑")},
            {QStringLiteral("approve_status"), QStringLiteral("onsale")},
            {QStringLiteral("price"), price(i)},
            {QStringLiteral("num"), 900},
            {QStringLiteral("skus"), skus},
        });
    }
    const QJsonObject seed{
        {QStringLiteral("applications"),
         QJsonArray{QJsonObject{
             {QStringLiteral("app_key"), QStringLiteral("21800001")},
             {QStringLiteral("app_secret"), QStringLiteral("5f5c602be8d749222032b62b750166f6")}}}},
        {QStringLiteral("shops"), QJsonArray{QJsonObject{{QStringLiteral("nick"), kNick},
                                                         {QStringLiteral("items"), items}}}},
        {QStringLiteral("members"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), kNick},
                                {QStringLiteral("password"), QStringLiteral("x")},
                                {QStringLiteral("shop"), kNick}}}},
    };
    return QJsonDocument(seed).toJson(QJsonDocument::Compact);
}

// Opens a separate database, so the floor rows do not land beside the downloaded ones. The clock
// starts after open(), so creating the database is not timed. The same 20,000 SKUs are written
// with the same titles, codes, colours, sizes, quantities and ids. The price is bound as the
// number 39.9 + i % 50 rather than the seed's string.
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
        "insert into TB_Object (title,oldcode,is_fenxiao,sku_properties,UserID,outer_id_sku,"
        "approve_status,outer_id,color,sku,num,price,num_iid,sku_id,Item_Price) "
        "values(?,?,0,?,?,?,'onsale',?,?,?,?,?,?,?,?)"));
    // The transaction starts inside the timed span, so the span covers the prepare, all 20,000
    // inserts and the commit.
    db.transaction();
    qint64 skuId = kFirstSku;
    for (int i = 0; i < kItems; ++i) {
        for (int s = 0; s < kSkusPerItem; ++s) {
            insert.addBindValue(title(i));
            insert.addBindValue(QStringLiteral("T%1").arg(i));
            insert.addBindValue(QStringLiteral("1627207:%1;20509:%2").arg(s / 5).arg(s % 5));
            insert.addBindValue(kNick);
            insert.addBindValue(QStringLiteral("T%1-%2").arg(i).arg(s));
            insert.addBindValue(QStringLiteral("T%1").arg(i));
            insert.addBindValue(QString::fromUtf8(kColours[s / 5]));
            insert.addBindValue(QString::fromLatin1(kSizes[s % 5]));
            insert.addBindValue((i * 7 + s) % 90);
            insert.addBindValue(39.9 + i % 50);
            insert.addBindValue(QString::number(kFirstItem + i));
            insert.addBindValue(QString::number(++skuId));
            insert.addBindValue(39.9 + i % 50);
            insert.exec();
        }
    }
    db.commit();
    return clock.read();
}

// Counts the rows under kNick. After a download that wrote every SKU this is 20,000.
int ownRows(const QSqlDatabase &db)
{
    QSqlQuery count(db);
    count.prepare(QStringLiteral("select count(*) from TB_Object where UserID=?"));
    count.addBindValue(kNick);
    count.exec();
    count.next();
    return count.value(0).toInt();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SandboxServer sandbox;
    QString error;
    // The error text printed comes from whatever loadSeedJson left in it.
    if (!sandbox.loadSeedJson(benchSeed(), &error) || sandbox.listen() == 0) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(error));
        return 1;
    }

    PrintingPrompter prompter;
    SessionSettings settings;
    // The download and baseline databases sit in separate subdirectories of one temporary
    // directory, which is removed when dir goes out of scope.
    DataModule data(dir.filePath(QStringLiteral("download")));
    if (!data.open(prompter, settings))
        return 1;
    // The settings are filled in after the database opens and point every client call at the
    // sandbox as kNick.
    settings.AppKey = sandbox.demoAppKey();
    settings.AppSecret = sandbox.demoAppSecret();
    settings.ApiUrl = sandbox.gatewayUrl();
    settings.ApiReferer = sandbox.baseUrl();
    settings.CurrentAccount = kNick;
    settings.SessionKey = sandbox.createSession(kNick);
    if (settings.SessionKey.isEmpty())
        return 1;
    {
        // Writes one TB_URL row per item id, all with Tag, uGroup and bCheck set to 1, in one
        // transaction.
        QSqlQuery insert(data.db());
        insert.prepare(QStringLiteral("insert into TB_URL(Tag,uGroup,bCheck,num_iid,title) "
                                      "values(1,1,1,?,'')"));
        data.db().transaction();
        for (int i = 0; i < kItems; ++i) {
            insert.addBindValue(QString::number(kFirstItem + i));
            insert.exec();
        }
        data.db().commit();
    }

    JobPanels panels;
    DebugLog log(&settings);
    PipelineEngine engine(settings, panels, log, prompter);
    // A step time of 0 keeps engine pacing out of the whole-job time, which printDownloadFigures
    // labels "pacing 0".
    Timing timing;
    timing.targetDownloadStepMs = 0;
    engine.setTiming(timing);

    // Both modes run on the same engine and database. Simple mode runs after full mode, over the
    // rows full mode left behind.
    const auto download = [&](TargetDownloadJob::Mode mode) {
        TargetDownloadJob::Options options;
        options.mode = mode;
        return runTimed(engine,
                        std::make_unique<TargetDownloadJob>(data.db(), kNick, prompter, &log,
                                                            options, TargetDownloadJob::Hooks{}));
    };
    const DownloadTimes full = download(TargetDownloadJob::Mode::Full);
    const int fullRows = ownRows(data.db());
    const DownloadTimes simple = download(TargetDownloadJob::Mode::Simple);
    const int simpleRows = ownRows(data.db());
    // The floor is measured after both downloads, in the same process.
    const Span insertFloor = baseline(dir.filePath(QStringLiteral("baseline")));

    printDownloadFigures("full mode", fullRows, full, insertFloor, kItems * kSkusPerItem);
    printDownloadFigures("simple mode", simpleRows, simple, insertFloor, kItems * kSkusPerItem);
    const int expected = kItems * kSkusPerItem;
    // The exit code depends only on both runs leaving exactly 20,000 own rows. The timings never
    // change it.
    return fullRows == expected && simpleRows == expected ? 0 : 1;
}
