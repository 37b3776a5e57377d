// `stocksync plan` and `stocksync journal` against the sandbox: one line per cycle, a failed
// step reported, the start checks, a stop signal honoured after the request in flight, and the
// journal printed and exported.
#include "cli/CliMain.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "store/Gbk.h"
#include "support/CliRun.h"
#include "support/FakePrompter.h"
#include "support/SourceTableRows.h"
#include "sync/SyncJournal.h"

#include <csignal>
#include <functional>

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestPlanCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void usageErrors_data();
    void usageErrors();
    void onceRunsOneCycleAndSaysHowItWent();
    void onceReportsAFailedDownloadAndUploadsNothing();
    void startChecksRefuseWithTheirMessage();
    void stopSignalWhileWaitingEndsAtOnce();
    void stopSignalDuringADownloadEndsAfterTheRequestInFlight();
    void serviceStopAfterAFailedCycleIsANormalEnd();
    void journalPrintsAndExportsTheFilteredLines();

private:
    CliRun run(QStringList arguments, const QString &input = {});
    QProcess *startPlan(const QStringList &arguments);
    // Opens the data folder for a moment, beside the command's own connection.
    void withData(const std::function<void(QSqlDatabase)> &use);
    QStringList sourceRows();
    QString downloadTime();

    QTemporaryDir m_dir;
    SandboxServer m_sandbox;
    std::unique_ptr<QProcess> m_process;
};

CliRun TestPlanCommand::run(QStringList arguments, const QString &input)
{
    arguments = QStringList{"--data-dir", m_dir.path()} + arguments;
    return runCli(arguments, input);
}

QProcess *TestPlanCommand::startPlan(const QStringList &arguments)
{
    m_process = std::make_unique<QProcess>();
    m_process->start(QStringLiteral(CLI_RUNNER),
                     QStringList{"--data-dir", m_dir.path(), "plan"} + arguments);
    return m_process.get();
}

void TestPlanCommand::withData(const std::function<void(QSqlDatabase)> &use)
{
    DataModule data(m_dir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    use(data.db());
}

QStringList TestPlanCommand::sourceRows()
{
    QStringList rows;
    withData([&rows](QSqlDatabase db) { rows = sourceTableRows(db); });
    return rows;
}

QString TestPlanCommand::downloadTime()
{
    QString time;
    withData([&time](QSqlDatabase db) {
        QSqlQuery query(db);
        query.exec("select ParaValue from _Parameter where NM=1");
        time = query.next() ? query.value(0).toString() : QString();
    });
    return time;
}

void TestPlanCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_sandbox.listen() != 0);
    QCOMPARE(run({"config", "set", "gateway", m_sandbox.gatewayUrl()}).status, 0);
    QCOMPARE(run({"config", "set", "appkey", m_sandbox.demoAppKey()}).status, 0);
    QCOMPARE(run({"config", "set", "secret"}, m_sandbox.demoAppSecret()).status, 0);
    QStringList add{"items", "add", "--side", "source"};
    for (const auto &item : m_sandbox.state().shops.first().items)
        add.append(QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(item.numIid));
    QCOMPARE(run(add).status, 0);
}

void TestPlanCommand::init()
{
    m_sandbox.clearFaults();
    m_sandbox.clearRequestLog();
}

void TestPlanCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("interval too short") << QStringList{"plan", "--minutes", "1"};
    QTest::newRow("interval not a number") << QStringList{"plan", "--minutes", "ten"};
    QTest::newRow("interval missing") << QStringList{"plan", "--minutes", "--once"};
    QTest::newRow("unknown option") << QStringList{"plan", "--now"};
    QTest::newRow("journal file missing") << QStringList{"journal", "--csv"};
    QTest::newRow("journal stray word") << QStringList{"journal", "all"};
}

void TestPlanCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    const CliRun result = run(arguments);
    QCOMPARE(result.status, 2);
    QVERIFY(result.err.contains("usage: stocksync"));
    QVERIFY(m_sandbox.requestLog().isEmpty());
    QCOMPARE(run({arguments.first(), "--help"}).status, 0);
}

void TestPlanCommand::onceRunsOneCycleAndSaysHowItWent()
{
    const CliRun result = run({"plan", "--once", "--download"});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(" cycle 1: download completed (rows written: "),
             qPrintable(lines.first()));
    QVERIFY(lines.first().endsWith(", upload not included"));
    QVERIFY(!sourceRows().isEmpty());
    QVERIFY(!downloadTime().isEmpty());
    // The quiet download shows no completion message.
    QVERIFY(!result.err.contains("完成\"下载源宝贝库存数据\""));
}

void TestPlanCommand::onceReportsAFailedDownloadAndUploadsNothing()
{
    QVERIFY(run({"plan", "--once", "--download"}).status == 0);
    const QStringList before = sourceRows();
    m_sandbox.injectFault(SandboxFault::ErrorReply, 1, QStringLiteral("business"));
    const CliRun result = run({"plan", "--once", "--download", "--upload"});
    // The start check for the upload refuses first: no own shop items here. A refused start
    // has a status of its own, on which the service is not restarted.
    QCOMPARE(result.status, 3);
    QVERIFY(result.err.contains("请先通过\"下载目标店铺宝贝数据\""));

    const CliRun failed = run({"plan", "--once", "--download"});
    QCOMPARE(failed.status, 1);
    QVERIFY2(failed.out.contains("cycle 1: download failed (rows written: 0, nothing replaced)"),
             qPrintable(failed.out));
    QVERIFY(failed.out.trimmed().endsWith("- FAILED"));
    QVERIFY(failed.err.contains("下载失败."));
    QCOMPARE(sourceRows(), before);
}

