/*
 * Drives the command line in-process against a temporary data folder and a local SandboxServer,
 * which answers gateway calls, serves item pages, hands out sessions and can inject faults. init
 * creates both and starts the folder with `config show`, since other commands refuse a new folder;
 * cleanup stops the server before deleting the folder. run adds the test's --data-dir and
 * runAsTyped passes arguments untouched, and both return status, standard output and standard
 * error from runCli. Stored results are read back through query and sourceRows, each on a
 * short-lived "peek" connection. The tests cover usage errors, settings, items, code imports,
 * downloads and exports, and check that secrets and keys never reach output or files and that
 * printed text carries no control characters.
 */
#include "cli/CliMain.h"
#include "support/CliRun.h"
#include "sandbox/SandboxServer.h"
#include "store/Gbk.h"
#include "support/SourceTableRows.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {
using Run = CliRun;
} // namespace

using namespace Qt::StringLiterals;

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void usageAndHelp_data();
    void usageAndHelp();
    void configRefusesUnsafeOrBadValues();
    void configPointsAtTheSandbox();
    void secretComesFromStandardInputAndIsEnciphered();
    void lostSecretFileIsReportedOnStandardError();
    void itemsAddValidatesAndSkipsKnownItems();
    void importCodesSetsTheSidesOverridesOrNoneOnABadLine();
    void importCodesReadsUtf8AndHeaderlessFiles();
    void fetchDetailsReadsTheItemPages();
    void downloadAndExportSource();
    void downloadTargetWithStoredSessionKey();
    void sessionSetChecksTheKeysShop();
    void fullDownloadWithAnotherShopsKeyStoresNothing();
    void printedDataHasNoControlCharacters();
    void dataDirWithEqualsSign();
    void loginWithoutBrowserEngineIsNotAvailable();
    void exportRefusesTheProgramsOwnFiles_data();
    void exportRefusesTheProgramsOwnFiles();

private:
    Run run(QStringList arguments, const QString &input = {});
    // Without the test's own --data-dir.
    static Run runAsTyped(const QStringList &arguments, const QString &input = {});
    // The id sits between other query parameters, so the command has to pick it out by name;
    // itemUrl(11) ends in "id=11&ns=1".
    QString itemUrl(qint64 id) const
    {
        return QStringLiteral("https://item.taobao.com/item.htm?spm=x&id=%1&ns=1").arg(id);
    }
    QStringList sourceRows();
    // Runs `sql` on the data folder's database; the first column of each row.
    QStringList query(const QString &sql);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Started for each test function on a local port; gives the gateway and item-page addresses,
    // demo credentials and session keys.
    std::unique_ptr<SandboxServer> m_sandbox;
};

void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_sandbox = std::make_unique<SandboxServer>();
    // listen returns the port it got, 0 on failure.
    QVERIFY(m_sandbox->listen() != 0);
    // A started data folder: commands other than config and account add refuse a new one.
    QCOMPARE(run({"config", "show"}).status, 0);
}

// The server stops before the folder is deleted.
void TestCli::cleanup()
{
    m_sandbox.reset();
    m_dir.reset();
}

// Puts "--data-dir PATH" before the caller's arguments.
Run TestCli::run(QStringList arguments, const QString &input)
{
    arguments.prepend(m_dir->path());
    arguments.prepend(QStringLiteral("--data-dir"));
    return runAsTyped(arguments, input);
}

// Arguments reach runCli as given, so tests can pass --data-dir in other forms or positions.
Run TestCli::runAsTyped(const QStringList &arguments, const QString &input)
{
    return runCli(arguments, input);
}

// Rows of the source table as sourceTableRows formats them, empty if the database does not open;
// compared whole to show that data was left as it was.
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

// Also used for insert and update statements, which return no rows; a failed statement gives an
// empty list.
QStringList TestCli::query(const QString &sql)
{
    QStringList rows;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("TBData.db")));
        QSqlQuery q(db);
        if (db.open() && q.exec(sql)) {
            while (q.next())
                rows.append(q.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return rows;
}

void TestCli::usageAndHelp_data()
{
    // Arguments and expected status: 0 for help, 2 for every malformed command.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("help") << QStringList{"--help"} << 0;
    QTest::newRow("command help") << QStringList{"items", "--help"} << 0;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
    QTest::newRow("bad side") << QStringList{"items", "list", "--side", "left"} << 2;
    QTest::newRow("side without value") << QStringList{"items", "list", "--side"} << 2;
    QTest::newRow("add without address") << QStringList{"items", "add", "--side", "source"} << 2;
    QTest::newRow("fetch-details with extra")
        << QStringList{"items", "fetch-details", "--side", "source", "x"} << 2;
    // The secret is only read from standard input.
    QTest::newRow("secret as an argument") << QStringList{"config", "set", "secret", "abc"} << 2;
    QTest::newRow("unknown setting") << QStringList{"config", "set", "colour", "red"} << 2;
    QTest::newRow("download what") << QStringList{"download", "both"} << 2;
    QTest::newRow("two modes") << QStringList{"download", "target", "--full", "--simple"} << 2;
    QTest::newRow("unknown download flag") << QStringList{"download", "target", "--fast"} << 2;
    QTest::newRow("export without file") << QStringList{"export", "source"} << 2;
    QTest::newRow("export of what") << QStringList{"export", "both", "x.csv"} << 2;
    QTest::newRow("login with an argument") << QStringList{"login", "now"} << 2;
    QTest::newRow("import without file")
        << QStringList{"items", "import-codes", "--side", "source"} << 2;
    QTest::newRow("import of two files")
        << QStringList{"items", "import-codes", "--side", "source", "a.csv", "b.csv"} << 2;
}

void TestCli::usageAndHelp()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    const Run result = run(arguments);
    QCOMPARE(result.status, status);
    // Help prints the usage on standard output, a usage error on standard error.
    QVERIFY((status == 0 ? result.out : result.err).contains(QStringLiteral("usage:")));
}

