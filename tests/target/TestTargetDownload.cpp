/*
 * Runs TargetDownloadJob end to end against a local SandboxServer that serves the gateway and the
 * seeded shop, in a temporary directory with a fresh DataModule per test. init points the settings
 * at the sandbox, builds the PipelineEngine with short timings, and records the target panel's
 * captions and the first completed unit. configure seeds the sandbox shop and writes the checked
 * TB_URL rows the job downloads. startAndWait starts one job and waits for the summary its ended
 * hook delivers. rows and requestSizes then read back an owner's TB_Object rows and the batch size
 * of each gateway call, which the tests compare with fixed layouts or with a baseline run.
 */
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "store/ParameterStore.h"
#include "support/FakePrompter.h"
#include "target/TargetDownloadJob.h"
#include "target/TargetItemReply.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Mode = TargetDownloadJob::Mode;

namespace {

// Seller nick of the only sandbox shop and of its member, and the account the tests log in with
// unless they set another.
const QString kNick = QStringLiteral("XiaoMei");
constexpr qint64 kAliased = 700000000001; // two SKUs, the black one aliased, code in props
constexpr qint64 kPlain = 700000000002;   // no SKUs
constexpr qint64 kCoded = 700000000003;   // one SKU, merchant code "C3"

// Every SKU has quantity 4 and price 20.00, with outer_id "S" and barcode "B" before its id. The
// rows below show S801 as the SKU code in full mode and B801 in simple mode.
QJsonObject sku(qint64 id, const QString &properties, const QString &names)
{
    return {{"sku_id", id},
            {"properties", properties},
            {"properties_name", names},
            {"quantity", 4},
            {"price", "20.00"},
            {"outer_id", "S" + QString::number(id)},
            {"barcode", "B" + QString::number(id)}};
}

// A shop of `count` items: the three above, then items without SKUs.
QByteArray seed(int count)
{
    QJsonArray items;
    // This item has no outer_id of its own. Full mode takes its code K100 from the 货号 entry of
    // props_name, and its property_alias renames only the black colour.
    items.append(QJsonObject{
        {"num_iid", kAliased},
        {"title", "连衣裙"},
        {"outer_id", ""},
        {"props_name", "20000:1:品牌:小美;13021751:2:货号:K100"},
        {"property_alias", "1627207:28320:经典黑"},
        {"price", "20.00"},
        {"num", 8},
        {"is_fenxiao", 1},
        {"skus", QJsonArray{sku(801, "1627207:28320;20509:28315",
                                "1627207:28320:颜色分类:黑色;20509:28315:尺码:M（成人）"),
                            sku(802, "1627207:28321;20509:28315",
                                "1627207:28321:颜色分类:白色;20509:28315:尺码:M（成人）")}}});
    items.append(QJsonObject{{"num_iid", kPlain},
                             {"title", "围巾"},
                             {"outer_id", "P2"},
                             {"price", "15.00"},
                             {"num", 7},
                             {"skus", QJsonArray{}}});
    items.append(QJsonObject{
        {"num_iid", kCoded},
        {"title", "帽子"},
        {"outer_id", "C3"},
        {"price", "9.00"},
        {"num", 4},
        {"skus", QJsonArray{sku(803, "1627207:28320", "1627207:28320:颜色分类:黑色")}}});
    // Fillers continue the ids from kAliased + 3 and have no SKUs, so configure(41) adds 38 of
    // them.
    for (int i = 3; i < count; ++i) {
        items.append(QJsonObject{
            {"num_iid", kAliased + i}, {"title", "填充"}, {"price", "1.00"}, {"num", 1}});
    }
    // One application, one shop named kNick holding the items, and one member of that shop.
    const QJsonObject root{
        {"applications", QJsonArray{QJsonObject{{"app_key", "21800001"},
                                                {"app_secret", "5f5c602be8d749222032b62b750166f6"},
                                                {"name", "test"}}}},
        {"shops",
         QJsonArray{QJsonObject{
             {"nick", kNick}, {"domain", "xm"}, {"search_layout", "current"}, {"items", items}}}},
        {"members", QJsonArray{QJsonObject{{"name", kNick}, {"password", "x"}, {"shop", kNick}}}}};
    return QJsonDocument(root).toJson();
}

QString scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return QStringLiteral("<none>");
    return query.value(0).toString();
}

} // namespace

class TestTargetDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fullModeColourAndSize_data();
    void fullModeColourAndSize();
    void fortyOneItemsInThreeRequests();
    void readBatchSetsTheIdsPerRead_data();
    void readBatchSetsTheIdsPerRead();
    void simpleAndFullRows_data();
    void simpleAndFullRows();
    void fullModeRefreshesConfiguredItems();
    void rowOwner_data();
    void rowOwner();
    void rowsTaggedInAnotherCase();
    void simpleModeSkipsOtherSellersItems();
    void sellerMismatchKeepsPreviousRows();
    void merchantCodes_data();
    void merchantCodes();
    void cancelKeepsPreviousRows();
    void refusals();
    void brokenRepliesAreSentAgain_data();
    void brokenRepliesAreSentAgain();
    void unreadableSkuIsSkippedAndCounted_data();
    void unreadableSkuIsSkippedAndCounted();

private:
    void configure(int count, int shopSize = 3);
    void startAndWait(TargetDownloadJob::Options options);
    QStringList rows(const QString &owner);
    QList<int> requestSizes();

    // cleanup releases engine, sandbox, database and directory in that order: no job outlives the
    // database, and the database is closed before its directory goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    std::unique_ptr<SandboxServer> m_sandbox;
    SessionSettings m_settings;
    std::unique_ptr<JobPanels> m_panels;
    std::unique_ptr<DebugLog> m_log;
    FakePrompter m_prompter;
    std::unique_ptr<PipelineEngine> m_engine;
    QStringList m_captions;
    // Written by the job's ended hook; stays empty when the job never starts.
    std::optional<TargetDownloadSummary> m_summary;
    // Called when the engine reports its first completed unit; the cancel test uses it to stop a
    // run midway.
    std::function<void()> m_afterFirstReply;
};

void TestTargetDownload::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    m_prompter = {};
    m_settings = {};
    // The settings are emptied before open; the sandbox's keys and addresses are written in
    // afterwards.
    QVERIFY(m_data->open(m_prompter, m_settings));
    m_sandbox = std::make_unique<SandboxServer>();
    // A zero from listen fails the test at once.
    QVERIFY(m_sandbox->listen() != 0);
    m_settings.AppKey = m_sandbox->demoAppKey();
    m_settings.AppSecret = m_sandbox->demoAppSecret();
    m_settings.ApiUrl = m_sandbox->gatewayUrl();
    m_settings.ApiReferer = m_sandbox->baseUrl();
    m_settings.CurrentAccount = kNick;
    m_panels = std::make_unique<JobPanels>();
    m_log = std::make_unique<DebugLog>(&m_settings);
    m_engine = std::make_unique<PipelineEngine>(m_settings, *m_panels, *m_log, m_prompter);
    // Short step and retry times keep whole runs, and the resends in the fault tests, quick.
    Timing fast;
    fast.targetDownloadStepMs = 5;
    fast.retryTickMs = 1;
    m_engine->setTiming(fast);
    m_captions.clear();
    m_summary.reset();
    m_afterFirstReply = {};
    connect(&m_panels->target(), &ProgressState::captionChanged, this,
            [this](const QString &caption) { m_captions.append(caption); });
    // done counts completed units; only the first triggers m_afterFirstReply.
    connect(m_engine.get(), &PipelineEngine::unitCompleted, this, [this](int done) {
        if (done == 1 && m_afterFirstReply)
            m_afterFirstReply();
    });
}

void TestTargetDownload::cleanup()
{
    m_engine.reset();
    m_sandbox.reset();
    m_data.reset();
    m_dir.reset();
}

// The shop holds `shopSize` items; the first `count` of them are configured and checked.
void TestTargetDownload::configure(int count, int shopSize)
{
    QString error;
    // The shop always holds at least shopSize items, so configure(3) provides the three special
    // items whatever count is.
    QVERIFY2(m_sandbox->loadSeedJson(seed(qMax(count, shopSize)), &error), qPrintable(error));
    m_settings.SessionKey = m_sandbox->createSession(kNick);
    QVERIFY(!m_settings.SessionKey.isEmpty());
    QSqlQuery insert(m_data->db());
    // Each configured item becomes a checked row (bCheck=1) with an empty title, keyed by num_iid
    // as text.
    insert.prepare(QStringLiteral("insert into TB_URL(Tag,uGroup,bCheck,num_iid,title) "
                                  "values(1,1,1,?,'')"));
    for (int i = 0; i < count; ++i) {
        insert.addBindValue(QString::number(kAliased + i));
        QVERIFY(insert.exec());
    }
}

