// `stocksync compare` and the comparison settings of `config set`, run in-process on a data
// folder whose target and source rows are written straight into the tables.
#include "cli/CompareCommand.h"
#include "store/Gbk.h"
#include "store/ParameterStore.h"
#include "support/CliRun.h"
#include "target/ComparisonModel.h"
#include "ui/ListExport.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kAccount = QStringLiteral("小店");
}

// Each test function gets its own empty data folder, made in init and deleted in cleanup, and
// drives the CLI in-process through run(). It then checks the exit status, the printed text, the
// stored parameters or the files written, often against rows it inserted straight into the
// folder's tables.
class TestCompareCommand : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function: it makes a new folder, adds the account with the password
    // "pw" read from input, and makes it the current one; if either command fails, that test
    // fails.
    void init();
    void cleanup();
    void usageErrors_data();
    void usageErrors();
    void configSetsTheStoredChoices();
    void printsTheListTheModelHolds();
    void refusesTooManyDuplicates();
    void exportCompareAndUtf8();

private:
    // Every call goes to this test's folder, so tests never see one another's data.
    CliRun run(QStringList arguments, const QString &input = {});
    // A connection of the test's own to the folder's database, for `work`.
    void withDatabase(const std::function<void(QSqlDatabase)> &work);
    void addRows(QSqlDatabase db, const QString &table, const QString &columns,
                 const QList<QVariantList> &rows);

    // Held through a pointer so init can replace it with a fresh, empty folder for each test and
    // cleanup can delete it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCompareCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QCOMPARE(run({"account", "add", kAccount}, QStringLiteral("pw\n")).status, 0);
    QCOMPARE(run({"account", "use", kAccount}).status, 0);
}

void TestCompareCommand::cleanup()
{
    // Destroying the QTemporaryDir removes the folder and everything the CLI wrote into it.
    m_dir.reset();
}

CliRun TestCompareCommand::run(QStringList arguments, const QString &input)
{
    // Prepending in reverse order leaves "--data-dir <path>" in front of the command's own words.
    arguments.prepend(m_dir->path());
    arguments.prepend(QStringLiteral("--data-dir"));
    return runCli(arguments, input);
}

// The connection lives only inside the inner block, so no QSqlDatabase object holds it when
// removeDatabase runs. Because the connection name "peek" is fixed, calls must not be nested.
void TestCompareCommand::withDatabase(const std::function<void(QSqlDatabase)> &work)
{
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        // This is the SQLite file the CLI keeps in the data folder; rows written here are what the
        // next CLI run reads.
        db.setDatabaseName(m_dir->filePath(QStringLiteral("TBData.db")));
        // On failure QVERIFY returns from withDatabase, so work is never called with a closed
        // database.
        QVERIFY(db.open());
        work(db);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
}

// Issues one insert per row, with the table and column names put into the text and the values
// bound. For example, three values give "values(?,?,?)".
void TestCompareCommand::addRows(QSqlDatabase db, const QString &table, const QString &columns,
                                 const QList<QVariantList> &rows)
{
    for (const QVariantList &row : rows) {
        QSqlQuery query(db);
        QStringList marks(row.size(), QStringLiteral("?"));
        QVERIFY(query.prepare(
            QStringLiteral("insert into %1(%2) values(%3)").arg(table, columns, marks.join(u','))));
        for (const QVariant &value : row)
            query.addBindValue(value);
        // The driver's message is shown when an insert fails, for example on an unknown column
        // name.
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
}

// Each row pairs the arguments with the expected exit status: 0 where help is asked for, 2 for
// every usage error.
void TestCompareCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");

    QTest::newRow("help") << QStringList{"compare", "--help"} << 0;
    QTest::newRow("unknown show") << QStringList{"compare", "--show", "some"} << 2;
    QTest::newRow("list without a custom list") << QStringList{"compare", "--list", "diff"} << 2;
    QTest::newRow("field without search") << QStringList{"compare", "--field", "sku"} << 2;
    QTest::newRow("unknown field")
        << QStringList{"compare", "--search", "x", "--field", "name"} << 2;
    QTest::newRow("stray argument") << QStringList{"compare", "all"} << 2;
    QTest::newRow("mode out of range") << QStringList{"config", "set", "mode", "10"} << 2;
    QTest::newRow("stock mode") << QStringList{"config", "set", "stock-mode", "half"} << 2;
    QTest::newRow("quantity addend is whole")
        << QStringList{"config", "set", "stock-formula", "1.5 0.5 round"} << 2;
    QTest::newRow("three decimals")
        << QStringList{"config", "set", "price-formula", "1.125 0 none"} << 2;
    QTest::newRow("price rounding") << QStringList{"config", "set", "price-formula", "1 0 up"} << 2;
    QTest::newRow("SKU batch limit above the marketplace's")
        << QStringList{"config", "set", "sku-batch-limit", "21"} << 2;
    QTest::newRow("sale-safe") << QStringList{"config", "set", "sale-safe", "maybe"} << 2;
    QTest::newRow("export compare without file") << QStringList{"export", "compare"} << 2;
    QTest::newRow("export help") << QStringList{"export", "--help"} << 0;
    QTest::newRow("--utf8 without --csv") << QStringList{"compare", "--utf8"} << 2;
}

