// Two downloads of one side started on one data folder, a moment apart: the folder has one
// writer at a time, so what is stored is always one complete download, never a mix, and each
// process either finished or was refused and said who holds the folder. Readers never wait.
#include "sandbox/SandboxServer.h"
#include "store/WriteLock.h"
#include "support/CliProcess.h"
#include "support/CliRun.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The own shop: its account owns the session, and its items are configured on the target side.
const QString kOwnShop = QStringLiteral("小美的衣橱");

// What one side's download is run with and checked against.
struct Side
{
    QString name;
    // The fault injected in a test row delays this call's reply, which keeps the first download
    // holding the folder.
    QString method; // the call its batches use
    // Each stored row is joined into one '|' string and the results are sorted, so whole downloads
    // compare as equal lists.
    QString rowsSql;
    // Printed on standard output when a download of that side finishes.
    QString writtenLine;
};

const Side kSides[] = {
    {"source", "taobao.item.skus.get",
     "select num_iid||'|'||sku_id||'|'||color||'|'||sku||'|'||num||'|'||price from TB_Source "
     "order by 1",
     "source rows written: "},
    {"target", "taobao.items.seller.list.get",
     "select num_iid||'|'||sku_id||'|'||color||'|'||sku||'|'||num||'|'||price from TB_Object "
     "where UserID='小美的衣橱' order by 1",
     "target rows written: "},
};

const Side &sideNamed(const QString &name)
{
    // Any name other than "source" maps to the target side.
    return name == kSides[0].name ? kSides[0] : kSides[1];
}

QStringList downloadArguments(const Side &side)
{
    // The target side needs --full to download the whole list.
    return side.name == "source" ? QStringList{"download", "source"}
                                 : QStringList{"download", "target", "--full"};
}

} // namespace

class TestOneWriterDownloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void downloadsNeverMix_data();
    void downloadsNeverMix();

private:
    CliRun run(const QStringList &arguments, const QString &input = {});
    QStringList values(const QString &sql);
    // The process finished its download, or was refused naming `holder`; false otherwise.
    static bool finishedOrRefused(const CliProcess &process, const Side &side,
                                  const CliProcess &holder, bool *refused);

    QTemporaryDir m_dir;
    SandboxServer m_sandbox;
    // Recorded once in initTestCase; every data row compares its result against it.
    QMap<QString, QStringList> m_exact; // by side: the rows of a download alone
};

CliRun TestOneWriterDownloads::run(const QStringList &arguments, const QString &input)
{
    // Each call uses the one shared folder, so all the data rows work on the same database.
    return runCli(QStringList{"--data-dir", m_dir.path()} + arguments, input);
}

