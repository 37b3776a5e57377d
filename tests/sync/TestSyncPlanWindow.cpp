// The sync plan from the main window: its settings dialog, a plan run against the sandbox on a
// desktop without a tray (the state in the caption and status bar, cancel there), the tray
// icon's menu and animation, and the "同步记录" window.
#include "api/PipelineEngine.h"
#include "app/MainWindow.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "source/ItemUrlList.h"
#include "store/ParameterStore.h"
#include "support/FakePrompter.h"
#include "support/TinyHttpServer.h"
#include "sync/AlertSettingsView.h"
#include "sync/RunSummaryDialog.h"
#include "sync/SupplierShop.h"
#include "sync/SyncJournal.h"
#include "sync/SyncJournalModel.h"
#include "sync/SyncJournalWindow.h"
#include "sync/SyncPlan.h"
#include "sync/SyncPlanDialog.h"
#include "sync/PlanAccounts.h"
#include "target/StoredSessionKey.h"
#include "sync/SyncTrayView.h"
#include "target/ComparisonCriteria.h"
#include "target/ComparisonView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QHeaderView>
#include <QScrollBar>
#include <QToolButton>

// Qt Test cases for the scheduled sync plan as seen through its user interface: the plan dialog's
// stored parameters, alert settings and account choice; plan runs driven from the main window
// against a sandbox gateway; the tray view's menu and animation; the journal window with its
// filters, export and undo; and the run summary dialog's column widths. Before each case, init
// starts a fresh sandbox and opens a data module in a new temporary directory. That module's
// configuration points the gateway and the Pair1 key and secret at the sandbox, and cleanup tears
// all three down in reverse. Several cases replace the sandbox with a seeded one and point the
// configuration at it again. A FakePrompter records every message shown, and supplies the canned
// answers and file names the code asks for.
class TestSyncPlanWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsDialogShowsAndStoresTheParameters();
    void alertSettingsInThePlanDialog();
    void planWithoutTrayKeepsItsStateInTheWindow();
    void downloadFailureStallsTheWindowsPlan();
    void windowsPlanDownloadsThenUploadsTheDifferences();
    void planDialogKeepsTheAccountsChoice();
    void windowsPlanUploadsToEachTickedAccount();
    void trayMenuCancelsAndTheIconTurnsWhileRunning();
    void journalWindowFiltersAndExports();
    void heldUploadWaitsAndAlertsInTheTray();
    void stockUploadRefusesAListOfTheShopsOwnQuantities();
    void journalUndoEndsWithTheRunSummary();
    void runSummaryFitsItsColumnsOnAWideScreen();

private:
    void configureSandboxItems();
    void storePlan(int minutes, bool download, bool upload);

    // Several cases swap this for a seeded sandbox mid-case, so the configuration overrides have
    // to be set again after each swap.
    std::unique_ptr<SandboxServer> m_sandbox;
    // Holds the data module's files and the CSV files the export cases write.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    // Reset in init, and again inside some cases, so that texts() holds only the prompts of the
    // step being checked.
    FakePrompter m_prompter;
    // Handed to each MainWindow; cases write the current account and session key into this same
    // object after the window starts, as a login would.
    SessionSettings m_settings;
};

void TestSyncPlanWindow::init()
{
    m_sandbox = std::make_unique<SandboxServer>();
    // The case stops here if the sandbox could not start listening.
    QVERIFY(m_sandbox->listen() != 0);
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    // Settings and prompter are emptied so that nothing from an earlier case carries over.
    m_settings = {};
    m_prompter = {};
    QVERIFY(m_data->open(m_prompter, m_settings));
    // From here on, requests made through the data module's configuration go to this sandbox's
    // gateway with its demo key and secret.
    m_data->config().setOverride(AppConfig::Key::GatewayUrl, m_sandbox->gatewayUrl());
    m_data->config().setOverride(AppConfig::Key::Pair1AppKey, m_sandbox->demoAppKey());
    m_data->config().setOverride(AppConfig::Key::Pair1AppSecret, m_sandbox->demoAppSecret());
}

void TestSyncPlanWindow::cleanup()
{
    // The data module is released before the temporary directory that holds its files is removed,
    // and the sandbox goes last.
    m_data.reset();
    m_dir.reset();
    m_sandbox.reset();
}

void TestSyncPlanWindow::configureSandboxItems()
{
    QStringList lines;
    // One URL per item of the sandbox's first shop, built from its numIid; add must accept every
    // line, so its count equals the number of lines.
    for (const auto &item : m_sandbox->state().shops.first().items)
        lines.append(QStringLiteral("http://item.taobao.com/item.htm?id=%1").arg(item.numIid));
    QCOMPARE(ItemUrlList::fromConfig(m_data->config()).add(m_data->db(), 0, 1, lines),
             int(lines.size()));
}

void TestSyncPlanWindow::storePlan(int minutes, bool download, bool upload)
{
    // Only the interval and the two steps are set; every other field keeps the default
    // SyncPlanSettings gives it.
    SyncPlanSettings settings;
    settings.minutes = minutes;
    settings.downloadSource = download;
    settings.uploadStock = upload;
    QVERIFY(settings.store(m_data->db()));
}

