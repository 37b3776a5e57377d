/*
 * Runs the built stocksync program as a child process with the display variables removed, against
 * a sandbox seeded from the demo seed in which the own shop's owner faces the login challenges a
 * test chooses. Each test calls startSandbox first, then prepareAccount; there is no init slot, so
 * that order is what gives every test a fresh folder and server. run keeps this thread's event
 * loop turning while the program works, because the sandbox answers from it. The tests check two
 * things: a login leaves a session that lets a full target download succeed, with the issued key
 * neither printed nor stored in clear; and a picture-code challenge stops the login with nothing
 * kept.
 */
#include "sandbox/SandboxServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// `stocksync login` run by the built program without a display, against the sandbox's
// container, login and answer pages.
class TestLoginCommand : public QObject
{
    Q_OBJECT

private slots:
    void loginStoresAWorkingSessionKey();
    void pictureCodeStopsTheLogin();

private:
    // The result of one program run; status stays -1 unless the program exited normally, so a
    // crash or a kill never reads as an exit code.
    struct Run
    {
        int status = -1;
        QString out;
        QString err;
    };
    // The demo seed, the shop owner asked `challenges` at login.
    bool startSandbox(const QStringList &challenges);
    Run run(const QStringList &arguments, const QByteArray &input = {});
    // Points the data folder at the sandbox and makes its shop owner the current account.
    void prepareAccount();
    QString storedKeyColumn();

    const QString m_seller = u"小美的衣橱"_s;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxServer> m_sandbox;
};

bool TestLoginCommand::startSandbox(const QStringList &challenges)
{
    // Both objects are replaced on each call, so the previous test's folder and server are
    // destroyed before the new seed is loaded.
    m_dir = std::make_unique<QTemporaryDir>();
    m_sandbox = std::make_unique<SandboxServer>();
    // DEMO_SEED is a path given at build time; if it cannot be opened the test fails at its
    // QVERIFY before any program runs.
    QFile file(QStringLiteral(DEMO_SEED));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray members = seed.value(u"members"_s).toArray();
    // QJsonArray and QJsonObject are values, so the changed member is written back with replace
    // and the array is put back into the seed; editing `member` alone would change nothing.
    for (qsizetype at = 0; at < members.size(); ++at) {
        QJsonObject member = members.at(at).toObject();
        if (member.value(u"name"_s).toString() == m_seller) {
            member.insert(u"login_challenges"_s, QJsonArray::fromStringList(challenges));
            members.replace(at, member);
        }
    }
    seed.insert(u"members"_s, members);
    QString error;
    // The edited seed is loaded before listen, so the server starts with the challenges already
    // set; listen returning 0 counts as failure.
    return m_sandbox->loadSeedJson(QJsonDocument(seed).toJson(), &error) &&
           m_sandbox->listen() != 0;
}

TestLoginCommand::Run TestLoginCommand::run(const QStringList &arguments, const QByteArray &input)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no display variables the program must do its login without a window, which is the case
    // these tests cover.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(STOCKSYNC_BINARY),
                  QStringList{u"--data-dir"_s, m_dir->path()} + arguments);
    // Closing the write channel after the input lets a prompt that reads standard input see its
    // end instead of waiting.
    program.write(input);
    program.closeWriteChannel();
    Run result;
    // The sandbox answers from this thread's event loop while the program runs.
    QDeadlineTimer deadline(90000);
    while (program.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // Without processEvents the sandbox could not answer, and the program would wait until the
        // deadline; the 20 ms steps alternate serving requests with checking for the exit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        program.waitForFinished(20);
    }
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    // A normal exit keeps the program's code; a crash or the kill above gives -1.
    result.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    result.out = QString::fromUtf8(program.readAllStandardOutput());
    result.err = QString::fromUtf8(program.readAllStandardError());
    return result;
}

