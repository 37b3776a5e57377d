/*
 * Exercises the service menu's helpers, each test on its own temporary folder: database
 * optimisation and its prompts, the driver check, launching the updater, building the quota text
 * and address, reading and refreshing the tips file, the sandbox's remembered port and Qt's
 * Chinese texts. FakePrompter records every message in shown and takes scripted replies from
 * answers, so each test checks what the user would have seen. Network tests run a local
 * TinyHttpServer and poll the event loop with QTRY macros until the background work ends.
 */
#include "session/DataModule.h"
#include "app/QtTranslations.h"
#include "app/SandboxPort.h"
#include "app/ServiceCommands.h"
#include "session/SessionSettings.h"
#include "store/AppConfig.h"
#include "app/TipsFile.h"
#include "store/Gbk.h"
#include "store/SchemaUpgrade.h"
#include "support/FakePrompter.h"
#include "support/TinyHttpServer.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// Each slot is independent: nothing is shared between tests except the application object created
// by QTEST_GUILESS_MAIN.
class TestServiceCommands : public QObject
{
    Q_OBJECT

private slots:
    void optimisationCreatesTheMissingIndexOnce();
    void optimisationDeclinedDoesNothing();
    void driverCheckReportsSqlite();
    void onlineUpgrade();
    void quota_data();
    void quota();
    void quotaAddress_data();
    void quotaAddress();
    void tipsRefreshDropsAnOversizedAnswer();
    void tipsFile();
    void tipsRefreshWritesTheFile();
    void tipsRefreshEndsWithItsOwner();
    void sandboxKeepsItsPortPerDataFolder();
    void qtTextsInChinese();
};

