#include "cli/CliMain.h"
#include "sandbox/SandboxServer.h"
#include "support/SourceTableRows.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {
struct Run
{
    int status = -1;
    QString out;
    QString err;
};
} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void usageAndHelp_data();
    void usageAndHelp();
    void configRefusesUnsafeOrBadValues();
    void secretComesFromStandardInputAndIsEnciphered();
    void itemsAddValidatesAndSkipsKnownItems();
    void downloadAndExportSource();

private:
    Run run(QStringList arguments, const QString &input = {});
    QString itemUrl(qint64 id) const
    {
        return QStringLiteral("https://item.taobao.com/item.htm?spm=x&id=%1&ns=1").arg(id);
    }
    QStringList sourceRows();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxServer> m_sandbox;
};

void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_sandbox = std::make_unique<SandboxServer>();
    QVERIFY(m_sandbox->listen() != 0);
}

void TestCli::cleanup()
{
    m_sandbox.reset();
    m_dir.reset();
}

Run TestCli::run(QStringList arguments, const QString &input)
{
    arguments.prepend(m_dir->path());
    arguments.prepend(QStringLiteral("--data-dir"));
    Run result;
    QString in = input;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    QTextStream inStream(&in);
    result.status = Cli::run(arguments, out, err, inStream);
    return result;
}

QStringList TestCli::sourceRows()
{
    QStringList rows;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("TBData.db")));
        if (db.open())
            rows = sourceTableRows(db);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return rows;
}

void TestCli::usageAndHelp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("help") << QStringList{"--help"} << 0;
    QTest::newRow("command help") << QStringList{"items", "--help"} << 0;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
    QTest::newRow("bad side") << QStringList{"items", "list", "--side", "left"} << 2;
    QTest::newRow("side without value") << QStringList{"items", "list", "--side"} << 2;
    QTest::newRow("add without address") << QStringList{"items", "add", "--side", "source"} << 2;
    QTest::newRow("secret as an argument") << QStringList{"config", "set", "secret", "abc"} << 2;
    QTest::newRow("unknown setting") << QStringList{"config", "set", "colour", "red"} << 2;
    QTest::newRow("download what") << QStringList{"download", "target"} << 2;
    QTest::newRow("export without file") << QStringList{"export", "source"} << 2;
}

void TestCli::usageAndHelp()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    const Run result = run(arguments);
    QCOMPARE(result.status, status);
    QVERIFY((status == 0 ? result.out : result.err).contains(QStringLiteral("usage:")));
}

