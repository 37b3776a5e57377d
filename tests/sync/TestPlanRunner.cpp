// The plan's cycle as both faces run it: two own shops after one source download, one line of
// the first shop held (two supplier SKUs disagree), the second shop's key expired. Each
// account's line, the journal and the alerts say the same thing whichever face runs it, and
// the session settings handed to the runner are never changed.
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "source/ItemUrlList.h"
#include "source/SourceDownloadJob.h"
#include "support/FakePrompter.h"
#include "support/TinyHttpServer.h"
#include "sync/AlertSender.h"
#include "sync/AlertSettings.h"
#include "sync/PlanAccounts.h"
#include "sync/PlanRunner.h"
#include "sync/SupplierShop.h"
#include "sync/SyncJournal.h"
#include "target/StoredSessionKey.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace SupplierShop;

class TestPlanRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void heldLineAndExpiredKeyFailTheirAccountsOnly();
    void missingAccountFailsItsLineAndIsAlerted();
    void refusedKeyIsSentOnceAndAlertedOnce();
    void longBanHoldsTheNextCycleAndIsAlerted();

private:
    // `limitWait`: the longest ban a job waits out; below 0 the engine's own rule.
    std::unique_ptr<PlanRunner> makeRunner(int limitWait = -1);
    // Runs `cycles` cycles of a fresh runner (the plan's interval counted in milliseconds).
    QList<SyncPlanCycle> runCycle(int cycles = 1);
    QList<QJsonObject> alerts() const;

    std::unique_ptr<SandboxServer> m_sandbox;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    std::unique_ptr<TinyHttpServer> m_receiver;
    FakePrompter m_prompter;
    SessionSettings m_settings;
    JobPanels m_panels;
    std::unique_ptr<DebugLog> m_log;
    std::unique_ptr<PipelineEngine> m_engine;
    std::unique_ptr<AlertSender> m_alertSender;
    QString m_firstKey;
    QString m_secondKey;
};

void TestPlanRunner::init()
{
    m_sandbox = std::make_unique<SandboxServer>();
    QString error;
    QVERIFY2(m_sandbox->loadSeedJson(seedWithTwoShops(), &error), qPrintable(error));
    QVERIFY(m_sandbox->listen() != 0);
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    m_settings = {};
    m_prompter = {};
    QVERIFY(m_data->open(m_prompter, m_settings));
    m_data->config().setOverride(AppConfig::Key::GatewayUrl, m_sandbox->gatewayUrl());
    m_data->config().setOverride(AppConfig::Key::Pair1AppKey, "21800001");
    m_data->config().setOverride(AppConfig::Key::Pair1AppSecret,
                                 "5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e");
    m_settings.AppKey = "21800001";
    m_settings.AppSecret = "5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e";
    m_settings.ApiUrl = m_sandbox->gatewayUrl();
    QCOMPARE(ItemUrlList::fromConfig(m_data->config())
                 .add(m_data->db(), 0, 1,
                      {QStringLiteral("http://item.taobao.com/item.htm?id=%1").arg(kSupplierItem)}),
             1);
    QMap<QString, qint64> uniqids;
    QVERIFY(writeShopRows(m_data->db(), {}, &uniqids));
    QVERIFY(writeSecondShopRows(m_data->db()));
    QVERIFY(QSqlQuery(m_data->db()).exec("update TB_URL set outer_id2='O1001'"));
    QSqlQuery accounts(m_data->db());
    accounts.prepare("insert into _Account(UserName) values(?),(?)");
    accounts.addBindValue(UploadShop::kNick);
    accounts.addBindValue(kSecondShop);
    QVERIFY(accounts.exec());
    m_firstKey = m_sandbox->createSession(UploadShop::kNick, {"item"});
    m_secondKey = m_sandbox->createSession(kSecondShop, {"item"});
    StoredSessionKey keys(m_data->db(), m_data->cipher());
    QVERIFY(keys.set(UploadShop::kNick, m_firstKey, &error));
    QVERIFY(keys.set(kSecondShop, m_secondKey, &error));
    SyncPlanSettings plan;
    plan.minutes = 5;
    plan.downloadSource = true;
    plan.uploadStock = true;
    QVERIFY(plan.store(m_data->db()));

    m_receiver = std::make_unique<TinyHttpServer>();
    m_receiver->setAnswer("/hook", {200, "ok", {}, false});
    AlertSettings alerts;
    alerts.url = m_receiver->url("/hook");
    QVERIFY(alerts.store(m_data->db(), m_data->cipher()));

    // The account in use is the first shop, as a start-up leaves it.
    m_settings.CurrentAccount = UploadShop::kNick;
    m_log = std::make_unique<DebugLog>(&m_settings);
    m_engine = std::make_unique<PipelineEngine>(m_settings, m_panels, *m_log, m_prompter);
    m_alertSender = std::make_unique<AlertSender>(m_log.get());
}