void TestSyncPlanWindow::settingsDialogShowsAndStoresTheParameters()
{
    // Stored first and then shown: reload fills the fields with 3 minutes, download off and upload
    // on.
    storePlan(3, false, true);
    SyncPlanDialog dialog(m_data->db(), m_prompter);
    QCOMPARE(dialog.windowTitle(), "设置同步计划");
    QCOMPARE(dialog.minutesField()->minimum(), 2);
    QCOMPARE(dialog.minutesField()->maximum(), 99999);
    dialog.reload();
    QCOMPARE(dialog.minutesField()->value(), 3);
    QVERIFY(!dialog.downloadCheck()->isChecked());
    QVERIFY(dialog.uploadCheck()->isChecked());
    // The own shop is read before each upload only when chosen.
    QVERIFY(!dialog.refreshTargetCheck()->isChecked());
    QVERIFY(dialog.refreshTargetCheck()->isEnabled());

    // Cancel stores nothing.
    dialog.minutesField()->setValue(20);
    // reject leaves the stored 3 minutes in place and shows no prompt, even though the field now
    // says 20.
    dialog.reject();
    QCOMPARE(SyncPlanSettings::load(m_data->db()).minutes, 3);
    QVERIFY(m_prompter.shown.isEmpty());

    // New choice: 45 minutes, download on, refresh on, upload off. Refresh stays ticked while
    // disabled, and accept still stores it as true.
    dialog.minutesField()->setValue(45);
    dialog.downloadCheck()->setChecked(true);
    dialog.refreshTargetCheck()->setChecked(true);
    dialog.uploadCheck()->setChecked(false);
    // Without the upload there is nothing to read the shop for.
    QVERIFY(!dialog.refreshTargetCheck()->isEnabled());
    dialog.accept();
    QVERIFY(SyncPlanSettings::load(m_data->db()).refreshTarget);
    // Values are stored as text: the minutes as "45" and the two ticks as "1" for the download and
    // "0" for the upload.
    const ParameterStore parameters(m_data->db());
    QCOMPARE(parameters.read(100), "45");
    QCOMPARE(parameters.read(101), "1");
    QCOMPARE(parameters.read(102), "0");
    // A successful accept shows exactly one prompt, an information one.
    QCOMPARE(m_prompter.texts(), QStringList{"设置同步计划完成,请确认."});
    QCOMPARE(m_prompter.shown.first().icon, Prompter::Icon::Information);
}

// The plan's alerts in its dialog: the address typed masked, the test message answered in
// the dialog, stored enciphered with "确定" only, and a bad address refused.
void TestSyncPlanWindow::alertSettingsInThePlanDialog()
{
    TinyHttpServer receiver;
    // The receiver answers the hook path with HTTP 200 and a JSON body whose errcode is 0.
    receiver.setAnswer("/hook", {200, "{\"errcode\":0}", {}, false});
    // The dialog gets the data module's cipher; the alert settings are stored and loaded with that
    // same cipher below.
    SyncPlanDialog dialog(m_data->db(), m_prompter, nullptr, &m_data->cipher());
    dialog.reload();
    AlertSettingsView *view = dialog.alertsView();
    QVERIFY(view);
    QCOMPARE(view->urlField()->echoMode(), QLineEdit::Password);
    // With nothing stored yet, every alert kind starts ticked.
    for (const AlertKind kind : AlertSettings::allKinds())
        QVERIFY(view->kindCheck(kind)->isChecked());

    view->urlField()->setText(receiver.url("/hook?key=secret"));
    // Index 1 of the format field is the one that accept stores as Robot, as the check after
    // accept shows.
    view->formatField()->setCurrentIndex(1);
    view->kindCheck(AlertKind::SoldOut)->setChecked(false);
    QCOMPARE(view->testButton()->text(), "发送测试消息");
    // The test message goes out at once; QTRY waits until the receiver's answer reaches the label.
    view->testButton()->click();
    QTRY_VERIFY(view->answerLabel()->text().startsWith("接收方应答: HTTP 200"));
    // The body sent for the test is a JSON text message.
    QVERIFY(receiver.requestBodies.first().contains("\"msgtype\":\"text\""));
    // Testing stores nothing.
    QVERIFY(AlertSettings::load(m_data->db(), m_data->cipher()).url.isEmpty());

    // accept stores the address, the Robot format and every kind except SoldOut.
    dialog.accept();
    const AlertSettings stored = AlertSettings::load(m_data->db(), m_data->cipher());
    QCOMPARE(stored.url, receiver.url("/hook?key=secret"));
    QCOMPARE(stored.format, AlertSettings::Format::Robot);
    QVERIFY(!stored.kinds.contains(AlertKind::SoldOut) &&
            stored.kinds.size() == AlertSettings::allKinds().size() - 1);
    // The raw stored parameter differs from the address, so only load with the cipher gives the
    // address back.
    QVERIFY(ParameterStore(m_data->db()).read(2302) != stored.url);

    // Cleared so that the check below sees only the refusal.
    m_prompter = {};
    dialog.reload();
    QCOMPARE(view->urlField()->text(), stored.url);
    // A non-http address: accept refuses it with one prompt and keeps the address stored before.
    view->urlField()->setText("mailto:me");
    dialog.accept();
    QCOMPARE(m_prompter.texts(), QStringList{"提醒接收地址必须是 http:// 或 https:// 地址."});
    QCOMPARE(AlertSettings::load(m_data->db(), m_data->cipher()).url, stored.url);
}