void TestCli::configRefusesUnsafeOrBadValues()
{
    QCOMPARE(run({"config", "set", "gateway", "http://gw.example.com/router/rest"}).status, 1);
    QCOMPARE(run({"config", "set", "appkey", "12a4"}).err.trimmed(),
             QStringLiteral("输入的 App Key 值,格式不正确."));
    QCOMPARE(run({"config", "set", "secret"}, QStringLiteral("\n")).status, 1);
    QCOMPARE(run({"config", "set", "gateway", "https://gw.example.com/router/rest"}).status, 0);
    QCOMPARE(run({"config", "set", "gateway", m_sandbox->gatewayUrl()}).status, 0);
    QFile ini(m_dir->filePath(QStringLiteral("stocksync.ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains(m_sandbox->gatewayUrl().toUtf8()));
}

void TestCli::secretComesFromStandardInputAndIsEnciphered()
{
    const QString secret = QStringLiteral("0f0e0d0c0b0a09080706050403020100");
    QCOMPARE(run({"config", "set", "secret"}, secret + QStringLiteral("\n")).status, 0);
    QFile db(m_dir->filePath(QStringLiteral("TBData.db")));
    QFile wal(m_dir->filePath(QStringLiteral("TBData.db-wal")));
    QVERIFY(db.open(QIODevice::ReadOnly));
    QByteArray bytes = db.readAll();
    if (wal.open(QIODevice::ReadOnly))
        bytes += wal.readAll();
    QVERIFY(!bytes.contains(secret.toLatin1()));
}

void TestCli::itemsAddValidatesAndSkipsKnownItems()
{
    const Run bad = run({"items", "add", "--side", "source", "http://example.com/x.htm?id=1"});
    QCOMPARE(bad.status, 1);
    QVERIFY(bad.err.contains(QStringLiteral("第 1 行:http://example.com/x.htm?id=1")));
    QVERIFY(!run({"items", "list", "--side", "source"}).out.contains(QStringLiteral("example")));

    QCOMPARE(run({"items", "add", "--side", "source",
                  itemUrl(11) + QStringLiteral(",It's a 'title'"), itemUrl(12)})
                 .status,
             0);
    const Run again = run({"items", "add", "--side", "source", "--group", "默认组", itemUrl(12)});
    QCOMPARE(again.status, 0);
    QVERIFY(again.err.contains(QStringLiteral("添加 0 项")));
    QCOMPARE(run({"items", "add", "--side", "target", "--group", "没有", itemUrl(13)}).status, 1);

    const QStringList lines =
        run({"items", "list", "--side", "source"}).out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3); // header and two items
    QVERIFY(lines.at(1).startsWith(
        QStringLiteral("1\t\t11\tIt's a 'title'\thttp://item.taobao.com/item.htm?id=11\t")));
    QVERIFY(
        run({"items", "list", "--side", "target"}).out.split(u'\n', Qt::SkipEmptyParts).size() ==
        1);
}

void TestCli::downloadAndExportSource()
{
    QCOMPARE(run({"config", "set", "gateway", m_sandbox->gatewayUrl()}).status, 0);
    QCOMPARE(run({"config", "set", "appkey", m_sandbox->demoAppKey()}).status, 0);
    QCOMPARE(run({"config", "set", "secret"}, m_sandbox->demoAppSecret()).status, 0);
    QStringList urls{QStringLiteral("items"), QStringLiteral("add"), QStringLiteral("--side"),
                     QStringLiteral("source")};
    int skus = 0;
    for (const auto &item : m_sandbox->state().shops.first().items) {
        urls.append(itemUrl(item.numIid));
        skus += item.skus.size();
    }
    QCOMPARE(run(urls).status, 0);

    const Run download = run({"download", "source"});
    QVERIFY2(download.status == 0, qPrintable(download.err));
    QVERIFY(download.err.contains(QStringLiteral("正在下载源宝贝库存数据...(0%)")));
    QVERIFY(download.err.contains(QStringLiteral("完成\"下载源宝贝库存数据\",请确认.")));
    const QStringList rows = sourceRows();
    QCOMPARE(rows.size(), skus);
    // The supplier's item without SKUs is named in the summary.
    QVERIFY2(download.out.contains(QStringLiteral("source rows written: %1, SKUs skipped: 0, "
                                                  "items without SKUs: 1 (520000000024)")
                                       .arg(skus)),
             qPrintable(download.out));
    QVERIFY(download.err.contains(QStringLiteral("有 1 个宝贝没有返回SKU")));

    // A second run writes the same rows again.
    QCOMPARE(run({"download", "source"}).status, 0);
    QCOMPARE(sourceRows(), rows);

    const QString file = m_dir->filePath(QStringLiteral("source.csv"));
    QCOMPARE(run({"export", "source", file}).status, 0);
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QCOMPARE(bytes.count("\r\n"), skus + 1);

    // A refused call ends with status 1 and the marketplace's reason.
    m_sandbox->injectFault(SandboxServer::Fault::ErrorReply, 1,
                           QStringLiteral("invalid-signature"));
    const Run refused = run({"download", "source"});
    QCOMPARE(refused.status, 1);
    QVERIFY(refused.err.contains(QStringLiteral("下载失败.")));
    // The last complete data stays, and the run says it did not complete.
    QVERIFY(refused.err.contains(QStringLiteral("下载未完成,已保留上次完整的数据.")));
    QVERIFY(refused.out.contains(QStringLiteral("nothing replaced")));
    QCOMPARE(sourceRows(), rows);

    // A SKU that cannot be read is left out and named; the run is not whole, so status 1.
    m_sandbox->injectFault(SandboxServer::Fault::BadQuantity);
    const Run skipped = run({"download", "source"});
    QCOMPARE(skipped.status, 1);
    QVERIFY2(skipped.err.contains(QStringLiteral("完成\"下载源宝贝库存数据\",请确认.\n"
                                                 "有 1 个SKU无法读取,已跳过.")),
             qPrintable(skipped.err));
    QVERIFY(skipped.out.contains(QStringLiteral("SKUs skipped: 1")));
    QCOMPARE(sourceRows().size(), skus - 1);
}

QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
