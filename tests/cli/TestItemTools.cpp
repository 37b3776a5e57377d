// The configuration window's item tools on the command line against the sandbox's demo
// marketplace: a supplier's shop and the own shop's lists added whole, the merchant-code and
// custom-list imports that apply all of a file or none of it, and the small aids of the
// command line (a sub-command's typo, the progress of page reads).
#include "sandbox/SandboxServer.h"
#include "support/CliRun.h"

#include <memory>

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The own shop's account: added in init, with target-side items; onSale reads its items from the
// sandbox state.
const QString kSeller = QStringLiteral("小美的衣橱");
// The supplier shop whose on-sale items the source-side tests count; the rows address the same
// shop as "yuantou".
const QString kSupplier = QStringLiteral("源头工厂服饰");
// Given to `session set` on standard input in init, so that calls for the own shop have a session.
const QString kSessionKey = QStringLiteral("6100demo0seller0price0000000000000000002");
} // namespace

// QTest calls init before every test function, so each test starts with a new sandbox and an empty
// data folder.
class TestItemTools : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void supplierShopIsAddedOnceFromItsSearchPages_data();
    void supplierShopIsAddedOnceFromItsSearchPages();
    void ownShopListsAreAddedThroughTheApi_data();
    void ownShopListsAreAddedThroughTheApi();
    void wholeShopOptionsAreChecked_data();
    void wholeShopOptionsAreChecked();

    void codeImportWithABadLineChangesNothing();
    void customListImportNeverEmptiesAListSilently();

    void subCommandTypoGetsASuggestion_data();
    void subCommandTypoGetsASuggestion();
    void pageReadProgressIsOneLineAStepOffATerminal();

private:
    // Every call goes through this, so the program only ever reads and writes the test's own
    // temporary folder; `input` is sent on standard input.
    CliRun run(QStringList arguments, const QString &input = {});
    // Configured item ids of one side, read straight from the database: Tag 0 holds the source
    // side and Tag 1 the target side, as the tests use them, sorted by id.
    QStringList configuredIds(int side);
    // Counts from the sandbox's own state rather than through the program, so the expected numbers
    // do not depend on the code under test.
    int onSale(const QString &shop, const QString &status = QStringLiteral("onsale")) const;
    QString writeFile(const QString &name, const QByteArray &text);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxServer> m_sandbox;
};

// Each QCOMPARE stops only this test when it fails, so a broken setup shows up as the first
// failure of every test.
void TestItemTools::init()
{
    m_sandbox = std::make_unique<SandboxServer>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_sandbox->listen() != 0);
    QCOMPARE(run({"config", "set", "sandbox", m_sandbox->baseUrl()}).status, 0);
    QCOMPARE(run({"account", "add", kSeller}, "demo1234\n").status, 0);
    QCOMPARE(run({"session", "set"}, kSessionKey + '\n').status, 0);
}

CliRun TestItemTools::run(QStringList arguments, const QString &input)
{
    // Prepending in reverse order gives "--data-dir <path>" ahead of the sub-command.
    arguments.prepend(m_dir->path());
    arguments.prepend("--data-dir");
    return runCli(arguments, input);
}

QStringList TestItemTools::configuredIds(int side)
{
    QStringList ids;
    {
        // The connection is named and lives in an inner block, so the database object is gone
        // before removeDatabase below; a failed open gives an empty list.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir->filePath("TBData.db"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(
                QString("select num_iid from TB_URL where Tag=%1 order by num_iid").arg(side));
            while (query.next())
                ids.append(query.value(0).toString().trimmed());
        }
    }
    QSqlDatabase::removeDatabase("peek");
    return ids;
}

int TestItemTools::onSale(const QString &shop, const QString &status) const
{
    int count = 0;
    for (const SandboxItem &item : m_sandbox->state().shop(shop)->items)
        count += item.approveStatus == status ? 1 : 0;
    return count;
}