void TestCli::configRefusesUnsafeOrBadValues()
{
    // A bad value is a usage error, as for every setting.
    QCOMPARE(run({"config", "set", "gateway", "http://gw.example.com/router/rest"}).status, 2);
    // Both sandbox addresses are refused as usage errors: one has no port, the other is https on a
    // remote host.
    QCOMPARE(run({"config", "set", "sandbox", "http://127.0.0.1/"}).status, 2); // no port
    QCOMPARE(run({"config", "set", "sandbox", "https://example.com:1"}).status, 2);
    // The message is compared after trimming the line break.
    QCOMPARE(run({"config", "set", "appkey", "12a4"}).err.trimmed(),
             QStringLiteral("输入的 App Key 值,格式不正确."));
    // An empty secret line is a refused value with status 1, not a usage error.
    QCOMPARE(run({"config", "set", "secret"}, QStringLiteral("\n")).status, 1);
    // The same remote host is accepted over https, and so is the sandbox's local http gateway
    // after it.
    QCOMPARE(run({"config", "set", "gateway", "https://gw.example.com/router/rest"}).status, 0);
    QCOMPARE(run({"config", "set", "gateway", m_sandbox->gatewayUrl()}).status, 0);
    // The last accepted gateway is what the settings file holds.
    QFile ini(m_dir->filePath(QStringLiteral("stocksync.ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains(m_sandbox->gatewayUrl().toUtf8()));
}

// A gateway given without its path gets the usual one and says so; `config set sandbox` points
// every address at a running sandbox, so that its item addresses are taken.
void TestCli::configPointsAtTheSandbox()
{
    const QString base = m_sandbox->baseUrl();
    // Given only the base address, the command stores the full gateway address and says so on
    // standard error.
    const Run bare = run({"config", "set", "gateway", base});
    QCOMPARE(bare.status, 0);
    QVERIFY2(bare.err.contains(m_sandbox->gatewayUrl()), qPrintable(bare.err));
    QVERIFY(run({"config", "show"}).out.contains(u"gateway = "_s + m_sandbox->gatewayUrl()));

    // The window's menu in the message gets the command that does the same.
    const Run noItems = run({"download", "source"});
    // With no source items, status 1; the message names the window's menu and the command that
    // does the same.
    QCOMPARE(noItems.status, 1);
    QVERIFY2(noItems.err.contains(u"<配置源下载源>"_s) &&
                 noItems.err.contains(u"-> stocksync items add --side source"_s),
             qPrintable(noItems.err));

    const QString item = base + u"/item.htm?id=520000000001"_s;
    // An item address on the sandbox host is refused until `config set sandbox` points at it; the
    // message has no stray quote after its text.
    const Run refused = run({"items", "add", "--side", "source", item});
    QCOMPARE(refused.status, 1);
    QVERIFY2(!refused.err.contains(u"数字\""_s), qPrintable(refused.err)); // no stray quote
    QCOMPARE(run({"config", "set", "sandbox", base}).status, 0);
    QCOMPARE(run({"items", "add", "--side", "source", item}).status, 0);
    QCOMPARE(run({"items", "fetch-details", "--side", "source"}).status, 0);
    // The item page read by fetch-details supplies the item's code.
    QCOMPARE(query("select outer_id from TB_URL"), QStringList{u"A1001"_s});
    QCOMPARE(run({"download", "source"}).status, 0);

    // A gateway address that reaches no API: said at once, with its cause and the command,
    // instead of retrying and blaming the marketplace's server.
    QCOMPARE(run({"config", "set", "gateway", base + u"/no/api"_s}).status, 0);
    const Run wrong = run({"download", "source"});
    QCOMPARE(wrong.status, 1);
    QVERIFY2(wrong.err.contains(u"的回复不是淘宝接口的回复(HTTP 404)"_s) &&
                 wrong.err.contains(u"stocksync config set gateway"_s) &&
                 !wrong.err.contains(u"由于淘宝服务器原因"_s),
             qPrintable(wrong.err));
}

void TestCli::secretComesFromStandardInputAndIsEnciphered()
{
    // Only checked for absence: these bytes appear in neither the database nor its WAL.
    const QString secret = QStringLiteral("0fcbe43a4a730a4ac6326f793beae681");
    QCOMPARE(run({"config", "set", "secret"}, secret + QStringLiteral("\n")).status, 0);
    QFile db(m_dir->filePath(QStringLiteral("TBData.db")));
    QFile wal(m_dir->filePath(QStringLiteral("TBData.db-wal")));
    QVERIFY(db.open(QIODevice::ReadOnly));
    QByteArray bytes = db.readAll();
    // The WAL may not exist; then only the main file is searched.
    if (wal.open(QIODevice::ReadOnly))
        bytes += wal.readAll();
    QVERIFY(!bytes.contains(secret.toLatin1()));
}

void TestCli::lostSecretFileIsReportedOnStandardError()
{
    // A secret is set, then its file is deleted behind the program's back.
    QCOMPARE(run({"config", "set", "secret"}, QStringLiteral("0f0e0d0c\n")).status, 0);
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("stocksync.secret"))));
    // The next command still succeeds, but warns about the App Secret on standard error without
    // printing its value.
    const Run result = run({"config", "set", "appkey", "12345678"});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.contains(QStringLiteral("App Secret")) &&
                 !result.err.contains(QStringLiteral("0f0e0d0c")),
             qPrintable(result.err));
}

