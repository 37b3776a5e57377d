/*
 * Checks StartArguments::split, which separates a start's arguments into the program's own part
 * and the Qt or window options it drops, and reports the command, a help request and any usage
 * problem. Each table row gives the arguments and the expected result, which the test functions
 * compare field by field. The last table builds a QProcessEnvironment from "NAME=value" strings
 * and asks canStartWindows whether a window start is possible with it.
 */
#include "cli/StartArguments.h"

#include <QTest>

class TestStartArguments : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void usageProblems_data();
    void usageProblems();
    void windowsNeedADisplayOrAPlatform_data();
    void windowsNeedADisplayOrAPlatform();
};

void TestStartArguments::split_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("help");
    QTest::addColumn<QStringList>("program");

    // With no arguments there is no command and no help, so isCommandLine is false and the window
    // would start.
    QTest::newRow("nothing") << QStringList{} << "" << false << QStringList{};
    QTest::newRow("help after a platform")
        << QStringList{"-platform", "offscreen", "--help"} << "" << true << QStringList{"--help"};
    QTest::newRow("short help") << QStringList{"-h"} << "" << true << QStringList{"-h"};
    QTest::newRow("help word") << QStringList{"help"} << "" << true << QStringList{"help"};
    QTest::newRow("data folder, then a command")
        << QStringList{"--data-dir", "items", "items", "list"} << "items" << false
        << QStringList{"--data-dir", "items", "items", "list"};
    // Qt options are dropped together with their values ("-style fusion", "--platform xcb") and so
    // is the flag "-reverse", while "--data-dir=d" is kept. The trailing "-style" stays because it
    // comes after the command and belongs to it.
    QTest::newRow("Qt options before a command")
        << QStringList{"-style", "fusion", "--data-dir=d", "-reverse", "--platform",
                       "xcb",    "export", "source",       "-style"}
        << "export" << false << QStringList{"--data-dir=d", "export", "source", "-style"};
    QTest::newRow("quiet before a command")
        << QStringList{"--quiet", "-style", "fusion", "download", "source"} << "download" << false
        << QStringList{"--quiet", "download", "source"};
    QTest::newRow("style with equals sign")
        << QStringList{"-style=fusion", "items"} << "items" << false << QStringList{"items"};
    // "-stylesheet" takes "x.qss" as its value; "--sandbox=auto" is kept, but with no command the
    // window still starts.
    QTest::newRow("window with a style sheet")
        << QStringList{"-stylesheet", "x.qss", "--sandbox=auto"} << "" << false
        << QStringList{"--sandbox=auto"};
    // "download" here is the value of -qwindowtitle and "s" that of -session, so neither is a
    // command and nothing is kept.
    QTest::newRow("window title") << QStringList{"-qwindowtitle", "download", "-session", "s"} << ""
                                  << false << QStringList{};
    QTest::newRow("sandbox") << QStringList{"sandbox", "--port", "5"} << "sandbox" << false
                             << QStringList{"sandbox", "--port", "5"};
}

void TestStartArguments::split()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, command);
    QFETCH(bool, help);
    QFETCH(QStringList, program);
    const StartArguments start = StartArguments::split(arguments);
    QCOMPARE(start.command, command);
    QCOMPARE(start.help, help);
    QCOMPARE(start.program, program);
    // Also shows which way each row starts: the command line for help or a command, otherwise the
    // window.
    QCOMPARE(start.isCommandLine(), help || !command.isEmpty());
}

// What would otherwise start the window, or be taken as Qt's, is a usage error.
void TestStartArguments::usageProblems_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");

    QTest::newRow("data folder without a value") << QStringList{"--data-dir"} << "--data-dir";
    // The value after --data-dir may not itself be an option, so "--quiet" is not taken as a
    // folder.
    QTest::newRow("data folder, then an option")
        << QStringList{"--data-dir", "--quiet", "status"} << "--data-dir";
    QTest::newRow("empty data folder") << QStringList{"--data-dir=", "status"} << "--data-dir";
    QTest::newRow("misspelt option") << QStringList{"--data_dir", "d", "status"} << "--data_dir";
    QTest::newRow("unknown sandbox form") << QStringList{"--sandbox=yes"} << "--sandbox=yes";
    // A row with an empty problem checks that a clean split reports nothing at all.
    QTest::newRow("Qt flag and Qt option with equals are fine")
        << QStringList{"-reverse", "-style=fusion", "status"} << "";
}

void TestStartArguments::usageProblems()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const StartArguments start = StartArguments::split(arguments);
    // An empty expected problem requires no usage problem; otherwise the expected text only has to
    // appear somewhere in the message.
    if (problem.isEmpty())
        QVERIFY2(start.usageProblem.isEmpty(), qPrintable(start.usageProblem));
    else
        QVERIFY2(start.usageProblem.contains(problem), qPrintable(start.usageProblem));
}

void TestStartArguments::windowsNeedADisplayOrAPlatform_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("canStart");

    QTest::newRow("nothing") << QStringList{} << QStringList{} << false;
    // A DISPLAY that is set but empty counts as no display.
    QTest::newRow("empty display") << QStringList{} << QStringList{"DISPLAY="} << false;
    QTest::newRow("X display") << QStringList{} << QStringList{"DISPLAY=:0"} << true;
    QTest::newRow("Wayland") << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-0"} << true;
    QTest::newRow("platform variable")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
    QTest::newRow("platform option")
        << QStringList{"-platform", "offscreen"} << QStringList{} << true;
}

void TestStartArguments::windowsNeedADisplayOrAPlatform()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, canStart);
    // Starts from an empty environment, not the system one, so the host's own display cannot
    // decide any row.
    QProcessEnvironment env;
    for (const QString &entry : environment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    QCOMPARE(StartArguments::split(arguments).canStartWindows(env), canStart);
}

QTEST_GUILESS_MAIN(TestStartArguments)
#include "TestStartArguments.moc"
