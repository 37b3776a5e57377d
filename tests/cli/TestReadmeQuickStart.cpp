// The README's command-line quick start, run as the README prints it: its commands are read
// from the README file itself, so the two cannot drift. Only the data folder (`~/shop`) and
// the sandbox's port (`PORT`) are filled in; the sandbox is the program's own `sandbox`
// command, and every other line is the installed program started as a user starts it.
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct QuickStart
{
    QStringList commands;      // "stocksync ..." or "echo TEXT | stocksync ...", as printed
    QStringList sandboxOutput; // the lines the README shows after the sandbox command
};

// The indented lines of the quick-start section: commands, and the sandbox's output lines
// shown right after the sandbox command.
QuickStart readQuickStart(const QString &readme)
{
    QuickStart found;
    const qsizetype start = readme.indexOf(QStringLiteral("\n## Quick start on the command line"));
    const qsizetype end = readme.indexOf(QStringLiteral("\n#"), start + 1);
    if (start < 0)
        return found;
    static const QRegularExpression command("^ {4,}((echo \\S+ \\| )?stocksync .*)$");
    static const QRegularExpression indented("^ {4,}(\\S.*)$");
    bool afterSandbox = false;
    for (const QString &line : readme.mid(start, end - start).split(u'\n')) {
        const QRegularExpressionMatch match = command.match(line);
        if (match.hasMatch()) {
            found.commands.append(match.captured(1).trimmed());
            afterSandbox = found.commands.last().endsWith(QLatin1String(" sandbox"));
            continue;
        }
        const QRegularExpressionMatch output = indented.match(line);
        if (afterSandbox && output.hasMatch())
            found.sandboxOutput.append(output.captured(1).trimmed());
        else
            afterSandbox = false;
    }
    return found;
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "STOCKSYNC_DATA_DIR"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

class TestReadmeQuickStart : public QObject
{
    Q_OBJECT

private slots:
    void quickStartEndsInASyncedShop();

private:
    QString fill(QString text) const
    {
        text.replace(QStringLiteral("~/shop"), m_dir.path());
        return text.replace(QStringLiteral("PORT"), m_port);
    }
    // Runs one README line; its exit status, standard output and error.
    struct Result
    {
        int status = -1;
        QString out;
        QString err;
    };
    Result run(const QString &line);

    QTemporaryDir m_dir;
    QString m_port;
};

TestReadmeQuickStart::Result TestReadmeQuickStart::run(const QString &line)
{
    QString input;
    QString command = fill(line);
    if (command.startsWith(QLatin1String("echo "))) {
        const qsizetype bar = command.indexOf(QLatin1String(" | "));
        input = command.mid(5, bar - 5) + u'\n';
        command = command.mid(bar + 3);
    }
    QStringList arguments = command.split(u' ', Qt::SkipEmptyParts);
    arguments.removeFirst(); // "stocksync"
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(STOCKSYNC_BINARY), arguments);
    Result result;
    if (!program.waitForStarted(10000))
        return result;
    program.write(input.toUtf8());
    program.closeWriteChannel();
    if (!program.waitForFinished(120000))
        program.kill();
    result.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    result.out = QString::fromUtf8(program.readAllStandardOutput());
    result.err = QString::fromUtf8(program.readAllStandardError());
    return result;
}

void TestReadmeQuickStart::quickStartEndsInASyncedShop()
{
    QVERIFY(m_dir.isValid());
    QFile file(QStringLiteral(README_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QuickStart quickStart = readQuickStart(QString::fromUtf8(file.readAll()));
    QVERIFY(quickStart.commands.size() > 8);
    QCOMPARE(quickStart.commands.first(), QStringLiteral("stocksync --data-dir ~/shop sandbox"));
    QVERIFY(quickStart.commands.last().endsWith(QLatin1String(" compare")));

    // Step 1: the sandbox, as its own process for the whole run.
    QProcess sandbox;
    sandbox.setProcessEnvironment(withoutDisplay());
    sandbox.start(QStringLiteral(STOCKSYNC_BINARY),
                  {QStringLiteral("--data-dir"), m_dir.path(), QStringLiteral("sandbox")});
    QVERIFY(sandbox.waitForStarted(10000));
    QString printed;
    QDeadlineTimer deadline(20000);
    while (!printed.contains(QLatin1String("point the data folder at it")) &&
           !deadline.hasExpired() && sandbox.state() == QProcess::Running) {
        sandbox.waitForReadyRead(100);
        printed += QString::fromUtf8(sandbox.readAllStandardOutput()) +
                   QString::fromUtf8(sandbox.readAllStandardError());
    }
    const QRegularExpressionMatch port =
        QRegularExpression("listening on http://127\\.0\\.0\\.1:(\\d+) ").match(printed);
    QVERIFY2(port.hasMatch(), qPrintable(printed));
    m_port = port.captured(1);
    // The hint names the real folder, as typed on this machine.
    QVERIFY2(printed.contains("point the data folder at it: stocksync --data-dir " + m_dir.path() +
                              " config set sandbox http://127.0.0.1:" + m_port),
             qPrintable(printed));
    // What the README says the sandbox prints, it prints.
    QVERIFY(quickStart.sandboxOutput.size() >= 4);
    for (const QString &line : quickStart.sandboxOutput)
        QVERIFY2(printed.contains(fill(line)), qPrintable(fill(line) + "\nnot in:\n" + printed));

    Result last;
    for (const QString &line : quickStart.commands.mid(1)) {
        last = run(line);
        QVERIFY2(last.status == 0,
                 qPrintable(fill(line) + "\nexit " + QString::number(last.status) + "\n" +
                            last.out + last.err));
    }
    // The last comparison: the header and the totals line, nothing that differs.
    QVERIFY2(last.out.count(u'\n') == 2, qPrintable(last.out));

    // The own shop itself holds the supplier's quantities: read afresh, nothing differs.
    const Result downloaded = run(QStringLiteral("stocksync --data-dir ~/shop download target"));
    QVERIFY2(downloaded.status == 0, qPrintable(downloaded.err));
    const Result compared = run(QStringLiteral("stocksync --data-dir ~/shop compare"));
    QCOMPARE(compared.status, 0);
    QVERIFY2(compared.out.count(u'\n') == 2, qPrintable(compared.out));

    sandbox.terminate();
    QVERIFY(sandbox.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestReadmeQuickStart)
#include "TestReadmeQuickStart.moc"
