// `stocksync check uniqueness|stats`, run in-process on a data folder whose rows are written
// straight into the tables.
#include "store/Gbk.h"
#include "support/CliRun.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The account every test adds and chooses; rows in TB_Object carry this name in UserID.
const QString kAccount = u"小店"_s;
}

class TestCheckCommand : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_dir.reset(); }
    void usage_data();
    void usage();
    void uniquenessPrintsBothLists();
    void statsPrintsTheCounts();
    void matchListsAndFixesNearMisses();
    void needsAnAccount();

private:
    CliRun run(QStringList arguments, const QString &input = {});
    void addRows(const QString &table, const QString &columns, const QList<QVariantList> &rows);
    QString readFile(const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each test gets a new folder with one current account and fixed rows in both tables; the expected
// counts in the tests below are traced from these rows.
void TestCheckCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QCOMPARE(run({"account", "add", kAccount}, u"pw\n"_s).status, 0);
    QCOMPARE(run({"account", "use", kAccount}).status, 0);
    // Target rows of the current account: the second differs from the first only by a lower-case
    // code and a trailing space in the size, the third only in oldcode, and T9 exists on this side
    // only. The last row has another UserID.
    addRows("TB_Object", "UserID,outer_id,color,sku,oldcode",
            {{kAccount, "A1", "红", "L", "H1"},
             {kAccount, "a1", "红", "L ", "H1"},
             {kAccount, "A1", "红", "L", "H2"},
             {kAccount, "T9", "红", "L", ""},
             {"别家", "A1", "红", "L", ""}});
    // Source rows: A1 matches the target code; "B,2" holds a comma, which the CSV tests depend on.
    // Both have oldcode H1.
    addRows("TB_Source", "outer_id,color,sku,oldcode",
            {{"A1", "红", "L", "H1"}, {"B,2", "红", "L", "H1"}});
}

// Same as in the other command tests: "--data-dir PATH" goes before the caller's arguments.
CliRun TestCheckCommand::run(QStringList arguments, const QString &input)
{
    arguments.prepend(m_dir->path());
    arguments.prepend(u"--data-dir"_s);
    return runCli(arguments, input);
}

// One prepared insert per row, with as many "?" marks as the row has values; the block scope lets
// removeDatabase find the connection unused.
void TestCheckCommand::addRows(const QString &table, const QString &columns,
                               const QList<QVariantList> &rows)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"peek"_s);
        db.setDatabaseName(m_dir->filePath(u"TBData.db"_s));
        QVERIFY(db.open());
        for (const QVariantList &row : rows) {
            QSqlQuery query(db);
            // For a row of three values the marks join to "?,?,?".
            const QStringList marks(row.size(), u"?"_s);
            // Table and column names are pasted into the SQL text; only the values are bound.
            QVERIFY(query.prepare(
                u"insert into %1(%2) values(%3)"_s.arg(table, columns, marks.join(u','))));
            for (const QVariant &value : row)
                query.addBindValue(value);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(u"peek"_s);
}

// Empty text when the file cannot be opened, so a missing file shows as a failed comparison. Files
// written without --utf8 are GBK, hence the decoding.
QString TestCheckCommand::readFile(const QString &name)
{
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Gbk::toUnicode(file.readAll());
}

// Status 2 for every malformed check command, including options that belong to another check.
void TestCheckCommand::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("help") << QStringList{"check", "--help"} << 0;
    QTest::newRow("nothing to check") << QStringList{"check"} << 2;
    QTest::newRow("unknown check") << QStringList{"check", "prices"} << 2;
    QTest::newRow("csv without file") << QStringList{"check", "stats", "--csv"} << 2;
    // --utf8 is only accepted together with --csv.
    QTest::newRow("utf8 without csv") << QStringList{"check", "uniqueness", "--utf8"} << 2;
    QTest::newRow("stats option on uniqueness")
        << QStringList{"check", "uniqueness", "--by-target"} << 2;
    QTest::newRow("fix on stats") << QStringList{"check", "stats", "--fix"} << 2;
    QTest::newRow("match with extra") << QStringList{"check", "match", "--fix", "now"} << 2;
}

void TestCheckCommand::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    const CliRun result = run(arguments);
    QCOMPARE(result.status, status);
    // Only that the usage text appears is checked, on either stream.
    QVERIFY(result.out.contains("usage:") || result.err.contains("usage:"));
}

void TestCheckCommand::uniquenessPrintsBothLists()
{
    // Worked count: A1, a1 and the size "L " all fold into the key A1红L, giving 3 rows for the
    // current account; the row with another UserID is not counted.
    CliRun result = run({"check", "uniqueness", "--csv", m_dir->filePath("u.csv")});
    QCOMPARE(result.status, 0);
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.at(0), u"当前唯一值设置:主商家编码+颜色+SKU(尺码)"_s);
    QCOMPARE(lines.at(2), u"序号\t主商家编码\t唯一值\t个数"_s);
    QCOMPARE(lines.at(3), u"以下是目标宝贝关联值不唯一的宝贝,为了保证同步的准确性，请维护它."_s);
    QCOMPARE(lines.mid(5), QStringList{u"1\tA1\tA1红L\t3"_s});
    // The CSV adds a first column naming the list and ends each line with CR LF.
    QCOMPARE(readFile("u.csv"), u"列表,序号,主商家编码,唯一值,个数\r\n目标,1,A1,A1红L,3\r\n"_s);

    // With mode 6 the key is built from oldcode: the two rows with H1 count 2, the header names
    // that column instead.
    QCOMPARE(run({"config", "set", "mode", "6"}).status, 0);
    result = run({"check", "uniqueness"});
    QCOMPARE(result.status, 0);
    QVERIFY(result.out.contains(u"序号\t货号\t唯一值\t个数"_s));
    QVERIFY(result.out.contains(u"1\tH1\tH1红L\t2"_s));
}