void TestCli::itemsAddValidatesAndSkipsKnownItems()
{
    const Run bad = run({"items", "add", "--side", "source", "http://example.com/x.htm?id=1"});
    QCOMPARE(bad.status, 1);
    // Named as it would be asked: over https.
    QVERIFY(bad.err.contains(QStringLiteral("第 1 行:https://example.com/x.htm?id=1")));
    QVERIFY(!run({"items", "list", "--side", "source"}).out.contains(QStringLiteral("example")));
    // The item ID is the address's `id` parameter, never an sku_id before it.
    const Run skuFirst = run({"items", "add", "--side", "source", itemUrl(14),
                              "https://item.taobao.com/item.htm?sku_id=111&id=2x2"});
    QCOMPARE(skuFirst.status, 1);
    QVERIFY(skuFirst.err.contains(QStringLiteral("第 2 行:")));

    // The text after the comma becomes the title; id=0012 is stored as 12, which is why adding
    // itemUrl(12) next adds 0 items.
    QCOMPARE(
        run({"items", "add", "--side", "source", itemUrl(11) + QStringLiteral(",It's a 'title'"),
             QStringLiteral("https://item.taobao.com/item.htm?sku_id=111&id=0012")})
            .status,
        0);
    const Run again = run({"items", "add", "--side", "source", "--group", "默认组", itemUrl(12)});
    QCOMPARE(again.status, 0);
    QVERIFY(again.err.contains(QStringLiteral("添加 0 项")));
    // A target add with this group name fails with status 1, and the target list stays empty.
    QCOMPARE(run({"items", "add", "--side", "target", "--group", "没有", itemUrl(13)}).status, 1);

    const QStringList lines =
        run({"items", "list", "--side", "source"}).out.split(u'\n', Qt::SkipEmptyParts);
    // The header and items 11 and 12.
    QCOMPARE(lines.size(), 3); // header and two items
    // Fields are tab-separated with an empty code column, and the address is rebuilt with only the
    // id.
    QVERIFY(lines.at(1).startsWith(
        QStringLiteral("1\t\t11\tIt's a 'title'\thttps://item.taobao.com/item.htm?id=11\t")));
    // Only the header on the target side.
    QVERIFY(
        run({"items", "list", "--side", "target"}).out.split(u'\n', Qt::SkipEmptyParts).size() ==
        1);
}

void TestCli::fetchDetailsReadsTheItemPages()
{
    // Items as added by address: no title, no code; the second with a code override, the third
    // at a page that is not there.
    QCOMPARE(run({"items", "list", "--side", "source"}).status, 0);
    // The sandbox's item page, to which each row's num_iid is appended below.
    const QString page = QStringLiteral("http://127.0.0.1:%1/item.htm?id=").arg(m_sandbox->port());
    // Three rows written directly; the sandbox has no page for item 7.
    query(QStringLiteral("insert into TB_URL(Tag, uGroup, num_iid, outer_id2) values"
                         "(0, 1, '520000000001', ''), (0, 1, '520000000003', 'MINE'), "
                         "(0, 1, '7', '')"));
    query(QStringLiteral("update TB_URL set detail_url='%1' || num_iid").arg(page));
    const Run fetched = run({"items", "fetch-details", "--side", "source"});
    // Status 1 because one page did not load, while the two pages that did are still stored.
    QCOMPARE(fetched.status, 1);
    QVERIFY2(fetched.err.contains(QStringLiteral("item pages read: 2 (without 货号: 0), not "
                                                 "loaded: 1")),
             qPrintable(fetched.err));
    // The first item gets title and code; the second its title, with outer_id left empty beside
    // its override MINE; item 7 stays empty.
    QCOMPARE(query("select title || '|' || outer_id || '|' || outer_id2 from TB_URL order by "
                   "Uniqid"),
             (QStringList{QStringLiteral("【源头】纯棉圆领短袖T恤男夏季宽松|A1001|"),
                          QStringLiteral("【源头】高腰直筒牛仔裤女显瘦||MINE"), "||"}));
    // The target side has no items and succeeds.
    QCOMPARE(run({"items", "fetch-details", "--side", "target"}).status, 0);
}