void TestSyncPlanWindow::planWithoutTrayKeepsItsStateInTheWindow()
{
    // The state is shown in the window only when there is no system tray, so the case runs only
    // there.
    if (SyncTrayView::isAvailable())
        QSKIP("this desktop has a system tray");
    configureSandboxItems();
    storePlan(5, true, false);
    MainWindow window(*m_data, m_settings, m_prompter);
    Timing fast;
    // A one-millisecond plan tick lets the first run start within the test's timeouts.
    fast.planTickMs = 1;
    window.syncPlan().setTiming(fast);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString title = window.windowTitle();
    // The comparison page's display choice "仅显示有库存差异的宝贝", with another one chosen
    // before the plan starts.
    auto *stockDifferences = window.comparisonView()->findChild<QRadioButton *>("_chkstock2");
    QVERIFY(stockDifferences);
    window.comparisonView()->findChild<QRadioButton *>("_chkstock1")->click();
    QVERIFY(!stockDifferences->isChecked());

    // The button beside the comparison starts the plan as the File menu's command does.
    auto *startButton = window.findChild<QToolButton *>("RzBitBtn4");
    QVERIFY(startButton && window.findChild<QToolButton *>("RzBitBtn5"));
    // Starting leaves the window visible with the state in its caption and status label, and
    // disables both start commands while the plan lives.
    startButton->click();
    QVERIFY(stockDifferences->isChecked());
    SyncPlan &plan = window.syncPlan();
    QCOMPARE(plan.state(), SyncPlan::State::Waiting);
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), title + "  [同步计划:等待中]");
    QCOMPARE(window.syncPlanStateLabel()->text(), "同步计划状态:等待中...(间隔:5分钟)-");
    QVERIFY(window.syncPlanStateLabel()->isVisible());
    QVERIFY(window.syncPlanCancelButton()->isVisible());
    QVERIFY(!window.command("执行同步计划(&G)")->isEnabled());
    QVERIFY(!startButton->isEnabled());
    // On a desktop without a tray, the tray icon stays hidden.
    QVERIFY(!window.syncTray()->icon()->isVisible());

    // One run: the download is quiet (no completion message) and the plan waits again with
    // the download time in its hint.
    QTRY_COMPARE_WITH_TIMEOUT(plan.state(), SyncPlan::State::Running, 10000);
    // Up to 10 s for the first tick to start the run, then up to 20 s for the download to finish
    // and the plan to wait again.
    QTRY_COMPARE_WITH_TIMEOUT(plan.state(), SyncPlan::State::Waiting, 20000);
    const QString downloaded = ParameterStore(m_data->db()).read(1);
    QVERIFY(!downloaded.isEmpty());
    // The hint joins its lines with CR LF while the label joins them with two spaces, so
    // "…-\r\n完成下载:T" becomes "…-  完成下载:T", where T is the value read from parameter 1.
    QCOMPARE(plan.hint(), "同步计划状态:等待中...(间隔:5分钟)-\r\n完成下载:" + downloaded);
    QCOMPARE(window.syncPlanStateLabel()->text(),
             "同步计划状态:等待中...(间隔:5分钟)-  完成下载:" + downloaded);
    // The only prompt is the start question; the plan went on after it, and the quiet download
    // added none.
    QCOMPARE(m_prompter.texts(),
             QStringList{"执行计划同步,软件会最小化缩到右下角任务栏上,你是否继续?"});

    // Cancelling from the status bar returns the plan to Idle at once and restores the caption,
    // label and start commands.
    window.syncPlanCancelButton()->click();
    QCOMPARE(plan.state(), SyncPlan::State::Idle);
    QCOMPARE(window.windowTitle(), title);
    QVERIFY(!window.syncPlanStateLabel()->isVisible());
    QVERIFY(window.command("执行同步计划(&G)")->isEnabled());
    QVERIFY(startButton->isEnabled());
}

void TestSyncPlanWindow::downloadFailureStallsTheWindowsPlan()
{
    configureSandboxItems();
    // A five-minute plan that only downloads.
    storePlan(5, true, false);
    // Nobody at the desk: the failure also goes to the alert receiver.
    TinyHttpServer receiver;
    receiver.setAnswer("/hook", {200, "ok", {}, false});
    AlertSettings alerts;
    alerts.url = receiver.url("/hook");
    // Stored with the cipher, as the plan dialog would store it.
    QVERIFY(alerts.store(m_data->db(), m_data->cipher()));
    MainWindow window(*m_data, m_settings, m_prompter);
    Timing fast;
    fast.planTickMs = 1;
    window.syncPlan().setTiming(fast);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A business error reply is injected into the sandbox so that the plan's download fails.
    m_sandbox->injectFault(SandboxFault::ErrorReply, 1, QStringLiteral("business"));

    window.command("执行同步计划(&G)")->trigger();
    // A failed download stalls the plan instead of returning it to Waiting, tells the user why,
    // and leaves the engine idle.
    QTRY_COMPARE_WITH_TIMEOUT(window.syncPlan().state(), SyncPlan::State::Stalled, 20000);
    QVERIFY(m_prompter.texts().last().startsWith("下载失败.\r\n错误原因: "));
    QVERIFY(!window.engine().isRunning());
    // Exactly one alert request reaches the receiver and carries the failed event; QVERIFY2 prints
    // the body if it does not.
    QTRY_COMPARE(receiver.requestBodies.size(), 1);
    QVERIFY2(receiver.requestBodies.first().contains("\"event\":\"failed\""),
             receiver.requestBodies.first().constData());
    // Nothing re-arms it: no change in more than another interval of millisecond ticks.
    QSignalSpy changes(&window.syncPlan(), &SyncPlan::stateChanged);
    QVERIFY(!changes.wait(600));
    // The status label is checked only where the window shows the state, which is without a tray.
    if (!SyncTrayView::isAvailable())
        QCOMPARE(window.syncPlanStateLabel()->isVisible(), true);
}