QString TestItemTools::writeFile(const QString &name, const QByteArray &text)
{
    QFile file(m_dir->filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    // The full path is returned and used directly as the command's file argument.
    return file.fileName();
}

void TestItemTools::supplierShopIsAddedOnceFromItsSearchPages_data()
{
    QTest::addColumn<QString>("shop");
    // PORT is replaced in the test body, since the port is only known after listen in init.
    QTest::newRow("address") << "http://yuantou.shop.localhost:PORT/index.htm";
    QTest::newRow("name before the shop domain") << "yuantou";
}

// Every item on sale, over the search pages' 20-item pages; a second run adds nothing, and
// an item configured by hand before is skipped, not doubled.
void TestItemTools::supplierShopIsAddedOnceFromItsSearchPages()
{
    QFETCH(QString, shop);
    shop.replace("PORT", QString::number(m_sandbox->port()));
    const int items = onSale(kSupplier);
    // More than 20 items on sale means the shop covers at least two search pages.
    QVERIFY(items > 20);
    // Configuring one item by hand first makes it the one that is already there when the whole
    // shop is added.
    QCOMPARE(run({"items", "add", "--side", "source",
                  m_sandbox->baseUrl() + "/item.htm?id=520000000002"})
                 .status,
             0);

    const CliRun added = run({"items", "add", "--side", "source", "--shop", shop});
    QVERIFY2(added.status == 0, qPrintable(added.err));
    // One "added" line per new item, anchored at each line start through MultilineOption; with 25
    // on sale that is 24 lines and the summary "添加 24 项, 跳过已存在的 1 项.".
    QCOMPARE(added.out.count(
                 QRegularExpression("^added\\t52\\d+\\t\\S", QRegularExpression::MultilineOption)),
             items - 1);
    QVERIFY(!added.out.contains("520000000002"));
    QVERIFY2(added.err.contains(QString("添加 %1 项, 跳过已存在的 1 项.").arg(items - 1)),
             qPrintable(added.err));
    QCOMPARE(configuredIds(0).size(), items);
    // removeDuplicates returns how many entries it removed, so 0 proves no id was stored twice.
    QCOMPARE(configuredIds(0).removeDuplicates(), 0);

    // A second run prints nothing on standard output, and the summary skips every item.
    const CliRun again = run({"items", "add", "--side", "source", "--shop", shop});
    QCOMPARE(again.status, 0);
    QVERIFY(again.out.isEmpty());
    QVERIFY(again.err.contains(QString("添加 0 项, 跳过已存在的 %1 项.").arg(items)));
    QCOMPARE(configuredIds(0).size(), items);
}

void TestItemTools::ownShopListsAreAddedThroughTheApi_data()
{
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QStringList>("statuses");
    // Each row pairs the list option with the sandbox approveStatus values that it should cover.
    QTest::newRow("on sale (default)") << QStringList{} << QStringList{"onsale"};
    QTest::newRow("warehouse") << QStringList{"--inventory"} << QStringList{"instock"};
    QTest::newRow("both") << QStringList{"--all"} << QStringList{"onsale", "instock"};
}

void TestItemTools::ownShopListsAreAddedThroughTheApi()
{
    QFETCH(QStringList, lists);
    QFETCH(QStringList, statuses);
    int expected = 0;
    for (const QString &status : statuses)
        expected += onSale(kSeller, status);
    // One item of the shop configured by address before, under no account name.
    QCOMPARE(run({"items", "add", "--side", "target",
                  m_sandbox->baseUrl() + "/item.htm?id=530000000001"})
                 .status,
             0);
    // The hand-added item 530000000001 counts among the listed items only when on-sale items are
    // listed. With --inventory it is outside the list: every warehouse item is added and the
    // database holds expected + 1 ids.
    const bool hadIt = statuses.contains("onsale");

    const CliRun added =
        run(QStringList{"items", "add", "--side", "target", "--from-shop"} + lists);
    QVERIFY2(added.status == 0, qPrintable(added.err));
    QCOMPARE(added.out.count(
                 QRegularExpression("^added\\t53\\d+\\t\\S", QRegularExpression::MultilineOption)),
             expected - (hadIt ? 1 : 0));
    QCOMPARE(configuredIds(1).size(), expected + (hadIt ? 0 : 1));
    QCOMPARE(configuredIds(1).removeDuplicates(), 0);

    const CliRun again =
        run(QStringList{"items", "add", "--side", "target", "--from-shop"} + lists);
    QCOMPARE(again.status, 0);
    QVERIFY(again.out.isEmpty());
    // The skip count is `expected` in every row, because the hand-added item is counted only when
    // it is in the chosen list.
    QVERIFY2(again.err.contains(QString("添加 0 项, 跳过已存在的 %1 项.").arg(expected)),
             qPrintable(again.err));
}

void TestItemTools::wholeShopOptionsAreChecked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    // Option misuse ends with status 2; an address that is not a shop and a shop with nothing on
    // sale end with status 1.
    QTest::newRow("a shop for the own side")
        << QStringList{"--side", "target", "--shop", "yuantou"} << 2 << "--side source";
    QTest::newRow("the own shop for the source side")
        << QStringList{"--side", "source", "--from-shop"} << 2 << "--side target";
    QTest::newRow("a list without --from-shop")
        << QStringList{"--side", "target", "--all", "x"} << 2 << "go with --from-shop";
    QTest::newRow("two lists") << QStringList{"--side", "target", "--from-shop", "--all",
                                              "--onsale"}
                               << 2 << "exclude each other";
    QTest::newRow("a shop and addresses")
        << QStringList{"--side", "source", "--shop", "yuantou", "http://x/item.htm?id=1"} << 2
        << "not both";
    QTest::newRow("another site") << QStringList{"--side", "source", "--shop",
                                                 "http://www.example.com"}
                                  << 1 << "请确认淘宝店铺地址是否正确";
    QTest::newRow("a shop with nothing on sale")
        << QStringList{"--side", "source", "--shop", "nosuchshop"} << 1 << "no item on sale";
}