void TestCheckCommand::statsPrintsTheCounts()
{
    // Listed by source code: A1 has 1 source and 3 target rows, B,2 one source row and no target
    // row, shown as an empty field.
    CliRun result = run({"check", "stats"});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, u"NO\t主商家编码\t源:个数\t目标:个数\n1\tA1\t1\t3\n2\tB,2\t1\t\n"_s);
    // By target code and only where the counts differ: A1 (1 against 3) and T9 (none against 1);
    // B,2 is no target code.
    result =
        run({"check", "stats", "--by-target", "--only-diff", "--csv", m_dir->filePath("s.csv")});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, u"NO\t主商家编码\t源:个数\t目标:个数\n1\tA1\t1\t3\n2\tT9\t\t1\n"_s);
    QCOMPARE(readFile("s.csv"), u"NO,主商家编码,源:个数,目标:个数\r\n1,A1,1,3\r\n2,T9,,1\r\n"_s);

    // A code holding "," would shift the columns: nothing is written unless --utf8 asks for
    // UTF-8 with quoting.
    result = run({"check", "stats", "--csv", m_dir->filePath("c.csv")});
    // The comma in "B,2" makes the plain CSV fail with status 1, the message names --utf8, and no
    // file is created.
    QCOMPARE(result.status, 1);
    QVERIFY(result.err.contains("--utf8"));
    QVERIFY(!QFile::exists(m_dir->filePath("c.csv")));
    result = run({"check", "stats", "--csv", m_dir->filePath("c.csv"), "--utf8"});
    QCOMPARE(result.status, 0);
    QFile file(m_dir->filePath("c.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // With --utf8 the code is written quoted.
    QVERIFY(file.readAll().contains("\"B,2\""));

    // Mode 7 counts by oldcode: H1 has two source rows and two target rows of the current account.
    // With --stock-list only the header is printed for these rows.
    QCOMPARE(run({"config", "set", "mode", "7"}).status, 0);
    result = run({"check", "stats", "--stock-list"});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, u"NO\t货号\t源:个数\t目标:个数\n"_s);
    result = run({"check", "stats"});
    QCOMPARE(result.out, u"NO\t货号\t源:个数\t目标:个数\n1\tH1\t2\t2\n"_s);
}

void TestCheckCommand::matchListsAndFixesNearMisses()
{
    // T9 against a full-width, dashed source code of the same colour and size.
    addRows("TB_Source", "outer_id,color,sku,num_iid", {{"Ｔ-9", "红", "L", "88"}});
    // Ties item 88 to the full-width code in the item table.
    addRows("TB_URL", "Tag,num_iid,outer_id", {{0, "88", "Ｔ-9"}});
    const CliRun listed = run({"check", "match", "--csv", m_dir->filePath("m.csv")});
    QCOMPARE(listed.status, 0);
    const QString line = u"1\tＴ-9\tT9\t全角/半角+分隔符(-/_)\t88\t\t1\t1"_s;
    QVERIFY2(listed.out.contains(line), qPrintable(listed.out));
    // The mode line, the header and exactly one near miss.
    QCOMPARE(listed.out.count(u'\n'), 3); // mode, header, one near miss
    QVERIFY(readFile("m.csv").contains(u"Ｔ-9"_s));

    // --fix stores an override, after which the match list no longer names T9 and the statistics
    // count the source SKU under T9.
    const CliRun fixed = run({"check", "match", "--fix"});
    QCOMPARE(fixed.status, 0);
    QVERIFY2(fixed.err.contains(u"fixed: 1 merchant code overrides"_s), qPrintable(fixed.err));
    QVERIFY(!run({"check", "match"}).out.contains(u"T9"_s));
    // The statistics now count the source SKU under the own shop's code.
    QVERIFY(run({"check", "stats"}).out.contains(u"T9\t1\t1"_s));
}

void TestCheckCommand::needsAnAccount()
{
    // Replaces the folder prepared by init with an empty one; the unique_ptr deletes the old
    // folder.
    m_dir = std::make_unique<QTemporaryDir>();
    // The new folder is started but has no account, so the check refuses and points to the command
    // that chooses one.
    QCOMPARE(run({"config", "show"}).status, 0);
    const CliRun result = run({"check", "stats"});
    QCOMPARE(result.status, 1);
    QVERIFY(result.err.contains(u"请选择登录帐号."_s));
    QVERIFY2(result.err.contains(u"stocksync account use NAME"_s), qPrintable(result.err));
}

// Runs with a QCoreApplication only.
QTEST_GUILESS_MAIN(TestCheckCommand)
#include "TestCheckCommand.moc"
