/*
 * Widget tests of the main window and its dialogs, each run on a fresh data folder. init opens a
 * DataModule in a new temporary directory with default settings and a FakePrompter that records
 * messages instead of showing them. The tests build a MainWindow over that data, drive its
 * commands, combo boxes and dialogs, then check the settings, stored parameters and widgets. Modal
 * dialogs are handled by a zero-delay timer queued before the triggering call, which runs inside
 * the dialog's event loop, inspects the active modal widget and closes it. A local TinyHttpServer
 * answers the quota page.
 */
#include "app/AppKeyDialog.h"
#include "session/CredentialStore.h"
#include "session/DataModule.h"
#include "app/MainWindow.h"
#include "app/WelcomePanel.h"
#include "source/ConfigurationWindow.h"
#include "app/QtTranslations.h"
#include "app/QuotaBox.h"
#include "source/SourceListModel.h"
#include "source/SourceListView.h"
#include "store/Gbk.h"
#include "support/TinyHttpServer.h"
#include "ui/DialogPrompter.h"
#include "ui/MarqueeLabel.h"
#include "api/JobPanels.h"
#include "store/ParameterStore.h"
#include "support/FakePrompter.h"
#include "target/AccountListDialog.h"
#include "target/AccountListModel.h"
#include "store/AssociationModes.h"
#include "target/ComparisonView.h"
#include "target/ShopAccounts.h"
#include "tools/SourceTargetStatsDialog.h"
#include "tools/UniquenessCheckDialog.h"
#include "ui/ProgressPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

// init rebuilds all four fields before each test, so no test sees another's database, settings or
// recorded prompts.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startUpFillsSettingsAndViewOptions();
    void debugLogToggles();
    void commandsOfLaterFeaturesAreDisabled();
    void credentialCommandWaitsWhileBusy();
    void toolsOpenModallyForTheCurrentMode();
    void credentialDialogRefusals_data();
    void credentialDialogRefusals();
    void credentialDialogSavesAndApplies();
    void accountListFillsTheChoicesAndTheChoiceFollows();
    void fetchedTextsStayPlain();
    void quotaRefreshKeepsTheWindowResponsive();
    void messagesArePlainAndInChinese();
    void layoutIsKeptAcrossStarts();
    void welcomePanelLeadsToTheFirstSteps();

private:
    QComboBox *addAccount(MainWindow &window, const QString &name);

    // Owns the temporary folder. cleanup resets it after m_data, so the data module is gone before
    // the folder is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Opened by init on m_dir. Windows, dialogs and stores take it by reference, so it must
    // outlive them.
    std::unique_ptr<DataModule> m_data;
    // Passed by reference to every window and dialog. Tests read back what those wrote and set
    // fields to steer them.
    SessionSettings m_settings;
    // Records each prompt's text, caption and icon; texts() lists the texts in order.
    FakePrompter m_prompter;
};

// Each test starts from an empty folder, default settings and a prompter with no records. open()
// must succeed before any test body runs.
void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    m_settings = {};
    m_prompter = {};
    QVERIFY(m_data->open(m_prompter, m_settings));
}

// The data module is destroyed before the temporary folder that holds its files.
void TestMainWindow::cleanup()
{
    m_data.reset();
    m_dir.reset();
}

// Parameters written before the window exists are there at construction. The title and credential
// defaults come from AppConfig. Parameter 6 is absent until the window is shown and then holds
// "1". The view combos start at indexes 3 and 0.
void TestMainWindow::startUpFillsSettingsAndViewOptions()
{
    ParameterStore parameters(m_data->db());
    parameters.write(9999, QStringLiteral("3"));
    parameters.write(1, QStringLiteral("2026/12/01 08:00:00"));
    MainWindow window(*m_data, m_settings, m_prompter);
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillon淘宝店铺库存同步助手 V3.8"));
    QCOMPARE(m_settings.AppKey, AppConfig::defaultValue(AppConfig::Key::Pair1AppKey));
    QCOMPARE(m_settings.ApiUrl, AppConfig::defaultValue(AppConfig::Key::GatewayUrl));
    QVERIFY(!m_settings.UseTower);

    QVERIFY(!parameters.exists(6));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(parameters.read(6), QStringLiteral("1"));
    QCOMPARE(window.associationCombo()->currentIndex(), 3);
    QCOMPARE(window.stockModeCombo()->currentIndex(), 0);
    // No account yet: the quota box stays hidden after the start-up loads.
    QTest::qWait(400);
    QVERIFY(window.quotaBox()->isHidden());
    QVERIFY(window.findChild<QLabel *>() != nullptr);
}

