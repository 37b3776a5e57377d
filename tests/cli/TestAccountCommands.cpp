/*
 * Runs the account and session commands as the program would, each time on a temporary data folder
 * passed as --data-dir, and checks the exit status, standard output and standard error. What the
 * commands store but never print is read straight from the folder's SQLite database through a
 * short-lived connection named "peek". init makes a new folder for each test function and cleanup
 * deletes it, so no account, choice or key carries over and the tests can run in any order. The
 * tests expect status 0 for success, 1 for a refused action and 2 for a usage error.
 */
#include "cli/CliMain.h"
#include "support/CliRun.h"

#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {
using Run = CliRun;

// Given on standard input, never as an argument; the file scans below search for its UTF-8 bytes,
// so it is a text that does not otherwise occur in the folder.
const QString kPassword = QStringLiteral("Stdin-Pass-4471");
} // namespace

class TestAccountCommands : public QObject
{
    Q_OBJECT

private slots:
    // A new empty folder for each test function, so every test starts from a data folder that has
    // not been started.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }

    void usageErrors_data();
    void usageErrors();
    void addTakesThePasswordFromStandardInputOnly();
    void addRefusesWhatTheDialogRefuses_data();
    void addRefusesWhatTheDialogRefuses();
    void useAndRemove();
    void sessionKeyOfTheCurrentAccount();

private:
    Run run(QStringList arguments, const QString &input = {});
    QString lastChoice();
    QString peek(const QString &sql);

