// `stocksync plan --accounts` against the sandbox with two own shops: one source download a
// cycle, then each account's upload with the session key kept for it. An account whose key
// has expired is reported on its own line and left untouched, the other is synced; once a new
// key is kept, it is synced too.
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "support/CliShopFolder.h"
#include "support/FakePrompter.h"
#include "support/TinyHttpServer.h"
#include "sync/PlanAccounts.h"
#include "sync/SupplierShop.h"
#include "target/ShopAccounts.h"
#include "target/StoredSessionKey.h"

#include <QJsonArray>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

#include <csignal>

using namespace SupplierShop;

class TestPlanAccounts : public QObject, private CliShopFolder
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void expiredAccountIsReportedAndUntouchedWhileTheOtherIsSynced();
    void refusedKeyWaitsForANewOne();
    void keptChoiceIsThePlansDefault();
    void unknownAccountIsAUsageError();
    void accountWithoutKeyIsItsOwnFailedCycle();
    void accountChangesWaitForTheRunningPlanAndCarryItsChoice();
    void refreshTargetSeesASaleSinceTheLastWrite();

private:
    // Keeps `key` for the second shop; the first stays the current account.
    void keepSecondKey(const QString &key);
    QList<int> secondQuantities() const;

    QString m_secondKey;
};

void TestPlanAccounts::init()
{
    setUpShop(seedWithTwoShops(), {});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run({"items", "add", "--side", "source",
                  QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(kSupplierItem)})
                 .status,
             0);
    QCOMPARE(run({"account", "add", kSecondShop}, "pw\n").status, 0);
    m_secondKey = m_sandbox->createSession(kSecondShop, {"item"});
    keepSecondKey(m_secondKey);
    bool written = true;
    withDatabase([&](QSqlDatabase db) {
        // The supplier's item carries the own items' code.
        written = QSqlQuery(db).exec("update TB_URL set outer_id2='O1001'");
        written = written && writeSecondShopRows(db);
    });
    QVERIFY(written);
    m_sandbox->clearRequestLog();
}

void TestPlanAccounts::cleanup()
{
    tearDownShop();
}

void TestPlanAccounts::keepSecondKey(const QString &key)
{
    QCOMPARE(run({"account", "use", kSecondShop}).status, 0);
    QCOMPARE(run({"session", "set"}, key + "\n").status, 0);
    QCOMPARE(run({"account", "use", UploadShop::kNick}).status, 0);
}

QList<int> TestPlanAccounts::secondQuantities() const
{
    QList<int> quantities;
    for (const SecondShopSku &sku : kSecondSkus)
        quantities.append(m_sandbox->skuQuantity(sku.skuId));
    return quantities;
}

void TestPlanAccounts::expiredAccountIsReportedAndUntouchedWhileTheOtherIsSynced()
{
    TinyHttpServer receiver;
    receiver.setAnswer("/hook", {200, "{}", {}, false});
    QCOMPARE(run({"config", "set", "notify-url", receiver.url("/hook")}).status, 0);
    m_sandbox->expireSession(m_secondKey);
    const CliRun ran = run({"plan", "--once", "--download", "--upload", "--accounts", "all"});
    QVERIFY2(ran.status == 1, qPrintable(ran.err + ran.out));
    const QStringList lines = ran.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(" cycle 1 [测试小店]: download completed (rows written: 3), "
                                  "upload completed (sent: 1, succeeded: 2, failed: 0)"),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(" cycle 1 [二号店]: download completed (rows written: 3), "
                                  "upload failed (sent: 0, succeeded: 0, failed: 0; the session "
                                  "key was refused or has expired") &&
                 lines.at(1).endsWith(" - FAILED"),
             qPrintable(lines.at(1)));

    // The first shop holds the supplier's quantities; the second is as it was.
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        if (sku.skuId != 0)
            QCOMPARE(m_sandbox->skuQuantity(sku.skuId), quantityAfterUpload(sku));
    }
    QCOMPARE(secondQuantities(), (QList<int>{4, 3, 6}));
    // The download went without a shop's key; the expired key was sent once, and was no write.
    const auto log = m_sandbox->requestLog();
    QCOMPARE(log.first().params.value("method"), "taobao.item.skus.get");
    QVERIFY(!log.first().params.contains("session"));
    QStringList withExpiredKey;
    for (const auto &request : log) {
        if (request.params.value("session") == m_secondKey)
            withExpiredKey.append(request.params.value("method"));
    }
    QCOMPARE(withExpiredKey.size(), 1);
    QVERIFY(!withExpiredKey.first().contains("update"));
    // Only the synced shop's changes are journalled, under its name.
    QStringList journalled;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        QVERIFY(q.exec("select UserID from TB_SyncJournal"));
        while (q.next())
            journalled.append(q.value(0).toString());
    });
    QCOMPARE(journalled, (QStringList{UploadShop::kNick, UploadShop::kNick}));
    // The alerts name the shop they concern: the expired one's session and failed upload.
    QStringList alerts;
    for (const QByteArray &body : receiver.requestBodies) {
        const QJsonObject alert = QJsonDocument::fromJson(body).object();
        alerts.append(alert.value("event").toString() + ' ' + alert.value("account").toString());
    }
    alerts.sort();
    QCOMPARE(alerts, (QStringList{"failed 二号店", "session 二号店"}));

    // A new key kept for the second shop: the next run syncs it, in the order asked, and the
    // first has nothing left to do.
    keepSecondKey(m_sandbox->createSession(kSecondShop, {"item"}));
    const CliRun again =
        run({"plan", "--once", "--download", "--upload", "--accounts", "二号店, 测试小店"});
    QVERIFY2(again.status == 0, qPrintable(again.err + again.out));
    const QStringList next = again.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(next.size(), 2);
    QVERIFY2(next.at(0).endsWith("[二号店]: download completed (rows written: 3), upload "
                                 "completed (sent: 1, succeeded: 3, failed: 0)"),
             qPrintable(next.at(0)));
    QVERIFY2(next.at(1).endsWith("[测试小店]: download completed (rows written: 3), upload "
                                 "nothing to do"),
             qPrintable(next.at(1)));
    QCOMPARE(secondQuantities(), (QList<int>{7, 5, 9}));
}