void TestSyncPlanWindow::windowsPlanDownloadsThenUploadsTheDifferences()
{
    // The own shop and a supplier: a sandbox of their own.
    m_sandbox = std::make_unique<SandboxServer>();
    QString error;
    QVERIFY2(m_sandbox->loadSeedJson(SupplierShop::seedWithSupplier(), &error), qPrintable(error));
    QVERIFY(m_sandbox->listen() != 0);
    m_data->config().setOverride(AppConfig::Key::GatewayUrl, m_sandbox->gatewayUrl());
    m_data->config().setOverride(AppConfig::Key::Pair1AppKey, "21800001");
    m_data->config().setOverride(AppConfig::Key::Pair1AppSecret,
                                 "5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e");
    // Only the supplier's item is listed as a source.
    QCOMPARE(ItemUrlList::fromConfig(m_data->config())
                 .add(m_data->db(), 0, 1,
                      {QStringLiteral("http://item.taobao.com/item.htm?id=%1")
                           .arg(SupplierShop::kSupplierItem)}),
             1);
    QMap<QString, qint64> uniqids;
    QVERIFY(writeShopRows(m_data->db(), {}, &uniqids));
    QVERIFY(QSqlQuery(m_data->db()).exec("update TB_URL set outer_id2='O1001'"));
    // Both steps on: each cycle downloads the source, then uploads the differences.
    storePlan(5, true, true);

    MainWindow window(*m_data, m_settings, m_prompter);
    Timing fast;
    fast.planTickMs = 1;
    window.syncPlan().setTiming(fast);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(400); // the start-up loads choose the account
    // Logged in, as a login leaves it.
    m_settings.CurrentAccount = UploadShop::kNick;
    m_settings.SessionKey = m_sandbox->createSession(UploadShop::kNick, {"item"});
    // The upload command is enabled by hand, as a login would leave it.
    window.command("上传库存到目标店铺")->setEnabled(true);

    window.command("执行同步计划(&G)")->trigger();
    SyncPlan &plan = window.syncPlan();
    QCOMPARE(plan.state(), SyncPlan::State::Waiting);
    // The plan is back in Waiting once the hint gains the upload time, which follows the
    // download's.
    QTRY_VERIFY_WITH_TIMEOUT(plan.hint().contains("完成上传:"), 20000);
    QCOMPARE(plan.state(), SyncPlan::State::Waiting);
    QCOMPARE(m_prompter.texts(),
             QStringList{"执行计划同步,软件会最小化缩到右下角任务栏上,你是否继续?"});
    const ParameterStore parameters(m_data->db());
    // The hint has three CR LF separated lines: the state line ending with the account nick, then
    // the download time (parameter 1), then the upload time (parameter 2).
    QCOMPARE(plan.hint(), "同步计划状态:等待中...(间隔:5分钟)-" + UploadShop::kNick +
                              "\r\n完成下载:" + parameters.read(1) +
                              "\r\n完成上传:" + parameters.read(2));
    // Each own-shop SKU, or the item itself where skuId is 0, must hold the quantity SupplierShop
    // gives for after the upload.
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const int actual = sku.skuId == 0 ? m_sandbox->itemQuantity(sku.numIid)
                                          : m_sandbox->skuQuantity(sku.skuId);
        QCOMPARE(actual, SupplierShop::quantityAfterUpload(sku));
    }
    QList<SyncJournalEntry> journal;
    QVERIFY(SyncJournal::read(m_data->db(), {}, &journal, &error));
    // The upload journalled two changes.
    QCOMPARE(journal.size(), 2);
    // The plan is cancelled before the window goes out of scope.
    plan.cancel();
}

// The accounts in the plan's dialog: the current one ticked until a choice is kept, the choice
// kept with "确定", and an upload with no account ticked refused.
void TestSyncPlanWindow::planDialogKeepsTheAccountsChoice()
{
    // Three accounts in insertion order; the current one, 店二, is the second row.
    QVERIFY(QSqlQuery(m_data->db())
                .exec("insert into _Account(UserName) values('店一'),('店二'),('店三')"));
    SyncPlanDialog dialog(m_data->db(), m_prompter);
    dialog.setCurrentAccount("店二");
    dialog.reload();
    QListWidget *accounts = dialog.accountList();
    // Collects the texts of the ticked rows, in list order.
    const auto ticked = [accounts] {
        QStringList names;
        for (int i = 0; i < accounts->count(); ++i) {
            if (accounts->item(i)->checkState() == Qt::Checked)
                names.append(accounts->item(i)->text());
        }
        return names;
    };
    QCOMPARE(accounts->count(), 3);
    QCOMPARE(ticked(), QStringList{"店二"});

    // With the only tick removed, accept refuses with a prompt and stores an empty choice.
    accounts->item(1)->setCheckState(Qt::Unchecked);
    dialog.accept();
    QCOMPARE(m_prompter.texts(), QStringList{"请选择要上传库存的店铺帐号."});
    QCOMPARE(PlanAccounts::storedChoice(m_data->db()), "");

    accounts->item(0)->setCheckState(Qt::Checked);
    accounts->item(2)->setCheckState(Qt::Checked);
    dialog.accept();
    // The choice is stored as the ticked names joined by commas in list order, and reload ticks
    // those names rather than the current account.
    QCOMPARE(PlanAccounts::storedChoice(m_data->db()), "店一,店三");
    dialog.reload();
    QCOMPARE(ticked(), (QStringList{"店一", "店三"}));
}

