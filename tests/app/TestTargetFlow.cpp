// The own shop's download from a user's seat: the main window's command, with the session of
// a login, gives the same rows as the command line's download on a data folder of its own.
#include "api/PipelineEngine.h"
#include "app/MainWindow.h"
#include "cli/CliMain.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "store/ParameterStore.h"
#include "support/FakePrompter.h"
#include "target/ShopAccounts.h"
#include "target/ComparisonModel.h"
#include "target/ComparisonView.h"
#include "target/TargetDownloadJob.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

const QString kSeller = QStringLiteral("小美的衣橱");

QStringList targetRows(const QSqlDatabase &db)
{
    // The query joins every column of every TB_Object row into one '|'-separated string. Both
    // prices go through printf('%.2f'), so 12.5 and 12.50 both read "12.50". If exec fails, next()
    // returns false and the list stays empty, which the caller's non-empty check catches.
    QSqlQuery query(db);
    query.exec(QStringLiteral(
        "select title||'|'||oldcode||'|'||is_fenxiao||'|'||sku_properties||'|'||UserID||'|'||"
        "outer_id_sku||'|'||approve_status||'|'||outer_id||'|'||color||'|'||sku||'|'||num||'|'||"
        "printf('%.2f',price)||'|'||num_iid||'|'||sku_id||'|'||printf('%.2f',Item_Price) "
        "from TB_Object"));
    QStringList rows;
    while (query.next())
        rows.append(query.value(0).toString());
    // The rows are sorted so that the two databases compare equal whatever order the rows were
    // inserted in.
    rows.sort();
    return rows;
}

} // namespace

class TestTargetFlow : public QObject
{
    Q_OBJECT

private slots:
    void windowAndCommandLineGiveTheSameRows_data();
    void windowAndCommandLineGiveTheSameRows();
    void noSessionIsRefused_data();
    void noSessionIsRefused();
    void accountChoiceKeepsTheKeyword();
};

// Each row pairs a download mode with a command. The simple mode with the toolbar command maps to
// the command line's --simple, and the full mode with the menu command maps to --full.
void TestTargetFlow::windowAndCommandLineGiveTheSameRows_data()
{
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QString>("command");
    QTest::newRow("simple, toolbar") << true << QStringLiteral("下载目标店铺宝贝数据");
    QTest::newRow("full, menu") << false << QStringLiteral("下载目标宝贝库存数据");
}

