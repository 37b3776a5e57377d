// Both downloads against a sandbox that spoils their second call: a reset, a 502 page, a reply
// cut inside an element, a call limit, a service error, a SKU that cannot be read. A download
// either completes with exactly the shop's rows, each once, or fails and leaves the last
// complete rows, or (a SKU it cannot read) says so with exit 1; the database stays sound and
// holds no scratch table.
#include "cli/CliMain.h"
#include "sandbox/SandboxServer.h"
#include "support/CliRun.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kOwnShop = QStringLiteral("小美的衣橱");
const QString kSupplier = QStringLiteral("源头工厂服饰");

struct Side
{
    QString name;       // "source" or "target"
    QString table;      // where its rows go
    QString method;     // the call its batches use
    QString ownerWhere; // the rows of this download
};

const Side kSource{"source", "TB_Source", "taobao.item.skus.get", "1=1"};
const Side kTarget{"target", "TB_Object", "taobao.items.seller.list.get", "UserID='小美的衣橱'"};

} // namespace

class TestDownloadFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sourceDownload_data() { faults(); }
    void sourceDownload() { check(kSource); }
    void targetDownload_data() { faults(); }
    void targetDownload() { check(kTarget); }

private:
    void faults();
    void check(const Side &side);
    CliRun run(const QStringList &arguments, const QString &input = {});
    QStringList values(const QString &sql, const QStringList &before = {});
    QStringList rows(const Side &side);
    QStringList downloadArguments(const Side &side) const;

    QTemporaryDir m_dir;
    SandboxServer m_sandbox;
    QMap<QString, QStringList> m_exact; // by side: the rows of a clean download
};

CliRun TestDownloadFaults::run(const QStringList &arguments, const QString &input)
{
    return runCli(QStringList{"--data-dir", m_dir.path()} + arguments, input);
}

QStringList TestDownloadFaults::values(const QString &sql, const QStringList &before)
{
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir.filePath("TBData.db"));
        if (db.open()) {
            for (const QString &statement : before)
                QSqlQuery(db).exec(statement);
            QSqlQuery query(db);
            if (!query.exec(sql))
                result.append("failed: " + sql);
            while (query.next())
                result.append(query.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase("peek");
    return result;
}

QStringList TestDownloadFaults::rows(const Side &side)
{
    return values("select coalesce(num_iid,'')||'|'||coalesce(sku_id,'')||'|'||color||'|'||sku||"
                  "'|'||num||'|'||price||'|'||outer_id from " +
                  side.table + " where " + side.ownerWhere + " order by 1");
}

QStringList TestDownloadFaults::downloadArguments(const Side &side) const
{
    return side.name == "source" ? QStringList{"download", "source"}
                                 : QStringList{"download", "target", "--full"};
}

void TestDownloadFaults::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_sandbox.listen() != 0);
    QCOMPARE(run({"config", "set", "gateway", m_sandbox.gatewayUrl()}).status, 0);
    QCOMPARE(run({"config", "set", "appkey", m_sandbox.demoAppKey()}).status, 0);
    QCOMPARE(run({"config", "set", "secret"}, m_sandbox.demoAppSecret()).status, 0);
    QCOMPARE(run({"account", "add", kOwnShop}, "pw\n").status, 0);
    QCOMPARE(run({"account", "use", kOwnShop}).status, 0);
    QCOMPARE(run({"session", "set"}, m_sandbox.createSession(kOwnShop, {"item"}) + "\n").status, 0);
    for (const auto &shop : m_sandbox.state().shops) {
        QStringList add{"items", "add", "--side", shop.nick == kOwnShop ? "target" : "source"};
        for (const auto &item : shop.items)
            add.append(QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(item.numIid));
        QVERIFY(add.size() > 4 + 20); // more than one batch
        QCOMPARE(run(add).status, 0);
    }
    for (const Side &side : {kSource, kTarget}) {
        const CliRun clean = run(downloadArguments(side));
        QVERIFY2(clean.status == 0, qPrintable(clean.err));
        m_exact.insert(side.name, rows(side));
        QVERIFY(m_exact.value(side.name).size() > 20);
        QCOMPARE(m_exact.value(side.name).removeDuplicates(), 0);
    }
}