void TestCli::importCodesSetsTheSidesOverridesOrNoneOnABadLine()
{
    QCOMPARE(
        run({"items", "add", "--side", "source", itemUrl(11), itemUrl(12), itemUrl(13)}).status, 0);
    QCOMPARE(run({"items", "add", "--side", "target", itemUrl(11)}).status, 0);
    // Written as GBK text, the encoding the import reads when no other applies.
    const auto writeFile = [this](const QString &name, const QString &text) {
        QFile file(m_dir->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Gbk::fromUnicode(text));
    };
    // Returns "ID=code" for each listed item, from columns 2 and 1 of every line after the header.
    const auto codes = [this](const char *side) {
        QStringList found;
        const QStringList lines =
            run({"items", "list", "--side", side}).out.split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines.mid(1))
            found.append(line.section(u'\t', 2, 2) + u'=' + line.section(u'\t', 1, 1));
        return found;
    };
    // Header, GBK text, CR LF; the line with an item ID that is no number stops the import
    // before any line is applied.
    writeFile(
        QStringLiteral("codes.csv"),
        QStringLiteral("主商家编码,宝贝数字ID\r\n编码A,11\r\nB-2,12,extra\r\nC,1x3\r\nD,13\r\n"));
    const Run interrupted =
        run({"items", "import-codes", "--side", "source", m_dir->filePath("codes.csv")});
    QCOMPARE(interrupted.status, 1);
    // The file's own line number, header included.
    QVERIFY2(interrupted.err.contains(QStringLiteral("第 4 行 数据非宝贝数字ID")),
             qPrintable(interrupted.err));
    QVERIFY2(interrupted.err.contains(QStringLiteral("\"1x3\"")) &&
                 interrupted.err.contains(QStringLiteral("nothing was imported")),
             qPrintable(interrupted.err));
    QCOMPARE(codes("source"), (QStringList{"11=", "12=", "13="}));
    QCOMPARE(codes("target"), QStringList{"11="});

    // LF line ends; " T1 " is stored trimmed as T1.
    writeFile(QStringLiteral("target.csv"), QStringLiteral("主商家编码,宝贝数字ID\n T1 ,11\n"));
    const Run done =
        run({"items", "import-codes", "--side", "target", m_dir->filePath("target.csv")});
    QCOMPARE(done.status, 0);
    QVERIFY(done.err.contains(QStringLiteral("完成导入")));
    // Only the target side changed; source item 11 still has no code.
    QCOMPARE(codes("target"), QStringList{"11=T1"});
    QCOMPARE(codes("source").first(), QStringLiteral("11="));

    // An empty file ends with status 1.
    writeFile(QStringLiteral("empty.csv"), QString());
    QCOMPARE(
        run({"items", "import-codes", "--side", "source", m_dir->filePath("empty.csv")}).status, 1);
    // A missing file is reported as missing, without a complaint about its format.
    const Run missing =
        run({"items", "import-codes", "--side", "source", m_dir->filePath("none.csv")});
    QCOMPARE(missing.status, 1);
    QVERIFY2(missing.err.contains(QStringLiteral("none.csv: 文件不存在")) &&
                 !missing.err.contains(QStringLiteral("格式")),
             qPrintable(missing.err));
}

// Files as today's editors save them: UTF-8 without a byte-order mark, no header line.
void TestCli::importCodesReadsUtf8AndHeaderlessFiles()
{
    QCOMPARE(run({"items", "add", "--side", "source", itemUrl(11), itemUrl(12)}).status, 0);
    // Returns the file's path, or an empty path when writing fails.
    const auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile file(m_dir->filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return file.fileName();
    };
    // UTF-8 with a header: item 11 is set, 99 is no known item, and the message suggests
    // downloading the source.
    const Run utf8 =
        run({"items", "import-codes", "--side", "source",
             write("utf8.csv", u"主商家编码,宝贝数字ID\n红色款,11\n测试,99\n"_s.toUtf8())});
    QCOMPARE(utf8.status, 0);
    QVERIFY2(utf8.err.contains(u"lines read: 2, codes set: 1, unknown item IDs: 1"_s) &&
                 utf8.err.contains(u"download source"_s),
             qPrintable(utf8.err));
    QCOMPARE(query("select outer_id2 from TB_URL where num_iid='11'"), QStringList{u"红色款"_s});

    // No header, GBK, CR LF: the first line is taken as data and a note says so.
    const Run headerless = run({"items", "import-codes", "--side", "source",
                                write("plain.csv", Gbk::fromUnicode(u"蓝色,12\r\n"_s))});
    QCOMPARE(headerless.status, 0);
    QVERIFY2(headerless.err.contains(u"no header line"_s), qPrintable(headerless.err));
    QCOMPARE(query("select outer_id2 from TB_URL where num_iid='12'"), QStringList{u"蓝色"_s});

    // Neither UTF-8 nor GBK: refused with the line, nothing changed.
    const Run broken = run({"items", "import-codes", "--side", "source",
                            write("broken.csv", QByteArray("h,i\nx,11\ny\x81,12\n"))});
    QCOMPARE(broken.status, 1);
    QVERIFY2(broken.err.contains(u"第 3 行既不是UTF-8也不是GBK"_s), qPrintable(broken.err));
    QCOMPARE(query("select outer_id2 from TB_URL where num_iid='11'"), QStringList{u"红色款"_s});
}

// The command line without the windows has no browser engine for the login.
void TestCli::loginWithoutBrowserEngineIsNotAvailable()
{
    // Status 1 with a message that login is not available.
    const Run login = run({"login"});
    QCOMPARE(login.status, 1);
    QVERIFY2(login.err.contains(QStringLiteral("not available")), qPrintable(login.err));
}

