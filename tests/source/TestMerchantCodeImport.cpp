/*
 * Tests importing merchant codes by item id into the outer_id2 column of one side of the item
 * store. init gives every test a fresh fixture with two side-0 items and a side-1 item that shares
 * the first id. Every check can therefore confirm that only side-0 outer_id2 values change. Lines
 * reach the import either as a string list through apply, optionally with a progress callback that
 * can stop it, or as a file through importFile, which reads GBK or BOM-marked UTF-8. A result
 * carries a status and the number of the line that interrupted the run.
 */
#include "ConfiguredItemsFixture.h"
#include "source/MerchantCodeImport.h"
#include "store/Gbk.h"

#include <QFile>

using Status = MerchantCodeImport::Result::Status;

class TestMerchantCodeImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void importsLines_data();
    void importsLines();
    void readsGbkWithAnyLineBreak_data();
    void readsGbkWithAnyLineBreak();
    void readsTheUtf8FormOfTheListExport();
    void cancelKeepsEarlierLines();
    void unreadableFileFails();
    void templateFile();

private:
    QString writeFile(const QByteArray &bytes);
    // The fixture is replaced in init and closed in cleanup, so no data row sees another row's
    // writes.
    ConfiguredItemsFixture f;
    qint64 m_a = 0;
    qint64 m_b = 0;
    qint64 m_target = 0;
};

void TestMerchantCodeImport::init()
{
    f = {};
    QVERIFY(f.open());
    m_a = f.addItem(0, f.groupId(0), "1001", "a", "DL-A", "OLD-A");
    m_b = f.addItem(0, f.groupId(0), "1002", "b", "DL-B", "OLD-B");
    // This side-1 item has the same id 1001 and outer_id2 "T". A side-0 import must never touch
    // it.
    m_target = f.addItem(1, f.groupId(1), "1001", "same ID, other side", "", "T");
}

void TestMerchantCodeImport::cleanup()
{
    f.close();
}

QString TestMerchantCodeImport::writeFile(const QByteArray &bytes)
{
    // Every call rewrites the same file in the fixture directory. A failed write only logs a
    // warning, and the path is returned anyway.
    const QString path = f.dir->filePath("codes.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning() << "cannot write" << path;
    return path;
}

void TestMerchantCodeImport::importsLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QString>("codeA");
    QTest::addColumn<QString>("codeB");

    const QString header = "主商家编码,宝贝数字ID";
    // An empty list gives NoContent, while a header alone gives Finished with nothing changed.
    // badLine stays 0 when no line interrupted the run.
    QTest::newRow("no line at all") << QStringList{} << int(Status::NoContent) << 0 << "OLD-A"
                                    << "OLD-B";
    QTest::newRow("header only") << QStringList{header} << int(Status::Finished) << 0 << "OLD-A"
                                 << "OLD-B";
    // Fields after the id are ignored, and blanks at the line ends are trimmed.
    QTest::newRow("both applied, extra fields ignored")
        << QStringList{header, "NEW-A,1001", " NEW-B,1002,extra "} << int(Status::Finished) << 0
        << "NEW-A"
        << "NEW-B";
    // An empty code sets outer_id2 to an empty value rather than skipping the item.
    QTest::newRow("empty code clears the override")
        << QStringList{header, ",1001"} << int(Status::Finished) << 0 << ""
        << "OLD-B";
    // Blank and whitespace-only lines are skipped. An unknown id changes nothing and does not stop
    // the run.
    QTest::newRow("blank lines skipped, unknown IDs change nothing")
        << QStringList{header, "", "X,9999", "  ", "NEW-B,1002"} << int(Status::Finished) << 0
        << "OLD-A"
        << "NEW-B";
    QTest::newRow("leading space before the ID interrupts, earlier lines kept")
        << QStringList{header, "NEW-A,1001", "NEW-B, 1002"} << int(Status::Interrupted) << 2
        << "NEW-A"
        << "OLD-B";
    QTest::newRow("line without a comma interrupts")
        << QStringList{header, "NEW-A 1001", "NEW-B,1002"} << int(Status::Interrupted) << 1
        << "OLD-A"
        << "OLD-B";
    // Blank lines still count: header 0, blank 1, "A,x1001" 2.
    QTest::newRow("header counts as line 0")
        << QStringList{header, "", "A,x1001"} << int(Status::Interrupted) << 2 << "OLD-A"
        << "OLD-B";
    QTest::newRow("apostrophe in the code")
        << QStringList{header, "O'K',1001"} << int(Status::Finished) << 0 << "O'K'"
        << "OLD-B";
}