    // Held through a pointer so that init can create a fresh folder and cleanup can delete it with
    // everything the commands wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Puts "--data-dir PATH" before the caller's arguments: the path is prepended first and the option
// second, so the option ends up in front. input becomes the command's standard input.
Run TestAccountCommands::run(QStringList arguments, const QString &input)
{
    arguments.prepend(m_dir->path());
    arguments.prepend(QStringLiteral("--data-dir"));
    return runCli(arguments, input);
}

// Reads the stored value that the first `account add` and every successful `account use` set; the
// tests compare it with account names.
QString TestAccountCommands::lastChoice()
{
    return peek("select ParaValue from _Parameter where NM=3");
}

QString TestAccountCommands::peek(const QString &sql)
{
    // Returned when the database does not open, the query fails or no row comes back, so it stays
    // distinct from an empty stored value such as a cleared session key.
    QString value = "<missing>";
    {
        // The handle and the query live only in this block, so both are destroyed before
        // removeDatabase; removing a connection still in use makes Qt warn that it is in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir->filePath("TBData.db"));
        QSqlQuery q(db);
        if (db.open() && q.exec(sql) && q.next())
            value = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase("peek");
    return value;
}

void TestAccountCommands::usageErrors_data()
{
    // Each row gives the arguments and the expected status: 0 for help, which prints the usage,
    // and 2 for any malformed account command.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");

    QTest::newRow("help") << QStringList{"account", "--help"} << 0;
    QTest::newRow("help of add") << QStringList{"account", "add", "--help"} << 0;
    QTest::newRow("no action") << QStringList{"account"} << 2;
    QTest::newRow("unknown action") << QStringList{"account", "rename", "a"} << 2;
    QTest::newRow("add without name") << QStringList{"account", "add"} << 2;
    QTest::newRow("add with two names") << QStringList{"account", "add", "a", "b"} << 2;
    QTest::newRow("remark without text") << QStringList{"account", "add", "a", "--remark"} << 2;
    // A password is never taken as an option; it is read only from standard input.
    QTest::newRow("password as an option")
        << QStringList{"account", "add", "a", "--password", "x"} << 2;
    QTest::newRow("list with a name") << QStringList{"account", "list", "a"} << 2;
    QTest::newRow("use without name") << QStringList{"account", "use"} << 2;
    QTest::newRow("remove with two names") << QStringList{"account", "remove", "a", "b"} << 2;
}

void TestAccountCommands::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    // A password line is always supplied, so a refusal can only come from the arguments and not
    // from an empty standard input.
    const Run result = run(arguments, kPassword + "\n");
    QCOMPARE(result.status, status);
    // Help prints the usage on standard output, a usage error on standard error; either way the
    // add syntax is part of it.
    const QString usage = status == 0 ? result.out : result.err;
    QVERIFY2(usage.contains("account add NAME [--remark TEXT]"), qPrintable(usage));
    // Nothing was stored: the folder is still new, which a listing refuses.
    const Run list = run({"account", "list"});
    QCOMPARE(list.status, 1);
    QVERIFY2(list.err.contains("is a new data folder"), qPrintable(list.err));
}

void TestAccountCommands::addTakesThePasswordFromStandardInputOnly()
{
    // The name has spaces around it and the remark holds quotes; the listing below shows the name
    // trimmed and the remark kept as given. The password line ends in CR LF.
    const Run added =
        run({"account", "add", " shop-one ", "--remark", "main 'shop'"}, kPassword + "\r\n");
    QCOMPARE(added.status, 0);
    // Only the note that the first account is the current one.
    QCOMPARE(added.err,
             QString("当前帐号: shop-one (stocksync account use NAME chooses another)\n"));
    // A second account; it does not take over as the current one, as useAndRemove shows.
    QCOMPARE(run({"account", "add", "shop-two"}, "other\n").status, 0);

    const Run listed = run({"account", "list"});
    QCOMPARE(listed.status, 0);
    // Tab-separated with a header line; an account without a remark ends in a tab with nothing
    // after it.
    QCOMPARE(listed.out, QString("淘宝会员名\t描述\nshop-one\tmain 'shop'\nshop-two\t\n"));

    // Nothing written into the data folder shows the password.
    QDirIterator files(m_dir->path(), QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares raw bytes of every file directly in the folder, so the database, any file
        // beside it and the settings are all covered.
        QVERIFY2(!file.readAll().contains(kPassword.toUtf8()), qPrintable(file.fileName()));
    }
}

void TestAccountCommands::addRefusesWhatTheDialogRefuses_data()
{
    // The name typed, the text on standard input, and the message expected on standard error once
    // trimmed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");

    QTest::newRow("blank name") << "  "
                                << "pw\n"
                                << "请输入淘宝会员名.";
    // Standard input with no line at all.
    QTest::newRow("no password") << "shop-two"
                                 << ""
                                 << "请输入密码.";
    // A line is there, but it is empty.
    QTest::newRow("empty password line") << "shop-two"
                                         << "\n"
                                         << "请输入密码.";
    // Differs from the existing shop-one only in case, so names clash without regard to case; the
    // message quotes the name as typed.
    QTest::newRow("name taken") << "SHOP-one"
                                << "pw\n"
                                << "淘宝会员名:\"SHOP-one\" 已存在,请重新输入.";
}

void TestAccountCommands::addRefusesWhatTheDialogRefuses()
{
    QFETCH(QString, name);
    QFETCH(QString, input);
    QFETCH(QString, message);

    // Each row first adds one account so that the taken-name case has something to clash with.
    QCOMPARE(run({"account", "add", "shop-one"}, "pw\n").status, 0);
    const Run refused = run({"account", "add", name}, input);
    QCOMPARE(refused.status, 1);
    QCOMPARE(refused.err.trimmed(), message);
    // Whatever was refused, the list still holds only shop-one, with an empty remark.
    QCOMPARE(run({"account", "list"}).out, QString("淘宝会员名\t描述\nshop-one\t\n"));
}

void TestAccountCommands::useAndRemove()
{
    // Three accounts; only the first one becomes the current choice.
    for (const char *name : {"alpha", "beta", "gamma"})
        QCOMPARE(run({"account", "add", name}, "pw\n").status, 0);
    // The first account added is the current one; later ones leave the choice alone.
    QCOMPARE(lastChoice(), QString("alpha"));

    // The name matches without regard to case, and the stored spelling, not the typed one, becomes
    // the choice.
    QCOMPARE(run({"account", "use", "BETA"}).status, 0);
    QCOMPARE(lastChoice(), QString("beta"));

    // An unknown name fails with status 1, names itself in the message and leaves the earlier
    // choice in place.
    const Run missing = run({"account", "use", "delta"});
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.err.contains("delta"));
    QCOMPARE(lastChoice(), QString("beta"));