void TestMainWindow::debugLogToggles()
{
    MainWindow window(*m_data, m_settings, m_prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.debugLog()->isHidden());
    QCOMPARE(window.debugLog()->toPlainText(), QStringLiteral("Debug"));
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(window.debugLog()->isVisible());
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(window.debugLog()->isHidden());
}

// Commands that need a session are disabled while logged out, and each caption in the second list
// stays enabled. QVERIFY2 names the caption that fails.
void TestMainWindow::commandsOfLaterFeaturesAreDisabled()
{
    MainWindow window(*m_data, m_settings, m_prompter);
    // Logged out: the commands that need a session wait for a login.
    for (const char *caption : {"上传库存到目标店铺", "下载目标店铺宝贝数据",
                                "获取短授权(更新价格需先获取短授权)", "上传更新商品价格"})
        QVERIFY2(!window.command(QString::fromUtf8(caption))->isEnabled(), caption);
    for (const char *caption :
         {"配置淘宝授权证书(&K)...", "对本机数据库进行优化...", "关于(&A)...", "退出(&X)",
          "在线升级", "店铺帐号管理(&A)...", "帐号管理", "登录", "执行同步计划(&G)",
          "设置同步计划(&P)...", "同步记录", "执行同步计划", "设置同步计划"})
        QVERIFY2(window.command(QString::fromUtf8(caption))->isEnabled(), caption);
}

// While a progress panel is visible the window is busy, and the credential command creates no
// AppKeyDialog child.
void TestMainWindow::credentialCommandWaitsWhileBusy()
{
    MainWindow window(*m_data, m_settings, m_prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.panels().target().show(QStringLiteral("正在处理中..."));
    QVERIFY(window.isBusy());
    QVERIFY(window.targetPanel()->isVisible());
    window.command(QStringLiteral("配置淘宝授权证书(&K)..."))->trigger();
    QVERIFY(window.findChild<AppKeyDialog *>() == nullptr);
}

// The tools open modally for the association mode currently chosen. A dialog kept from an earlier
// opening shows the mode chosen since.
void TestMainWindow::toolsOpenModallyForTheCurrentMode()
{
    MainWindow window(*m_data, m_settings, m_prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMenu *comparisonMenu = window.comparisonView()->contextMenu();
    // Each opening runs modally; the check records what the open dialog shows and closes it.
    const auto open = [](QAction *action) {
        QString shown;
        QTimer::singleShot(0, [&shown] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *check = qobject_cast<UniquenessCheckDialog *>(modal))
                shown = check->modeLabel()->text();
            else if (auto *stats = qobject_cast<SourceTargetStatsDialog *>(modal))
                shown = stats->bySourceButton()->text();
            if (modal)
                modal->close();
        });
        action->trigger();
        return shown;
    };
    window.associationCombo()->setCurrentIndex(6);
    // The comparison menu's actions are found by object name.
    QCOMPARE(open(comparisonMenu->findChild<QAction *>(QStringLiteral("N59"))),
             AssociationModes::caption(6));
    // The kept dialog shows the mode chosen since.
    window.associationCombo()->setCurrentIndex(1);
    QCOMPARE(open(window.command(QStringLiteral("关联值自动检查工具(&O)"))),
             AssociationModes::caption(1));
    // Both openings of the uniqueness check reused one dialog.
    QCOMPARE(window.findChildren<UniquenessCheckDialog *>().size(), 1);
    // For the statistics tool the text read is its by-source button caption, which changes with
    // the mode: index 1 here and index 7 below give different captions.
    QCOMPARE(open(window.command(QStringLiteral("源与目标宝贝检查统计工具(&C)"))),
             QStringLiteral("以源主商家编码统计"));
    window.associationCombo()->setCurrentIndex(7);
    QCOMPARE(open(comparisonMenu->findChild<QAction *>(QStringLiteral("N37"))),
             QStringLiteral("以源货号统计"));
    // The statistics command, captioned without the accelerator, also sits in the source list's
    // context menu.
    QVERIFY(window.sourceList()->contextMenu()->actions().contains(
        window.command(QStringLiteral("源与目标宝贝检查统计工具"))));

    // Nothing opens while a progress panel is visible.
    window.panels().source().show(QStringLiteral("正在处理中..."));
    QCOMPARE(open(window.command(QStringLiteral("关联值自动检查工具"))), QString());
}