void TestMerchantCodeImport::importsLines()
{
    QFETCH(QStringList, lines);
    QFETCH(int, status);
    QFETCH(int, badLine);
    QFETCH(QString, codeA);
    QFETCH(QString, codeB);

    // Every row also checks that outer_id and the side-1 item are left untouched.
    const MerchantCodeImport::Result result = MerchantCodeImport(f.data->db(), 0).apply(lines);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.badLine, badLine);
    QCOMPARE(f.column(m_a, "outer_id2"), codeA);
    QCOMPARE(f.column(m_b, "outer_id2"), codeB);
    QCOMPARE(f.column(m_a, "outer_id"), QStringLiteral("DL-A"));
    QCOMPARE(f.column(m_target, "outer_id2"), QStringLiteral("T"));
}

void TestMerchantCodeImport::readsGbkWithAnyLineBreak_data()
{
    QTest::addColumn<QByteArray>("separator");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestMerchantCodeImport::readsGbkWithAnyLineBreak()
{
    QFETCH(QByteArray, separator);
    // A trailing separator must not add a record: three lines give three records for each break
    // style.
    const QByteArray bytes = Gbk::fromUnicode(QStringLiteral("主商家编码,宝贝数字ID")) + separator +
                             Gbk::fromUnicode(QStringLiteral("连衣裙-01,1001")) + separator +
                             "B2,1002" + separator;
    QList<QStringList> lines;
    QString error;
    QVERIFY(MerchantCodeImport::readRecords(writeFile(bytes), &lines, &error));
    QCOMPARE(lines.size(), 3);

    const MerchantCodeImport::Result result =
        MerchantCodeImport(f.data->db(), 0).importFile(writeFile(bytes));
    QCOMPARE(int(result.status), int(Status::Finished));
    QCOMPARE(f.column(m_a, "outer_id2"), QStringLiteral("连衣裙-01"));
    QCOMPARE(f.column(m_b, "outer_id2"), QStringLiteral("B2"));
}

void TestMerchantCodeImport::readsTheUtf8FormOfTheListExport()
{
    // Byte-order mark: UTF-8 with quoted fields, so a code may hold "," and any character.
    const QByteArray bytes = "\xEF\xBB\xBF" + QStringLiteral("主商家编码,宝贝数字ID\r\n"
                                                             "\"裙,𝄞 \"\"A\"\"\",1001\r\n"
                                                             " B2 ,1002\r\n")
                                                  .toUtf8();
    const MerchantCodeImport::Result result =
        MerchantCodeImport(f.data->db(), 0).importFile(writeFile(bytes));
    QCOMPARE(int(result.status), int(Status::Finished));
    // Doubled quotes inside a quoted field become one quote. The comma and a character outside the
    // basic plane are kept.
    QCOMPARE(f.column(m_a, "outer_id2"), QStringLiteral("裙,𝄞 \"A\""));
    // Trimming acts on the ends of the line, so the blank before the comma stays in the code.
    QCOMPARE(f.column(m_b, "outer_id2"), QStringLiteral("B2 ")); // blanks of the line trimmed
}

void TestMerchantCodeImport::cancelKeepsEarlierLines()
{
    QList<int> seen;
    const auto progress = [&seen](int line, int total) {
        seen.append(line * 10 + total);
        return line < 2;
    };
    const MerchantCodeImport::Result result =
        MerchantCodeImport(f.data->db(), 0).apply({"h", "NEW-A,1001", "NEW-B,1002"}, progress);
    QCOMPARE(int(result.status), int(Status::Cancelled));
    QCOMPARE(seen, (QList<int>{13, 23}));
    QCOMPARE(f.column(m_a, "outer_id2"), QStringLiteral("NEW-A"));
    QCOMPARE(f.column(m_b, "outer_id2"), QStringLiteral("OLD-B"));
}

void TestMerchantCodeImport::unreadableFileFails()
{
    // A missing file gives Failed with a non-empty error message.
    const MerchantCodeImport::Result result =
        MerchantCodeImport(f.data->db(), 0).importFile(f.dir->filePath("missing.csv"));
    QCOMPARE(int(result.status), int(Status::Failed));
    QVERIFY(!result.error.isEmpty());
}

void TestMerchantCodeImport::templateFile()
{
    const QString path = f.dir->filePath("商家编码导入模版.txt");
    QString error;
    QVERIFY(MerchantCodeImport::writeTemplate(path, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The template holds only the GBK-encoded header followed by CRLF.
    QCOMPARE(file.readAll(), Gbk::fromUnicode(QStringLiteral("主商家编码,宝贝数字ID")) + "\r\n");
}

QTEST_GUILESS_MAIN(TestMerchantCodeImport)
#include "TestMerchantCodeImport.moc"