void TestTargetDownload::startAndWait(TargetDownloadJob::Options options)
{
    m_summary.reset();
    TargetDownloadJob::Hooks hooks;
    hooks.ended = [this](const TargetDownloadSummary &summary) {
        m_summary = summary;
    };
    // The engine takes the job; the hook fills m_summary when the job ends.
    const auto result = m_engine->start(std::make_unique<TargetDownloadJob>(
        m_data->db(), m_settings.CurrentAccount, m_prompter, m_log.get(), options, hooks));
    // A refused start returns at once with m_summary empty, which the refusal tests check.
    if (result != PipelineEngine::StartResult::Started)
        return;
    QEventLoop loop;
    connect(m_engine.get(), &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
    // The loop ends on jobEnded or after 20 s. It is skipped when the job already ended inside
    // start.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!m_summary)
        loop.exec();
    QVERIFY(m_summary.has_value());
}

// The rows of one owner, one text per row, sorted.
QStringList TestTargetDownload::rows(const QString &owner)
{
    QSqlQuery query(m_data->db());
    // Each row becomes one text of its columns joined by '|', with prices fixed to two decimals.
    // The order is num_iid, sku_id, color, sku, num, price, Item_Price, outer_id, oldcode, title,
    // outer_id_sku, approve_status, is_fenxiao.
    query.prepare(QStringLiteral(
        "select num_iid||'|'||sku_id||'|'||color||'|'||sku||'|'||num||'|'||printf('%.2f',price)||"
        "'|'||printf('%.2f',Item_Price)||'|'||outer_id||'|'||oldcode||'|'||title||'|'||"
        "outer_id_sku||'|'||approve_status||'|'||is_fenxiao from TB_Object where UserID=?"));
    query.addBindValue(owner);
    query.exec();
    QStringList rows;
    while (query.next())
        rows.append(query.value(0).toString());
    // Sorted so the comparisons ignore row order.
    rows.sort();
    return rows;
}

QList<int> TestTargetDownload::requestSizes()
{
    QList<int> sizes;
    for (const auto &request : m_sandbox->requestLog()) {
        // Only calls under /router count; each gives the number of comma-separated ids in its
        // num_iids.
        if (request.path.startsWith(u"/router"))
            sizes.append(request.params.value(QStringLiteral("num_iids")).split(u',').size());
    }
    return sizes;
}

void TestTargetDownload::fullModeColourAndSize_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("size");

    // Each property is two ids, a name and a value joined by ':', and properties are separated by
    // ';'. An alias entry has two ids and the alias text.
    const QString blackXl = QStringLiteral("1:11:颜色分类:黑色;2:22:尺码:XL（成人）");
    // Without an alias, the colour is the colour property's value. The size is the last property's
    // value with its bracketed part dropped: "XL".
    QTest::newRow("no alias") << blackXl << ""
                              << "黑色"
                              << "XL";
    // An alias replaces the colour only when both its ids match the colour property's, here 1:11;
    // the 3:3 entry is ignored.
    QTest::newRow("first property aliased") << blackXl << "3:3:x;1:11:经典黑"
                                            << "经典黑"
                                            << "XL";
    // 1:12 names another value of the same property, so the colour stays the plain value.
    QTest::newRow("alias of another value") << blackXl << "1:12:白"
                                            << "黑色"
                                            << "XL";
    // Both property names here are recognised, so only their values are returned.
    QTest::newRow("plain colour name") << "1:11:颜色:红;2:22:鞋码:40"
                                       << ""
                                       << "红"
                                       << "40";
    // With no colour property, the colour is empty and the size is still the last property's
    // value.
    QTest::newRow("no colour: the last property") << "2:22:尺码:S"
                                                  << ""
                                                  << ""
                                                  << "S";
    // A size under an unrecognised property name keeps its name: "长度:1米".
    QTest::newRow("other size name kept") << "1:11:颜色分类:蓝;5:55:长度:1米"
                                          << ""
                                          << "蓝"
                                          << "长度:1米";
    // An empty value stays empty and never takes the next property for its own.
    QTest::newRow("empty colour value before the size") << "1:11:颜色分类:;2:22:尺码:S"
                                                        << ""
                                                        << ""
                                                        << "S";
    // The matching alias has an empty value, which gives an empty colour rather than the next
    // entry's.
    QTest::newRow("empty alias before another") << blackXl << "1:11:;2:22:大码"
                                                << ""
                                                << "XL";
}

