// `stocksync sandbox` as a process: the ready line, serving, clean stop on a signal, usage.

#include "SandboxTestClient.h"

#include <csignal>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QtTest>

// Runs the sandbox command as a child process and checks what it shows from outside: exactly one
// ready line on stdout, a gateway that answers signed calls, a zero exit on SIGTERM or SIGINT,
// faults set from the command line, and the exit codes and messages for bad arguments. The start
// helper launches the runner and blocks until one whole line is available, the process stops, or
// ten seconds pass. The tests that serve traffic take the port from that line and build every
// gateway URL from it. Each test owns its QProcess, so no child state is shared between tests.
class TestSandboxCommand : public QObject
{
    Q_OBJECT

private:
    // The program to launch comes from the SANDBOX_COMMAND_RUNNER macro, so the build must define
    // it for these tests to compile.
    static QString runner() { return QStringLiteral(SANDBOX_COMMAND_RUNNER); }

    // Starts the command and returns its ready line (empty on failure).
    static QString start(QProcess *process, const QStringList &arguments)
    {
        process->start(runner(), arguments);
        if (!process->waitForStarted(5000))
            return {};
        // Waits in 100 ms slices instead of one long wait, so a process that exits before writing
        // is noticed at once. A line only partly written keeps the loop going, because canReadLine
        // needs the newline.
        QDeadlineTimer deadline(10000);
        while (!process->canReadLine() && !deadline.hasExpired() &&
               process->state() == QProcess::Running)
            process->waitForReadyRead(100);
        // If no whole line arrived, readLine returns whatever bytes are buffered, possibly none.
        // Callers treat any text that fails their pattern as a failed start.
        return QString::fromUtf8(process->readLine());
    }

private slots:
    void readyLineServesAndStopsOnSignal_data()
    {
        // The column holds the raw signal number that is later passed to kill.
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void readyLineServesAndStopsOnSignal()
    {
        QFETCH(int, signal);
        QProcess process;
        const QString line = start(&process, {});
        // The pattern is anchored by ^ and by \n$, so the line must be exactly this text with only
        // the port left free. Capture 1 is the port that every later URL uses.
        static const QRegularExpression ready(
            "^sandbox listening on http://127\\.0\\.0\\.1:(\\d+) "
            "app_key=21800001 app_secret=5f5c602be8d749222032b62b750166f6\\n$");
        const QRegularExpressionMatch match = ready.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));