void TestPlanCommand::startChecksRefuseWithTheirMessage()
{
    withData([](QSqlDatabase db) {
        QVERIFY(QSqlQuery(db).exec("update _Parameter set ParaValue='0' where NM in (101,102)"));
    });
    const CliRun result = run({"plan", "--once"});
    QCOMPARE(result.status, 3);
    QCOMPARE(result.err.trimmed(), "请至\"设置同步计划\",选择同步项.");
    QVERIFY(result.out.isEmpty());
    QVERIFY(m_sandbox.requestLog().isEmpty());
}

void TestPlanCommand::stopSignalWhileWaitingEndsAtOnce()
{
    QProcess *process = startPlan({"--download", "--minutes", "5"});
    QVERIFY(process->waitForStarted(5000));
    QByteArray err;
    // The first cycle runs at once; then the plan says when the next one is due and waits.
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += process->readAllStandardError()).contains("plan: next cycle at "), 20000);
    QVERIFY2(err.contains("plan: every 5 minutes"), err.constData());
    const qsizetype requests = m_sandbox.requestLog().size();
    QVERIFY(requests > 0);
    ::kill(pid_t(process->processId()), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, 5000);
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    QCOMPARE(process->readAllStandardOutput().count('\n'), 1); // the one cycle's line
    QCOMPARE(m_sandbox.requestLog().size(), requests);
}

void TestPlanCommand::stopSignalDuringADownloadEndsAfterTheRequestInFlight()
{
    QVERIFY(run({"plan", "--once", "--download"}).status == 0);
    const QStringList before = sourceRows();
    const QString time = downloadTime();
    // The first SKU call answers late; SIGINT arrives while it is on its way.
    SandboxFaultPlan slow;
    slow.fault = SandboxFault::Delay;
    slow.argument = QStringLiteral("1500");
    slow.method = QStringLiteral("taobao.item.skus.get");
    m_sandbox.injectFault(slow);
    m_sandbox.clearRequestLog();
    withData(
        [](QSqlDatabase db) { QVERIFY(QSqlQuery(db).exec("update TB_Source set num=num+1000")); });
    const QStringList previous = sourceRows();
    QVERIFY(previous != before);

    // --once starts its download at once; the signal comes while the first call is on its way.
    QProcess *process = startPlan({"--once", "--download"});
    QVERIFY(process->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_sandbox.requestLog().isEmpty(), 10000);
    ::kill(pid_t(process->processId()), SIGINT);
    // It waits for the late answer rather than dropping it.
    QTest::qWait(500);
    QCOMPARE(process->state(), QProcess::Running);
    // The sandbox answers from this process's event loop: wait in it.
    QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, 15000);
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 1);
    QVERIFY(process->readAllStandardError().contains("stopping the plan after the request"));
    // Only the call in flight went out, and the last complete data is what the table holds.
    QCOMPARE(m_sandbox.requestLog().size(), 1);
    QCOMPARE(sourceRows(), previous);
    QCOMPARE(downloadTime(), time);
}

// The service manager stops with SIGTERM: a plan whose last cycle failed still ends with 0, so
// the unit is not left "failed"; the failure was told in its cycle line (and its alert).
void TestPlanCommand::serviceStopAfterAFailedCycleIsANormalEnd()
{
    m_sandbox.injectFault(SandboxFault::ErrorReply, 1, QStringLiteral("business"));
    QProcess *process = startPlan({"--download", "--minutes", "5"});
    QVERIFY(process->waitForStarted(5000));
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += process->readAllStandardError()).contains("plan: next cycle at "), 20000);
    const QByteArray out = process->readAllStandardOutput();
    QVERIFY2(out.contains("download failed") && out.contains("- FAILED"), out.constData());
    ::kill(pid_t(process->processId()), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, 5000);
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
}

void TestPlanCommand::journalPrintsAndExportsTheFilteredLines()
{
    withData([](QSqlDatabase db) {
        for (const auto &[run, account] :
             {std::pair{"r1", "shopA"}, {"r2", "shopA"}, {"r2", "shopB"}}) {
            SyncJournalEntry e;
            e.runId = QString::fromLatin1(run);
            e.time = "2026-12-13 05:00:00";
            e.account = QString::fromLatin1(account);
            e.numIid = "101";
            e.title = "连衣裙\t\x1b[31m";
            e.oldValue = "10";
            e.newValue = "7";
            QVERIFY(SyncJournal::append(db, e, nullptr));
        }
    });
    const CliRun shown = run({"journal", "--run", "r2"});
    QCOMPARE(shown.status, 0);
    const QStringList lines = shown.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith("时间\t批次\t淘宝会员号\t"));
    QVERIFY(lines.at(1).contains("\tr2\tshopB\t101\t"));
    // A title's control characters cannot reach the terminal.
    QVERIFY(!shown.out.contains(QChar(0x1b)));
    QCOMPARE(lines.at(1).count('\t'), 12);

    const QString path = m_dir.filePath("journal.csv");
    const CliRun exported = run({"journal", "--account", "shopA", "--csv", path});
    QCOMPARE(exported.status, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Nothing here needs quoting or lacks a place in code page 936: the plain layout.
    const QString text = Gbk::toUnicode(file.readAll());
    QVERIFY(exported.err.isEmpty());
    QVERIFY(text.startsWith("时间,批次,淘宝会员号,"));
    QCOMPARE(text.count("\r\n"), 3);
    QCOMPARE(text.count(",shopA,"), 2);
}

QTEST_GUILESS_MAIN(TestPlanCommand)
#include "TestPlanCommand.moc"