void TestServiceCommands::optimisationCreatesTheMissingIndexOnce()
{
    QTemporaryDir dir;
    DataModule data(dir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    SchemaUpgrade schema(data.db(), QString());
    // A freshly opened database lacks the index, so finding it later proves optimiseDatabase
    // created it.
    QVERIFY(!schema.indexExists(QStringLiteral("IX_TB_Source_Price_01")));

    QVERIFY(ServiceCommands::optimiseDatabase(data.db(), prompter));
    QVERIFY(schema.indexExists(QStringLiteral("IX_TB_Source_Price_01")));
    QCOMPARE(prompter.texts(), (QStringList{QStringLiteral("是否对本机数据库进行优化?"),
                                            QStringLiteral("完成对本机数据库优化")}));
    QCOMPARE(prompter.shown.last().icon, Prompter::Icon::Information);
    // Running again on an already optimised database still succeeds and asks and reports again, so
    // shown grows from 2 to 4 messages.
    QVERIFY(ServiceCommands::optimiseDatabase(data.db(), prompter));
    QCOMPARE(prompter.shown.size(), 4);
}

void TestServiceCommands::optimisationDeclinedDoesNothing()
{
    QTemporaryDir dir;
    DataModule data(dir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    // Declining the question is not a failure: the call still returns true, and no report follows
    // the single question.
    prompter.answers = {false};
    QVERIFY(ServiceCommands::optimiseDatabase(data.db(), prompter));
    QVERIFY(
        !SchemaUpgrade(data.db(), QString()).indexExists(QStringLiteral("IX_TB_Source_Price_01")));
    QCOMPARE(prompter.shown.size(), 1);
}

void TestServiceCommands::driverCheckReportsSqlite()
{
    QTemporaryDir dir;
    DataModule data(dir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    ServiceCommands::checkDatabaseDriver(data.db(), prompter);
    QCOMPARE(prompter.shown.size(), 1);
    // The report is informational even though it only names the driver, which for this data module
    // is SQLite.
    QCOMPARE(prompter.shown.first().icon, Prompter::Icon::Information);
    QVERIFY(prompter.shown.first().text.contains(QStringLiteral("SQLite")));
}

void TestServiceCommands::onlineUpgrade()
{
    QTemporaryDir dir;
    const QString exeDir = dir.path() + QLatin1Char('/');
    QStringList started;
    auto start = [&started](const QString &program) {
        started.append(program);
        return true;
    };

    FakePrompter prompter;
    // Declining here must stop the upgrade before anything is looked up, leaving exactly one
    // message with the 在线升级 caption.
    prompter.answers = {false};
    QVERIFY(!ServiceCommands::onlineUpgrade(exeDir, prompter, start));
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown.first().caption, QStringLiteral("在线升级"));

    // No updater: said so, the program keeps running.
    prompter.shown.clear();
    // The scripted reply list is used up, so this run gets past the question and finds no file at
    // updaterPath, giving question plus warning.
    QVERIFY(!ServiceCommands::onlineUpgrade(exeDir, prompter, start));
    QCOMPARE(prompter.shown.size(), 2);
    QCOMPARE(prompter.shown.last().icon, Prompter::Icon::Warning);
    QVERIFY(started.isEmpty());

    // Any file at updaterPath counts as the updater; the start lambda only records the program, so
    // nothing is really executed.
    QFile updater(ServiceCommands::updaterPath(exeDir));
    QVERIFY(updater.open(QIODevice::WriteOnly));
    updater.write("#!/bin/sh\n");
    updater.close();
    updater.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(ServiceCommands::onlineUpgrade(exeDir, prompter, start));
    // onlineUpgrade hands start the exact path updaterPath returns, once, and reports true only
    // after start succeeds.
    QCOMPARE(started, QStringList{ServiceCommands::updaterPath(exeDir)});
}

void TestServiceCommands::quota_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("answer") << "12345"
                            << "当月淘宝API剩余流量:12345";
    // An empty answer is shown as a spaced dash rather than an empty number.
    QTest::newRow("empty") << ""
                           << "当月淘宝API剩余流量: - ";
}

void TestServiceCommands::quota()
{
    QFETCH(QString, answer);
    QFETCH(QString, text);
    QCOMPARE(ServiceCommands::quotaText(answer), text);
}

// The quota page learns the account name: it is asked only of the tower the user relies on,
// with the tower's scheme, and never from a sandbox run.
void TestServiceCommands::quotaAddress_data()
{
    QTest::addColumn<bool>("tower");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("plainHttp");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("url");
    // The account name 店 a&b is percent-encoded as UTF-8: the space becomes %20 and the ampersand
    // %26, so it cannot split the query.
    const QString page = QStringLiteral("/FerrowPDR/getflow.asp?codeid=%E5%BA%97%20a%26b");
    // Scheme defaults to https; only TowerPlainHttp switches it to http, host and port kept as
    // given.
    QTest::newRow("relay on") << true << "1.2.3.4:81" << false << ""
                              << "https://1.2.3.4:81" + page;
    QTest::newRow("relay allowed plain http") << true << "1.2.3.4:81" << true << ""
                                              << "http://1.2.3.4:81" + page;
    // With the tower not in use no address is built at all.
    QTest::newRow("relay off") << false << "1.2.3.4:81" << false << ""
                               << "";
    QTest::newRow("sandbox run") << true << "1.2.3.4:81" << false
                                 << "http://127.0.0.1:8123/router/rest"
                                 << "";
    // An address carrying a path instead of host:port yields no URL.
    QTest::newRow("no tower address") << true << "1.2.3.4/x" << false << ""
                                      << "";
}

void TestServiceCommands::quotaAddress()
{
    QFETCH(bool, tower);
    QFETCH(QString, address);
    QFETCH(bool, plainHttp);
    QFETCH(QString, gateway);
    QFETCH(QString, url);
    QTemporaryDir dir;
    AppConfig config(dir.filePath(QStringLiteral("stocksync.ini")));
    // The gateway is written to the ini only for the sandbox row, so other rows see the config's
    // default.
    if (!gateway.isEmpty())
        config.setValue(AppConfig::Key::GatewayUrl, gateway);
    SessionSettings settings;
    settings.UseTower = tower;
    settings.TowerAddress = address;
    settings.TowerPlainHttp = plainHttp;
    QCOMPARE(ServiceCommands::quotaUrl(settings, config, QStringLiteral("店 a&b")), url);
    // Whatever the settings, an empty account name gives an empty URL.
    QCOMPARE(ServiceCommands::quotaUrl(settings, config, QString()), QString());
}

void TestServiceCommands::tipsFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FerrowTips.txt"));
    // A missing file reads as empty tips rather than an error.
    QCOMPARE(TipsFile::read(path).caption, QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Gbk::fromUnicode(u"新版本 3.9 发布\r\n修复<BR>改进\r\n第三行"));
    file.close();
    const Tips tips = TipsFile::read(path);
    QCOMPARE(tips.caption, QStringLiteral("新版本 3.9 发布"));
    // The first line is the caption; in the rest <BR> becomes a newline and CRLF breaks are
    // dropped, so 修复<BR>改进, 第三行 gives 修复\n改进第三行.
    QCOMPARE(tips.details, QStringLiteral("修复\n改进第三行"));
}