void TestCli::downloadAndExportSource()
{
    // Points the program at the sandbox with its demo key and secret; the secret is given without
    // a line break.
    QCOMPARE(run({"config", "set", "gateway", m_sandbox->gatewayUrl()}).status, 0);
    QCOMPARE(run({"config", "set", "appkey", m_sandbox->demoAppKey()}).status, 0);
    QCOMPARE(run({"config", "set", "secret"}, m_sandbox->demoAppSecret()).status, 0);
    QStringList urls{QStringLiteral("items"), QStringLiteral("add"), QStringLiteral("--side"),
                     QStringLiteral("source")};
    // Expected rows from the sandbox's first shop: one per SKU plus one per item that has no SKU.
    int skus = 0;
    int itemsWithoutSkus = 0;
    for (const auto &item : m_sandbox->state().shops.first().items) {
        urls.append(itemUrl(item.numIid));
        skus += item.skus.size();
        itemsWithoutSkus += item.skus.isEmpty() ? 1 : 0;
    }
    // All of that shop's items, added as source items in one command.
    QCOMPARE(run(urls).status, 0);

    const Run download = run({"download", "source"});
    QVERIFY2(download.status == 0, qPrintable(download.err));
    // Progress and the final message go to standard error, the counts to standard output.
    QVERIFY(download.err.contains(QStringLiteral("正在下载源宝贝库存数据...(0%)")));
    QVERIFY(download.err.contains(QStringLiteral("完成\"下载源宝贝库存数据\",请确认.")));
    const QStringList rows = sourceRows();
    QCOMPARE(rows.size(), skus + itemsWithoutSkus);
    // The supplier's items without SKUs are rows of their own; no item is left unnamed.
    QVERIFY2(download.out.contains(QStringLiteral("source rows written: %1, SKUs skipped: 0, "
                                                  "item rows: %2, items not returned: 0")
                                       .arg(skus + itemsWithoutSkus)
                                       .arg(itemsWithoutSkus)),
             qPrintable(download.out));
    QVERIFY(!download.err.contains(QStringLiteral("没有返回SKU")));

    // With the setting off they are named as before, and left out.
    QCOMPARE(run({"config", "set", "item-rows", "off"}).status, 0);
    QVERIFY(run({"config", "show"}).out.contains(QStringLiteral("item-rows = off")));
    const Run without = run({"download", "source"});
    QVERIFY2(without.out.contains(
                 QStringLiteral("item rows: 0, items not returned: %1").arg(itemsWithoutSkus)),
             qPrintable(without.out));
    QCOMPARE(sourceRows().size(), skus);
    QCOMPARE(run({"config", "set", "item-rows", "on"}).status, 0);

    // A second run writes the same rows again.
    QCOMPARE(run({"download", "source"}).status, 0);
    // A second download writes exactly the rows of the first.
    QCOMPARE(sourceRows(), rows);

    const QString file = m_dir->filePath(QStringLiteral("source.csv"));
    QCOMPARE(run({"export", "source", file}).status, 0);
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // One CR LF per row plus the header line.
    QCOMPARE(bytes.count("\r\n"), skus + itemsWithoutSkus + 1);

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
    QCOMPARE(sourceRows().size(), skus + itemsWithoutSkus - 1);
}