void TestTargetDownload::fullModeColourAndSize()
{
    QFETCH(QString, names);
    QFETCH(QString, alias);
    QFETCH(QString, colour);
    QFETCH(QString, size);
    QCOMPARE(TargetItemReply::aliasedColour(names, TargetItemReply::aliases(alias)), colour);
    QCOMPARE(TargetItemReply::lastPropertySize(names), size);
}

void TestTargetDownload::fortyOneItemsInThreeRequests()
{
    configure(41);
    // The options are the mode and the no-outer-id flag, here off.
    startAndWait({Mode::Simple, false});
    // Three SKU reads, then the 39 items that returned no SKU are read as items.
    QCOMPARE(requestSizes(), (QList<int>{20, 20, 1, 20, 19}));
    QCOMPARE(m_captions.value(0), QStringLiteral("店铺:XiaoMei\r\n正在下载中...(0%)"));
    // After the first of the three SKU reads, the caption reports 33 percent.
    QCOMPARE(m_captions.value(1), QStringLiteral("正在下载目标店铺宝贝数据...(33%)"));
    QVERIFY(m_summary->replaced);
    QCOMPARE(m_prompter.texts().value(m_prompter.texts().size() - 1),
             TargetDownloadJob::completionMessage());
    // A finished run writes parameter 2, the time that failed and cancelled runs leave unchanged.
    QVERIFY(!ParameterStore(m_data->db()).read(2).isEmpty());
}

void TestTargetDownload::readBatchSetsTheIdsPerRead_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("readBatch");
    QTest::addColumn<QList<int>>("sizes");
    // The SKU reads take up to 40 IDs; the items without SKUs are read 20 a call as before.
    QTest::newRow("simple, 40") << false << 40 << QList<int>{40, 1, 20, 19};
    // With 15, the SKU reads are 15, 15, 11, followed by the same 20 and 19.
    QTest::newRow("simple, 15") << false << 15 << QList<int>{15, 15, 11, 20, 19};
    // The full mode's item reads take 20 at most.
    QTest::newRow("full, 40") << true << 40 << QList<int>{20, 20, 1};
    QTest::newRow("full, 15") << true << 15 << QList<int>{15, 15, 11};
}

void TestTargetDownload::readBatchSetsTheIdsPerRead()
{
    QFETCH(bool, full);
    QFETCH(int, readBatch);
    QFETCH(QList<int>, sizes);
    configure(41);
    TargetDownloadJob::Options options{full ? Mode::Full : Mode::Simple, false};
    options.readBatch = readBatch;
    startAndWait(options);
    QCOMPARE(requestSizes(), sizes);
    QVERIFY(m_summary->replaced);
}

void TestTargetDownload::simpleAndFullRows_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");

    // In simple mode, kAliased takes the configured "CFG" code and title, the plain colour, the
    // barcode as SKU code, a 0.00 item price and is_fenxiao 0. kCoded has no configured code or
    // title, and its only property is the colour, so its size is empty.
    QTest::newRow("simple")
        << int(Mode::Simple)
        << QStringList{"700000000001|801|黑色|M|4|20.00|0.00|CFG|CFG|配置标题|B801|onsale|0",
                       "700000000001|802|白色|M|4|20.00|0.00|CFG|CFG|配置标题|B802|onsale|0",
                       "700000000002||||7|15.00|15.00|P2|P2|围巾|P2|onsale|0",
                       "700000000003|803|黑色||4|20.00|0.00||||B803|onsale|0"};
    // Full mode takes K100, the alias, the SKU outer_id, the item price and is_fenxiao from the
    // reply. kPlain gets no oldcode, and kCoded's size is its colour property, name and all.
    QTest::newRow("full")
        << int(Mode::Full)
        << QStringList{"700000000001|801|经典黑|M|4|20.00|20.00|K100|K100|连衣裙|S801|onsale|1",
                       "700000000001|802|白色|M|4|20.00|20.00|K100|K100|连衣裙|S802|onsale|1",
                       "700000000002||||7|15.00|15.00|P2||围巾|P2|onsale|0",
                       "700000000003|803|黑色|颜色分类:黑色|4|20.00|9.00|C3||帽子|S803|onsale|0"};
}