// The same sandbox, URL list and session key feed both runs. Each run writes to its own temporary
// folder, and the two TB_Object row sets are compared at the end.
void TestTargetFlow::windowAndCommandLineGiveTheSameRows()
{
    QFETCH(bool, simple);
    QFETCH(QString, command);
    SandboxServer sandbox;
    QVERIFY(sandbox.listen() != 0);
    QStringList urls;
    for (const auto &shop : sandbox.state().shops) {
        if (shop.nick != kSeller)
            continue;
        for (const auto &item : shop.items)
            urls.append(QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(item.numIid));
    }
    QVERIFY(!urls.isEmpty());
    const QString key = sandbox.createSession(kSeller);

    QStringList cliRows;
    QTemporaryDir cliDir;
    {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const QString dir = cliDir.path();
        auto run = [&](QStringList arguments, QString input = {}) {
            arguments.prepend(dir);
            arguments.prepend(QStringLiteral("--data-dir"));
            QTextStream inStream(&input);
            return Cli::run(arguments, outStream, errStream, inStream);
        };
        QCOMPARE(run({"config", "set", "gateway", sandbox.gatewayUrl()}), 0);
        QCOMPARE(run({"config", "set", "appkey", sandbox.demoAppKey()}), 0);
        // The secret goes in on stdin rather than as an argument.
        QCOMPARE(run({"config", "set", "secret"}, sandbox.demoAppSecret()), 0);
        QCOMPARE(run({"account", "add", kSeller}, QStringLiteral("pw\n")), 0);
        QCOMPARE(run({"account", "use", kSeller}), 0);
        QCOMPARE(run({"session", "set"}, key + u'\n'), 0);
        QCOMPARE(run(QStringList{"items", "add", "--side", "target"} + urls), 0);
        QVERIFY2(run({"download", "target", simple ? "--simple" : "--full"}) == 0, qPrintable(err));
        // The command line's folder is reopened through DataModule so its rows are read exactly as
        // the window's rows are.
        DataModule cliData(dir);
        FakePrompter cliPrompter;
        SessionSettings cliSettings;
        QVERIFY(cliData.open(cliPrompter, cliSettings));
        cliRows = targetRows(cliData.db());
        QVERIFY(!cliRows.isEmpty());
    }

    // The window's side is set up by hand in place of the command line's config, account, session
    // and items steps. Config overrides stand in for "config set", and TB_URL rows stand in for
    // "items add".
    QTemporaryDir desktopDir;
    DataModule data(desktopDir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    data.config().setOverride(AppConfig::Key::GatewayUrl, sandbox.gatewayUrl());
    data.config().setOverride(AppConfig::Key::Pair1AppKey, sandbox.demoAppKey());
    data.config().setOverride(AppConfig::Key::Pair1AppSecret, sandbox.demoAppSecret());
    AccountDraft draft{0, kSeller, QStringLiteral("pw"), {}};
    QVERIFY(ShopAccounts(data.db(), data.cipher()).save(draft));
    ParameterStore(data.db()).seed(3, kSeller, {});
    ParameterStore(data.db()).write(3, kSeller);
    QSqlQuery insert(data.db());
    // Each row has Tag, uGroup and bCheck set to 1 and gets the item id that follows '=' in its
    // URL; for example, "...?id=123" stores "123".
    insert.prepare(QStringLiteral("insert into TB_URL(Tag,uGroup,bCheck,num_iid) values(1,1,1,?)"));
    for (const QString &url : std::as_const(urls)) {
        insert.addBindValue(url.section(u'=', 1));
        QVERIFY(insert.exec());
    }

    MainWindow window(data, settings, prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(settings.CurrentAccount, kSeller);
    // What a login leaves: the session key, and the session commands enabled.
    settings.SessionKey = key;
    // The toolbar command is enabled in both data rows. Only the row's own command is triggered.
    window.command(QStringLiteral("下载目标店铺宝贝数据"))->setEnabled(true);
    // The _chkEasy box selects simple or full for the window's download, matching the command
    // line's flag for the same row.
    window.findChild<QCheckBox *>(QStringLiteral("_chkEasy"))->setChecked(simple);
    // Prompts from startup are dropped, so the comparison below sees only the download's prompts,
    // in order.
    prompter.shown.clear();
    QVERIFY(window.command(command)->isEnabled());
    window.command(command)->trigger();
    // The check waits up to 20 s for the pipeline engine to stop before the result is compared.
    QTRY_VERIFY_WITH_TIMEOUT(!window.engine().isRunning(), 20000);
    // The end of the download rebuilds the comparison list; in the default association mode
    // the demo shop has more than ten values shared by several SKUs, so the check refuses.
    QCOMPARE(prompter.texts(),
             (QStringList{QStringLiteral("是否 “使用[目标店铺配置]下载目标店铺宝贝列表”?"),
                          TargetDownloadJob::completionMessage(),
                          ComparisonModel::tooManyDuplicatesMessage()}));
    QCOMPARE(targetRows(data.db()), cliRows);
}

void TestTargetFlow::noSessionIsRefused_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("message");
    QTest::newRow("no account chosen") << QString() << QStringLiteral("请选择登录帐号.");
    QTest::newRow("chosen, not logged in") << kSeller << MainWindow::loginNeededMessage(kSeller);
}

void TestTargetFlow::noSessionIsRefused()
{
    QFETCH(QString, account);
    QFETCH(QString, message);
    QTemporaryDir dir;
    DataModule data(dir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    // The account is saved and made current, but settings.SessionKey is never set, which is the
    // "not logged in" state.
    if (!account.isEmpty()) {
        AccountDraft draft{0, account, QStringLiteral("pw"), {}};
        QVERIFY(ShopAccounts(data.db(), data.cipher()).save(draft));
        ParameterStore(data.db()).write(3, account);
    }
    MainWindow window(data, settings, prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(settings.CurrentAccount, account);
    // Logged out, the toolbar button waits for a login; the menu item says what is missing.
    QVERIFY(!window.command(QStringLiteral("下载目标店铺宝贝数据"))->isEnabled());
    QAction *download = window.command(QStringLiteral("下载目标宝贝库存数据"));
    QVERIFY(download->isEnabled());
    prompter.shown.clear();
    download->trigger();
    QCOMPARE(prompter.texts(), QStringList{message});
    QVERIFY(!window.engine().isRunning());
}

// Choosing another account shows its rows with the keyword the user typed.
void TestTargetFlow::accountChoiceKeepsTheKeyword()
{
    QTemporaryDir dir;
    DataModule data(dir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    // Two accounts are saved and only alice is written as current, so the combo box holds both
    // names, with bob at index 1.
    for (const QString &name : {QStringLiteral("alice"), QStringLiteral("bob")}) {
        AccountDraft draft{0, name, QStringLiteral("pw"), {}};
        QVERIFY(ShopAccounts(data.db(), data.cipher()).save(draft));
    }
    ParameterStore(data.db()).write(3, QStringLiteral("alice"));
    MainWindow window(data, settings, prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(settings.CurrentAccount, QStringLiteral("alice"));
    // The check waits for the first account's load to finish before typing, so the keyword goes
    // into an idle window.
    QTRY_VERIFY(!window.isBusy());
    auto *keyword = window.findChild<QLineEdit *>(QStringLiteral("_ObjectKeyword"));
    QVERIFY(keyword);
    keyword->setText(QStringLiteral(" A100 "));
    QComboBox *users = window.accountCombo();
    users->setCurrentIndex(1);
    // In Qt, setCurrentIndex does not emit activated, so the user's choice is simulated by
    // emitting it explicitly.
    emit users->activated(1);
    QTRY_VERIFY(!window.isBusy());
    QCOMPARE(settings.CurrentAccount, QStringLiteral("bob"));
    // The model's criteria may change after the window stops being busy, so the check polls.
    QTRY_COMPARE(window.comparisonView()->model()->criteria().account, QStringLiteral("bob"));
    QCOMPARE(window.comparisonView()->model()->criteria().keyword, QStringLiteral("A100"));
}

QTEST_MAIN(TestTargetFlow)
#include "TestTargetFlow.moc"
