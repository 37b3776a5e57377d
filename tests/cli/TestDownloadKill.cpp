// A source download killed at any moment leaves the last complete rows and their update time.

#include "sandbox/SandboxServer.h"
#include "support/CliRun.h"
#include "support/SourceTableRows.h"

#include <csignal>

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A time that initTestCase writes into the parameter table. Any download that completes replaces
// it, so a killed run must leave this exact value.
const QString kPreviousTime = QStringLiteral("2020/01/01 00:00:00");
} // namespace

// Each data row starts a source download as a separate CLI_RUNNER process, slows one SKU call in
// the sandbox, and kills the process with SIGKILL partway through. It then checks that rows, time
// and database integrity are those from before the run.
class TestDownloadKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedDownloadKeepsTheLastCompleteData_data();
    void killedDownloadKeepsTheLastCompleteData();
    void nextDownloadStartsAfresh();

private:
    // Runs a command on the test's data folder through runCli. On failure it logs the arguments
    // and stderr and returns the status.
    int runInProcess(const QStringList &arguments, const QString &input = {});
    // Runs `statements` (if any) and returns the source rows, the update time and whether a
    // staging table is there, through a connection of its own.
    struct Snapshot
    {
        // The source rows as sourceTableRows renders them.
        QStringList rows;
        QString time;
        // True only when sqlite_master lists TB_Source_Staging.
        bool staging = false;
        QString integrity; // what PRAGMA integrity_check says
    };
    // Opens and removes its own "peek" connection on each call, so it never holds the database
    // between runs.
    Snapshot snapshot(const QStringList &statements = {});
    void startDownload(QProcess *process);

    QTemporaryDir m_dir;
    SandboxServer m_sandbox;
    QStringList m_exactRows;
    QStringList m_previousRows;
};

int TestDownloadKill::runInProcess(const QStringList &arguments, const QString &input)
{
    const CliRun run =
        runCli(QStringList{QStringLiteral("--data-dir"), m_dir.path()} + arguments, input);
    if (run.status != 0)
        qWarning() << arguments << run.err;
    return run.status;
}

TestDownloadKill::Snapshot TestDownloadKill::snapshot(const QStringList &statements)
{
    Snapshot result;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("TBData.db")));
        if (db.open()) {
            // Errors from these statements are ignored. The snapshot after them shows whether they
            // took effect.
            for (const QString &statement : statements)
                QSqlQuery(db).exec(statement);
            result.rows = sourceTableRows(db);
            QSqlQuery query(db);
            query.exec(QStringLiteral("select ParaValue from _Parameter where NM=1"));
            if (query.next())
                result.time = query.value(0).toString();
            query.exec(QStringLiteral(
                "select count(*) from sqlite_master where name='TB_Source_Staging'"));
            // query.next() must succeed first, so a failed query reads as no staging table.
            result.staging = query.next() && query.value(0).toInt() > 0;
            query.exec(QStringLiteral("pragma integrity_check"));
            // Every row of the check is concatenated, so the result equals "ok" only when that is
            // the single row returned.
            while (query.next())
                result.integrity += query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return result;
}

void TestDownloadKill::startDownload(QProcess *process)
{
    m_sandbox.clearRequestLog();
    // The child's stderr goes straight to the test's own stderr, and only stdout stays captured.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(CLI_RUNNER),
                   {QStringLiteral("--data-dir"), m_dir.path(), QStringLiteral("download"),
                    QStringLiteral("source")});
    QVERIFY(process->waitForStarted(5000));
}