// A plan over two accounts from the window: the current one with the window's login, the
// other with the key kept for it, each synced and each with its last result in the window.
void TestSyncPlanWindow::windowsPlanUploadsToEachTickedAccount()
{
    // A sandbox from the two-shop seed replaces the default one.
    m_sandbox = std::make_unique<SandboxServer>();
    QString error;
    QVERIFY2(m_sandbox->loadSeedJson(SupplierShop::seedWithTwoShops(), &error), qPrintable(error));
    QVERIFY(m_sandbox->listen() != 0);
    m_data->config().setOverride(AppConfig::Key::GatewayUrl, m_sandbox->gatewayUrl());
    m_data->config().setOverride(AppConfig::Key::Pair1AppKey, "21800001");
    m_data->config().setOverride(AppConfig::Key::Pair1AppSecret,
                                 "5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e");
    QCOMPARE(ItemUrlList::fromConfig(m_data->config())
                 .add(m_data->db(), 0, 1,
                      {QStringLiteral("http://item.taobao.com/item.htm?id=%1")
                           .arg(SupplierShop::kSupplierItem)}),
             1);
    QMap<QString, qint64> uniqids;
    QVERIFY(writeShopRows(m_data->db(), {}, &uniqids));
    // Rows are written for both shops, and both accounts are entered in _Account.
    QVERIFY(SupplierShop::writeSecondShopRows(m_data->db()));
    QVERIFY(QSqlQuery(m_data->db()).exec("update TB_URL set outer_id2='O1001'"));
    QSqlQuery accounts(m_data->db());
    accounts.prepare("insert into _Account(UserName) values(?),(?)");
    accounts.addBindValue(UploadShop::kNick);
    accounts.addBindValue(SupplierShop::kSecondShop);
    QVERIFY(accounts.exec());
    // The second shop gets its own session key, stored with the data module's cipher; the first
    // account uses the window's login.
    QVERIFY(StoredSessionKey(m_data->db(), m_data->cipher())
                .set(SupplierShop::kSecondShop,
                     m_sandbox->createSession(SupplierShop::kSecondShop, {"item"}), &error));
    // Both accounts are ticked in the plan's stored choice.
    QVERIFY(PlanAccounts::storeChoice(m_data->db(), UploadShop::kNick + ",二号店", &error));
    storePlan(5, true, true);

    MainWindow window(*m_data, m_settings, m_prompter);
    Timing fast;
    fast.planTickMs = 1;
    window.syncPlan().setTiming(fast);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(400);
    m_settings.CurrentAccount = UploadShop::kNick;
    const QString windowKey = m_sandbox->createSession(UploadShop::kNick, {"item"});
    m_settings.SessionKey = windowKey;
    window.command("上传库存到目标店铺")->setEnabled(true);

    SyncPlan &plan = window.syncPlan();
    // The case waits for two cycleEnded emissions, one for each ticked account.
    QSignalSpy lines(&plan, &SyncPlan::cycleEnded);
    window.command("执行同步计划(&G)")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 2, 20000);
    QTRY_COMPARE(plan.state(), SyncPlan::State::Waiting);
    for (const QList<QVariant> &line : lines) {
        const auto cycle = line.first().value<SyncPlanCycle>();
        // A failing cycle reports its account and upload detail.
        QVERIFY2(cycle.succeeded(), qPrintable(cycle.account + ' ' + cycle.uploadDetail));
    }
    // The first shop's SKUs hold the quantities SupplierShop gives; the second shop's SKUs must
    // end at 7, 5 and 9 in kSecondSkus order.
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        if (sku.skuId != 0)
            QCOMPARE(m_sandbox->skuQuantity(sku.skuId), SupplierShop::quantityAfterUpload(sku));
    }
    QList<int> second;
    for (const SupplierShop::SecondShopSku &sku : SupplierShop::kSecondSkus)
        second.append(m_sandbox->skuQuantity(sku.skuId));
    QCOMPARE(second, (QList<int>{7, 5, 9}));
    // The window's own login is back; each account's result is in sight.
    QCOMPARE(m_settings.CurrentAccount, UploadShop::kNick);
    QCOMPARE(m_settings.SessionKey, windowKey);
    const QString results = plan.accountResultsText();
    // accountResultsText has one line per account, starting with the current one, each giving its
    // last result.
    QVERIFY2(results.startsWith(UploadShop::kNick + ": 成功 ") &&
                 results.contains("\n二号店: 成功 "),
             qPrintable(results));
    if (!SyncTrayView::isAvailable())
        QVERIFY(window.findChild<QLabel *>("_SyncPlanState")->text().contains("二号店: 成功"));
    plan.cancel();
}

