// `stocksync demo` without a display: the whole flow against its own sandbox, on a folder of
// its own that a second run starts over and that never is a folder holding other data. Run by
// the built program (its login in the embedded browser), and in a process without a browser.
#include "store/WriteLock.h"
#include "support/CliRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The slots inside STOCKSYNC_BINARY start the built program as a child process through `run`. The
// last slot goes through runCli and needs no such binary.
class TestDemoCommand : public QObject
{
    Q_OBJECT

private slots:
#ifdef STOCKSYNC_BINARY
    void runsTheWholeFlowAndStartsOverNextTime();
    void refusesAFolderWithOtherData();
    void leavesTheFolderOfAWriterAlone();
#endif
    void withoutABrowserTheSandboxIssuesTheSessionKey();

private:
    // Holds what one run of the binary returned. status stays -1 unless the process exited
    // normally.
    struct Run
    {
        int status = -1;
        QString out;
        QString err;
    };
    static Run run(const QStringList &arguments);
};

#ifdef STOCKSYNC_BINARY
TestDemoCommand::Run TestDemoCommand::run(const QStringList &arguments)
{
    // Removing every display variable makes the program run as it would on a machine without a
    // display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(STOCKSYNC_BINARY), arguments);
    Run result;
    // After 180 seconds the process is killed and reaped. Its exit status is then a crash, so
    // status ends up as -1.
    if (!program.waitForFinished(180000)) {
        program.kill();
        program.waitForFinished();
    }
    result.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    // Both channels are read only after the process ends, so they hold its complete output.
    result.out = QString::fromUtf8(program.readAllStandardOutput());
    result.err = QString::fromUtf8(program.readAllStandardError());
    return result;
}
#endif

namespace {
// Counts the rows of _Account in dir's TBData.db through a private connection named "peek".
// Returns -1 if the database cannot be opened or the query fails.
int accounts(const QString &dir)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"peek"_s);
        db.setDatabaseName(dir + u"/TBData.db"_s);
        QSqlQuery query(db);
        if (db.open() && query.exec(u"select count(*) from _Account"_s) && query.next())
            count = query.value(0).toInt();
    }
    // The inner block has already destroyed db and query. Removing the connection while they still
    // existed would leave it in use.
    QSqlDatabase::removeDatabase(u"peek"_s);
    return count;
}
} // namespace

#ifdef STOCKSYNC_BINARY
void TestDemoCommand::runsTheWholeFlowAndStartsOverNextTime()
{
    QTemporaryDir parent;
    const QString dir = parent.filePath(u"demo"_s);
    // Both rounds use the same folder, so the second round finds the first one's data and must
    // start over.
    for (int round = 1; round <= 2; ++round) {
        const Run result = run({u"demo"_s, u"--data-dir"_s, dir});
        QVERIFY2(result.status == 0, qPrintable(result.err + result.out));
        // Each step in order, the login through the embedded browser.
        qsizetype at = 0;
        for (const QString &step :
             {u"[1/5] 登录"_s, u"[2/5] 下载源宝贝库存数据"_s, u"[3/5] 下载目标店铺宝贝数据"_s,
              u"[4/5] 刷新"_s, u"[5/5] 上传库存到目标店铺"_s, u"before the upload: "_s,
              u"after the upload:  "_s}) {
            at = result.out.indexOf(step, at);
            QVERIFY2(at >= 0, qPrintable(step + u'\n' + result.out));
        }
        QVERIFY2(result.err.contains(u"登录成功(小美的衣橱)"_s), qPrintable(result.err));
        QVERIFY2(result.out.contains(u"sent: "_s) && result.out.contains(u", failed: 0"_s),
                 qPrintable(result.out));
        // Takes the rest of the line after each label, that is, the value shown before and after
        // the upload.
        const QString before = result.out.section(u"before the upload: "_s, 1).section(u'\n', 0, 0);
        const QString after = result.out.section(u"after the upload:  "_s, 1).section(u'\n', 0, 0);
        QVERIFY(!before.isEmpty());
        // The upload must change what is shown.
        QVERIFY2(before != after, qPrintable(before + u'\n' + after));
        // The second run started over: one account, not two attempts at the same one.
        QCOMPARE(accounts(dir), 1);
    }
}

void TestDemoCommand::refusesAFolderWithOtherData()
{
    QTemporaryDir dir;
    // TBData.db holds bytes that are not the demo's database, standing in for a user's own data.
    QFile own(dir.filePath(u"TBData.db"_s));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("a user's data");
    own.close();
    const Run result = run({u"--data-dir"_s, dir.path(), u"demo"_s, u"--headless"_s});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(u"not the demo's"_s), qPrintable(result.err));
    // The refusal must leave the file's bytes untouched.
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), QByteArray("a user's data"));
}

// Another process writes the demo folder (here this test, as a window's job would): the demo
// does not empty it under that writer, and names it.
void TestDemoCommand::leavesTheFolderOfAWriterAlone()
{
    QTemporaryDir parent;
    const QString dir = parent.filePath(u"demo"_s);
    QVERIFY(QDir().mkpath(dir));
    // The marker file marks the folder as the demo's, so the refusal can only come from the lock.
    QFile marker(dir + u"/.stocksync-demo"_s);
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QFile data(dir + u"/TBData.db"_s);
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write("the window's data");
    data.close();
    QString refusal;
    // The lock is taken under the holder name "window job". If it cannot be taken, refusal gets
    // the reason, which is then shown.
    const WriteLock lock = WriteLock::take(dir + u"/TBData.db"_s, u"window job"_s, &refusal);
    QVERIFY2(lock.isHeld(), qPrintable(refusal));
    const Run result = run({u"--data-dir"_s, dir, u"demo"_s, u"--headless"_s});
    QCOMPARE(result.status, 1);
    // The error must name the lock's holder, and the data must stay as written.
    QVERIFY2(result.err.contains(u"window job"_s), qPrintable(result.err));
    QVERIFY(data.open(QIODevice::ReadOnly));
    QCOMPARE(data.readAll(), QByteArray("the window's data"));
}

#endif

// This test sits outside the STOCKSYNC_BINARY guard and runs through runCli, with `--headless`.
void TestDemoCommand::withoutABrowserTheSandboxIssuesTheSessionKey()
{
    QTemporaryDir parent;
    const QString dir = parent.filePath(u"demo"_s);
    const CliRun result = runCli({u"demo"_s, u"--headless"_s, u"--data-dir"_s, dir});
    QVERIFY2(result.status == 0, qPrintable(result.err + result.out));
    QVERIFY(result.out.contains(u"no embedded browser: the sandbox issues the session key"_s));
    QVERIFY2(result.out.contains(u"after the upload:   当前显示共 0 项"_s), qPrintable(result.out));
    // As in the full flow, the folder ends with exactly one account.
    QCOMPARE(accounts(dir), 1);
}

QTEST_GUILESS_MAIN(TestDemoCommand)
#include "TestDemoCommand.moc"