void TestItemTools::wholeShopOptionsAreChecked()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, err);
    const CliRun result = run(QStringList{"items", "add"} + arguments);
    QCOMPARE(result.status, status);
    QVERIFY2(result.err.contains(err), qPrintable(result.err));
    // On every refusal neither side gets a configured row.
    QVERIFY(configuredIds(0).isEmpty());
    QVERIFY(configuredIds(1).isEmpty());
}

// A bad line anywhere in the file: nothing is set, and the message quotes the value.
void TestItemTools::codeImportWithABadLineChangesNothing()
{
    // The whole source shop is added first. The codes then belong to configured items, and the A1
    // and A2 lines before the bad one could have been applied.
    QCOMPARE(run({"items", "add", "--side", "source", "--shop", "yuantou"}).status, 0);
    const QString path =
        writeFile("codes.csv", "主商家编码,宝贝数字ID\r\nA1,520000000001\r\nA2,520000000002\r\n"
                               "A3,52000000000x3\r\nA4,520000000004\r\n");
    const CliRun imported = run({"items", "import-codes", "--side", "source", path});
    QCOMPARE(imported.status, 1);
    QVERIFY2(imported.err.contains("第 4 行") && imported.err.contains("\"52000000000x3\"") &&
                 imported.err.contains("nothing was imported"),
             qPrintable(imported.err));
    const CliRun listed = run({"items", "list", "--side", "source"});
    // Codes show up as tab-separated fields in the list output, so no "\tA1\t" means the good
    // lines were not applied either.
    QVERIFY(!listed.out.contains("\tA1\t"));
    QVERIFY(!listed.out.contains("\tA2\t"));
}