void TestPlanRunner::cleanup()
{
    m_alertSender.reset();
    m_engine.reset();
    m_log.reset();
    m_receiver.reset();
    m_data.reset();
    m_dir.reset();
    m_sandbox.reset();
}

std::unique_ptr<PlanRunner> TestPlanRunner::makeRunner(int limitWait)
{
    PlanRunner::Context context;
    context.limitWaitSeconds = limitWait;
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
    auto runner = std::make_unique<PlanRunner>(std::move(context), std::move(face));
    runner->plan().setConfirmStart(false);
    runner->plan().setOnError(SyncPlan::OnError::WaitForNextInterval);
    runner->reloadAlertSettings();
    // After the download, a second supplier SKU under the first shop's red L codes with
    // another quantity: that one line must not be sent.
    connect(runner.get(), &PlanRunner::sourceDownloadEnded, this, [this] {
        QVERIFY(QSqlQuery(m_data->db())
                    .exec("insert into TB_Source(outer_id,color,sku,outer_id_sku,oldcode,num,"
                          "price,approve_status) values('O1001 ','红色','L','X','',3,80,"
                          "'onsale')"));
    });
    return runner;
}

QList<SyncPlanCycle> TestPlanRunner::runCycle(int cycles)
{
    auto runner = makeRunner();
    Timing fast;
    fast.planTickMs = 1;
    runner->plan().setTiming(fast);
    QList<SyncPlanCycle> lines;
    connect(&runner->plan(), &SyncPlan::cycleEnded, this,
            [&lines](const SyncPlanCycle &cycle) { lines.append(cycle); });
    QSignalSpy finished(&runner->plan(), &SyncPlan::cycleFinished);
    if (!runner->plan().start())
        return {};
    runner->plan().runNow();
    while (finished.size() < cycles) {
        if (!finished.wait(20000))
            return {};
    }
    runner->plan().cancel();
    // The cycle's alerts are on their way.
    QDeadlineTimer deadline(10000);
    while (m_alertSender->pending() > 0 && !deadline.hasExpired())
        QTest::qWait(20);
    return lines;
}

QList<QJsonObject> TestPlanRunner::alerts() const
{
    QList<QJsonObject> sent;
    for (const QByteArray &body : std::as_const(m_receiver->requestBodies))
        sent.append(QJsonDocument::fromJson(body).object());
    return sent;
}

void TestPlanRunner::heldLineAndExpiredKeyFailTheirAccountsOnly()
{
    QString error;
    QVERIFY(PlanAccounts::storeChoice(m_data->db(), "all", &error));
    QVERIFY(m_sandbox->expireSession(m_secondKey));
    const SessionSettings before = m_settings;

    using Result = SyncPlanCycle::StepResult;
    const QList<SyncPlanCycle> lines = runCycle();
    QCOMPARE(lines.size(), 2);
    const SyncPlanCycle &first = lines.at(0);
    const SyncPlanCycle &second = lines.at(1);
    QCOMPARE(first.account, UploadShop::kNick);
    QCOMPARE(first.download, Result::Completed);
    // One line not sent: the first shop's cycle failed, though its other lines were written.
    QCOMPARE(first.upload, Result::Failed);
    QVERIFY2(first.uploadDetail.contains("not sent: 1"), qPrintable(first.uploadDetail));
    QCOMPARE(m_sandbox->skuQuantity(2001), 10);
    QCOMPARE(m_sandbox->skuQuantity(2003), 9);
    QCOMPARE(second.account, kSecondShop);
    QCOMPARE(second.upload, Result::Failed);
    QVERIFY2(second.uploadDetail.contains(PlanAccounts::refusedText()),
             qPrintable(second.uploadDetail));
    QList<int> secondShop;
    for (const SecondShopSku &sku : kSecondSkus)
        secondShop.append(m_sandbox->skuQuantity(sku.skuId));
    QCOMPARE(secondShop, (QList<int>{4, 3, 6}));

    // Each line is journalled under its own shop's name: the first shop's writes and its held
    // line as not sent; nothing of the second shop as written.
    QList<SyncJournalEntry> journal;
    QVERIFY(SyncJournal::read(m_data->db(), {}, &journal, &error));
    QVERIFY(!journal.isEmpty());
    bool heldJournalled = false;
    int firstWritten = 0;
    for (const SyncJournalEntry &entry : std::as_const(journal)) {
        QVERIFY(entry.account == UploadShop::kNick || entry.account == kSecondShop);
        if (entry.account == kSecondShop)
            QVERIFY2(!entry.error.isEmpty(), qPrintable(entry.skuId));
        else if (entry.error.isEmpty())
            ++firstWritten;
        heldJournalled = heldJournalled || (entry.skuId == "2001" && !entry.error.isEmpty());
    }
    QVERIFY(heldJournalled);
    QVERIFY(firstWritten > 0);

    // The alerts: each shop's failed upload, and the expired key once.
    QStringList events;
    for (const QJsonObject &alert : alerts())
        events.append(alert.value("event").toString() + ' ' + alert.value("account").toString());
    QVERIFY2(events.contains("failed " + UploadShop::kNick), qPrintable(events.join(',')));
    QVERIFY2(events.contains("failed " + kSecondShop), qPrintable(events.join(',')));
    QCOMPARE(events.count("session " + kSecondShop), 1);
    // The handed session settings are as they were.
    QCOMPARE(m_settings.CurrentAccount, before.CurrentAccount);
    QCOMPARE(m_settings.SessionKey, before.SessionKey);
    QCOMPARE(m_settings.TowerSuffix, before.TowerSuffix);
}