// Each row gives custom mode, key, secret and the single message expected. A blank key is refused
// after trimming, a key must be digits, and a blank secret is refused. Without custom mode the
// fields are ignored and the dialog accepts.
void TestMainWindow::credentialDialogRefusals_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("appKey");
    QTest::addColumn<QString>("appSecret");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty key") << true << "  "
                               << "s"
                               << "请输入淘宝 App Key 值.";
    QTest::newRow("key not a number") << true << "12a4"
                                      << "s"
                                      << "输入的 App Key 值,格式不正确.";
    QTest::newRow("empty secret") << true << "1234"
                                  << " "
                                  << "请输入淘宝 App Secret 值.";
    QTest::newRow("built-in ignores empty key") << false << ""
                                                << ""
                                                << "配置完成,请确认";
}

void TestMainWindow::credentialDialogRefusals()
{
    QFETCH(bool, custom);
    QFETCH(QString, appKey);
    QFETCH(QString, appSecret);
    QFETCH(QString, message);

    CredentialStore store(m_data->db(), m_data->cipher());
    AppKeyDialog dialog(store, m_data->config(), m_settings, m_prompter,
                        [](const QString &) { return std::optional<QString>(); });
    dialog.show();
    dialog.customCheck()->setChecked(custom);
    dialog.appKeyEdit()->setText(appKey);
    dialog.appSecretEdit()->setText(appSecret);
    // Retry is set so a saved record can be told from an unsaved one: the stored retry is true
    // only if accept() saved.
    dialog.retryCheck()->setChecked(true);
    dialog.accept();

    QCOMPARE(m_prompter.texts(), QStringList{message});
    QCOMPARE(m_prompter.shown.first().caption, QStringLiteral("提示"));
    // The one message that is not a refusal uses the Information icon, and the dialog closes after
    // it.
    const bool refused = message != QStringLiteral("配置完成,请确认");
    QCOMPARE(m_prompter.shown.first().icon,
             refused ? Prompter::Icon::Warning : Prompter::Icon::Information);
    QCOMPARE(dialog.isVisible(), refused);
    // A refusal saves nothing.
    QCOMPARE(store.load().retry, !refused);
}