void TestSyncPlanWindow::trayMenuCancelsAndTheIconTurnsWhileRunning()
{
    // The hooks give a fixed account name and a download that only reports Started without doing
    // work, so the plan stays running until the test calls stepEnded.
    SyncPlan::Hooks hooks;
    hooks.accountName = [] {
        return QStringLiteral("shop1");
    };
    hooks.startDownload = [] {
        return SyncPlan::Launch::Started;
    };
    SyncPlan plan(m_data->db(), m_prompter, hooks);
    // No start question is asked, so start proceeds without a prompt.
    plan.setConfirmStart(false);
    SyncTrayView tray(plan);
    // The menu holds only the cancel action, whose text is padded with 18 spaces; before any
    // start, the tooltip already reads as running.
    QCOMPARE(tray.cancelAction()->text(), QStringLiteral("取消执行同步计划") + QString(18, u' '));
    QCOMPARE(tray.icon()->contextMenu()->actions(), QList<QAction *>{tray.cancelAction()});
    QCOMPARE(tray.icon()->toolTip(), "正在执行同步计划");

    configureSandboxItems();
    SyncPlanSettings settings;
    settings.uploadStock = false;
    // Default settings with upload off give the ten-minute interval seen in the tooltip, followed
    // by the hook's account name.
    QVERIFY(plan.start(settings));
    QCOMPARE(tray.icon()->toolTip(), "同步计划状态:等待中...(间隔:10分钟)-shop1");
    QCOMPARE(tray.icon()->isVisible(), SyncTrayView::isAvailable());
    QVERIFY(!tray.isAnimating());
    // runNow starts the download step at once; the tray animates while it runs, and its frame
    // moves off 0.
    plan.runNow();
    QVERIFY(tray.isAnimating());
    QTRY_VERIFY(tray.frame() != 0);
    // Ending the download step stops the animation and resets the frame to 0.
    plan.stepEnded(SyncPlan::Step::Download, JobOutcome::Completed);
    QVERIFY(!tray.isAnimating());
    QCOMPARE(tray.frame(), 0);

    // Cancelling from the tray menu returns the plan to Idle and hides the icon.
    tray.cancelAction()->trigger();
    QCOMPARE(plan.state(), SyncPlan::State::Idle);
    QVERIFY(!tray.icon()->isVisible());
}

void TestSyncPlanWindow::journalWindowFiltersAndExports()
{
    for (const auto &[run, account, item] :
         {std::tuple{"r1", "shopA", "101"}, {"r2", "shopA", "102"}, {"r2", "shopB", "101"}}) {
        SyncJournalEntry e;
        e.runId = QString::fromLatin1(run);
        e.time = QStringLiteral("2026-12-13 05:00:00");
        e.account = QString::fromLatin1(account);
        e.numIid = QString::fromLatin1(item);
        e.oldValue = QStringLiteral("1");
        e.newValue = QStringLiteral("2");
        QVERIFY(SyncJournal::append(m_data->db(), e, nullptr));
    }
    MainWindow window(*m_data, m_settings, m_prompter);
    window.command("同步记录")->trigger();
    SyncJournalWindow *journal = window.journalWindow();
    QVERIFY(journal && journal->isVisible());
    QCOMPARE(journal->windowTitle(), "同步记录");
    QCOMPARE(journal->model()->rowCount(), 3);
    QCOMPARE(journal->runChoice()->count(), 3); // every run, r2, r1

    journal->runChoice()->setCurrentText("r2");
    // setCurrentText does not emit activated, so the signal is emitted by hand to apply the run
    // filter; r2 leaves two rows.
    journal->runChoice()->activated(journal->runChoice()->currentIndex());
    QCOMPARE(journal->model()->rowCount(), 2);
    journal->itemField()->setText("101");
    // Likewise, returnPressed applies the item filter; r2 and 101 together leave only shopB's
    // entry.
    journal->itemField()->returnPressed();
    QCOMPARE(journal->model()->rowCount(), 1);
    QCOMPARE(journal->model()->entry(0).account, "shopB");

    // The export writes what the filter shows.
    const QString path = m_dir->filePath("journal");
    // The prompter answers the save dialog with this path, and the export adds the .csv suffix.
    m_prompter.files = {path};
    journal->exportCsv();
    QFile file(path + ".csv");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // header, one line, nothing after the last CR LF
    // In the data line, run, account and item are adjacent comma-separated fields.
    QVERIFY(lines.at(1).contains(",r2,shopB,101,"));
    QCOMPARE(m_prompter.texts().last(), "完成导出列表数据,请确认");

    // A write whose outcome is unknown is listed until the user clears it.
    QVERIFY(QSqlQuery(m_data->db())
                .exec("insert into TB_InFlightWrite (ObjectId, num_iid, sku_id, OldNum, "
                      "Increment, RunId) values (1, '101', '201', 10, -3, 'r2')"));
    journal->reload();
    QTableWidget *unresolved = journal->unresolvedTable();
    QCOMPARE(unresolved->rowCount(), 1);
    QCOMPARE(unresolved->item(0, 4)->text(), "7");
    unresolved->setCurrentCell(0, 0);
    // Declining the confirmation keeps the row; accepting removes it from the table and from the
    // database.
    m_prompter.answers = {false};
    journal->findChild<QPushButton *>("_ClearUnresolved")->click();
    QCOMPARE(unresolved->rowCount(), 1); // not checked yet: kept
    m_prompter.answers = {true};
    journal->findChild<QPushButton *>("_ClearUnresolved")->click();
    QCOMPARE(unresolved->rowCount(), 0);
    QSqlQuery left(m_data->db());
    QVERIFY(left.exec("select count(*) from TB_InFlightWrite") && left.next());
    QCOMPARE(left.value(0).toInt(), 0);
}