void TestCli::downloadTargetWithStoredSessionKey()
{
    // Matches the nick of one of the sandbox's shops; only that shop's items are added below.
    const QString seller = QStringLiteral("小美的衣橱");
    QCOMPARE(run({"config", "set", "gateway", m_sandbox->gatewayUrl()}).status, 0);
    QCOMPARE(run({"config", "set", "appkey", m_sandbox->demoAppKey()}).status, 0);
    QCOMPARE(run({"config", "set", "secret"}, m_sandbox->demoAppSecret()).status, 0);
    QCOMPARE(run({"account", "add", seller}, QStringLiteral("pw\n")).status, 0);
    QCOMPARE(run({"account", "use", seller}).status, 0);
    QStringList urls{QStringLiteral("items"), QStringLiteral("add"), QStringLiteral("--side"),
                     QStringLiteral("target")};
    int skus = 0;
    int itemsWithoutSkus = 0;
    for (const auto &shop : m_sandbox->state().shops) {
        if (shop.nick != seller)
            continue;
        for (const auto &item : shop.items) {
            urls.append(itemUrl(item.numIid));
            skus += item.skus.size();
            itemsWithoutSkus += item.skus.isEmpty() ? 1 : 0;
        }
    }
    // The shop has SKUs, so the row counts below mean something.
    QVERIFY(skus > 0);
    QCOMPARE(run(urls).status, 0);
    // where is pasted into the SQL, "1" counting all rows; a failed query returns 0, since empty
    // text converts to 0.
    const auto targetRows = [this](const QString &where) {
        QString count;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(m_dir->filePath("TBData.db"));
            QSqlQuery q(db);
            if (db.open() && q.exec("select count(*) from TB_Object where " + where) && q.next())
                count = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase("peek");
        return count.toInt();
    };

    // Full mode needs the session: without one the marketplace refuses the read.
    const Run noSession = run({"download", "target", "--full"});
    QCOMPARE(noSession.status, 1);
    QCOMPARE(targetRows("1"), 0);

    // A key the sandbox accepts for this seller.
    const QString key = m_sandbox->createSession(seller);
    QCOMPARE(run({"session", "set"}, key + "\n").status, 0);
    const Run full = run({"download", "target", "--full"});
    QVERIFY2(full.status == 0, qPrintable(full.err));
    // The key is printed on neither stream.
    QVERIFY2(!full.err.contains(key) && !full.out.contains(key), qPrintable(full.err));
    QVERIFY2(
        full.out.contains(QStringLiteral("target rows written: %1 (full mode), SKUs skipped: 0")
                              .arg(skus + itemsWithoutSkus)),
        qPrintable(full.out));
    QVERIFY(
        full.err.contains(QStringLiteral("完成\"使用目标店铺配置下载目标店铺宝贝列表\",请确认.")));
    // Every row belongs to the current account, and some have an outer_id.
    QCOMPARE(targetRows("UserID='" + seller + "'"), skus + itemsWithoutSkus);
    QVERIFY(targetRows("outer_id<>''") > 0);

    // Without a mode flag: the stored mode, simple on a new data folder.
    const Run simple = run({"download", "target", "--no-outer-id"});
    QVERIFY2(simple.status == 0, qPrintable(simple.err));
    QVERIFY(simple.out.contains(QStringLiteral("(simple mode)")));
    // Simple mode reads the items without SKUs as items: one row each, as full mode has.
    QCOMPARE(targetRows("1"), skus + itemsWithoutSkus);
    QCOMPARE(targetRows("outer_id<>''"), 0);
    // A simple download fills no 货号: the 货号 modes refuse instead of showing "in sync".
    QCOMPARE(run({"config", "set", "mode", "6"}).status, 0);
    const Run articleMode = run({"compare"});
    QCOMPARE(articleMode.status, 1);
    QVERIFY2(articleMode.err.contains(QStringLiteral("货号+颜色+SKU(尺码)")) &&
                 articleMode.err.contains(QStringLiteral("config set simple-sku off")),
             qPrintable(articleMode.err));
    QCOMPARE(run({"export", "compare", m_dir->filePath(QStringLiteral("c.csv"))}).status, 1);

    // The viewer's export layout: GBK, CR LF, a header, the account's rows by code, colour, size.
    const QString file = m_dir->filePath(QStringLiteral("target.csv"));
    QCOMPARE(run({"export", "target", file}).status, 0);
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = Gbk::toUnicode(csv.readAll()).split(QStringLiteral("\r\n"));
    // Splitting on CR LF leaves one empty text after the last break: rows, the header, and that
    // one.
    QCOMPARE(lines.size(),
             skus + itemsWithoutSkus + 2); // and the empty text after the last line break
    QCOMPARE(lines.first(),
             QStringLiteral("淘宝会员号,宝贝名称,主商家编码,颜色,SKU(尺码),数量,价格,"
                            "SKU商家编码,商品数字ID,SKUID,状态,sku属性值,货号"));
    QVERIFY2(lines.at(1).startsWith(seller + u',') &&
                 lines.at(1).contains(QStringLiteral(",销售中,")),
             qPrintable(lines.at(1)));
    // Exporting onto the program's own database is refused.
    const Run ownFile = run({"export", "target", m_dir->filePath(QStringLiteral("TBData.db"))});
    QCOMPARE(ownFile.status, 1);
    QVERIFY(ownFile.err.contains(QStringLiteral("本软件自己的数据文件")));

    // A session key the marketplace refuses is dropped; the last complete rows stay.
    m_sandbox->injectFault(SandboxServer::Fault::ErrorReply, 1, QStringLiteral("invalid-session"));
    const Run refused = run({"download", "target", "--full"});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("session set")), qPrintable(refused.err));
    QCOMPARE(targetRows("1"), skus + itemsWithoutSkus);
    QCOMPARE(run({"download", "target", "--full"}).status, 1);
    QCOMPARE(run({"session", "set"}, key + "\n").status, 0);
    QCOMPARE(run({"download", "target", "--full"}).status, 0);
    // compare succeeds after the full download with --ignore-check; mode 0 is set back afterwards.
    const Run afterFull = run({"compare", "--ignore-check"});
    QVERIFY2(afterFull.status == 0, qPrintable(afterFull.err));
    QCOMPARE(run({"config", "set", "mode", "0"}).status, 0);

    // With the key cleared the full download fails, and the rows stay.
    QCOMPARE(run({"session", "clear"}).status, 0);
    QCOMPARE(run({"download", "target", "--full"}).status, 1);
    QCOMPARE(targetRows("1"), skus + itemsWithoutSkus);
}