void TestServiceCommands::tipsRefreshWritesTheFile()
{
    TinyHttpServer server;
    server.setAnswer(QStringLiteral("/FerrowTIPS.asp"),
                     {200, Gbk::fromUnicode(u"新提示\r\n详情"), {}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FerrowTips.txt"));
    // Constructing TipsRefresh starts the fetch by itself; QTRY_VERIFY keeps the event loop
    // running until it reports finished.
    TipsRefresh refresh(server.url(QStringLiteral("/FerrowTIPS.asp")), path);
    QTRY_VERIFY(refresh.isFinished());
    QCOMPARE(TipsFile::read(path).caption, QStringLiteral("新提示"));
}

// The tips page is a server's choice of bytes: a huge one is not written to the disk.
void TestServiceCommands::tipsRefreshDropsAnOversizedAnswer()
{
    TinyHttpServer server;
    server.setAnswer(QStringLiteral("/FerrowTIPS.asp"),
                     {200, QByteArray(TipsRefresh::kMaxBytes + 1, 'x'), {}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FerrowTips.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    TipsRefresh refresh(server.url(QStringLiteral("/FerrowTIPS.asp")), path);
    QTRY_VERIFY(refresh.isFinished());
    // Proves the page was really fetched, so the untouched file is due to the size limit and not a
    // missed request.
    QVERIFY(!server.requestedTargets.isEmpty());
    QCOMPARE(TipsFile::read(path).caption, QStringLiteral("old"));
}

// Quitting while the tips page does not answer: the owner's end stops the fetch at once and
// the file keeps its old content.
void TestServiceCommands::tipsRefreshEndsWithItsOwner()
{
    TinyHttpServer server;
    // The fourth field makes the server withhold the answer, leaving the request open.
    server.setAnswer(QStringLiteral("/FerrowTIPS.asp"), {200, {}, {}, true});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FerrowTips.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    QElapsedTimer clock;
    {
        TipsRefresh refresh(server.url(QStringLiteral("/FerrowTIPS.asp")), path);
        QTRY_VERIFY(!server.requestedTargets.isEmpty());
        // Timing starts only once the request reached the server; leaving the block destroys
        // refresh, and that destruction is what gets measured.
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 5000, "the refresh waited for the page's 60 s time-out");
    QCOMPARE(TipsFile::read(path).caption, QStringLiteral("old"));
}

// Three starts from one data folder: the first takes a free port, the second the same one,
// the third (the port taken meanwhile) a new free one, which the folder keeps from then on.
void TestServiceCommands::sandboxKeepsItsPortPerDataFolder()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("stocksync.ini"));
    QList<quint16> asked;
    // listenOnRememberedPort calls the given function with a port to try; it returns the bound
    // port, or 0 if listening failed, and port 0 lets the system pick.
    const auto start = [&](QTcpServer &server) {
        return SandboxPort::listenOnRememberedPort(ini, [&](quint16 port) -> quint16 {
            asked.append(port);
            return server.listen(QHostAddress::LocalHost, port) ? server.serverPort() : 0;
        });
    };

    quint16 first = 0;
    {
        QTcpServer sandbox;
        first = start(sandbox);
        QVERIFY(first != 0);
    }
    // With nothing remembered yet the only try is port 0.
    QCOMPARE(asked, QList<quint16>{0});
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(SandboxPort::settingsKey()).toUInt(),
             uint(first));

    asked.clear();
    {
        QTcpServer sandbox;
        QCOMPARE(start(sandbox), first);
    }
    // The remembered port is tried first and, being free again, is kept.
    QCOMPARE(asked, QList<quint16>{first});

    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, first));
    asked.clear();
    QTcpServer sandbox;
    const quint16 other = start(sandbox);
    QVERIFY(other != 0 && other != first);
    // The taken port fails, so it falls back to 0 and stores the new port over the old one.
    QCOMPARE(asked, (QList<quint16>{first, 0}));
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(SandboxPort::settingsKey()).toUInt(),
             uint(other));
}

void TestServiceCommands::qtTextsInChinese()
{
    // installQtTranslations returns false when Qt's translation files cannot be found, hence the
    // hint naming the package.
    QVERIFY2(installQtTranslations(*QCoreApplication::instance()),
             "Qt's Chinese translations are missing (package qt6-translations-l10n)");
    // The button text of every message box, and one of the save dialog.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    // Only checks that the dialog title was translated, not its exact wording.
    QVERIFY(QCoreApplication::translate("QFileDialog", "Save As") != QStringLiteral("Save As"));
}

QTEST_GUILESS_MAIN(TestServiceCommands)
#include "TestServiceCommands.moc"