QStringList TestOneWriterDownloads::values(const QString &sql)
{
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir.filePath("TBData.db"));
        if (db.open()) {
            QSqlQuery query(db);
            // A failed query becomes a line of the result, so a comparison fails visibly instead
            // of matching an empty list.
            if (!query.exec(sql))
                result.append("failed: " + sql);
            while (query.next())
                result.append(query.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase("peek");
    return result;
}

void TestOneWriterDownloads::initTestCase()
{
    // initTestCase runs once, and the folder, sandbox, accounts and items it sets up serve every
    // data row.
    QVERIFY(m_dir.isValid());
    QVERIFY(m_sandbox.listen() != 0);
    QCOMPARE(run({"config", "set", "gateway", m_sandbox.gatewayUrl()}).status, 0);
    QCOMPARE(run({"config", "set", "appkey", m_sandbox.demoAppKey()}).status, 0);
    QCOMPARE(run({"config", "set", "secret"}, m_sandbox.demoAppSecret()).status, 0);
    QCOMPARE(run({"account", "add", kOwnShop}, "pw\n").status, 0);
    QCOMPARE(run({"account", "use", kOwnShop}).status, 0);
    QCOMPARE(run({"session", "set"}, m_sandbox.createSession(kOwnShop, {"item"}) + "\n").status, 0);
    // Every sandbox shop's items are configured: the own shop's on the target side, all others on
    // the source side.
    for (const auto &shop : m_sandbox.state().shops) {
        QStringList add{"items", "add", "--side", shop.nick == kOwnShop ? "target" : "source"};
        for (const auto &item : shop.items)
            add.append(QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(item.numIid));
        QCOMPARE(run(add).status, 0);
    }
    // Each side is downloaded alone first to record the exact rows a complete download stores.
    for (const Side &side : kSides) {
        const CliRun alone = run(downloadArguments(side));
        QVERIFY2(alone.status == 0, qPrintable(alone.err));
        m_exact.insert(side.name, values(side.rowsSql));
        // More than 20 rows ensures a download takes more than one batch, so a mix of two
        // downloads would be possible.
        QVERIFY(m_exact.value(side.name).size() > 20); // more than one batch
    }
}

bool TestOneWriterDownloads::finishedOrRefused(const CliProcess &process, const Side &side,
                                               const CliProcess &holder, bool *refused)
{
    *refused =
        process.exitCode() == 1 &&
        process.err().contains(
            QStringLiteral("另一个进程正在写入这个数据文件夹(进程 %1: stocksync download %2)")
                .arg(holder.pid())
                .arg(side.name));
    const bool finished = process.exitCode() == 0 && process.out().contains(side.writtenLine);
    // The output of an unexpected ending is logged so the failed check can be read.
    if (!finished && !*refused)
        qWarning() << process.exitCode() << process.out() << process.err();
    return finished || *refused;
}

void TestOneWriterDownloads::downloadsNeverMix_data()
{
    QTest::addColumn<QString>("side");
    // In the refused rows the delay is WriteLock::waitMs() plus 2500 ms, so the second process's
    // wait for the folder runs out before the first finishes.
    QTest::addColumn<int>("slowMs");   // the first batch call's reply comes this late
    QTest::addColumn<int>("offsetMs"); // after it arrived, -1: both start together
    QTest::addColumn<bool>("refused"); // the second gives up waiting
    for (const Side &side : kSides) {
        const QByteArray name = side.name.toUtf8();
        QTest::addRow("%s, started together", name.data()) << side.name << 800 << -1 << false;
        QTest::addRow("%s, second waits for the first", name.data())
            << side.name << 800 << 0 << false;
        QTest::addRow("%s, second refused", name.data())
            << side.name << WriteLock::waitMs() + 2500 << 200 << true;
    }
}

void TestOneWriterDownloads::downloadsNeverMix()
{
    QFETCH(QString, side);
    QFETCH(int, slowMs);
    QFETCH(int, offsetMs);
    QFETCH(bool, refused);
    const Side &of = sideNamed(side);
    SandboxFaultPlan slow;
    slow.argument = QString::number(slowMs);
    slow.method = of.method;
    // Clearing the log means an empty log below is proof that the first process has made no call
    // yet.
    m_sandbox.clearFaults();
    m_sandbox.clearRequestLog();
    m_sandbox.injectFault(slow);

    CliProcess first;
    CliProcess second;
    first.start(m_dir.path(), downloadArguments(of));
    if (offsetMs >= 0) {
        // Waiting for the first process's first request makes it the earlier writer before the
        // second starts offsetMs later.
        QTRY_VERIFY_WITH_TIMEOUT(!m_sandbox.requestLog().isEmpty(), 10000);
        QTest::qWait(offsetMs);
    }
    second.start(m_dir.path(), downloadArguments(of));
    // While the first still writes, `status` must return within the lock's wait time.
    if (refused) {
        // A reader does not wait for the writer.
        QElapsedTimer reading;
        reading.start();
        const CliRun status = run({"status"});
        QCOMPARE(status.status, 0);
        QVERIFY(reading.elapsed() < WriteLock::waitMs());
    }
    QVERIFY(first.waitForEnd());
    QVERIFY(second.waitForEnd());

    bool firstRefused = false;
    bool secondRefused = false;
    QVERIFY(finishedOrRefused(first, of, second, &firstRefused));
    QVERIFY(finishedOrRefused(second, of, first, &secondRefused));
    // At most one of the two may be refused, so at least one download completed.
    QVERIFY(!(firstRefused && secondRefused));
    // When the start order is fixed, the first is never refused, and the second is refused just
    // when the row says so.
    if (offsetMs >= 0) {
        QVERIFY(!firstRefused);
        QCOMPARE(secondRefused, refused);
    }
    // The stored rows equal one download's rows exactly, whichever process finished.
    QCOMPARE(values(of.rowsSql), m_exact.value(of.name));
}

QTEST_GUILESS_MAIN(TestOneWriterDownloads)
#include "TestOneWriterDownloads.moc"