void TestSyncPlanWindow::heldUploadWaitsAndAlertsInTheTray()
{
    bool uploadStarted = false;
    SyncPlan::Hooks hooks;
    // Upload is enabled but held with a reason; startUpload only records whether it was called.
    hooks.uploadEnabled = [] {
        return true;
    };
    hooks.uploadHoldReason = [] {
        return QStringLiteral("最近一次源下载只返回了 3 个SKU");
    };
    hooks.startUpload = [&uploadStarted] {
        uploadStarted = true;
        return SyncPlan::Launch::Started;
    };
    SyncPlan plan(m_data->db(), m_prompter, hooks);
    plan.setConfirmStart(false);
    SyncTrayView tray(plan);
    configureSandboxItems();
    QMap<QString, qint64> uniqids;
    QVERIFY(writeShopRows(m_data->db(), {}, &uniqids));
    SyncPlanSettings settings;
    // With download off, runNow goes straight to the held upload, and the cycle ends before runNow
    // returns.
    settings.downloadSource = false;
    QVERIFY(plan.start(settings));
    QSignalSpy cycles(&plan, &SyncPlan::cycleEnded);
    plan.runNow();

    // Not stalled: the plan waits for its next interval, and says why in the tray.
    QCOMPARE(plan.state(), SyncPlan::State::Waiting);
    QVERIFY(!uploadStarted);
    QCOMPARE(cycles.size(), 1);
    QCOMPARE(cycles.first().first().value<SyncPlanCycle>().upload, SyncPlanCycle::StepResult::Held);
    QCOMPARE(tray.lastAlert(), "最近一次源下载只返回了 3 个SKU");
    QVERIFY(plan.hint().endsWith("同步保护:已暂停上传"));
    plan.cancel();
}