void TestItemTools::customListImportNeverEmptiesAListSilently()
{
    const QString header = "主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量\r\n";
    QCOMPARE(run({"import", "stock",
                  writeFile("full.csv", (header + "A1,红,S,,,5\r\nA2,红,M,,,6\r\n").toUtf8())})
                 .status,
             0);
    // Exports stock in UTF-8 and counts newlines minus one for the header: two data lines give 3
    // newlines, so 2. A failed export or an unreadable file gives -1.
    const auto rows = [this] {
        const CliRun exported = run({"export", "stock", m_dir->filePath("out.csv"), "--utf8"});
        QFile file(m_dir->filePath("out.csv"));
        return exported.status == 0 && file.open(QIODevice::ReadOnly)
                   ? int(file.readAll().count('\n')) - 1
                   : -1;
    };
    QCOMPARE(rows(), 2);

    // A header alone would empty the list: refused, the list stays.
    const CliRun onlyHeader = run({"import", "stock", writeFile("header.csv", header.toUtf8())});
    QCOMPARE(onlyHeader.status, 1);
    QVERIFY2(onlyHeader.err.contains("no data line"), qPrintable(onlyHeader.err));
    QCOMPARE(rows(), 2);

    // No header line: the first line is data, imported as such, with a warning.
    const CliRun headerless =
        run({"import", "price", writeFile("prices.csv", "A1,12.50\r\nA2,13\r\n")});
    QCOMPARE(headerless.status, 0);
    QVERIFY2(headerless.err.contains("no header line"), qPrintable(headerless.err));
    QVERIFY2(headerless.out.contains("共 2 项"), qPrintable(headerless.out));
}

void TestItemTools::subCommandTypoGetsASuggestion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("suggestion");
    // Each row is a misspelt sub-command and the suggestion that should end the first error line;
    // the last row has no close match and expects no suggestion.
    QTest::newRow("upload") << QStringList{"upload", "stok"} << "(did you mean 'stock'?)";
    QTest::newRow("items") << QStringList{"items", "lst", "--side", "source"}
                           << "(did you mean 'list'?)";
    QTest::newRow("download") << QStringList{"download", "targt"} << "(did you mean 'target'?)";
    QTest::newRow("account") << QStringList{"account", "uses", "x"} << "(did you mean 'use'?)";
    QTest::newRow("nothing close") << QStringList{"upload", "frobnicate"} << "";
}

void TestItemTools::subCommandTypoGetsASuggestion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, suggestion);
    const CliRun result = run(arguments);
    // An unknown sub-command is a usage error, status 2.
    QCOMPARE(result.status, 2);
    // Only the first line of standard error is checked, since a help text may follow it.
    const QString first = result.err.section('\n', 0, 0);
    QVERIFY2(first.contains("expected '"), qPrintable(first));
    if (suggestion.isEmpty())
        QVERIFY2(!first.contains("did you mean"), qPrintable(first));
    else
        QVERIFY2(first.endsWith(suggestion), qPrintable(first));
}

// Off a terminal the count is one line a step, never carriage returns; --quiet has none.
void TestItemTools::pageReadProgressIsOneLineAStepOffATerminal()
{
    // Three configured items, so the progress counts to 3.
    for (const char *id : {"520000000001", "520000000002", "520000000003"})
        QCOMPARE(
            run({"items", "add", "--side", "source", m_sandbox->baseUrl() + "/item.htm?id=" + id})
                .status,
            0);
    const CliRun shown = run({"items", "fetch-details", "--side", "source"});
    QCOMPARE(shown.status, 0);
    // The test captures standard error, so it is not a terminal; the progress then prints a new
    // line for each step instead of rewriting one line with carriage returns.
    QVERIFY(!shown.err.contains('\r'));
    QVERIFY2(shown.err.startsWith("1/3\n2/3\n3/3\n"), qPrintable(shown.err));
    const CliRun quiet = run({"items", "fetch-details", "--side", "source", "--quiet"});
    QCOMPARE(quiet.status, 0);
    // With --quiet no step lines appear, and standard error opens with the total pages read.
    QVERIFY2(quiet.err.startsWith("item pages read: 3"), qPrintable(quiet.err));
}

// Starts a QCoreApplication without a GUI, which also serves the sandbox's event loop.
QTEST_GUILESS_MAIN(TestItemTools)
#include "TestItemTools.moc"