// Simple mode takes titles and codes from the configured items (the reply has none) and never
// an alias; full mode takes them from the reply. An item without SKUs gives one row in both
// (simple mode reads it as an item, with the item's own code and title).
void TestTargetDownload::simpleAndFullRows()
{
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    configure(3);
    QSqlQuery set(m_data->db());
    // Only kAliased gets a configured title and code; the other items keep the empty ones
    // configure wrote.
    QVERIFY(set.exec(QStringLiteral("update TB_URL set title='配置标题', outer_id='CFG' where "
                                    "num_iid='700000000001'")));
    startAndWait({Mode(mode), false});
    QVERIFY(m_summary->replaced);
    QCOMPARE(rows(kNick), expected);
}

void TestTargetDownload::fullModeRefreshesConfiguredItems()
{
    configure(3);
    QSqlQuery set(m_data->db());
    // 'null' in outer_id2 is the empty-code marker.
    QVERIFY(set.exec(
        QStringLiteral("update TB_URL set outer_id2='null' where num_iid='700000000003'")));
    startAndWait({Mode::Full, false});
    // Full mode writes the reply's code, title, seller and status back into the configured row.
    QCOMPARE(scalar(m_data->db(),
                    "select outer_id||'|'||title||'|'||nick||'|'||approve_status from TB_URL "
                    "where num_iid='700000000001'"),
             QStringLiteral("K100|连衣裙|XiaoMei|onsale"));
    // The empty-code marker keeps the configured item without a code.
    QCOMPARE(scalar(m_data->db(), "select outer_id from TB_URL where num_iid='700000000003'"),
             QString());
}

void TestTargetDownload::rowOwner_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("owner");
    // An account "seller:clerk" is accepted for its seller, and the rows carry the whole account
    // text.
    QTest::newRow("clerk of the seller") << "xiaomei:客服01"
                                         << "xiaomei:客服01";
    // Tagged with the account as stored, which every reader looks rows up by.
    QTest::newRow("seller in other case") << "XIAOMEI"
                                          << "XIAOMEI";
}

void TestTargetDownload::rowOwner()
{
    QFETCH(QString, account);
    QFETCH(QString, owner);
    configure(3);
    m_settings.CurrentAccount = account;
    startAndWait({Mode::Full, false});
    QVERIFY(m_summary->replaced);
    // Four rows: kAliased's two SKUs, kPlain's item row and kCoded's SKU, all under the account as
    // given.
    QCOMPARE(rows(owner).size(), 4);
    QCOMPARE(scalar(m_data->db(), "select count(*) from TB_Object"), QStringLiteral("4"));
}

// Rows an older download tagged with the seller's spelling are replaced by the next download,
// and repaired at the next start before that.
void TestTargetDownload::rowsTaggedInAnotherCase()
{
    configure(3);
    QSqlQuery setUp(m_data->db());
    // The account is stored as 'xiaomei', unlike the rows' 'XiaoMei'.
    QVERIFY(setUp.exec(QStringLiteral("insert into _Account(UserName) values('xiaomei')")));
    QVERIFY(setUp.exec(QStringLiteral("insert into TB_Object(UserID,num_iid,sku_id) "
                                      "values('XiaoMei','1','1'),('XiaoMei','2','2'),"
                                      "('someone','3','3')")));
    // The query is dropped so nothing uses the connection while the data module is closed and
    // reopened.
    setUp = QSqlQuery();
    m_data.reset();
    m_data = std::make_unique<DataModule>(m_dir->path());
    QVERIFY(m_data->open(m_prompter, m_settings));
    // Reopening retags the rows with the stored spelling and leaves another owner's row alone.
    QCOMPARE(scalar(m_data->db(), "select group_concat(UserID,',') from (select UserID from "
                                  "TB_Object order by Uniqid)"),
             QStringLiteral("xiaomei,xiaomei,someone"));

    QSqlQuery older(m_data->db());
    // One row is then tagged in a third spelling. The download replaces the seller's rows in every
    // spelling, leaving the four new ones plus 'someone''s row.
    QVERIFY(older.exec(QStringLiteral("update TB_Object set UserID='XIAOMEI' where num_iid='1'")));
    m_settings.CurrentAccount = QStringLiteral("xiaomei");
    startAndWait({Mode::Full, false});
    QVERIFY(m_summary->replaced);
    QCOMPARE(rows(QStringLiteral("xiaomei")).size(), 4);
    QCOMPARE(scalar(m_data->db(), "select count(*) from TB_Object where UserID<>'someone'"),
             QStringLiteral("4"));
}

