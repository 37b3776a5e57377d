/*
 * Drives the command line's import and export of the price and stock lists against a fresh
 * temporary data folder for each test function. `init` creates the folder and starts it with
 * `config show`, and `run` puts `--data-dir` first so that every call works on that folder. Files
 * are written as GBK bytes and read back as raw bytes, so each export is checked byte for byte
 * against the text that was imported. The tests cover argument errors and their exit statuses, an
 * export and import round trip with and without `--append`, and a file with a bad line that must
 * leave the earlier list as it was.
 */
#include "store/Gbk.h"
#include "support/CliRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// `import price|stock` and `export price|stock` on a data folder of their own.
class TestCustomListCommands : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test function gets a new directory, so no list carries over from one function to
        // the next.
        m_dir = std::make_unique<QTemporaryDir>();
        // A started data folder: an import refuses a new one.
        QCOMPARE(run({u"config"_s, u"show"_s}).status, 0);
    }
    // Deleting the QTemporaryDir removes the folder and everything the commands wrote into it.
    void cleanup() { m_dir.reset(); }

    void usage_data();
    void usage();
    void exportThenImportGivesTheSameList_data();
    void exportThenImportGivesTheSameList();
    void badLineChangesNothing_data();
    void badLineChangesNothing();

private:
    CliRun run(QStringList arguments);
    QString writeFile(const QString &name, const QString &text);
    QByteArray readFile(const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

CliRun TestCustomListCommands::run(QStringList arguments)
{
    // The path is prepended first and the flag second, so the arguments begin `--data-dir <path>`
    // before the command words.
    arguments.prepend(m_dir->path());
    arguments.prepend(u"--data-dir"_s);
    return runCli(arguments);
}

QString TestCustomListCommands::writeFile(const QString &name, const QString &text)
{
    QFile file(m_dir->filePath(name));
    // If the file cannot be opened, the result is an empty path, and that empty path is what the
    // command then receives.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(Gbk::fromUnicode(text));
    return file.fileName();
}

QByteArray TestCustomListCommands::readFile(const QString &name)
{
    QFile file(m_dir->filePath(name));
    // A missing file yields a visible "<missing>" value, so a comparison fails with a readable
    // message and not with empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestCustomListCommands::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("import help") << QStringList{u"import"_s, u"--help"_s} << 0;
    QTest::newRow("export help") << QStringList{u"export"_s, u"--help"_s} << 0;
    // Usage errors (a missing file argument, an unknown list, an unknown option) expect status 2.
    // A file that cannot be found is a run failure and expects 1.
    QTest::newRow("import, no file") << QStringList{u"import"_s, u"price"_s} << 2;
    QTest::newRow("import, unknown list") << QStringList{u"import"_s, u"source"_s, u"f"_s} << 2;
    QTest::newRow("import, unknown option")
        << QStringList{u"import"_s, u"stock"_s, u"f"_s, u"--merge"_s} << 2;
    QTest::newRow("export, no file") << QStringList{u"export"_s, u"stock"_s} << 2;
    QTest::newRow("import, missing file")
        << QStringList{u"import"_s, u"stock"_s, u"no-such-file.csv"_s} << 1;
}

void TestCustomListCommands::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    const CliRun result = run(arguments);
    QCOMPARE(result.status, status);
    // Only the help rows print usage, and that usage must name both lists as "price|stock".
    if (status == 0)
        QVERIFY(result.out.contains(u"price|stock"_s));
}

void TestCustomListCommands::exportThenImportGivesTheSameList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("content");
    // The trailing space in a key and the zero price must survive byte for byte, since the export
    // is compared exactly.
    QTest::newRow("price") << u"price"_s
                           << u"主商家编码(或SKU商家编码),价格\r\nA-1,12.3\r\n红衣 ,0\r\n"_s;
    // The leading space, the empty middle fields and the negative quantity must also come back
    // unchanged.
    QTest::newRow("stock") << u"stock"_s
                           << u"主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量\r\n"
                              "K1,红,XL,K1-R,H9,5\r\nK2, 蓝,,,,-2\r\n"_s;
}

void TestCustomListCommands::exportThenImportGivesTheSameList()
{
    QFETCH(QString, list);
    QFETCH(QString, content);
    const QString in = writeFile(u"in.csv"_s, content);
    CliRun result = run({u"import"_s, list, in});
    QCOMPARE(result.status, 0);
    // The count in the confirmation must be 2, the number of data lines under the header.
    QVERIFY2(result.out.contains(u"请确认. 共 2 项"_s), qPrintable(result.out));

    QCOMPARE(run({u"export"_s, list, m_dir->filePath(u"out.csv"_s)}).status, 0);
    QCOMPARE(readFile(u"out.csv"_s), Gbk::fromUnicode(content));

    // Imported again, appended: every row twice.
    QCOMPARE(run({u"import"_s, list, m_dir->filePath(u"out.csv"_s), u"--append"_s}).status, 0);
    QCOMPARE(run({u"export"_s, list, m_dir->filePath(u"twice.csv"_s)}).status, 0);
    // For the price content, lines is [header, "A-1,12.3", "红衣 ,0", ""], because the last CRLF
    // leaves an empty element. mid(1).join gives the two rows, each ending in CRLF, and this is
    // appended once with no second header.
    const QStringList lines = content.split(u"\r\n"_s);
    QCOMPARE(readFile(u"twice.csv"_s), Gbk::fromUnicode(content + lines.mid(1).join(u"\r\n"_s)));
}

void TestCustomListCommands::badLineChangesNothing_data()
{
    QTest::addColumn<bool>("append");
    QTest::newRow("replace") << false;
    QTest::newRow("append") << true;
}

void TestCustomListCommands::badLineChangesNothing()
{
    QFETCH(bool, append);
    const QString good = writeFile(u"good.csv"_s, u"K1,红,XL,,,5\n"_s);
    QCOMPARE(run({u"import"_s, u"stock"_s, good, u"--no-header"_s}).status, 0);

    // The first line is valid, but the second has a non-numeric quantity.
    const QString bad = writeFile(u"bad.csv"_s, u"K2,红,XL,,,1\nK3,红,XL,,,many\n"_s);
    QStringList arguments{u"import"_s, u"stock"_s, bad, u"--no-header"_s};
    if (append)
        arguments.append(u"--append"_s);
    const CliRun result = run(arguments);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.startsWith(u"导入失败请检查csv文件内容是否正确.\n其中 0 项已被导入."
                                   "ERROR:第 2 行"_s),
             qPrintable(result.err));

    // In both modes the list still holds only the K1 row from the first import.
    QCOMPARE(run({u"export"_s, u"stock"_s, m_dir->filePath(u"out.csv"_s)}).status, 0);
    QCOMPARE(
        readFile(u"out.csv"_s),
        Gbk::fromUnicode(u"主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量\r\nK1,红,XL,,,5\r\n"_s));
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestCustomListCommands)
#include "TestCustomListCommands.moc"
