// Texts that break hand-built statements and naive files (apostrophes, wildcards, quotes,
// backslashes, ";", control characters, very long values, characters GBK cannot hold) go
// through every list, search, export and import of the command line: each command succeeds
// or refuses cleanly, no file is written half right, and stored values come back unchanged.
#include "cli/CliMain.h"
#include "support/CliRun.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kItemId = QStringLiteral("5550001");

// One CSV field in the quoted form the program's UTF-8 files use.
QString quoted(const QString &value)
{
    return u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QByteArray utf8File(const QString &header, const QList<QStringList> &records)
{
    QString text = header + QStringLiteral("\r\n");
    for (const QStringList &record : records) {
        QStringList fields;
        for (const QString &field : record)
            fields.append(quoted(field));
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestHostileText : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTrips_data();
    void roundTrips();

private:
    CliRun run(QStringList arguments, const QString &input = {});
    QString writeFile(const QString &name, const QByteArray &bytes);
    // The values of `sql` (first column, every row), through a connection of the test's own.
    QStringList values(const QString &sql);
    // Exports `list` in the usual form and in the UTF-8 form; each file that is written must
    // import again to the same rows.
    void exportImportsAgain(const QString &list, const QString &rowsSql);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHostileText::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHostileText::cleanup()
{
    m_dir.reset();
}

CliRun TestHostileText::run(QStringList arguments, const QString &input)
{
    arguments = QStringList{"--data-dir", m_dir->path()} + arguments;
    return runCli(arguments, input);
}

QString TestHostileText::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning() << "cannot write" << path;
    return path;
}

QStringList TestHostileText::values(const QString &sql)
{
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir->filePath("TBData.db"));
        if (db.open()) {
            QSqlQuery query(db);
            if (!query.exec(sql))
                result.append("SQL failed: " + sql);
            while (query.next())
                result.append(query.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase("peek");
    return result;
}

void TestHostileText::exportImportsAgain(const QString &list, const QString &rowsSql)
{
    const QStringList before = values(rowsSql);
    for (const bool utf8 : {false, true}) {
        const QString path = m_dir->filePath(list + (utf8 ? "-utf8.csv" : "-gbk.csv"));
        QStringList arguments{"export", list, path};
        if (utf8)
            arguments.append("--utf8");
        const CliRun exported = run(arguments);
        if (exported.status != 0) {
            // The usual form refuses a value it cannot hold, and then writes nothing.
            QVERIFY2(!utf8, qPrintable(exported.err));
            QVERIFY(exported.err.contains("--utf8"));
            QVERIFY(!QFile::exists(path));
            continue;
        }
        const CliRun imported = run({"import", list, path});
        QVERIFY2(imported.status == 0, qPrintable(list + ": " + imported.err));
        QCOMPARE(values(rowsSql), before);
    }
}

void TestHostileText::roundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophes") << "O'Brien's ''shop'";
    QTest::newRow("wildcards") << "100%_off_%";
    QTest::newRow("quotes") << "say \"hi\", \"\" then '";
    QTest::newRow("backslashes") << "C:\\path\\\\x\\";
    QTest::newRow("statement") << "x'); drop table TB_URL; --";
    QTest::newRow("control characters") << QString("a\tb") + QChar(1) + "c" + QChar(0x1b) + "[0m";
    QTest::newRow("line breaks") << "first\r\nsecond\nthird";
    QTest::newRow("very long") << QString(4000, u'长') + QString(4000, u'x');
    QTest::newRow("not in GBK") << QString::fromUtf8("emoji 😀 ẞ ₿ 한국어");
    QTest::newRow("GBK and commas") << "红色,T恤;尺码:L";
}

void TestHostileText::roundTrips()
{
    QFETCH(QString, text);
    const QString one = text + "1";
    const QString two = "2" + text;

    // Accounts: added, listed, chosen and searched in the journal by name.
    CliRun result = run({"account", "add", one, "--remark", text}, "pw\n");
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QCOMPARE(run({"account", "add", two}, "pw\n").status, 0);
    QCOMPARE(values("select UserName from _Account order by UserName"), sorted({one, two}));
    QCOMPARE(values("select Remark from _Account where Remark<>''"), QStringList{text});
    result = run({"account", "list"});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out.count('\n'), 3); // header and one line per account
    QCOMPARE(run({"account", "use", one}).status, 0);
    QCOMPARE(run({"journal", "--account", one}).status, 0);

    // Configured items: a title, then a merchant code from the code import.
    result = run({"items", "add", "--side", "source",
                  "https://item.taobao.com/item.htm?id=" + kItemId + "," + text});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QCOMPARE(values("select title from TB_URL where Tag=0"), QStringList{text});
    result = run({"items", "list", "--side", "source"});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out.count('\n'), values("select Uniqid from TB_URL where Tag=0").size() + 1);
    const QString codes =
        writeFile("codes.csv", utf8File("主商家编码,宝贝数字ID", {{text, kItemId}}));
    result = run({"items", "import-codes", "--side", "source", codes});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QCOMPARE(values("select outer_id2 from TB_URL where Tag=0"), QStringList{text});

    // Custom lists: the text in every text column, imported, exported in both forms and
    // imported again.
    const QString price =
        writeFile("price.csv", utf8File("主商家编码,价格", {{one, "12.5"}, {two, "3"}}));
    result = run({"import", "price", price});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QCOMPARE(values("select outer_id from TB_Source_Price order by outer_id"), sorted({one, two}));
    exportImportsAgain("price", "select outer_id||'|'||price from TB_Source_Price order by 1");

    const QString stock = writeFile(
        "stock.csv", utf8File("主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量",
                              {{one, text, text, text, text, "7"}, {two, "", "", "", "", "1"}}));
    result = run({"import", "stock", stock});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    const QString stockRows = "select outer_id||'|'||color||'|'||sku||'|'||outer_id_sku||'|'||"
                              "oldcode||'|'||num from TB_Source_Stock order by 1";
    QVERIFY(values(stockRows).contains(QStringList{one, text, text, text, text, "7"}.join('|')));
    exportImportsAgain("stock", stockRows);

    // Searches over the lists built from them, in every field, and the other exports.
    for (const QStringList &search :
         {QStringList{"--show", "all", "--search", text},
          QStringList{"--show", "all", "--search", text, "--field", "title"},
          QStringList{"--show", "all", "--search", text, "--field", "outer-id"},
          QStringList{"--show", "stock-list", "--search", text}}) {
        result = run(QStringList{"compare"} + search);
        QVERIFY2(result.status == 0, qPrintable(search.join(' ') + ": " + result.err));
    }
    for (const QString &list : QStringList{"compare", "target", "source"}) {
        result = run({"export", list, m_dir->filePath(list + ".csv"), "--utf8"});
        QVERIFY2(result.status == 0, qPrintable(list + ": " + result.err));
    }
    QCOMPARE(run({"check", "stats", "--stock-list"}).status, 0);
    QCOMPARE(run({"check", "uniqueness"}).status, 0);
    QCOMPARE(run({"account", "remove", two}).status, 0);
    QCOMPARE(values("select UserName from _Account"), QStringList{one});
}

QTEST_GUILESS_MAIN(TestHostileText)
#include "TestHostileText.moc"