void TestPlanRunner::missingAccountFailsItsLineAndIsAlerted()
{
    QString error;
    QVERIFY(PlanAccounts::storeChoice(m_data->db(), UploadShop::kNick + ",二号店", &error));
    // The second shop is deleted after the choice was kept: no fall-back, its own failed line.
    QVERIFY(QSqlQuery(m_data->db()).exec("delete from _Account where UserName='二号店'"));
    const QList<SyncPlanCycle> lines = runCycle();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1).account, kSecondShop);
    QCOMPARE(lines.at(1).upload, SyncPlanCycle::StepResult::Failed);
    QCOMPARE(lines.at(1).uploadDetail, PlanAccounts::missingText(kSecondShop));
    bool alerted = false;
    for (const QJsonObject &alert : alerts())
        alerted =
            alerted || (alert.value("event") == "failed" && alert.value("account") == kSecondShop &&
                        alert.value("text").toString().contains(kSecondShop));
    QVERIFY(alerted);
}

// One long-running plan over one account whose key expired: the key goes out once, is alerted
// once and dropped, and each later cycle fails its line without sending it again.
void TestPlanRunner::refusedKeyIsSentOnceAndAlertedOnce()
{
    QVERIFY(m_sandbox->expireSession(m_firstKey));
    const QList<SyncPlanCycle> lines = runCycle(2);
    QCOMPARE(lines.size(), 2);
    for (const SyncPlanCycle &line : lines) {
        QCOMPARE(line.account, UploadShop::kNick);
        QVERIFY(!line.succeeded());
    }
    // The refused key was dropped, as `download target` drops one: the later line says so.
    QVERIFY2(lines.at(1).uploadDetail.startsWith("no session key kept"),
             qPrintable(lines.at(1).uploadDetail));
    QCOMPARE(StoredSessionKey(m_data->db(), m_data->cipher()).load(UploadShop::kNick), QString());
    int withKey = 0;
    for (const auto &request : m_sandbox->requestLog())
        withKey += request.params.value("session") == m_firstKey ? 1 : 0;
    QCOMPARE(withKey, 1);
    int sessionAlerts = 0;
    for (const QJsonObject &alert : alerts())
        sessionAlerts += alert.value("event") == "session" ? 1 : 0;
    QCOMPARE(sessionAlerts, 1);
}

// A ban longer than the plan waits out: the upload fails at once, a `limited` alert says when the
// ban ends, and no cycle begins before then, however often the interval comes round.
void TestPlanRunner::longBanHoldsTheNextCycleAndIsAlerted()
{
    QString error;
    const std::optional<SandboxFaultPlan> ban =
        SandboxFaultPlan::parse("taobao.item.quantity.update:ban=600", &error);
    QVERIFY2(ban, qPrintable(error));
    m_sandbox->injectFault(*ban);
    auto runner = makeRunner(5);
    Timing fast;
    fast.planTickMs = 1;
    runner->plan().setTiming(fast);
    QList<SyncPlanCycle> lines;
    connect(&runner->plan(), &SyncPlan::cycleEnded, this,
            [&lines](const SyncPlanCycle &cycle) { lines.append(cycle); });
    QSignalSpy finished(&runner->plan(), &SyncPlan::cycleFinished);
    QVERIFY(runner->plan().start());
    runner->plan().runNow();
    QVERIFY(finished.wait(20000));
    // The interval (300 ticks of 1 ms) comes round and goes by while the ban lasts: the count
    // starts again at each cycle's beginning.
    QTRY_VERIFY_WITH_TIMEOUT(runner->plan().counter() > 600, 10000);
    QCOMPARE(finished.size(), 1);
    runner->plan().cancel();
    QDeadlineTimer deadline(10000);
    while (m_alertSender->pending() > 0 && !deadline.hasExpired())
        QTest::qWait(20);

    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).upload, SyncPlanCycle::StepResult::Failed);
    bool limited = false;
    for (const QJsonObject &alert : alerts())
        limited = limited || (alert.value("event") == "limited" &&
                              alert.value("text").toString().contains("接口调用受限"));
    QVERIFY(limited);
}

QTEST_GUILESS_MAIN(TestPlanRunner)
#include "TestPlanRunner.moc"
