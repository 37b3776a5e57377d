// The plan's opt-in read of the own shop before each account's upload: a sale made in the shop
// after the last target download is seen and written over, the read costs one call per 20
// items, nothing is read when the option is off, and a read that fails stops that account's
// upload only.
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "source/ItemUrlList.h"
#include "support/FakePrompter.h"
#include "support/TinyHttpServer.h"
#include "sync/AlertSender.h"
#include "sync/AlertSettings.h"
#include "sync/PlanAccounts.h"
#include "sync/PlanRunner.h"
#include "sync/SyncPlanSettings.h"
#include "target/StoredSessionKey.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The big shop is the own shop for the single-account tests. The last test uploads to both shops.
const QString kBigShop = QStringLiteral("自家店");
const QString kSmallShop = QStringLiteral("二号店");
constexpr int kBigItems = 41; // three reads: 20, 20 and 1 items
// Each SKU starts at this quantity, both in the sandbox and in the stored target and source rows.
// No line differs until a test calls sellSku.
constexpr int kQuantity = 5;

// One SKU of one own shop. The same list feeds the sandbox seed and the stored rows, so the two
// always describe identical stock.
struct OwnSku
{
    QString shop;
    qint64 numIid;
    qint64 skuId;
};

// The big shop's items hold one SKU each; the small shop's one item two.
QList<OwnSku> ownSkus()
{
    QList<OwnSku> skus;
    for (int i = 0; i < kBigItems; ++i)
        skus.append({kBigShop, 7001 + i, 8001 + i});
    // The small shop's only item, 7201, carries two SKUs, 8201 and 8202.
    skus.append({kSmallShop, 7201, 8201});
    skus.append({kSmallShop, 7201, 8202});
    return skus;
}

// Builds the sandbox seed JSON with both shops, one login member per shop, and the application
// whose key and secret init also puts into the session settings.
QByteArray seed()
{
    QJsonArray shops;
    QJsonArray members;
    for (const QString &shop : {kBigShop, kSmallShop}) {
        // Items are grouped per shop from the flat SKU list.
        QHash<qint64, QJsonArray> skusOf;
        QList<qint64> items;
        for (const OwnSku &sku : ownSkus()) {
            if (sku.shop != shop)
                continue;
            // The QHash keeps no order, so `items` records each item ID the first time it appears,
            // and items are emitted in SKU order.
            if (!skusOf.contains(sku.numIid))
                items.append(sku.numIid);
            skusOf[sku.numIid].append(
                QJsonObject{{"sku_id", sku.skuId},
                            {"properties", QStringLiteral("20509:%1").arg(sku.skuId)},
                            {"properties_name", QStringLiteral("20509:%1:尺码:M").arg(sku.skuId)},
                            {"quantity", kQuantity},
                            {"price", "10"}});
        }
        QJsonArray shopItems;
        for (const qint64 numIid : items)
            shopItems.append(QJsonObject{{"num_iid", numIid},
                                         {"title", QStringLiteral("宝贝%1").arg(numIid)},
                                         {"outer_id", QStringLiteral("O%1").arg(numIid)},
                                         {"approve_status", "onsale"},
                                         {"price", "10"},
                                         {"num", kQuantity * skusOf.value(numIid).size()},
                                         {"skus", skusOf.value(numIid)}});
        shops.append(QJsonObject{{"nick", shop}, {"items", shopItems}});
        members.append(QJsonObject{{"name", shop}, {"password", "x"}, {"shop", shop}});
    }
    const QJsonObject root{
        {"applications", QJsonArray{QJsonObject{{"app_key", "21800001"},
                                                {"app_secret", "5f5c602be8d749222032b62b750166f6"},
                                                {"name", "test"}}}},
        {"shops", shops},
        {"members", members}};
    return QJsonDocument(root).toJson();
}

// Every SKU downloaded as its shop holds it, and paired by SKU code with a source row that
// offers the same quantity: at the last target download no line differed.
bool writeRows(QSqlDatabase db)
{
    // Each SKU gets code S<skuId>. It writes one target row under its shop's account and one
    // source row with the same outer_id O<numIid>, empty colour, size M and code, both at
    // kQuantity.
    for (const OwnSku &sku : ownSkus()) {
        const QString code = QStringLiteral("S%1").arg(sku.skuId);
        QSqlQuery target(db);
        target.prepare("insert into TB_Object(bCheck,title,outer_id,color,sku,outer_id_sku,UserID,"
                       "approve_status,num,price,num_iid,sku_id,sku_properties,oldcode,is_fenxiao,"
                       "Item_Price) values(0,'宝贝',?,'','M',?,?,'onsale',?,'10',?,?,'','',0,0)");
        for (const QVariant &value :
             QVariantList{QStringLiteral("O%1").arg(sku.numIid), code, sku.shop, kQuantity,
                          QString::number(sku.numIid), QString::number(sku.skuId)})
            target.addBindValue(value);
        QSqlQuery source(db);
        source.prepare("insert into TB_Source(outer_id,color,sku,outer_id_sku,oldcode,num,price,"
                       "approve_status) values(?,'','M',?,'',?,'10','onsale')");
        for (const QVariant &value :
             QVariantList{QStringLiteral("O%1").arg(sku.numIid), code, kQuantity})
            source.addBindValue(value);
        // Returns false as soon as either insert fails, so init's QVERIFY stops before any
        // half-written pair is used.
        if (!target.exec() || !source.exec())
            return false;
    }
    return true;
}

} // namespace