// The built-in first pair is chosen by default with the key field disabled. Custom mode enables
// the field and disables the second pair. The control characters and surrounding spaces typed here
// are stripped before the values are applied and stored.
void TestMainWindow::credentialDialogSavesAndApplies()
{
    CredentialStore store(m_data->db(), m_data->cipher());
    AppKeyDialog dialog(store, m_data->config(), m_settings, m_prompter,
                        [](const QString &) { return std::optional<QString>(); });
    dialog.show();
    QVERIFY(dialog.pair1Button()->isChecked());
    QVERIFY(!dialog.appKeyEdit()->isEnabled());
    dialog.customCheck()->setChecked(true);
    QVERIFY(dialog.appKeyEdit()->isEnabled());
    QVERIFY(!dialog.pair2Button()->isEnabled());
    dialog.appKeyEdit()->setText(QStringLiteral(" 23456789\x03"));
    dialog.appSecretEdit()->setText(QStringLiteral("\x02"
                                                   "abcdef "));
    dialog.towerCheck()->setChecked(true);
    // The lookup address is resolved; the page cannot be fetched, so the fallback is used.
    dialog.towerAddressEdit()->setText(AppConfig::defaultValue(AppConfig::Key::TowerLookupAddress));
    dialog.accept();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_settings.AppKey, QStringLiteral("23456789"));
    QCOMPARE(m_settings.AppSecret, QStringLiteral("abcdef"));
    QVERIFY(m_settings.UseTower);
    const QString fallback = AppConfig::defaultValue(AppConfig::Key::TowerFallbackAddress);
    // With the relay on, ApiUrl becomes the fallback host over HTTPS with the relay page's path.
    QCOMPARE(m_settings.ApiUrl,
             QStringLiteral("https://") + fallback + QStringLiteral("/openapi/getdata.aspx"));
    QVERIFY(dialog.plainHttpWarning()->isHidden());
    // Plain HTTP, allowed for the tower address in the field, is shown as the risk it is.
    m_data->config().setValue(AppConfig::Key::TowerPlainHttpAddress, QStringLiteral("10.0.0.9"));
    dialog.towerAddressEdit()->setText(QStringLiteral("10.0.0.9"));
    QVERIFY(!dialog.plainHttpWarning()->isHidden());
    // Turning the relay off hides the warning even with the plain-HTTP address still in the field.
    dialog.towerCheck()->setChecked(false);
    QVERIFY(dialog.plainHttpWarning()->isHidden());
    dialog.towerCheck()->setChecked(true);
    dialog.towerAddressEdit()->setText(AppConfig::defaultValue(AppConfig::Key::TowerLookupAddress));
    // The store is read back to confirm that accept() saved custom mode, the relay flag, and the
    // cleaned key and secret.
    const CredentialRecord stored = store.load();
    QVERIFY(stored.custom && stored.useTower);
    QCOMPARE(stored.appKey, QStringLiteral("23456789"));
    QCOMPARE(stored.appSecret, QStringLiteral("abcdef"));

    // Reopening shows what was stored.
    dialog.customCheck()->setChecked(false);
    // reload() rereads the store, which checks the custom box again after it was unchecked above.
    dialog.reload();
    QVERIFY(dialog.customCheck()->isChecked());
    QCOMPARE(dialog.appKeyEdit()->text(), QStringLiteral("23456789"));
}

void TestMainWindow::accountListFillsTheChoicesAndTheChoiceFollows()
{
    ShopAccounts accounts(m_data->db(), m_data->cipher());
    for (const char *name : {"alice", "bob", "carol"}) {
        AccountDraft draft{0, QString::fromUtf8(name), QStringLiteral("pw"), {}};
        QVERIFY(accounts.save(draft));
    }
    ParameterStore parameters(m_data->db());
    // Parameter 3 names the account in another case. The window matches it to "bob", sets
    // CurrentAccount and starts the relay suffix with that code id.
    parameters.write(3, QStringLiteral("BOB"));
    // The quota box asks the tower host: keep it on this machine, where nothing answers.
    QSqlQuery(m_data->db()).exec(QStringLiteral("update _AppKey set IP='127.0.0.1:9'"));

    MainWindow window(*m_data, m_settings, m_prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QComboBox *users = window.accountCombo();
    QVERIFY(users->isEnabled());
    // Waited for with QTRY, since the choices may fill only after show.
    QTRY_COMPARE(users->count(), 3);
    QCOMPARE(users->currentText(), QStringLiteral("bob"));
    QCOMPARE(m_settings.CurrentAccount, QStringLiteral("bob"));
    QVERIFY(m_settings.TowerSuffix.startsWith(QStringLiteral("&codeid=bob&")));

    // Ignored while a job runs.
    window.panels().target().show(QStringLiteral("正在处理中..."));
    window.command(QStringLiteral("帐号管理"))->trigger();
    QVERIFY(window.findChild<AccountListDialog *>() == nullptr);
    window.panels().target().hide();

    // Deleting the chosen account in the list empties the choice when the list closes.
    bool shown = false;
    // Runs inside the account list's modal loop. It selects row 1, deletes it, which the count of
    // 2 and the cleared choice below show was bob, then rejects the dialog.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = window.findChild<AccountListDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        shown = true;
        dialog->list()->selectionModel()->select(
            dialog->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialog->deleteAccounts();
        dialog->reject();
    });
    window.command(QStringLiteral("店铺帐号管理(&A)..."))->trigger();
    QVERIFY(shown);
    // Two accounts remain, and with the chosen one gone the combo has no current item and
    // CurrentAccount is empty.
    QCOMPARE(users->count(), 2);
    QCOMPARE(users->currentIndex(), -1);
    QVERIFY(m_settings.CurrentAccount.isEmpty());

    users->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which QComboBox emits only on user interaction, so
    // the test emits it to act as a pick.
    emit users->activated(1);
    // The pick is stored in parameter 3 and applied to the settings.
    QCOMPARE(parameters.read(3), QStringLiteral("carol"));
    QCOMPARE(m_settings.CurrentAccount, QStringLiteral("carol"));
    QVERIFY(!m_settings.TowerSuffix.endsWith(QStringLiteral("&t=data")));
}