void TestCli::sessionSetChecksTheKeysShop()
{
    // Keys the sandbox knows for the seller's and the supplier's shop; only passed as given.
    const QString ownKey = u"6100demo0seller0item00000000000000000001"_s;
    const QString supplierKey = u"6100demo0supplier0item000000000000000003"_s;
    const QString gateway = m_sandbox->gatewayUrl();
    QCOMPARE(run({"config", "set", "gateway", gateway}).status, 0);
    QCOMPARE(run({"config", "set", "appkey", m_sandbox->demoAppKey()}).status, 0);
    QCOMPARE(run({"config", "set", "secret"}, m_sandbox->demoAppSecret()).status, 0);
    // A main account and a sub-account of it in name:suffix form.
    for (const QString &name : {u"小美的衣橱"_s, u"小美的衣橱:客服01"_s})
        QCOMPARE(run({"account", "add", name}, u"pw\n"_s).status, 0);
    // A closed port: the gateway cannot be reached.
    const QString closed = u"http://127.0.0.1:1/router/rest"_s;
    // said empty means standard error has to be empty.
    struct Case
    {
        QString account;
        QString key;
        QString gateway;
        int status;
        QString said; // a part of standard error
    };
    // Worked table: the own key is accepted for both accounts, the supplier key is refused with
    // its shop named, an unknown key is refused, and with the closed gateway the supplier key is
    // kept with a note.
    const QList<Case> cases{
        {u"小美的衣橱"_s, ownKey, gateway, 0, {}},
        {u"小美的衣橱:客服01"_s, ownKey, gateway, 0, {}}, // a sub-account of the shop
        {u"小美的衣橱"_s, supplierKey, gateway, 1, u"belongs to the shop '源头工厂服饰'"_s},
        {u"小美的衣橱"_s, u"6100unknown"_s, gateway, 1, u"refused this session key"_s},
        {u"小美的衣橱"_s, supplierKey, closed, 0, u"could not be checked"_s},
    };
    // Each case first sets its gateway, chooses its account and clears the session, so no case
    // inherits a key.
    for (const Case &c : cases) {
        const QByteArray label = (c.account + u' ' + c.key + u' ' + c.gateway).toUtf8();
        QCOMPARE(run({"config", "set", "gateway", c.gateway}).status, 0);
        QCOMPARE(run({"account", "use", c.account}).status, 0);
        QCOMPARE(run({"session", "clear"}).status, 0);
        const Run set = run({"session", "set"}, c.key + u'\n');
        QVERIFY2(set.status == c.status, label + ' ' + set.err.toUtf8());
        QVERIFY2(c.said.isEmpty() ? set.err.isEmpty() : set.err.contains(c.said),
                 label + ' ' + set.err.toUtf8());
        const QStringList stored =
            query(u"select SessionKey from _Account where UserName='%1'"_s.arg(c.account));
        QCOMPARE(stored.size(), 1);
        // A key is stored exactly when status is 0, including the case that could not be checked.
        QVERIFY2(stored.first().isEmpty() == (c.status != 0), label);
    }
}

void TestCli::fullDownloadWithAnotherShopsKeyStoresNothing()
{
    const QString seller = u"小美的衣橱"_s;
    const QString gateway = m_sandbox->gatewayUrl();
    QCOMPARE(run({"config", "set", "gateway", gateway}).status, 0);
    QCOMPARE(run({"config", "set", "appkey", m_sandbox->demoAppKey()}).status, 0);
    QCOMPARE(run({"config", "set", "secret"}, m_sandbox->demoAppSecret()).status, 0);
    // The only account added becomes the current one, so no `account use` is needed.
    QCOMPARE(run({"account", "add", seller}, u"pw\n"_s).status, 0);
    QStringList add{u"items"_s, u"add"_s, u"--side"_s, u"target"_s};
    for (const auto &shop : m_sandbox->state().shops) {
        for (const auto &item : shop.items) {
            if (shop.nick == seller)
                add.append(itemUrl(item.numIid));
        }
    }
    QCOMPARE(run(add).status, 0);
    // The seller's own key, accepted, so the full download succeeds.
    QCOMPARE(run({"session", "set"}, u"6100demo0seller0item00000000000000000001\n"_s).status, 0);
    QCOMPARE(run({"download", "target", "--full"}).status, 0);
    const QStringList rows = query(u"select sku_id from TB_Object order by sku_id"_s);
    QVERIFY(!rows.isEmpty());

    // The supplier's key, kept while its shop could not be checked.
    QCOMPARE(run({"config", "set", "gateway", "http://127.0.0.1:1/router/rest"}).status, 0);
    // With the gateway unreachable the supplier's key is kept unchecked.
    QCOMPARE(run({"session", "set"}, u"6100demo0supplier0item000000000000000003\n"_s).status, 0);
    QCOMPARE(run({"config", "set", "gateway", gateway}).status, 0);
    // The full download detects a key of another shop: status 1, and no rows are replaced.
    const Run foreign = run({"download", "target", "--full"});
    QCOMPARE(foreign.status, 1);
    QVERIFY2(foreign.err.contains(u"会话密钥多半属于另一个店铺"_s), qPrintable(foreign.err));
    QVERIFY2(foreign.out.contains(u"nothing replaced"_s), qPrintable(foreign.out));
    QCOMPARE(query(u"select sku_id from TB_Object order by sku_id"_s), rows);
}