void TestDownloadFaults::faults()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("argument");
    // Besides exact rows or the previous ones: "skipped", the run may replace the rows without
    // one SKU if it ends with exit 1 and says so; "colour emptied", one row's colour may be
    // empty.
    QTest::addColumn<QString>("allowed");
    using F = SandboxFault;
    QTest::newRow("connection reset") << int(F::ConnectionReset) << ""
                                      << "";
    QTest::newRow("502 page") << int(F::Http502) << ""
                              << "";
    QTest::newRow("reply cut inside an element") << int(F::MalformedXml) << ""
                                                 << "";
    QTest::newRow("executed, connection reset") << int(F::ExecuteReset) << ""
                                                << "";
    QTest::newRow("call limit") << int(F::ErrorReply) << "limited"
                                << "";
    QTest::newRow("isp. service error") << int(F::ErrorReply) << "service"
                                        << "";
    QTest::newRow("SKU without num_iid") << int(F::NoNumIid) << ""
                                         << "skipped";
    QTest::newRow("SKU ID of 5,000 digits") << int(F::BadSkuId) << ""
                                            << "skipped";
    QTest::newRow("SKU ID of 21 digits") << int(F::BadSkuId) << "123456789012345678901"
                                         << "skipped";
    QTest::newRow("empty colour value before the size") << int(F::EmptyValue) << "颜色分类"
                                                        << "colour emptied";
}

void TestDownloadFaults::check(const Side &side)
{
    QFETCH(int, fault);
    QFETCH(QString, argument);
    QFETCH(QString, allowed);
    // The last complete rows, told apart from a new download's.
    values("select 1", {"update " + side.table + " set num=num+1000 where " + side.ownerWhere});
    const QStringList previousRows = rows(side);
    QVERIFY(previousRows != m_exact.value(side.name));
    SandboxFaultPlan plan;
    plan.fault = SandboxFault(fault);
    plan.argument = argument;
    plan.method = side.method;
    plan.skip = 1;
    m_sandbox.clearFaults();
    m_sandbox.clearRequestLog();
    m_sandbox.injectFault(plan);

    const CliRun result = run(downloadArguments(side));

    int calls = 0;
    for (const auto &request : m_sandbox.requestLog())
        calls += request.params.value("method") == side.method ? 1 : 0;
    QVERIFY(calls >= 2); // the spoiled call was made
    QCOMPARE(values("pragma integrity_check"), QStringList{"ok"});
    QCOMPARE(values("select name from sqlite_master where name like '%Staging%'"), QStringList{});
    const QStringList after = rows(side);
    const QStringList &exact = m_exact.value(side.name);
    if (result.status == 0 && allowed == "colour emptied" && after != exact) {
        // The row of the spoiled SKU, with nothing of the next property taken for its colour.
        QCOMPARE(after.size(), exact.size());
        int emptied = 0;
        for (qsizetype i = 0; i < after.size(); ++i) {
            QStringList fields = exact.at(i).split('|');
            fields[2].clear();
            emptied += after.at(i) == exact.at(i) ? 0 : 1;
            QVERIFY2(after.at(i) == exact.at(i) || after.at(i) == fields.join('|'),
                     qPrintable(after.at(i)));
        }
        QCOMPARE(emptied, 1);
    } else if (result.status == 0) {
        QCOMPARE(after, exact);
    } else if (allowed == "skipped" && after != previousRows) {
        // Put in place without the SKU that could not be read, and said.
        QVERIFY2(result.out.contains("SKUs skipped: 1"), qPrintable(result.out));
        QCOMPARE(after.size(), exact.size() - 1);
        for (const QString &row : after)
            QVERIFY2(exact.contains(row), qPrintable(row));
    } else {
        QCOMPARE(after, previousRows);
    }
}

QTEST_GUILESS_MAIN(TestDownloadFaults)
#include "TestDownloadFaults.moc"