// A stored account, chosen: the window's start-up reload keeps it as the current one.
// A new folder's window says where to begin: each button opens its place, the demo starts
// apart, and the panel goes once the folder holds the user's data.
void TestMainWindow::welcomePanelLeadsToTheFirstSteps()
{
    MainWindow window(*m_data, m_settings, m_prompter);
    int demoStarts = 0;
    // A counter replaces the demo starter, so the demo button can be checked without running the
    // demo.
    window.setDemoStarter([&demoStarts] {
        ++demoStarts;
        return true;
    });
    window.resize(1100, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WelcomePanel *welcome = window.welcomePanel();
    QVERIFY(welcome->isVisible());
    // For a person to look at: STOCKSYNC_SHOT_DIR=DIR keeps a picture of the window.
    if (const QString shots = qEnvironmentVariable("STOCKSYNC_SHOT_DIR"); !shots.isEmpty())
        window.grab().save(shots + QStringLiteral("/31-welcome.png"));
    // The panel's geometry is checked to overlap the comparison list's viewport rectangle.
    QVERIFY(welcome->geometry().intersects(window.comparisonView()->list()->viewport()->rect()));

    welcome->demoButton()->click();
    QCOMPARE(demoStarts, 1);
    // Each button opens its dialog modally; the check notes which one and closes it.
    const auto opened = [](QPushButton *button) {
        QString name;
        QTimer::singleShot(0, [&name] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                // className() gives the most-derived class name, so a subclass of the dialog would
                // not match the expected name.
                name = QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        button->click();
        return name;
    };
    QCOMPARE(opened(welcome->appKeyButton()), QStringLiteral("AppKeyDialog"));
    QCOMPARE(opened(welcome->supplierItemsButton()), QStringLiteral("ConfigurationWindow"));
    // Opening those dialogs without storing anything leaves the panel visible.
    QVERIFY(welcome->isVisible());
    // An account kept while the account list is open: the panel is gone when it closes.
    QString name;
    // The account is saved inside the list's modal loop, so the window sees it when the list
    // closes.
    QTimer::singleShot(0, [this, &name] {
        AccountDraft draft{0, QStringLiteral("小店"), QStringLiteral("pw"), {}};
        ShopAccounts(m_data->db(), m_data->cipher()).save(draft);
        if (QWidget *modal = QApplication::activeModalWidget()) {
            name = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    welcome->accountButton()->click();
    QCOMPARE(name, QStringLiteral("AccountListDialog"));
    QVERIFY(!welcome->isVisible());
    if (const QString shots = qEnvironmentVariable("STOCKSYNC_SHOT_DIR"); !shots.isEmpty())
        window.grab().save(shots + QStringLiteral("/31-after-account.png"));

    // A folder with data opens without it.
    MainWindow again(*m_data, m_settings, m_prompter);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    // A second window over the same folder, which now holds an account, starts without the panel.
    QVERIFY(!again.welcomePanel()->isVisible());
}

// Stores an account, makes it the chosen one through parameter 3 and reloads the window's choices,
// so no restart is needed. qFatal ends the run on a failed save, since QVERIFY cannot be used in a
// function that returns a value.
QComboBox *TestMainWindow::addAccount(MainWindow &window, const QString &name)
{
    AccountDraft draft{0, name, QStringLiteral("pw"), {}};
    if (!ShopAccounts(m_data->db(), m_data->cipher()).save(draft))
        qFatal("account not stored");
    ParameterStore(m_data->db()).write(3, name);
    window.reloadAccountChoices();
    return window.accountCombo();
}

// Answers of the quota page and the tips file come from outside: markup in them is shown as
// the text it is.
void TestMainWindow::fetchedTextsStayPlain()
{
    // The quota page answers with markup, and the tips file holds GBK-encoded text with markup.
    // Both must be shown as written.
    TinyHttpServer server;
    server.setAnswer(QStringLiteral("/FerrowPDR/getflow.asp"), {200, "<b>9</b>", {}});
    QTemporaryDir dir;
    const QString tipsPath = dir.filePath(QStringLiteral("FerrowTips.txt"));
    QFile tips(tipsPath);
    QVERIFY(tips.open(QIODevice::WriteOnly));
    tips.write(Gbk::fromUnicode(u"<b>新版</b>\r\n<i>a</i> & <BR>b"));
    tips.close();

    MainWindow window(*m_data, m_settings, m_prompter);
    // Written by downloads: beside the user's data, never in the program's own folder.
    QCOMPARE(m_settings.TipsFile,
             QDir(m_data->dataDir()).filePath(QStringLiteral("FerrowTips.txt")));
    // Settings are changed after construction, and addAccount then reloads the choices. The
    // account name goes out percent-encoded as codeid.
    m_settings.UseTower = true;
    m_settings.TowerAddress = server.address();
    m_settings.TipsFile = tipsPath;
    m_settings.ServiceBaseUrl = server.url(QStringLiteral("/"));
    addAccount(window, QStringLiteral("店a"));
    window.show();
    // The answer is appended to the label's text as it stands, and the label is PlainText, so the
    // tags are shown rather than applied.
    QTRY_COMPARE(window.quotaBox()->text(), QStringLiteral("当月淘宝API剩余流量:<b>9</b>"));
    QCOMPARE(window.quotaBox()->textFormat(), Qt::PlainText);
    QCOMPARE(server.requestedTargets.first(),
             QStringLiteral("/FerrowPDR/getflow.asp?codeid=%E5%BA%97a"));

    // The marquee shows only the file's first line. The tooltip, read back through QTextDocument,
    // holds the following text with its markup kept as characters, except <BR>, which becomes a
    // line break.
    QTRY_COMPARE(window.tipsMarquee()->text(), QStringLiteral("<b>新版</b>"));
    QTextDocument hover;
    hover.setHtml(window.tipsMarquee()->toolTip());
    QCOMPARE(hover.toPlainText(), QStringLiteral("<i>a</i> & \nb"));
}

// The quota page may never answer (an unreachable tower): the window does not wait for it.
// A click asks again; without a tower address nothing is asked.
void TestMainWindow::quotaRefreshKeepsTheWindowResponsive()
{
    TinyHttpServer server;
    const QString page = QStringLiteral("/FerrowPDR/getflow.asp");
    // The first answer is configured with its fourth field set. The wait is then ended only by the
    // box's read timeout.
    server.setAnswer(page, {200, {}, {}, true});
    MainWindow window(*m_data, m_settings, m_prompter);
    window.resize(1200, 600); // the whole toolbar row in view, the box at its end
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    m_settings.UseTower = true;
    m_settings.TowerAddress = server.address();
    addAccount(window, QStringLiteral("a"));
    QuotaBox *box = window.quotaBox();

    QElapsedTimer clock;
    clock.start();
    window.refreshQuota();
    // Less than a second shows that refreshQuota does not wait for the answer.
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(box->text(), QStringLiteral("Loading..."));
    QVERIFY(box->isVisible());
    // The read time-out ends the wait: the box hides.
    QTRY_VERIFY_WITH_TIMEOUT(box->isHidden(), 3 * QuotaBox::kReadTimeoutMs);

    // A normal answer then shows the quota. A click on the box shows "Loading..." again and sends
    // exactly one more request.
    server.setAnswer(page, {200, "88", {}});
    window.refreshQuota();
    QTRY_COMPARE(box->text(), QStringLiteral("当月淘宝API剩余流量:88"));
    const qsizetype asked = server.requestedTargets.size();
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->text(), QStringLiteral("Loading..."));
    QTRY_COMPARE(box->text(), QStringLiteral("当月淘宝API剩余流量:88"));
    QCOMPARE(server.requestedTargets.size(), asked + 1);

    // Without a relay address the box hides at once. A short wait confirms no request was sent.
    m_settings.TowerAddress.clear();
    window.refreshQuota();
    QVERIFY(box->isHidden());
    QTest::qWait(50);
    QCOMPARE(server.requestedTargets.size(), asked + 1);
}

// Message boxes show their text as it is, with Qt's own buttons in Chinese.
void TestMainWindow::messagesArePlainAndInChinese()
{
    // Installing Qt's translations makes the standard OK button read "确定". The box must use
    // PlainText, so the markup in the message is shown as written.
    QVERIFY(installQtTranslations(*qApp));
    DialogPrompter prompter;
    Qt::TextFormat format = Qt::AutoText;
    QString button;
    // Queued before the modal information() call, it reads the box's format and button text, then
    // accepts the box.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        format = box->textFormat();
        button = box->button(QMessageBox::Ok)->text();
        box->accept();
    });
    prompter.information(QStringLiteral("<b>连衣裙</b>"), QStringLiteral("消息"));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(button, QStringLiteral("确定"));
}

// Window geometry, the height of the shown source list and its column widths come back at
// the next start; the first start shows every column's caption and whole IDs.
void TestMainWindow::layoutIsKeptAcrossStarts()
{
    // The first window lives in its own scope, so it is destroyed before the second window reads
    // the saved layout.
    QRect geometry;
    int firstWidth = 0;
    {
        MainWindow window(*m_data, m_settings, m_prompter);
        window.showWithSavedLayout();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With no saved layout the first start is maximized.
        QVERIFY(window.isMaximized());
        QHeaderView *header = window.sourceList()->list()->header();
        const QFontMetrics metrics = window.sourceList()->list()->fontMetrics();
        // Both ID columns are wider than 13 digits, and every shown column is at least its size
        // hint.
        for (const int column : {int(SourceListModel::NumIid), int(SourceListModel::SkuId)})
            QVERIFY(header->sectionSize(column) > metrics.horizontalAdvance("1234567890123"));
        for (int column = 0; column < header->count(); ++column) {
            if (!header->isSectionHidden(column))
                QVERIFY(header->sectionSize(column) >= header->sectionSizeHint(column));
        }
        firstWidth = header->sectionSize(SourceListModel::Title);

        window.showNormal();
        // Wide enough for the source list's filter bar, which is shown below.
        window.setGeometry(40, 50, 1000, 560);
        QTRY_COMPARE(window.geometry().size(), QSize(1000, 560));
        geometry = window.geometry();
        // Showing the source list gives the splitter a first pane, set here to 200 pixels high.
        window.command(QStringLiteral("显示源宝贝列表"))->trigger();
        auto *splitter = window.findChild<QSplitter *>(QStringLiteral("_MainSplitter"));
        splitter->setSizes({200, splitter->height() - 200});
        header->resizeSection(SourceListModel::Title, firstWidth + 50);
        // The layout is saved explicitly. The next window restores the normal geometry's size, the
        // title column width and the splitter height.
        window.saveLayout();
    }
    MainWindow window(*m_data, m_settings, m_prompter);
    window.showWithSavedLayout();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A layout saved from a normal window starts unmaximized.
    QVERIFY(!window.isMaximized());
    QCOMPARE(window.geometry().size(), geometry.size());
    QCOMPARE(window.sourceList()->list()->header()->sectionSize(SourceListModel::Title),
             firstWidth + 50);
    window.command(QStringLiteral("显示源宝贝列表"))->trigger();
    const int height =
        window.findChild<QSplitter *>(QStringLiteral("_MainSplitter"))->sizes().constFirst();
    // The restored pane may differ by a pixel or two after layout, so a tolerance of 2 is allowed.
    QVERIFY2(qAbs(height - 200) <= 2, qPrintable(QString::number(height)));
}

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