// The simple mode's replies name no seller: configured items known to be another shop's are
// not asked for, and the user hears which they are.
void TestTargetDownload::simpleModeSkipsOtherSellersItems()
{
    configure(3);
    QSqlQuery set(m_data->db());
    // 'xiaomei' differs from kNick only in case and counts as the account's own; 小丽 marks kCoded
    // as another seller's.
    QVERIFY(
        set.exec(QStringLiteral("update TB_URL set nick='xiaomei' where num_iid='700000000001'")));
    QVERIFY(set.exec(QStringLiteral("update TB_URL set nick='小丽' where num_iid='700000000003'")));
    startAndWait({Mode::Simple, false});
    QVERIFY(m_summary->replaced);
    QCOMPARE(m_summary->otherSellerItems, QStringList{QStringLiteral("700000000003")});
    // 700000000002 has no SKUs in this shop: its row is the item's own.
    QCOMPARE(scalar(m_data->db(), "select group_concat(distinct num_iid) from TB_Object"),
             QStringLiteral("700000000001,700000000002"));
    // One SKU read for kAliased and kPlain, then an item read of kPlain alone.
    QCOMPARE(requestSizes(), (QList<int>{2, 1}));
    QCOMPARE(m_prompter.shown.last().icon, Prompter::Icon::Warning);
    // The completion message gains a line naming the skipped item, and the prompt carries a
    // warning icon.
    QCOMPARE(
        m_prompter.texts().last(),
        TargetDownloadJob::completionMessage() +
            QStringLiteral("\r\n有 1 个目标宝贝不属于帐号 XiaoMei 的店铺,未下载: 700000000003"));

    // Nothing of the account's own: nothing is asked for.
    QVERIFY(set.exec(QStringLiteral("update TB_URL set nick='小丽'")));
    const int requests = requestSizes().size();
    startAndWait({Mode::Simple, false});
    // The job is not started, no request is sent, and the message counts all three items.
    QVERIFY(!m_summary.has_value());
    QCOMPARE(requestSizes().size(), requests);
    QVERIFY(m_prompter.texts().last().startsWith(QStringLiteral("有 3 个目标宝贝不属于帐号")));
}

void TestTargetDownload::sellerMismatchKeepsPreviousRows()
{
    configure(41, 41);
    // The seller part before the colon, "other", is not the shop's nick, so the job refuses after
    // its first reply.
    m_settings.CurrentAccount = QStringLiteral("other:客服");
    QSqlQuery prior(m_data->db());
    QVERIFY(prior.exec(QStringLiteral("insert into TB_Object(UserID,num_iid,sku_id) "
                                      "values('other:客服','1','2')")));
    // Parameter 2 gets a known earlier value, to show that the refused run leaves it alone.
    ParameterStore(m_data->db()).seed(2, {}, {});
    ParameterStore(m_data->db()).write(2, QStringLiteral("2020/01/01 00:00:00"));
    startAndWait({Mode::Full, false});
    QCOMPARE(m_summary->outcome, JobOutcome::Failed);
    QVERIFY(m_summary->refused);
    // One request and one prompt: the job stops at the first reply and says so once.
    QCOMPARE(requestSizes().size(), 1);
    QCOMPARE(m_prompter.shown.size(), 1);
    QVERIFY(
        m_prompter.texts()
            .value(m_prompter.texts().size() - 1)
            .startsWith(TargetDownloadJob::sellerMismatchMessage(QStringLiteral("other"), kNick)));
    // The prior row survives; count and owner joined give "1other:客服".
    QCOMPARE(scalar(m_data->db(), "select count(*)||UserID from TB_Object"),
             QStringLiteral("1other:客服"));
    QCOMPARE(ParameterStore(m_data->db()).read(2), QStringLiteral("2020/01/01 00:00:00"));
    // The target panel ends hidden.
    QVERIFY(!m_panels->target().isVisible());
}