void TestDownloadKill::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_sandbox.listen() != 0);
    QCOMPARE(runInProcess({"config", "set", "gateway", m_sandbox.gatewayUrl()}), 0);
    QCOMPARE(runInProcess({"config", "set", "appkey", m_sandbox.demoAppKey()}), 0);
    QCOMPARE(runInProcess({"config", "set", "secret"}, m_sandbox.demoAppSecret()), 0);
    // 41 items: three calls.
    QStringList add{"items", "add", "--side", "source"};
    // Starts from the first sandbox shop's items, then pads with made-up ids to 41 URLs. With 10
    // items, add.size() is 14, so i runs from 10 to 40 and adds 31 more.
    for (const auto &item : m_sandbox.state().shops.first().items)
        add.append(QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(item.numIid));
    for (int i = add.size() - 4; i < 41; ++i)
        add.append(QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(990000000000 + i));
    QCOMPARE(runInProcess(add), 0);
    // A clean download whose rows every later check compares against.
    QCOMPARE(runInProcess({"download", "source"}), 0);
    m_exactRows = snapshot().rows;
    QVERIFY(!m_exactRows.isEmpty());

    // The previous data, told apart from what a new download writes.
    const Snapshot previous = snapshot(
        {QStringLiteral("update TB_Source set num=num+1000"),
         QStringLiteral("update _Parameter set ParaValue='%1' where NM=1").arg(kPreviousTime)});
    m_previousRows = previous.rows;
    QCOMPARE(previous.time, kPreviousTime);
    QVERIFY(m_previousRows != m_exactRows);
}

void TestDownloadKill::killedDownloadKeepsTheLastCompleteData_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("skip");        // SKU calls let through before the slow one
    QTest::addColumn<int>("killAfterMs"); // after the slow call arrived
    // The Delay rows hold a call with "5000" and kill 50 ms after it arrives, with 0, 1 or 2 calls
    // let through first. The Trickle row kills 300 ms into the second call.
    QTest::newRow("first call on its way") << int(SandboxFault::Delay) << "5000" << 0 << 50;
    QTest::newRow("one batch staged") << int(SandboxFault::Delay) << "5000" << 1 << 50;
    QTest::newRow("two batches staged") << int(SandboxFault::Delay) << "5000" << 2 << 50;
    QTest::newRow("in the middle of a reply") << int(SandboxFault::Trickle) << "2" << 1 << 300;
}

void TestDownloadKill::killedDownloadKeepsTheLastCompleteData()
{
    QFETCH(int, fault);
    QFETCH(QString, argument);
    QFETCH(int, skip);
    QFETCH(int, killAfterMs);
    SandboxFaultPlan plan;
    plan.fault = SandboxFault(fault);
    plan.argument = argument;
    plan.method = QStringLiteral("taobao.item.skus.get");
    plan.skip = skip;
    m_sandbox.clearFaults();
    m_sandbox.injectFault(plan);

    QProcess process;
    startDownload(&process);
    // Waits up to 20 seconds until the sandbox has seen more than skip requests, so the held call
    // has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(m_sandbox.requestLog().size() > skip, 20000);
    QTest::qWait(killAfterMs);
    // The process must still be running, so the kill lands during the download and not after it.
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);

    const Snapshot after = snapshot();
    QCOMPARE(after.integrity, QStringLiteral("ok"));
    QVERIFY(!after.staging); // the run's staging table was its connection's own
    QCOMPARE(after.rows, m_previousRows);
    QCOMPARE(after.time, kPreviousTime);
}

// The staging table the killed runs left is no obstacle: the next download replaces the data.
void TestDownloadKill::nextDownloadStartsAfresh()
{
    // With no fault planned, this download should run to completion.
    m_sandbox.clearFaults();
    // The killed holder's lock file is still there; the system dropped its lock with it.
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("TBData.db.lock"))));
    QProcess process;
    startDownload(&process);
    // Waits up to 30 seconds for the download to exit on its own.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
    QCOMPARE(process.exitCode(), 0);
    const Snapshot after = snapshot();
    // The rows equal the clean download again, and the time is no longer the one set earlier.
    QCOMPARE(after.rows, m_exactRows);
    QVERIFY(after.time != kPreviousTime);
    QVERIFY(!after.staging);
}

QTEST_GUILESS_MAIN(TestDownloadKill)
#include "TestDownloadKill.moc"