// Whatever the status, the usage text must appear on one of the two streams.
void TestCompareCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    const CliRun result = run(arguments);
    QCOMPARE(result.status, status);
    QVERIFY(result.out.contains("usage:") || result.err.contains("usage:"));
}

// Each `config set` must succeed, and the stored values are then read back through ParameterStore
// on a separate connection. The formula texts keep two decimals, so 1.5 is stored as 1.50, 1.1 as
// 1.10 and 0.5 as 0.50.
void TestCompareCommand::configSetsTheStoredChoices()
{
    QCOMPARE(run({"config", "set", "mode", "7"}).status, 0);
    QCOMPARE(run({"config", "set", "stock-mode", "incremental"}).status, 0);
    QCOMPARE(run({"config", "set", "stock-formula", "1.5 -2 cut"}).status, 0);
    QCOMPARE(run({"config", "set", "price-formula", "1.1 0.5 none"}).status, 0);
    QCOMPARE(run({"config", "set", "stock-formula", "off"}).status, 0);
    // This runs after every CLI call has finished, so it sees what those runs persisted.
    withDatabase([](QSqlDatabase db) {
        ParameterStore parameters(db);
        QCOMPARE(parameters.read(9999), QStringLiteral("7"));
        QCOMPARE(parameters.read(9998), QStringLiteral("1"));
        // Switched off, the quantity formula keeps its values.
        QCOMPARE(parameters.read(30), QStringLiteral("0;1.50;-2;0;1"));
        QCOMPARE(parameters.read(31), QStringLiteral("1;1.10;0.50;1;0;0"));
    });
}

