/*
 * Starts the built binary as a child process with DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
 * removed, and with STOCKSYNC_DATA_DIR pointing to a fresh temporary folder. For each row it then
 * checks the exit code, standard output and standard error. Help and version start without a
 * display, a window start fails with a pointer to the command line, and bad options are usage
 * errors with exit code 2.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The built program, started as a user on a server would: no display at all.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void withoutDisplay_data();
    void withoutDisplay();
};

void TestStartup::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // Compared as a prefix, since it has no line break at the end: only the first line of the help
    // is pinned.
    const QString usage = "usage: stocksync [--data-dir DIR] <command> ...";
    QTest::newRow("help") << QStringList{"--help"} << 0 << usage << "";
    QTest::newRow("help after a platform")
        << QStringList{"-platform", "offscreen", "--help"} << 0 << usage << "";
    // Without a display a window start ends with exit code 1 and exactly this one line on standard
    // error.
    QTest::newRow("window") << QStringList{} << 1 << ""
                            << "stocksync: no display; the command line is `stocksync --help`\n";
    QTest::newRow("window with options")
        << QStringList{"-style", "fusion", "--sandbox=auto"} << 1 << ""
        << "stocksync: no display; the command line is `stocksync --help`\n";
    // Qt options ahead of a command are dropped, and the command runs; only the beginning of its
    // output is checked.
    QTest::newRow("command after Qt options")
        << QStringList{"-style", "fusion", "-reverse", "config", "show"} << 0 << "gateway = "
        << "";
    // STOCKSYNC_VERSION is joined to the literal at compile time, so the expected text follows the
    // build.
    const QString version = QStringLiteral("stocksync " STOCKSYNC_VERSION "\n");
    QTest::newRow("version") << QStringList{"--version"} << 0 << version << "";
    QTest::newRow("short version") << QStringList{"-V"} << 0 << version << "";
    QTest::newRow("version after Qt options")
        << QStringList{"-style", "fusion", "--data-dir", "x", "--version"} << 0 << version << "";
    // After a command, --version belongs to the command, which rejects it with the usage exit code
    // 2.
    QTest::newRow("version option of a command is the command's")
        << QStringList{"status", "--version"} << 2 << ""
        << "stocksync status: unexpected '--version'";
    // Never a window start: a usage error.
    QTest::newRow("data folder without a value") << QStringList{"--data-dir"} << 2 << ""
                                                 << "stocksync: --data-dir needs a folder";
    QTest::newRow("unknown option") << QStringList{"--dta-dir", "x", "status"} << 2 << ""
                                    << "stocksync: unknown option '--dta-dir'";
    // Only the "stocksync: " prefix and exit code 1 are pinned; the rest of the error text may
    // change.
    QTest::newRow("command on a new folder")
        << QStringList{"items", "list", "--side", "source"} << 1 << ""
        << "stocksync: ";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << ""
                                     << "stocksync: unknown command 'frobnicate'";
}

void TestStartup::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing all three leaves the child no display and no platform to fall back on, whatever the
    // host has.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Each row gets its own empty data folder, so commands such as `items list` meet a folder that
    // is new.
    environment.insert("STOCKSYNC_DATA_DIR", dir.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(STOCKSYNC_BINARY), arguments);
    QVERIFY(program.waitForFinished(30000));
    const QString printed = QString::fromUtf8(program.readAllStandardOutput());
    const QString complaints = QString::fromUtf8(program.readAllStandardError());
    // Checked before the exit code, so a crash fails here rather than as a wrong status.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == status, qPrintable(complaints));
    // Empty: nothing at all; a line break at the end: exactly this; otherwise the beginning.
    const auto matches = [](const QString &text, const QString &expected) {
        if (expected.isEmpty())
            return text.isEmpty();
        return expected.endsWith(u'\n') ? text == expected : text.startsWith(expected);
    };
    QVERIFY2(matches(printed, out), qPrintable(printed));
    QVERIFY2(matches(complaints, err), qPrintable(complaints));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