void TestTargetDownload::merchantCodes_data()
{
    QTest::addColumn<bool>("noOuterId");
    QTest::addColumn<QString>("override"); // of the aliased item
    QTest::addColumn<QString>("aliasedCode");
    QTest::addColumn<QString>("codedCode");

    // The empty-code marker clears kAliased's code, which otherwise comes from the reply; kCoded
    // keeps C3.
    QTest::newRow("empty-code marker") << false << "null"
                                       << ""
                                       << "C3";
    // An override is trimmed and replaces the reply's code.
    QTest::newRow("override") << false << " OVR "
                              << "OVR"
                              << "C3";
    // With the no-outer-id option, no code is taken from the reply, so both items are empty.
    QTest::newRow("no outer id") << true << ""
                                 << ""
                                 << "";
    // An override is still used under the no-outer-id option.
    QTest::newRow("no outer id, override kept") << true << "OVR"
                                                << "OVR"
                                                << "";
}

void TestTargetDownload::merchantCodes()
{
    QFETCH(bool, noOuterId);
    QFETCH(QString, override);
    QFETCH(QString, aliasedCode);
    QFETCH(QString, codedCode);
    configure(3);
    QSqlQuery set(m_data->db());
    // Only kAliased gets the row's override text; an empty text sets none.
    set.prepare(QStringLiteral("update TB_URL set outer_id2=? where num_iid='700000000001'"));
    set.addBindValue(override);
    QVERIFY(set.exec());
    startAndWait({Mode::Full, noOuterId});
    QVERIFY(m_summary->replaced);
    const QString sql =
        QStringLiteral("select group_concat(distinct outer_id) from TB_Object where num_iid='%1'");
    QCOMPARE(scalar(m_data->db(), sql.arg(kAliased)), aliasedCode);
    QCOMPARE(scalar(m_data->db(), sql.arg(kCoded)), codedCode);
}

void TestTargetDownload::cancelKeepsPreviousRows()
{
    // A full run first sets the rows and the time that a cancelled run must leave untouched.
    configure(41, 41);
    startAndWait({Mode::Full, false});
    const QStringList before = rows(kNick);
    const QString time = ParameterStore(m_data->db()).read(2);
    QSqlQuery change(m_data->db());
    // Unchecking kAliased makes the next run's rows differ, so a cancelled run that wrote anything
    // would show.
    QVERIFY(change.exec(QStringLiteral("update TB_URL set bCheck=0 where num_iid='700000000001'")));
    // The cancel is issued once the engine reports its first completed unit.
    m_afterFirstReply = [this] {
        m_engine->cancel();
    };
    QTest::qWait(1100); // a new start time
    startAndWait({Mode::Full, false});
    QCOMPARE(m_summary->outcome, JobOutcome::Cancelled);
    QCOMPARE(rows(kNick), before);
    // The last-download time stays the first run's.
    QCOMPARE(ParameterStore(m_data->db()).read(2), time);
    QCOMPARE(m_prompter.texts().value(m_prompter.texts().size() - 1),
             TargetDownloadJob::incompleteMessage());
    // No table whose name ends in "Staging" is left behind.
    QCOMPARE(scalar(m_data->db(), "select count(*) from sqlite_master where name like '%Staging'"),
             QStringLiteral("0"));
}

void TestTargetDownload::brokenRepliesAreSentAgain_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("skip"); // calls let through first
    QTest::addColumn<QString>("logged");
    using F = SandboxFault;
    // Each fault is tried in both modes.
    for (const Mode mode : {Mode::Full, Mode::Simple}) {
        const char *name = mode == Mode::Full ? "full" : "simple";
        QTest::addRow("%s: an item not asked for", name)
            << int(mode) << int(F::ForeignItem) << 0 << "which its request did not ask for";
        // A skip of 1 lets the first call through, so the second call receives the first call's
        // reply.
        QTest::addRow("%s: the previous batch's reply", name)
            << int(mode) << int(F::StaleReply) << 1 << "which its request did not ask for";
        QTest::addRow("%s: SKU elements of another name", name)
            << int(mode) << int(F::RenamedSku) << 0 << "a list of <sku> holds <SKU>";
    }
}