void TestLoginCommand::prepareAccount()
{
    QCOMPARE(run({u"config"_s, u"set"_s, u"gateway"_s, m_sandbox->gatewayUrl()}).status, 0);
    QCOMPARE(run({u"config"_s, u"set"_s, u"appkey"_s, m_sandbox->demoAppKey()}).status, 0);
    // The secret goes in on standard input, not as an argument.
    QCOMPARE(run({u"config"_s, u"set"_s, u"secret"_s}, m_sandbox->demoAppSecret().toUtf8()).status,
             0);
    {
        QSettings ini(m_dir->filePath(u"stocksync.ini"_s), QSettings::IniFormat);
        ini.setValue(u"gateway/container"_s, m_sandbox->baseUrl());
        ini.setValue(u"login/loginHost"_s, m_sandbox->baseUrl());
    }
    // The account's password is given on standard input; it is also the text the stored row is
    // checked not to contain.
    QCOMPARE(run({u"account"_s, u"add"_s, m_seller}, "demo1234\n").status, 0);
    QCOMPARE(run({u"account"_s, u"use"_s, m_seller}).status, 0);
}

QString TestLoginCommand::storedKeyColumn()
{
    QString stored;
    {
        // A named connection in an inner block: the database and query objects are destroyed
        // before removeDatabase, which Qt otherwise reports as a connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"peek"_s);
        db.setDatabaseName(m_dir->filePath(u"TBData.db"_s));
        QSqlQuery query(db);
        // Every column of the first _Account row is joined with '|', so one contains check covers
        // the whole stored row.
        if (db.open() && query.exec(u"select * from _Account"_s) && query.next()) {
            for (int column = 0; column < query.record().count(); ++column)
                stored += query.value(column).toString() + u'|';
        }
    }
    QSqlDatabase::removeDatabase(u"peek"_s);
    return stored;
}

void TestLoginCommand::loginStoresAWorkingSessionKey()
{
    QVERIFY(startSandbox({}));
    prepareAccount();
    qint64 item = 0;
    // The first item of the own shop in the sandbox state becomes the one target item, giving the
    // download something to read.
    for (const auto &shop : m_sandbox->state().shops) {
        if (shop.nick == m_seller)
            item = shop.items.first().numIid;
    }
    QCOMPARE(run({u"items"_s, u"add"_s, u"--side"_s, u"target"_s,
                  u"https://item.taobao.com/item.htm?id=%1"_s.arg(item)})
                 .status,
             0);
    // Without a session the full download is refused.
    QCOMPARE(run({u"download"_s, u"target"_s, u"--full"_s}).status, 1);

    const Run login = run({u"login"_s});
    QVERIFY2(login.status == 0, qPrintable(login.err));
    QVERIFY(login.err.contains(u"登录成功(小美的衣橱)"_s));
    const Run download = run({u"download"_s, u"target"_s, u"--full"_s});
    QVERIFY2(download.status == 0, qPrintable(download.err));

    // The key is one the sandbox issued at the login, never printed nor kept in clear.
    QString issued;
    // A session of the own shop whose key has no "demo" in it is taken as the one issued by this
    // login.
    for (const auto &session : m_sandbox->state().sessions) {
        if (session.member == m_seller && !session.key.contains(u"demo"_s))
            issued = session.key;
    }
    QVERIFY(!issued.isEmpty());
    // Both standard output and standard error of the login and of the download are checked.
    for (const Run &printed : {login, download})
        QVERIFY(!printed.out.contains(issued) && !printed.err.contains(issued));
    QVERIFY(!storedKeyColumn().contains(issued));
    QVERIFY(!storedKeyColumn().contains(u"demo1234"_s));
}

void TestLoginCommand::pictureCodeStopsTheLogin()
{
    // The seller's only challenge is a picture code, which the program cannot answer without a
    // window.
    QVERIFY(startSandbox({u"picture-code"_s}));
    prepareAccount();
    const Run login = run({u"login"_s});
    QCOMPARE(login.status, 1);
    QVERIFY2(login.err.contains(u"picture code"_s) && login.err.contains(u"in the window"_s),
             qPrintable(login.err));
    // Nothing kept: a download still has no session.
    QCOMPARE(run({u"download"_s, u"target"_s, u"--full"_s}).status, 1);
}

QTEST_GUILESS_MAIN(TestLoginCommand)
#include "TestLoginCommand.moc"