// The third target row belongs to another account and must not appear. The source row "a-1 " has a
// lowercase code and a trailing space, yet the expected S1 line shows it paired with target
// A-1/红/L.
void TestCompareCommand::printsTheListTheModelHolds()
{
    withDatabase([this](QSqlDatabase db) {
        const QString columns = QStringLiteral("UserID,title,outer_id,color,sku,num,price,sku_id");
        addRows(db, "TB_Object", columns,
                {{kAccount, "衬衫", "A-1", "红", "L", 5, "10", "S1"},
                 {kAccount, "衬衫", "A-1", "红", "M", 4, "10", "S2"},
                 {"别的店", "衬衫", "A-1", "红", "L", 0, "10", "S9"}});
        addRows(
            db, "TB_Source", "outer_id,color,sku,num,price,approve_status",
            {{"a-1 ", "红", "L", 3, "19.9", "onsale"}, {"A-1", "红", "M", 3, "19.9", "onsale"}});
    });
    // The formulas are set after the rows exist; compare reads them when it runs.
    QCOMPARE(run({"config", "set", "stock-formula", "1.5 0 round"}).status, 0);
    QCOMPARE(run({"config", "set", "price-formula", "1.1 0 none"}).status, 0);

    const QString csv = m_dir->filePath(QStringLiteral("list.csv"));
    // With --show all, both lines are printed: the header, the two lines and the summary make the
    // four lines checked below.
    const CliRun all = run({"compare", "--show", "all", "--csv", csv});
    QCOMPARE(all.status, 0);
    const QStringList printed = all.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(printed.size(), 4);
    QCOMPARE(printed.at(0),
             QStringLiteral("淘宝会员号\t宝贝名称\t主商家编码\t颜色\tSKU(尺码)\t数量\t源"
                            "数量\t价格\t源价格\t商品数字ID\tSKUID\t勾选"));
    // x 1.5 to even: 3 gives 4; 19.9 x 1.1 gives 21.89.
    QVERIFY(printed.contains(kAccount + "\t衬衫\tA-1\t红\tL\t5\t4\t10\t21.89\t\tS1\t1"));
    QVERIFY(printed.contains(kAccount + "\t衬衫\tA-1\t红\tM\t4\t4\t10\t21.89\t\tS2\t0"));
    QCOMPARE(printed.at(3), QStringLiteral(" 共 2 项,其中有库存差异宝贝 1 项,无库存差异宝贝 1 项"));

    // The window's model on the same folder holds the same lines.
    withDatabase([&](QSqlDatabase db) {
        ComparisonCriteria criteria;
        criteria.display = ComparisonDisplay::All;
        criteria.account = kAccount;
        QVERIFY(Formulas::load(db, &criteria.formulas) == Formulas::LoadOutcome::Complete);
        ComparisonModel model;
        QVERIFY(model.refresh(db, criteria).ok());
        // listLines yields the header and the lines without the summary, in the same order as the
        // printed output, so it matches the first three printed lines.
        QCOMPARE(CompareCommand::listLines(model), printed.mid(0, 3));
    });

    // The export layout: GBK, CR LF, every column's caption.
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is read as GBK bytes and decoded before its text is compared.
    const QString text = Gbk::toUnicode(file.readAll());
    // The file's header has more columns than the printed list, including one empty caption before
    // the last.
    QVERIFY(
        text.startsWith(QStringLiteral("淘宝会员号,宝贝名称,主商家编码,颜色,SKU(尺码),数量,源数量,"
                                       "价格,源价格,SKU商家编码,商品数字ID,SKUID,状态,SKU属性值,"
                                       "货号,,源状态\r\n")));
    // There are three line ends: the header and the two lines. The file holds no summary.
    QCOMPARE(text.count(QStringLiteral("\r\n")), 3);

    // The default shows the lines whose quantities differ; the search narrows them.
    const CliRun diff = run({"compare"});
    QCOMPARE(diff.out.split(u'\n', Qt::SkipEmptyParts).size(), 3);
    QVERIFY(diff.out.contains("\tS1\t1"));
    // The search "m" on the sku field finds the row whose sku is "M", so the match ignores case,
    // and it leaves S1 out.
    const CliRun field = run({"compare", "--show", "all", "--search", "m", "--field", "sku"});
    QVERIFY(field.out.contains("\tS2\t0") && !field.out.contains("\tS1\t"));
}