// A plan that runs on keeps a refused key's account out of its next cycles, without asking
// the marketplace again, until another key is kept.
void TestPlanAccounts::refusedKeyWaitsForANewOne()
{
    DataModule data(m_dir->path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    PlanAccounts accounts(data.db(), data.cipher());
    QString error;
    QVERIFY(accounts.choose("二号店", UploadShop::kNick, &error));
    QString blocked;
    QCOMPARE(accounts.keyFor(kSecondShop, &blocked), m_secondKey);
    QVERIFY(blocked.isEmpty());
    accounts.noteRefused(kSecondShop, m_secondKey);
    accounts.keyFor(kSecondShop, &blocked);
    QVERIFY(blocked.startsWith(PlanAccounts::refusedText()));
    // The first shop is not concerned.
    accounts.keyFor(UploadShop::kNick, &blocked);
    QVERIFY(blocked.isEmpty());

    QVERIFY(StoredSessionKey(data.db(), data.cipher()).set(kSecondShop, "6100new", &error));
    QCOMPARE(accounts.keyFor(kSecondShop, &blocked), "6100new");
    QVERIFY(blocked.isEmpty());
}

// `config set plan-accounts` keeps the accounts for a plan without --accounts; "current" goes
// back to the default.
void TestPlanAccounts::keptChoiceIsThePlansDefault()
{
    QCOMPARE(run({"config", "set", "plan-accounts", "nobody"}).status, 2);
    QCOMPARE(run({"config", "set", "plan-accounts", "二号店,测试小店"}).status, 0);
    QVERIFY(run({"config", "show"}).out.contains("plan-accounts = 二号店,测试小店"));
    const CliRun both = run({"plan", "--once", "--download", "--upload"});
    QVERIFY2(both.status == 0, qPrintable(both.err + both.out));
    const QStringList lines = both.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).contains("[二号店]: download completed") &&
                 lines.at(1).contains("[测试小店]: download completed"),
             qPrintable(both.out));
    QCOMPARE(secondQuantities(), (QList<int>{7, 5, 9}));

    QCOMPARE(run({"config", "set", "plan-accounts", "current"}).status, 0);
    QVERIFY(run({"config", "show"}).out.contains("plan-accounts = current"));
    const CliRun current = run({"plan", "--once", "--download", "--upload"});
    QVERIFY2(current.out.contains(" cycle 1: download completed") &&
                 current.out.count(" cycle 1") == 1,
             qPrintable(current.out));
}

void TestPlanAccounts::unknownAccountIsAUsageError()
{
    const CliRun unknown = run({"plan", "--once", "--accounts", "测试小店,nobody"});
    QCOMPARE(unknown.status, 2);
    QVERIFY2(unknown.err.contains("没有这个店铺帐号: nobody"), qPrintable(unknown.err));
    QCOMPARE(run({"plan", "--once", "--accounts"}).status, 2);
    QVERIFY(m_sandbox->requestLog().isEmpty());
}

// The only account of the plan has no key kept: not a refused start but that account's failed
// cycle, in its line and a session alert; the plan would go on.
void TestPlanAccounts::accountWithoutKeyIsItsOwnFailedCycle()
{
    TinyHttpServer receiver;
    receiver.setAnswer("/hook", {200, "{}", {}, false});
    QCOMPARE(run({"config", "set", "notify-url", receiver.url("/hook")}).status, 0);
    QCOMPARE(run({"account", "use", kSecondShop}).status, 0);
    QCOMPARE(run({"session", "clear"}).status, 0);
    QCOMPARE(run({"account", "use", UploadShop::kNick}).status, 0);
    const CliRun ran = run({"plan", "--once", "--download", "--upload", "--accounts", "二号店"});
    QCOMPARE(ran.status, 1);
    QVERIFY2(ran.out.contains("[二号店]: download completed") &&
                 ran.out.contains("upload failed (no session key kept"),
             qPrintable(ran.out + ran.err));
    QTRY_VERIFY(!receiver.requestBodies.isEmpty());
    QStringList alerts;
    for (const QByteArray &body : receiver.requestBodies) {
        const QJsonObject alert = QJsonDocument::fromJson(body).object();
        alerts.append(alert.value("event").toString() + ' ' + alert.value("account").toString());
    }
    QVERIFY2(alerts.contains("session 二号店"), qPrintable(alerts.join(',')));
    QCOMPARE(secondQuantities(), (QList<int>{4, 3, 6}));
}