// A reply that names an item the request did not ask for, or whose SKU list holds anything
// but SKUs, is not read: it is sent again, and the run ends with exactly the shop's rows.
void TestTargetDownload::brokenRepliesAreSentAgain()
{
    QFETCH(int, mode);
    QFETCH(int, fault);
    QFETCH(int, skip);
    QFETCH(QString, logged);
    configure(41);
    startAndWait({Mode(mode), false});
    // A clean run gives the exact rows and call count to compare with.
    QVERIFY(m_summary->isComplete());
    const QStringList exact = rows(kNick);
    const QList<int> calls = requestSizes();
    m_sandbox->clearRequestLog();
    m_log->clear();

    SandboxFaultPlan plan;
    plan.fault = SandboxFault(fault);
    plan.skip = skip;
    m_sandbox->injectFault(plan);
    startAndWait({Mode(mode), false});
    QVERIFY(m_summary->isComplete());
    QCOMPARE(rows(kNick), exact);
    // The broken reply costs exactly one extra call: its resend.
    QCOMPARE(requestSizes().size(), calls.size() + 1);
    // The debug log must state the reason for the resend; on failure, all its lines are printed.
    QVERIFY2(std::any_of(m_log->lines().cbegin(), m_log->lines().cend(),
                         [&](const QString &line) { return line.contains(logged); }),
             qPrintable(m_log->lines().join(u'\n')));
}

void TestTargetDownload::refusals()
{
    // A blank account is refused before anything starts.
    m_settings.CurrentAccount = QStringLiteral("  ");
    startAndWait({});
    QCOMPARE(m_prompter.texts().value(m_prompter.texts().size() - 1),
             QStringLiteral("请选择登录帐号."));
    m_settings.CurrentAccount = kNick;
    // With the right account but no configured items (configure is not called), the job is refused
    // again, and neither start gives a summary.
    startAndWait({});
    QCOMPARE(m_prompter.texts().value(m_prompter.texts().size() - 1),
             QStringLiteral("没有配置目标店铺下载源,请进入<配置目标店铺下载源>进行配置勾选"));
    QVERIFY(!m_summary.has_value());
}

void TestTargetDownload::unreadableSkuIsSkippedAndCounted_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("argument");
    using F = SandboxFault;
    // Only simple mode is tried with a SKU lacking num_iid.
    QTest::newRow("simple: SKU without num_iid") << int(Mode::Simple) << int(F::NoNumIid) << "";
    for (const Mode mode : {Mode::Simple, Mode::Full}) {
        const char *name = mode == Mode::Full ? "full" : "simple";
        QTest::addRow("%s: SKU ID of 5,000 digits", name) << int(mode) << int(F::BadSkuId) << "";
        // The argument sets the bad SKU id; an empty one leaves the fault's own, which the row
        // name gives as 5,000 digits.
        QTest::addRow("%s: SKU ID of 21 digits", name)
            << int(mode) << int(F::BadSkuId) << "123456789012345678901";
    }
}

// A SKU the reply does not tie to an item, or whose ID is no marketplace ID, is left out and
// counted: the run says so and is not whole.
void TestTargetDownload::unreadableSkuIsSkippedAndCounted()
{
    QFETCH(int, mode);
    QFETCH(int, fault);
    QFETCH(QString, argument);
    configure(3);
    startAndWait({Mode(mode), false});
    // Baseline rows from a clean run.
    QVERIFY(m_summary->isComplete());
    const QStringList exact = rows(kNick);

    SandboxFaultPlan plan;
    plan.fault = SandboxFault(fault);
    plan.argument = argument;
    m_sandbox->injectFault(plan);
    startAndWait({Mode(mode), false});
    QVERIFY(m_summary->replaced);
    // The run still replaces the rows, but counts the one left-out SKU and is not complete.
    QCOMPARE(m_summary->skippedSkus, 1);
    QVERIFY(!m_summary->isComplete());
    const QStringList after = rows(kNick);
    QCOMPARE(after.size(), exact.size() - 1);
    // Every remaining row matches a baseline row, so only the bad SKU's row is missing.
    for (const QString &row : after)
        QVERIFY2(exact.contains(row), qPrintable(row));
}

QTEST_GUILESS_MAIN(TestTargetDownload)
#include "TestTargetDownload.moc"