    // The second removal finds no such account, so status 1.
    QCOMPARE(run({"account", "remove", "alpha"}).status, 0);
    QCOMPARE(run({"account", "remove", "alpha"}).status, 1);
    // The first account added is gone; the rest are listed in the order they were added.
    QCOMPARE(run({"account", "list"}).out, QString("淘宝会员名\t描述\nbeta\t\ngamma\t\n"));
}

void TestAccountCommands::sessionKeyOfTheCurrentAccount()
{
    // Only passed on standard input; the test searches for its text in the output and the files
    // and never uses it otherwise.
    const QString key = "6100SessionKeyFromStdin0000000000000042";
    // Starts the data folder, which then has no account.
    QCOMPARE(run({"config", "show"}).status, 0); // a data folder without accounts
    // A closed port: the key's shop cannot be checked, and no call leaves the machine.
    QCOMPARE(run({"config", "set", "gateway", "http://127.0.0.1:1/router/rest"}).status, 0);
    // With no account chosen the key is refused, and the message names both ways to get an
    // account.
    const Run noAccount = run({"session", "set"}, key + "\n");
    QCOMPARE(noAccount.status, 1);
    QVERIFY2(noAccount.err.startsWith(QString("请选择登录帐号.\n")) &&
                 noAccount.err.contains("stocksync account use NAME") &&
                 noAccount.err.contains("stocksync account add NAME"),
             qPrintable(noAccount.err));
    for (const char *name : {"alpha", "beta"})
        QCOMPARE(run({"account", "add", name}, "pw\n").status, 0);
    // Status 2 even once accounts exist: a key on the command line is a usage error.
    QCOMPARE(run({"session", "set", key}).status, 2); // never an argument

    QCOMPARE(run({"account", "use", "beta"}).status, 0);
    // beta is chosen; the gateway cannot be reached, so the key is kept with a note that it could
    // not be checked. The CR LF on its line is accepted.
    const Run set = run({"session", "set"}, key + "\r\n");
    QCOMPARE(set.status, 0);
    QVERIFY2(set.err.contains("could not be checked"), qPrintable(set.err));
    QVERIFY(!set.out.contains(key) && !set.err.contains(key));
    // The stored value is not empty and does not hold the key's text, while alpha, the account not
    // chosen, got nothing.
    const QString stored = peek("select SessionKey from _Account where UserName='beta'");
    QVERIFY(!stored.isEmpty() && !stored.contains(key));
    QCOMPARE(peek("select SessionKey from _Account where UserName='alpha'"), QString());
    QDirIterator files(m_dir->path(), QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(key.toUtf8()), qPrintable(file.fileName()));
    }

    // No key, or one the login would refuse: exit 1, and the kept key stays as it was.
    for (const char *bad : {"\n", "ab cd&x\n"}) {
        // An empty line and a key with a space and an '&' both end with status 1; standard error
        // never says the key was kept.
        const CliRun refused = run({"session", "set"}, bad);
        QCOMPARE(refused.status, 1);
        QVERIFY(!refused.err.contains("Kept"));
        QCOMPARE(peek("select SessionKey from _Account where UserName='beta'"), stored);
    }
    // Clearing empties the stored key of the current account.
    QCOMPARE(run({"session", "clear"}).status, 0);
    QCOMPARE(peek("select SessionKey from _Account where UserName='beta'"), QString());
}

// Runs with a QCoreApplication only, as the command line needs no windows.
QTEST_GUILESS_MAIN(TestAccountCommands)
#include "TestAccountCommands.moc"