        // The demo seed answers a signed public read.
        Params params = systemParams("21800001", "taobao.item.skus.get", {});
        params += Params{{"fields", "sku_id,quantity"}, {"num_iids", "520000000001"}};
        // The signature is computed over all the other parameters and appended last, so it is
        // never part of its own input.
        params.append({"sign", signParams(params, "5f5c602be8d749222032b62b750166f6")});
        const HttpResult reply =
            httpPost("http://127.0.0.1:" + match.captured(1) + "/router/rest", formEncode(params));
        // A positive sku count shows that the demo seed was loaded and that the signature was
        // accepted; on failure the body is printed.
        QVERIFY2(xmlCount(reply.body, "sku") > 0, reply.body.constData());

        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(5000));
        // NormalExit with code 0 means the command handled the signal and exited by itself instead
        // of being killed by it.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // The ready line was already read, so any further byte on stdout fails the test.
        QVERIFY2(process.readAllStandardOutput().isEmpty(), "exactly one line on stdout");
        // What a newcomer needs to try it, on standard error; the hint's folder is a
        // placeholder when the command is not told its data folder.
        const QString said = QString::fromUtf8(process.readAllStandardError());
        // Each hint is matched as a substring including its newline, so the order of the hints is
        // not checked. Two of the hints must carry the port taken from the ready line.
        for (const QString &line :
             {QString("demo shop account: 小美的衣橱  password: demo1234\n"),
              QString("session key of 小美的衣橱: 6100demo0seller0price0000000000000000002\n"),
              "supplier's shop: 源头工厂服饰  address: http://yuantou.shop.localhost:" +
                  match.captured(1) + "\n",
              "point the data folder at it: stocksync --data-dir DIR config set sandbox "
              "http://127.0.0.1:" +
                  match.captured(1) + "\n"})
            QVERIFY2(said.contains(line), qPrintable(said));
    }

    void givenPortAndSeed()
    {
        // The seed holds only one application, so the ready line must report its key and secret
        // instead of the demo pair.
        QTemporaryFile seed;
        QVERIFY(seed.open());
        seed.write(R"({"applications":[{"app_key":"7","app_secret":"seven"}]})");
        seed.close();
        // Find a free port, then ask the command for it.
        QTcpServer probe;
        // Listening with no port given lets the system choose a free one. The probe is closed so
        // that the command can bind that same port.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        QProcess process;
        const QString line =
            start(&process, {"--seed", seed.fileName(), "--port", QString::number(port)});
        // An exact comparison, including the trailing newline, with the chosen port filled in.
        QCOMPARE(line,
                 QString("sandbox listening on http://127.0.0.1:%1 app_key=7 app_secret=seven\n")
                     .arg(port));
        // On Unix, terminate sends SIGTERM, and the command must still exit with code 0.
        process.terminate();
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 0);
    }

    // The first SKU read passes, the second comes back empty; other calls are not counted.
    void faultsFromTheCommandLine()
    {
        QProcess process;
        // Two plans are given in order: the SKU read with count 1 and skip 1, then a plan for
        // every method with the default count. Traced through the calls: the 1st SKU read is let
        // through, the 2nd is emptied, the 3rd falls to the wildcard 502, and the 4th finds no
        // plan left.
        const QString line =
            start(&process, {"--fault", "taobao.item.skus.get:empty:1:1", "--fault", "*:http502"});
        static const QRegularExpression ready("http://127\\.0\\.0\\.1:(\\d+) ");
        const QRegularExpressionMatch match = ready.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const QString gateway = "http://127.0.0.1:" + match.captured(1) + "/router/rest";
        const auto skusGet = [&] {
            Params params = systemParams("21800001", "taobao.item.skus.get", {});
            params += Params{{"fields", "sku_id,quantity"}, {"num_iids", "520000000001"}};
            params.append({"sign", signParams(params, "5f5c602be8d749222032b62b750166f6")});
            return httpPost(gateway, formEncode(params));
        };
        QVERIFY(xmlCount(skusGet().body, "sku") > 0);
        const HttpResult spoiled = skusGet();
        // An emptied reply still carries status 200; only the body is missing.
        QCOMPARE(spoiled.status, 200);
        QVERIFY(spoiled.body.isEmpty());
        QCOMPARE(skusGet().status, 502); // the plan for every method comes next
        QVERIFY(xmlCount(skusGet().body, "sku") > 0);
        process.terminate();
        QVERIFY(process.waitForFinished(5000));
    }

    void usage_data()
    {
        // Each row gives the expected exit code, text that stdout must contain, and text that
        // stderr must contain.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutText");
        QTest::addColumn<QString>("stderrText");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: stocksync sandbox"
                              << QString();
        QTest::newRow("unknown option")
            << QStringList{"--colour"} << 2 << QString() << "unknown argument: --colour";
        QTest::newRow("port not a number")
            << QStringList{"--port", "http"} << 2 << QString() << "--port needs a number";
        // 70000 lies above the 16-bit port range and gets the same message as a value that is not
        // a number.
        QTest::newRow("port out of range")
            << QStringList{"--port", "70000"} << 2 << QString() << "--port needs a number";
        QTest::newRow("seed without file")
            << QStringList{"--seed"} << 2 << QString() << "--seed needs a value";
        QTest::newRow("fault of no kind")
            << QStringList{"--fault", "*:flood"} << 2 << QString() << "unknown fault kind 'flood'";
        // The expected text spans a line break and the indentation of the wrapped help, so this
        // row fixes the layout of the help as well as its wording.
        QTest::newRow("help says the port is kept per folder")
            << QStringList{"--help"} << 0
            << "the port this data\n               folder's sandbox had" << QString();
        QTest::newRow("help names the fault kinds")
            << QStringList{"--help"} << 0 << "trickle[=MS] redirect[=PATH]" << QString();
        // The exit code is 1, not 2, because the arguments parse but the file cannot be read.
        QTest::newRow("missing seed file") << QStringList{"--seed", "/nonexistent/seed.json"} << 1
                                           << QString() << "cannot read the seed";
    }

    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutText);
        QFETCH(QString, stderrText);
        QProcess process;
        process.start(runner(), arguments);
        // No ready line is awaited here, so every row must make the command exit by itself within
        // 5 s.
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), exitCode);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // An empty stdoutText demands an empty stdout. On stderr an empty expectation is contained
        // in any text, so it accepts whatever was written.
        QVERIFY2(stdoutText.isEmpty() ? out.isEmpty() : out.contains(stdoutText), qPrintable(out));
        QVERIFY2(err.contains(stderrText), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestSandboxCommand)
#include "TestSandboxCommand.moc"