void TestCompareCommand::refusesTooManyDuplicates()
{
    withDatabase([this](QSqlDatabase db) {
        // Each of the eleven codes gets two target rows with the same outer_id, color and sku, so
        // none of these keys is unique.
        for (int i = 0; i < 11; ++i) {
            const QString code = QStringLiteral("D%1").arg(i);
            addRows(db, "TB_Object", "UserID,outer_id,color,sku",
                    {{kAccount, code, "红", "L"}, {kAccount, code, "红", "L"}});
        }
    });
    // The refusal gives status 1, a message on stderr and nothing on stdout.
    const CliRun refused = run({"compare", "--show", "all"});
    QCOMPARE(refused.status, 1);
    QVERIFY(refused.err.startsWith(QStringLiteral("检查到目标店铺过多关联值不是唯一的")));
    // The window's tool is named with the command that does the same.
    QVERIFY2(refused.err.contains(QStringLiteral("stocksync check uniqueness")),
             qPrintable(refused.err));
    QVERIFY(refused.out.isEmpty());
    // --ignore-check lets this one run go ahead despite the duplicates.
    QCOMPARE(run({"compare", "--show", "all", "--ignore-check"}).status, 0);

    // The stored unique-only choice builds every list the same way: status, compare and
    // export compare alike.
    QCOMPARE(run({"config", "set", "unique-only", "on"}).status, 0);
    QCOMPARE(run({"compare", "--show", "all"}).status, 0);
    QCOMPARE(run({"export", "compare", m_dir->filePath(QStringLiteral("c.csv"))}).status, 0);
    QVERIFY(!run({"status"}).out.contains(QStringLiteral("compare-problem")));
    QCOMPARE(run({"config", "set", "unique-only", "off"}).status, 0);
    QCOMPARE(run({"export", "compare", m_dir->filePath(QStringLiteral("c.csv"))}).status, 1);
}

void TestCompareCommand::exportCompareAndUtf8()
{
    withDatabase([this](QSqlDatabase db) {
        // One title holds a comma, which tests CSV quoting; the other holds a character outside
        // the Basic Multilingual Plane.
        addRows(db, "TB_Object", QStringLiteral("UserID,title,outer_id,color,sku,num,sku_id"),
                {{kAccount, "衬衫,短袖", "A-1", "红", "L", 5, "S1"},
                 {kAccount, "裤子 𝄞", "B-2", "蓝", "M", 1, "S2"}});
        addRows(db, "TB_Source", "outer_id,color,sku,num,approve_status",
                {{"A-1", "红", "L", 3, "onsale"}, {"B-2", "蓝", "M", 2, "onsale"}});
    });
    // "export compare" writes what "compare --csv" writes: the same list, the same checks.
    const QString viaCompare = m_dir->filePath(QStringLiteral("c.csv"));
    const QString viaExport = m_dir->filePath(QStringLiteral("e.csv"));
    // Both commands must refuse with status 1 and name --utf8 in their message.
    for (const QStringList &arguments : {QStringList{"compare", "--csv", viaCompare},
                                         QStringList{"export", "compare", viaExport}}) {
        const CliRun refused = run(arguments);
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("--utf8")), qPrintable(refused.err));
    }
    // A refused export leaves no file behind at either path.
    QVERIFY(!QFile::exists(viaCompare) && !QFile::exists(viaExport));

    QCOMPARE(run({"compare", "--csv", viaCompare, "--utf8"}).status, 0);
    QCOMPARE(run({"export", "compare", viaExport, "--utf8"}).status, 0);
    QFile compared(viaCompare);
    QFile exported(viaExport);
    QVERIFY(compared.open(QIODevice::ReadOnly) && exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    // The two commands must write byte-for-byte identical files.
    QCOMPARE(compared.readAll(), bytes);
    // readRecords splits by CSV rules, so the quoted title with a comma comes back as one field.
    const QList<QStringList> records = ListExport::readRecords(bytes);
    QCOMPARE(records.size(), 3); // the header and both lines whose quantities differ
    // The titles are sorted first because the test does not fix the order of the lines.
    QStringList titles{records.at(1).at(1), records.at(2).at(1)};
    titles.sort();
    QCOMPARE(titles, (QStringList{"衬衫,短袖", "裤子 𝄞"}));

    // The current account's downloaded rows, in the viewer's layout.
    const QString target = m_dir->filePath(QStringLiteral("t.csv"));
    // The target export refuses without --utf8 just as the comparison does. With it, the file
    // holds three records: the header and the account's two rows.
    QCOMPARE(run({"export", "target", target}).status, 1);
    QCOMPARE(run({"export", "target", target, "--utf8"}).status, 0);
    QFile targetFile(target);
    QVERIFY(targetFile.open(QIODevice::ReadOnly));
    QCOMPARE(ListExport::readRecords(targetFile.readAll()).size(), 3);
}

QTEST_GUILESS_MAIN(TestCompareCommand)
#include "TestCompareCommand.moc"