void TestCli::printedDataHasNoControlCharacters()
{
    // A title as a supplier might write it: a terminal title sequence, a screen clear, a line
    // break, a tab, a lone CR, a C1 CSI and a right-to-left override.
    const QString title = QStringLiteral("裙\x1b]0;pwned\x07\x1b[2J\n第二行\t\r尾\u009b\u202e.");
    QCOMPARE(run({"items", "add", "--side", "source", itemUrl(21) + u',' + title}).status, 0);
    const Run listed = run({"items", "list", "--side", "source"});
    QCOMPARE(listed.status, 0);
    const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // header and the one item
    const QStringList fields = lines.at(1).split(u'\t');
    QCOMPARE(fields.size(), 7);
    // Each control character, including the tab, the line break, the CR, the C1 CSI and the
    // override, comes out as U+FFFD; with the tab replaced the line keeps its 7 fields.
    QCOMPARE(fields.at(3),
             QStringLiteral("裙\uFFFD]0;pwned\uFFFD\uFFFD[2J\uFFFD第二行\uFFFD\uFFFD尾"
                            "\uFFFD\uFFFD."));

    // Messages echo what they were given, made just as harmless.
    const Run refused =
        run({"items", "add", "--side", "source", QStringLiteral("http://x/\x1b]0;t\x07\r\n2")});
    QCOMPARE(refused.status, 1);
    QVERIFY(refused.err.contains(QStringLiteral("第 1 行:http://x/\uFFFD]0;t\uFFFD\n2")));
    // Every printed character of both commands is checked: LF and tab are the only control
    // characters left.
    for (const QString &printed : {listed.out, listed.err, refused.out, refused.err}) {
        for (const QChar c : printed)
            QVERIFY2(c == u'\n' || c == u'\t' || c.category() != QChar::Other_Control,
                     qPrintable(QString::number(c.unicode(), 16)));
    }
}

void TestCli::dataDirWithEqualsSign()
{
    const QString dir = m_dir->filePath(QStringLiteral("other"));
    // The --data-dir=PATH form; this run starts the folder "other".
    QCOMPARE(runAsTyped({"--data-dir=" + dir, "config", "show"}).status, 0);
    QCOMPARE(
        runAsTyped({"--data-dir=" + dir, "items", "add", "--side", "target", itemUrl(31)}).status,
        0);
    // The option also works after the command and reads the same folder.
    QVERIFY(runAsTyped({"items", "list", "--side", "target", "--data-dir", dir})
                .out.contains(QStringLiteral("\t31\t")));
    // An empty value and a missing value are both usage errors.
    QCOMPARE(runAsTyped({"--data-dir=", "items", "list", "--side", "target"}).status, 2);
    QCOMPARE(runAsTyped({"items", "list", "--side", "target", "--data-dir"}).status, 2);
}

void TestCli::exportRefusesTheProgramsOwnFiles_data()
{
    QTest::addColumn<QString>("target");  // relative to the data folder
    QTest::addColumn<QString>("linksTo"); // "": no link; "hard:NAME": a hard link to NAME

    // linksTo defaults to "", no link.
    const auto row = [](const char *name, const char *target, const char *linksTo = "") {
        QTest::newRow(name) << QString::fromUtf8(target) << QString::fromUtf8(linksTo);
    };
    row("database", "TBData.db");
    row("wal", "TBData.db-wal");
    row("shm", "TBData.db-shm");
    row("secret", "stocksync.secret");
    row("settings", "stocksync.ini");
    // Goes through "sub", which the test creates.
    row("dot-dot", "sub/../TBData.db");
    row("link to the database", "out.csv", "TBData.db");
    // A link to a journal file that does not exist yet.
    row("link to a journal not yet there", "out.csv", "TBData.db-journal");
    // The link named "folder" points at the data folder itself, so the target path ends at the
    // secret file.
    row("link to the folder", "folder/stocksync.secret", ".");
    row("hard link to the secret", "out.csv", "hard:stocksync.secret");
}

void TestCli::exportRefusesTheProgramsOwnFiles()
{
    QFETCH(QString, target);
    QFETCH(QString, linksTo);
    // Writes the settings file, so the snapshot has its content to compare.
    QCOMPARE(run({"config", "set", "gateway", m_sandbox->gatewayUrl()}).status, 0);
    QDir dir(m_dir->path());
    QVERIFY(dir.mkdir(QStringLiteral("sub")));
    const QString path = dir.filePath(target);
    // ::link makes a hard link; mid(5) drops the "hard:" prefix.
    if (linksTo.startsWith(QLatin1String("hard:"))) {
        QVERIFY(::link(QFile::encodeName(dir.filePath(linksTo.mid(5))).constData(),
                       QFile::encodeName(path).constData()) == 0);
    } else if (!linksTo.isEmpty()) {
        // The symbolic link is made at the target's first path part: out.csv itself, or "folder"
        // for the folder row.
        const QString link = dir.filePath(target.section(u'/', 0, 0));
        QVERIFY(QFile::link(dir.filePath(linksTo), link));
    }
    // Contents of the secret and settings files joined; a file that does not open is skipped.
    const auto snapshot = [&] {
        QByteArray bytes;
        for (const char *name : {"stocksync.secret", "stocksync.ini"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll() + '|';
        }
        return bytes;
    };
    const QByteArray before = snapshot();

    const Run refused = run({"export", "source", path});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("本软件自己的数据文件")), qPrintable(refused.err));
    QCOMPARE(snapshot(), before);
    // The refused export did not create the journal through the dangling link.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("TBData.db-journal"))));
    // The database still works after the refusal.
    QCOMPARE(run({"items", "list", "--side", "source"}).status, 0);
}

QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