// init and cleanup give every test a fresh sandbox, temporary data folder, database and engine, so
// sales and faults never carry over between tests.
class TestPlanRefresh : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void saleSinceTheDownloadIsSeenAndWrittenOver();
    void offByDefaultReadsNothing();
    void failedReadStopsThatAccountsUploadOnly();

private:
    // Stores a five-minute plan that skips the source download and uploads stock. `refreshTarget`
    // switches the pre-upload read. `accounts` is a comma-joined list of account names.
    void storePlan(bool refreshTarget, const QString &accounts);
    // Runs one plan cycle and returns the line each account reported, or an empty list if the plan
    // did not start or finish.
    QList<SyncPlanCycle> runCycle();
    // Sandbox requests whose `method` parameter equals the given API method, in log order.
    QList<SandboxServer::LoggedRequest> requestsOf(const QString &method) const;

    std::unique_ptr<SandboxServer> m_sandbox;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    std::unique_ptr<TinyHttpServer> m_receiver;
    // Held by value and reset at the start of init, before DataModule::open uses them.
    FakePrompter m_prompter;
    SessionSettings m_settings;
    JobPanels m_panels;
    std::unique_ptr<DebugLog> m_log;
    std::unique_ptr<PipelineEngine> m_engine;
    std::unique_ptr<AlertSender> m_alertSender;
};

void TestPlanRefresh::init()
{
    m_sandbox = std::make_unique<SandboxServer>();
    QString error;
    QVERIFY2(m_sandbox->loadSeedJson(seed(), &error), qPrintable(error));
    // listen returns the bound port; zero means the sandbox could not listen.
    QVERIFY(m_sandbox->listen() != 0);
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    m_settings = {};
    m_prompter = {};
    QVERIFY(m_data->open(m_prompter, m_settings));
    // Points the data folder's gateway at the sandbox, so every API call the plan makes lands in
    // its request log.
    m_data->config().setOverride(AppConfig::Key::GatewayUrl, m_sandbox->gatewayUrl());
    m_settings.AppKey = "21800001";
    m_settings.AppSecret = "5f5c602be8d749222032b62b750166f6";
    m_settings.ApiUrl = m_sandbox->gatewayUrl();
    // The plan's start checks want a configured source item; these cycles only upload.
    QCOMPARE(ItemUrlList::fromConfig(m_data->config())
                 .add(m_data->db(), 0, 1, {QStringLiteral("http://item.taobao.com/item.htm?id=9")}),
             1);
    QVERIFY(writeRows(m_data->db()));
    // Each shop needs an account row and a stored session key created by the sandbox with the
    // "item" scope. Without these, the plan has no account to upload for.
    StoredSessionKey keys(m_data->db(), m_data->cipher());
    for (const QString &shop : {kBigShop, kSmallShop}) {
        QSqlQuery account(m_data->db());
        account.prepare("insert into _Account(UserName) values(?)");
        account.addBindValue(shop);
        QVERIFY(account.exec());
        QVERIFY(keys.set(shop, m_sandbox->createSession(shop, {"item"}), &error));
    }

    m_receiver = std::make_unique<TinyHttpServer>();
    // The alert receiver always answers 200. The last test reads the bodies it collected.
    m_receiver->setAnswer("/hook", {200, "ok", {}, false});
    AlertSettings alerts;
    alerts.url = m_receiver->url("/hook");
    QVERIFY(alerts.store(m_data->db(), m_data->cipher()));

    m_settings.CurrentAccount = kBigShop;
    m_log = std::make_unique<DebugLog>(&m_settings);
    // The engine keeps references to the settings, panels, log and prompter, so these are created
    // earlier and must outlive it.
    m_engine = std::make_unique<PipelineEngine>(m_settings, m_panels, *m_log, m_prompter);
    m_alertSender = std::make_unique<AlertSender>(m_log.get());
}

