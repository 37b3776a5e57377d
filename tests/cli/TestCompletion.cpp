/*
 * Tests the bash completion script by producing it with `completion bash`, saving it, and sourcing
 * it in a real bash with COMP_WORDS and COMP_CWORD set as bash would set them, then reading
 * COMPREPLY. initTestCase runs once and builds the shared fixture. That fixture is the script
 * file, a data folder holding three accounts (one name with a space, one not in ASCII), and a
 * files folder with two empty CSV files. complete() runs bash in the temporary folder by default,
 * so the relative paths "files/" and "data" in the data rows resolve there.
 */
#include "support/CliRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The bash completion script as bash runs it: words typed, Tab, what it offers.
class TestCompletion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void completes_data();
    void completes();
    void accountNamesNeverCreateAFolder();
    void refusesAnUnknownShell();

private:
    // What the script offers after `typed` (the words after the program; the last one is
    // the word being completed), sorted.
    QStringList complete(const QStringList &typed, const QString &workingDir = {});

    // These members live for the whole test case, since initTestCase builds them once for every
    // row.
    QTemporaryDir m_dir;
    QString m_script;
    QString m_data;
};

void TestCompletion::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The script must come out on stdout, with nothing on stderr.
    const CliRun script = runCli({"completion", "bash"});
    QCOMPARE(script.status, 0);
    QVERIFY(script.err.isEmpty());
    m_script = m_dir.filePath("stocksync.bash");
    QFile file(m_script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script.out.toUtf8());
    file.close();

    m_data = m_dir.filePath("data");
    for (const char *name : {"小美的衣橱", "shop two", "shop-3"})
        QCOMPARE(runCli({"--data-dir", m_data, "account", "add", name}, "secret\n").status, 0);
    QDir(m_dir.path()).mkpath("files");
    for (const char *name : {"files/stock.csv", "files/price.csv"}) {
        QFile file(m_dir.filePath(name));
        // Opening with WriteOnly creates an empty file; only its name matters for completion.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

QStringList TestCompletion::complete(const QStringList &typed, const QString &workingDir)
{
    // COMP_WORDS[0] is the program as typed: the script asks it for the account names.
    QString words = QStringLiteral("'%1'").arg(QStringLiteral(CLI_RUNNER));
    for (const QString &word : typed)
        words += QStringLiteral(" '%1'").arg(word);
    // COMP_CWORD is typed.size() because index 0 holds the program. For example, {"co"} gives
    // COMP_WORDS=('<runner>' 'co') and COMP_CWORD=1, the last word.
    const QString driver = QStringLiteral("source '%1'\n"
                                          "COMP_WORDS=(%2)\n"
                                          "COMP_CWORD=%3\n"
                                          "_stocksync\n"
                                          "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
                               .arg(m_script, words)
                               .arg(typed.size());
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable is removed from the inherited environment, so the caller's setting cannot
    // change what the script or the program sees.
    environment.remove("STOCKSYNC_DATA_DIR");
    bash.setProcessEnvironment(environment);
    bash.setWorkingDirectory(workingDir.isEmpty() ? m_dir.path() : workingDir);
    // --norc and --noprofile keep the user's startup files out of the run.
    bash.start("bash", {"--norc", "--noprofile", "-c", driver});
    // A timeout or any stderr output is returned as a single marker entry. The comparison then
    // fails and shows the cause.
    if (!bash.waitForFinished(30000))
        return {"(bash did not finish)"};
    const QString errors = QString::fromUtf8(bash.readAllStandardError());
    if (!errors.isEmpty())
        return {"(bash: " + errors + ')'};
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split('\n');
    // An empty COMPREPLY still makes printf print one empty line, and removing empty entries turns
    // that into an empty list.
    offered.removeAll(QString());
    // The offers are sorted so data rows need not follow the script's order.
    offered.sort();
    return offered;
}

void TestCompletion::completes_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("offered");

    QTest::newRow("commands") << QStringList{"co"}
                              << QStringList{"compare", "completion", "config"};
    QTest::newRow("program options") << QStringList{"--v"} << QStringList{"--version"};
    QTest::newRow("sub-commands") << QStringList{"account", ""}
                                  << QStringList{"add", "list", "remove", "use"};
    QTest::newRow("sub-commands in one word")
        << QStringList{"upload", ""} << QStringList{"delist", "list", "price", "stock"};
    QTest::newRow("config keys") << QStringList{"config", "set", "tow"}
                                 << QStringList{"tower", "tower-address", "tower-plain-http"};
    QTest::newRow("config key after a bar")
        << QStringList{"config", "set", "sim"} << QStringList{"simple-sku"};
    QTest::newRow("config values")
        << QStringList{"config", "set", "tower", ""} << QStringList{"off", "on"};
    QTest::newRow("a value the user types")
        << QStringList{"config", "set", "plan-minutes", ""} << QStringList{};
    QTest::newRow("options of a sub-command")
        << QStringList{"upload", "stock", "--d"} << QStringList{"--data-dir", "--dry-run"};
    QTest::newRow("options of another sub-command")
        << QStringList{"account", "list", "--"}
        << QStringList{"--data-dir", "--help", "--json", "--quiet"};
    QTest::newRow("option choices")
        << QStringList{"items", "add", "--side", ""} << QStringList{"source", "target"};
    QTest::newRow("option choices on a continued line")
        << QStringList{"compare", "--show", "h"} << QStringList{"higher"};
    QTest::newRow("an option's value is no sub-command")
        << QStringList{"items", "list", "--side", "source", "--"}
        << QStringList{"--data-dir", "--help", "--json", "--quiet", "--side"};
    QTest::newRow("files") << QStringList{"import", "stock", "files/"}
                           << QStringList{"files/price.csv", "files/stock.csv"};
    QTest::newRow("file of an option")
        << QStringList{"check", "match", "--csv", "files/s"} << QStringList{"files/stock.csv"};
    QTest::newRow("account names") << QStringList{"--data-dir", "data", "account", "use", ""}
                                   << QStringList{"shop-3", "shop\\ two", "小美的衣橱"};
    QTest::newRow("account names by prefix")
        << QStringList{"--data-dir=data", "account", "remove", "shop"}
        << QStringList{"shop-3", "shop\\ two"};
    // Here the "=" of "--data-dir=data" stands as a word of its own, and the folder after it must
    // still be found.
    QTest::newRow("account names, the shell splitting at the equals sign")
        << QStringList{"--data-dir", "=", "data", "account", "use", "s"}
        << QStringList{"shop-3", "shop\\ two"};
    QTest::newRow("account of an option")
        << QStringList{"journal", "--data-dir", "data", "--account", "小"}
        << QStringList{"小美的衣橱"};
    // Nothing is offered for the name of an account still to be added.
    QTest::newRow("a new account's name")
        << QStringList{"--data-dir", "data", "account", "add", ""} << QStringList{};
}

void TestCompletion::completes()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, offered);
    QCOMPARE(complete(typed), offered);
}

// Tab runs the program on the folder typed so far: a folder that is not there yet stays so.
void TestCompletion::accountNamesNeverCreateAFolder()
{
    // The path names a folder under the temporary directory that does not exist. Both the Tab path
    // and a direct `completion accounts` call must offer nothing and must leave it uncreated.
    const QString missing = m_dir.filePath("not-yet");
    QCOMPARE(complete({"--data-dir", missing, "account", "use", ""}), QStringList{});
    QVERIFY(!QFileInfo::exists(missing));
    const CliRun direct = runCli({"--data-dir", missing, "completion", "accounts"});
    QCOMPARE(direct.status, 0);
    QVERIFY(direct.out.isEmpty());
    QVERIFY(!QFileInfo::exists(missing));
}

void TestCompletion::refusesAnUnknownShell()
{
    // An unsupported shell is a usage error with status 2, and the usage line names bash.
    const CliRun result = runCli({"completion", "fish"});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains("usage: stocksync completion bash"), qPrintable(result.err));
}

QTEST_GUILESS_MAIN(TestCompletion)
#include "TestCompletion.moc"