void TestSyncPlanWindow::stockUploadRefusesAListOfTheShopsOwnQuantities()
{
    // A sandbox seeded with the upload shop alone replaces the default one.
    m_sandbox = std::make_unique<SandboxServer>();
    QString error;
    QVERIFY2(m_sandbox->loadSeedJson(UploadShop::seed(), &error), qPrintable(error));
    QVERIFY(m_sandbox->listen() != 0);
    m_data->config().setOverride(AppConfig::Key::GatewayUrl, m_sandbox->gatewayUrl());
    m_data->config().setOverride(AppConfig::Key::Pair1AppKey, "21800001");
    m_data->config().setOverride(AppConfig::Key::Pair1AppSecret,
                                 "5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e");
    configureSandboxItems();
    // Incremental mode, red L marked as not uploaded: shown against the custom stock list it
    // is missing from, its "源数量" is the shop's own 10, and an upload would add it again.
    QVERIFY(ComparisonParameters::storeStockMode(m_data->db(), StockMode::Incremental));
    QMap<QString, qint64> uniqids;
    QVERIFY(writeShopRows(m_data->db(), {{"2001", {3, "100"}}}, &uniqids));
    storePlan(5, false, true);

    MainWindow window(*m_data, m_settings, m_prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(400); // the start-up loads choose the account
    m_settings.CurrentAccount = UploadShop::kNick;
    m_settings.SessionKey = m_sandbox->createSession(UploadShop::kNick, {"item"});
    window.command("上传库存到目标店铺")->setEnabled(true);
    // Shows the list of items missing from the stock list, waits for the model to fill, and
    // requires its first row to be ticked for upload.
    const auto showOwnQuantities = [&window] {
        auto *notInList = window.comparisonView()->findChild<QRadioButton *>("_chkUnStockShow");
        QVERIFY(notInList);
        notInList->click();
        QTRY_VERIFY(window.comparisonView()->model()->rowCount() > 0);
        QVERIFY(window.comparisonView()->model()->isChecked(0));
    };
    showOwnQuantities();

    m_prompter = {};
    // A manual upload over this list is refused with one prompt, starts no engine work, and leaves
    // SKU 2001 at 10.
    window.command("上传库存到目标店铺")->trigger();
    QCOMPARE(m_prompter.texts().size(), 1);
    QVERIFY2(m_prompter.texts().first().contains("不是源店铺的库存,不能上传库存"),
             qPrintable(m_prompter.texts().first()));
    // A short wait so that a job started by mistake would show on the engine before the check.
    QTest::qWait(100);
    QVERIFY(!window.engine().isRunning());
    QCOMPARE(m_sandbox->skuQuantity(2001), 10);

    // A plan's upload over such a list is held with that reason, and sends nothing.
    window.command("执行同步计划(&G)")->trigger();
    SyncPlan &plan = window.syncPlan();
    QCOMPARE(plan.state(), SyncPlan::State::Waiting);
    // Starting the plan switches the display to stock differences, so the own-quantity list is
    // chosen again before the run.
    showOwnQuantities();
    QSignalSpy cycles(&plan, &SyncPlan::cycleEnded);
    // The held cycle's detail carries the refusal, and SKU 2001 is still 10.
    plan.runNow();
    QTRY_COMPARE(cycles.size(), 1);
    const auto cycle = cycles.first().first().value<SyncPlanCycle>();
    QCOMPARE(cycle.upload, SyncPlanCycle::StepResult::Held);
    QVERIFY(cycle.uploadDetail.contains("不能上传库存"));
    QCOMPARE(m_sandbox->skuQuantity(2001), 10);
    plan.cancel();
}

void TestSyncPlanWindow::journalUndoEndsWithTheRunSummary()
{
    // A sandbox seeded with the upload shop, whose SKUs 2001 and 2002 hold 10 and 5, matching the
    // journalled new values.
    m_sandbox = std::make_unique<SandboxServer>();
    QString error;
    QVERIFY2(m_sandbox->loadSeedJson(UploadShop::seed(), &error), qPrintable(error));
    QVERIFY(m_sandbox->listen() != 0);
    m_data->config().setOverride(AppConfig::Key::GatewayUrl, m_sandbox->gatewayUrl());
    m_data->config().setOverride(AppConfig::Key::Pair1AppKey, "21800001");
    m_data->config().setOverride(AppConfig::Key::Pair1AppSecret,
                                 "5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e");
    // A run that set red L from 4 to the 10 it holds, and blue L from 9 to 5.
    for (const auto &[skuId, before, after] : {std::tuple{"2001", "4", "10"}, {"2002", "9", "5"}}) {
        SyncJournalEntry e;
        e.runId = QStringLiteral("r1");
        e.account = UploadShop::kNick;
        e.numIid = QStringLiteral("1001");
        e.skuId = QString::fromLatin1(skuId);
        e.oldValue = QString::fromLatin1(before);
        e.newValue = QString::fromLatin1(after);
        QVERIFY(SyncJournal::append(m_data->db(), e, nullptr));
    }
    // Before the undo, r1 is the only run in the journal.
    MainWindow window(*m_data, m_settings, m_prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(400); // the start-up loads choose the account
    m_settings.CurrentAccount = UploadShop::kNick;
    m_settings.SessionKey = m_sandbox->createSession(UploadShop::kNick, {"item"});

    window.command("同步记录")->trigger();
    SyncJournalWindow *journal = window.journalWindow();
    journal->runChoice()->setCurrentText("r1");
    // Undoing r1 writes each entry's old value back, 2001 from 10 to 4 and 2002 from 5 to 9; the
    // run summary then opens as a child of the window.
    journal->findChild<QPushButton *>("_UndoRun")->click();
    RunSummaryDialog *summary = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((summary = window.findChild<RunSummaryDialog *>()), 20000);
    QCOMPARE(m_sandbox->skuQuantity(2001), 4);
    QCOMPARE(m_sandbox->skuQuantity(2002), 9);
    // Both SKUs count as updated, with one table row each.
    QCOMPARE(summary->countsLabel()->text(), "已更新 2, 未变化 0, 已跳过 0, 失败 0");
    QCOMPARE(summary->table()->rowCount(), 2);
    // The undo is a run of its own in the journal window.
    QCOMPARE(journal->runChoice()->count(), 3);

    // The summary's export, under the prompter's path plus .csv, has item and SKU ids as adjacent
    // fields.
    const QString path = m_dir->filePath("summary");
    m_prompter.files = {path};
    summary->exportList();
    QFile file(path + ".csv");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(",1001,2001,"));
}

void TestSyncPlanWindow::runSummaryFitsItsColumnsOnAWideScreen()
{
    // A run as users meet it: long titles, a long reason, the old and new values after them.
    RunSummary summary;
    // Thirty rows, all updated except row 3, which is skipped with a long reason; ids are
    // zero-padded, so row 3 has item 601234567803.
    summary.runId = QStringLiteral("20261213-051502-123");
    for (int i = 0; i < 30; ++i) {
        RunSummaryRow row;
        row.result = i == 3 ? RunSummaryRow::Result::Skipped : RunSummaryRow::Result::Updated;
        row.numIid = QStringLiteral("6012345678%1").arg(i, 2, 10, QLatin1Char('0'));
        row.skuId = QStringLiteral("49012345678%1").arg(i, 2, 10, QLatin1Char('0'));
        row.title =
            QStringLiteral("2026新款秋冬季加厚保暖羊羔绒连帽卫衣女宽松显瘦韩版学生外套上衣");
        row.color = QStringLiteral("雾霾蓝色");
        row.sku = QStringLiteral("XL(建议120-135斤)");
        row.oldValue = QStringLiteral("1200");
        row.newValue = QStringLiteral("1350");
        if (i == 3)
            row.reason = QStringLiteral("未发送:该SKU关联了多个源SKU,源数量不一致(3 / 5),"
                                        "未上传库存,请核对关联值");
        summary.rows.append(row);
    }
    RunSummaryDialog dialog(summary, m_prompter);
    QTableWidget *table = dialog.table();
    int columns = 0;
    for (int column = 0; column < table->columnCount(); ++column) {
        // Each column is at least 30 pixels wide, and their widths are summed for the check below.
        QVERIFY(table->columnWidth(column) >= 30);
        columns += table->columnWidth(column);
    }
    // Every column fits in the width the dialog asks for, and that width fits a screen of
    // 1600 pixels; the cut texts keep their whole value as a tool tip.
    QVERIFY2(dialog.preferredWidth() > columns, qPrintable(QString::number(columns)));
    QVERIFY2(dialog.preferredWidth() <= 1560, qPrintable(QString::number(dialog.preferredWidth())));
    // Column 3 holds the title.
    QCOMPARE(table->item(0, 3)->toolTip(), summary.rows.first().title);
    // At its preferred width, the dialog shows the table without a horizontal scroll bar.
    dialog.resize(dialog.preferredWidth(), 420);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(!table->horizontalScrollBar()->isVisible());
}

// Creates the application object and runs each private slot as a test case, with init before and
// cleanup after each.
QTEST_MAIN(TestSyncPlanWindow)
#include "TestSyncPlanWindow.moc"