// Teardown runs in dependency order. The alert sender and engine go before the log they use, the
// database before the folder that holds it, and the sandbox last.
void TestPlanRefresh::cleanup()
{
    m_alertSender.reset();
    m_engine.reset();
    m_log.reset();
    m_receiver.reset();
    m_data.reset();
    m_dir.reset();
    m_sandbox.reset();
}

void TestPlanRefresh::storePlan(bool refreshTarget, const QString &accounts)
{
    SyncPlanSettings plan;
    plan.minutes = 5;
    plan.downloadSource = false;
    plan.uploadStock = true;
    plan.refreshTarget = refreshTarget;
    QString error;
    QVERIFY2(plan.store(m_data->db(), &error), qPrintable(error));
    QVERIFY2(PlanAccounts::storeChoice(m_data->db(), accounts, &error), qPrintable(error));
}

QList<SyncPlanCycle> TestPlanRefresh::runCycle()
{
    PlanRunner::Context context;
    context.db = m_data->db();
    context.cipher = &m_data->cipher();
    context.engine = m_engine.get();
    context.session = &m_settings;
    context.prompter = &m_prompter;
    context.log = m_log.get();
    context.alertSender = m_alertSender.get();
    PlanRunner::Face face;
    face.busy = [this] {
        return m_panels.isBusy();
    };
    // The runner is local to one cycle, so every call starts from the stored plan and accounts.
    PlanRunner runner(std::move(context), std::move(face));
    runner.reloadAlertSettings();
    // Without this, starting the plan would wait for a confirmation the test never gives.
    runner.plan().setConfirmStart(false);
    runner.plan().setOnError(SyncPlan::OnError::WaitForNextInterval);
    QList<SyncPlanCycle> lines;
    // Every account of the cycle emits one line. The tests expect one line for one account and two
    // lines for two.
    connect(&runner.plan(), &SyncPlan::cycleEnded, this,
            [&lines](const SyncPlanCycle &cycle) { lines.append(cycle); });
    QSignalSpy finished(&runner.plan(), &SyncPlan::cycleFinished);
    if (!runner.plan().start())
        return {};
    runner.plan().runNow();
    // The signal may already have arrived during runNow, so waiting happens only when the spy is
    // still empty. A 30-second timeout yields an empty list, which fails the callers' size checks.
    if (finished.isEmpty() && !finished.wait(30000))
        return {};
    runner.plan().cancel();
    QDeadlineTimer deadline(10000);
    // Alerts are sent asynchronously. Waiting up to 10 seconds for the queue to drain ensures the
    // receiver has the bodies before the test inspects them.
    while (m_alertSender->pending() > 0 && !deadline.hasExpired())
        QTest::qWait(20);
    return lines;
}

QList<SandboxServer::LoggedRequest> TestPlanRefresh::requestsOf(const QString &method) const
{
    QList<SandboxServer::LoggedRequest> found;
    for (const auto &request : m_sandbox->requestLog()) {
        if (request.params.value("method") == method)
            found.append(request);
    }
    return found;
}

// The sale takes item 7003's SKU 8003 from 5 to 3. The read must notice that one change, and the
// upload must restore 5 from the source.
void TestPlanRefresh::saleSinceTheDownloadIsSeenAndWrittenOver()
{
    storePlan(true, kBigShop);
    // A buyer took two units after the last target download: the stored row still says 5.
    QVERIFY(m_sandbox->sellSku(8003, 2));

    const QList<SyncPlanCycle> lines = runCycle();
    QCOMPARE(lines.size(), 1);
    const SyncPlanCycle &line = lines.first();
    using Result = SyncPlanCycle::StepResult;
    QCOMPARE(line.refresh, Result::Completed);
    QVERIFY2(line.refreshDetail.contains("items read: 41, quantities changed: 1"),
             qPrintable(line.refreshDetail));
    QCOMPARE(line.upload, Result::Completed);
    QVERIFY(line.succeeded());
    QCOMPARE(m_sandbox->skuQuantity(8003), kQuantity);
    // The neighbouring SKU was never touched, so it keeps its quantity.
    QCOMPARE(m_sandbox->skuQuantity(8004), kQuantity);

    // ⌈41/20⌉ reads of 20, 20 and 1 items before the upload's own read of the one item it
    // writes; one write.
    const auto reads = requestsOf("taobao.item.skus.get");
    QCOMPARE(reads.size(), 4);
    QList<qsizetype> asked;
    for (const auto &read : reads)
        asked.append(read.params.value("num_iids").split(',').size());
    // The list holds the three refresh batches over 41 items, then the upload's own read of the
    // single changed item.
    QCOMPARE(asked, (QList<qsizetype>{20, 20, 1, 1}));
    QCOMPARE(reads.last().params.value("num_iids"), "7003");
    // Exactly one stock write, whichever of the two update methods the upload picked.
    QCOMPARE(requestsOf("taobao.item.quantity.update").size() +
                 requestsOf("taobao.skus.quantity.update").size(),
             1);
    // The stored rows are the shop's again, for this account only.
    QSqlQuery stored(m_data->db());
    // The refreshed row, now 3, was written over by the upload and is back at 5.
    QVERIFY(stored.exec("select num from TB_Object where sku_id='8003'"));
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).toInt(), kQuantity);
}