// A plan in another process holds the folder through its cycle: an account removed meanwhile
// waits for it (and is refused, naming the plan, when the cycle outlasts the wait). Between
// cycles the change goes through; the kept choice follows a rename and drops a removed name.
void TestPlanAccounts::accountChangesWaitForTheRunningPlanAndCarryItsChoice()
{
    QCOMPARE(run({"config", "set", "plan-accounts", "测试小店,二号店"}).status, 0);
    SandboxFaultPlan slow;
    slow.fault = SandboxFault::Delay;
    slow.argument = QStringLiteral("8000");
    slow.method = QStringLiteral("taobao.item.skus.get");
    m_sandbox->injectFault(slow);
    QProcess plan;
    plan.start(QStringLiteral(CLI_RUNNER),
               {"--data-dir", m_dir->path(), "plan", "--download", "--upload", "--minutes", "5"});
    QVERIFY(plan.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_sandbox->requestLog().isEmpty(), 10000);
    const CliRun refused = run({"account", "remove", kSecondShop});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("另一个进程正在写入这个数据文件夹"), qPrintable(refused.err));
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += plan.readAllStandardError()).contains("plan: next cycle at "),
                             30000);

    // Renamed between cycles: the kept choice follows the new name.
    {
        DataModule data(m_dir->path());
        FakePrompter prompter;
        SessionSettings settings;
        QVERIFY(data.open(prompter, settings));
        ShopAccounts accounts(data.db(), data.cipher());
        AccountDraft draft;
        draft.id = accounts.find(kSecondShop)->uniqid;
        draft.name = QStringLiteral("三号店");
        draft.password = ShopAccounts::passwordPlaceholder();
        QString error;
        QVERIFY2(accounts.save(draft, &error), qPrintable(error));
    }
    QVERIFY(run({"config", "show"}).out.contains("plan-accounts = 测试小店,三号店"));
    const CliRun removed = run({"account", "remove", "三号店"});
    QCOMPARE(removed.status, 0);
    QVERIFY2(removed.err.contains("removed from the plan's accounts (plan-accounts): 三号店"),
             qPrintable(removed.err));
    QVERIFY(run({"config", "show"}).out.contains("plan-accounts = 测试小店"));
    ::kill(pid_t(plan.processId()), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(plan.state() == QProcess::NotRunning, 10000);
    QCOMPARE(plan.exitCode(), 0);
}

// `config set plan-refresh-target on`: a sale in the own shop after the plan's last write is
// read before the upload and written over, by a real `plan --once`; off, no line reads the shop.
void TestPlanAccounts::refreshTargetSeesASaleSinceTheLastWrite()
{
    const CliRun first =
        run({"plan", "--once", "--download", "--upload", "--accounts", kSecondShop});
    QVERIFY2(first.status == 0, qPrintable(first.err + first.out));
    QVERIFY2(!first.out.contains("refresh"), qPrintable(first.out));
    QCOMPARE(secondQuantities(), (QList<int>{7, 5, 9}));

    QCOMPARE(run({"config", "set", "plan-refresh-target", "yes"}).status, 2);
    QVERIFY(run({"config", "show"}).out.contains("plan-refresh-target = off"));
    QCOMPARE(run({"config", "set", "plan-refresh-target", "on"}).status, 0);
    QVERIFY(run({"config", "show"}).out.contains("plan-refresh-target = on"));
    // The stored rows say 7; the shop sold two since.
    QVERIFY(m_sandbox->sellSku(kSecondSkus.first().skuId, 2));

    QProcess plan;
    plan.start(QStringLiteral(CLI_RUNNER), {"--data-dir", m_dir->path(), "plan", "--once",
                                            "--download", "--upload", "--accounts", kSecondShop});
    // The sandbox answers from this process's event loop.
    QTRY_VERIFY_WITH_TIMEOUT(plan.state() == QProcess::NotRunning, 60000);
    const QString out = QString::fromUtf8(plan.readAllStandardOutput());
    const QString err = QString::fromUtf8(plan.readAllStandardError());
    QVERIFY2(plan.exitStatus() == QProcess::NormalExit && plan.exitCode() == 0,
             qPrintable(err + out));
    QVERIFY2(
        out.contains(" cycle 1 [二号店]: download completed (rows written: 3), refresh completed "
                     "(items read: 1, quantities changed: 1), upload completed (sent: 1, "),
        qPrintable(out));
    QVERIFY2(err.contains("stock upload (the own shop's quantities read first)"), qPrintable(err));
    QCOMPARE(secondQuantities(), (QList<int>{7, 5, 9}));
}

QTEST_GUILESS_MAIN(TestPlanAccounts)
#include "TestPlanAccounts.moc"