// With the option off, the stored row still says 5, matches the source, and the upload finds
// nothing to change.
void TestPlanRefresh::offByDefaultReadsNothing()
{
    storePlan(false, kBigShop);
    // A folder where nothing wrote the choice reads it as off.
    QVERIFY(QSqlQuery(m_data->db()).exec("delete from _Parameter where NM=104"));
    QVERIFY(!SyncPlanSettings::load(m_data->db()).refreshTarget);
    QVERIFY(m_sandbox->sellSku(8003, 2));

    const QList<SyncPlanCycle> lines = runCycle();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().refresh, SyncPlanCycle::StepResult::NotIncluded);
    QCOMPARE(lines.first().upload, SyncPlanCycle::StepResult::NothingToDo);
    // No call at all: the line looked equal, and the shop keeps its drift.
    QCOMPARE(m_sandbox->requestLog().size(), 0);
    QCOMPARE(m_sandbox->skuQuantity(8003), kQuantity - 2);
}

void TestPlanRefresh::failedReadStopsThatAccountsUploadOnly()
{
    // Both shops have a sale: the big shop on SKU 8003 (5 to 3) and the small shop on SKU 8201 (5
    // to 4).
    storePlan(true, kBigShop + u',' + kSmallShop);
    QVERIFY(m_sandbox->sellSku(8003, 2));
    QVERIFY(m_sandbox->sellSku(8201, 1));
    // The big shop's first read is refused (not a passing fault: no retry).
    QString error;
    // The fault refuses the first SKU read once. That read is the big shop's, since it is listed
    // first.
    const auto refused =
        SandboxFaultPlan::parse("taobao.item.skus.get:error=missing-arguments:1", &error);
    QVERIFY2(refused, qPrintable(error));
    m_sandbox->injectFault(*refused);

    const QList<SyncPlanCycle> lines = runCycle();
    QCOMPARE(lines.size(), 2);
    using Result = SyncPlanCycle::StepResult;
    QCOMPARE(lines.at(0).account, kBigShop);
    QCOMPARE(lines.at(0).refresh, Result::Failed);
    // The failed read skips only this account's upload; the next account still runs.
    QCOMPARE(lines.at(0).upload, Result::Skipped);
    QVERIFY(!lines.at(0).succeeded());
    QCOMPARE(lines.at(1).account, kSmallShop);
    QCOMPARE(lines.at(1).refresh, Result::Completed);
    QCOMPARE(lines.at(1).upload, Result::Completed);
    // Nothing went to the big shop; the small shop's sale was seen and written over.
    QCOMPARE(m_sandbox->skuQuantity(8003), kQuantity - 2);
    // The small shop's read saw 4, and its upload restored the source's 5.
    QCOMPARE(m_sandbox->skuQuantity(8201), kQuantity);
    // Every write went to the small shop's item 7201.
    for (const auto &write :
         requestsOf("taobao.item.quantity.update") + requestsOf("taobao.skus.quantity.update"))
        QCOMPARE(write.params.value("num_iid"), "7201");
    // Nothing of the failed read was kept.
    QSqlQuery stored(m_data->db());
    QVERIFY(stored.exec("select num from TB_Object where sku_id='8003'"));
    QVERIFY(stored.next());
    // The stored row for 8003 still says 5, not the shop's 3, because the failed read wrote
    // nothing back.
    QCOMPARE(stored.value(0).toInt(), kQuantity);

    bool alerted = false;
    // At least one alert must report the big shop's failed read with the expected text, and no
    // alert may name the small shop, which succeeded.
    for (const QByteArray &body : std::as_const(m_receiver->requestBodies)) {
        const QJsonObject alert = QJsonDocument::fromJson(body).object();
        alerted =
            alerted || (alert.value("event") == "failed" && alert.value("account") == kBigShop &&
                        alert.value("text").toString().contains("读取目标店铺最新库存失败"));
        QVERIFY2(alert.value("account") != kSmallShop, qPrintable(QString::fromUtf8(body)));
    }
    QVERIFY(alerted);
}

// Builds the test runner with a non-GUI application object, enough for sockets, timers and the
// database.
QTEST_GUILESS_MAIN(TestPlanRefresh)
#include "TestPlanRefresh.moc"
