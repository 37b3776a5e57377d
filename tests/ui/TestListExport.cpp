/*
 * Checks how ListExport turns a header and rows into file bytes, either as comma-joined GBK text
 * without quoting or as quoted UTF-8 behind a byte order mark, and which values the GBK form
 * cannot keep. ListExport::run is driven through a FakePrompter, which supplies save paths from
 * files and yes/no replies from answers and records each prompt in shown, so the save dialog, loss
 * question, messages and written file can be checked in order. readRecords is tested on both
 * forms, on UTF-8 without a mark, and on bytes that are neither. The tests also cover formula
 * cells, clipboard text and item URLs.
 */
#include "ui/ListExport.h"

#include "store/Gbk.h"
#include "tests/support/FakePrompter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestListExport : public QObject
{
    Q_OBJECT

private slots:
    void codePageLayout();
    void fileNameHasFourteenDigits();
    void lossDetection_data();
    void lossDetection();
    void exportCommand();
    void utf8FileReadsBackUnchanged();
    void readsBothForms_data();
    void readsBothForms();
    void refusesTextThatIsNeither_data();
    void refusesTextThatIsNeither();
    void formulaCellsAreNeutralisedAndReadBack_data();
    void formulaCellsAreNeutralisedAndReadBack();
    void clipboardLayout_data();
    void clipboardLayout();
    void itemPageUrl();

private:
    // Returns "<missing>" when the file cannot be opened, so a file that was never written cannot
    // pass as an expected empty file.
    QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

void TestListExport::codePageLayout()
{
    using ListExport::Form;
    const ListContent content{{u"h1"_s, u""_s, u"h3"_s},
                              {{u"a"_s, u"商品"_s, u""_s}, {{}, {}, {}}}};
    // The code page form joins cells with commas, ends each record with CRLF and adds no mark. The
    // second argument decides whether the header is written.
    QCOMPARE(ListExport::bytes(content, true, Form::CodePage),
             Gbk::fromUnicode(u"h1,,h3\r\na,商品,\r\n,,\r\n"_s));
    QCOMPARE(ListExport::bytes(content, false, Form::CodePage),
             Gbk::fromUnicode(u"a,商品,\r\n,,\r\n"_s));
    // An empty list: the header only, or nothing at all without one.
    QCOMPARE(ListExport::bytes({{u"h1"_s, u"h2"_s}, {}}, true, Form::CodePage),
             QByteArray("h1,h2\r\n"));
    // With no header and no rows, nothing is written, not even a line break.
    QCOMPARE(ListExport::bytes({{u"h1"_s}, {}}, false, Form::CodePage), QByteArray());
    // Values are written as they are, even where the layout cannot keep them.
    QCOMPARE(ListExport::bytes({{}, {{u"a,b"_s, u" c "_s}}}, false, Form::CodePage),
             QByteArray("a,b, c \r\n"));
    // The UTF-8 form starts with EF BB BF. It quotes cells holding a comma, quote or line break
    // and doubles inner quotes, and a character outside the BMP becomes its four UTF-8 bytes.
    QCOMPARE(ListExport::bytes({{u"h"_s}, {{u"a,\"b\""_s, u"x\r\ny"_s, u"𝄞"_s}}}, true, Form::Utf8),
             QByteArray("\xEF\xBB\xBFh\r\n\"a,\"\"b\"\"\",\"x\r\ny\",\xF0\x9D\x84\x9E\r\n"));
}

void TestListExport::fileNameHasFourteenDigits()
{
    const QDateTime at(QDate(2013, 5, 1), QTime(14, 3, 9));
    // The name is the prefix, then yyyyMMddhhmmss, then .csv; 2013-05-01 14:03:09 gives
    // 20130501140309.
    QCOMPARE(ListExport::proposedFileName(u"sExport"_s, at), u"sExport20130501140309.csv"_s);
    const QString now = ListExport::proposedFileName(u"tExport"_s, QDateTime::currentDateTime());
    QVERIFY2(QRegularExpression(u"^tExport\\d{14}\\.csv$"_s).match(now).hasMatch(),
             qPrintable(now));
    // .csv is added only when the path has no suffix; an existing .txt is kept.
    QCOMPARE(ListExport::withCsvSuffix(u"/a/b"_s), u"/a/b.csv"_s);
    QCOMPARE(ListExport::withCsvSuffix(u"/a/b.txt"_s), u"/a/b.txt"_s);
}

void TestListExport::lossDetection_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("loses");
    // Full-width ￥ and ，, and a lone quote, survive the code page form. The ASCII comma, CR and LF
    // would split cells or records, and the listed characters are counted as lost.
    QTest::newRow("plain") << u"红色 XL-01 ￥"_s << false;
    QTest::newRow("yen sign") << u"¥"_s << true;
    QTest::newRow("comma") << u"a,b"_s << true;
    QTest::newRow("full-width comma") << u"a，b"_s << false;
    QTest::newRow("line feed") << u"a\nb"_s << true;
    QTest::newRow("carriage return") << u"a\rb"_s << true;
    QTest::newRow("outside gbk") << u"𝄞"_s << true;
    QTest::newRow("hangul") << u"가방"_s << true;
    QTest::newRow("quote alone") << u"5\" wide"_s << false;
}

void TestListExport::lossDetection()
{
    QFETCH(QString, value);
    QFETCH(bool, loses);
    QCOMPARE(ListExport::codePageLoses(value), loses);
    const ListContent inRow{{u"h"_s}, {{u"x"_s}, {u"y"_s, value}}};
    // The same value is found in a data row and in the header when the header is written.
    QCOMPARE(ListExport::codePageLoses(inRow, true), loses);
    const ListContent inHeader{{value}, {}};
    QCOMPARE(ListExport::codePageLoses(inHeader, true), loses);
    // Without the header flag, header cells are not checked, since they are not written.
    QVERIFY(!ListExport::codePageLoses(inHeader, false));
}

void TestListExport::exportCommand()
{
    QTemporaryDir dir;
    const ListContent plain{{u"h"_s}, {{u"商品"_s}}};
    // Fields are prefix, header flag, done message and caption; an empty caption field is given
    // here.
    const ListExport::Command command{u"tExport"_s, true, u"完成导出列表数据,请确认."_s, {}};

    // Cancelling the save dialog writes nothing and says nothing.
    FakePrompter cancelled;
    QCOMPARE(ListExport::run(cancelled, command, plain), ListExport::Outcome::Cancelled);
    // The one prompt shown is the save dialog, whose cancel stops the run.
    QCOMPARE(cancelled.shown.size(), 1);

    // Nothing to lose: no question, the code page file, the command's message.
    FakePrompter prompter;
    prompter.files = {dir.filePath(u"plain"_s)};
    QCOMPARE(ListExport::run(prompter, command, plain), ListExport::Outcome::Saved);
    QCOMPARE(readFile(dir.filePath(u"plain.csv"_s)), Gbk::fromUnicode(u"h\r\n商品\r\n"_s));
    // The first text is the save dialog's, which is empty; then the done message appears under 提示.
    QCOMPARE(prompter.texts(), (QStringList{{}, u"完成导出列表数据,请确认."_s}));
    QCOMPARE(prompter.shown.last().caption, u"提示"_s);

    // A value with "," asks; No keeps the usual layout because the user chose it.
    const ListContent comma{{u"h"_s}, {{u"a,b"_s}}};
    FakePrompter keep;
    keep.files = {dir.filePath(u"keep.csv"_s)};
    // A false answer is No to the loss question, so the comma stays unquoted in the GBK file.
    keep.answers = {false};
    QCOMPARE(ListExport::run(keep, command, comma), ListExport::Outcome::Saved);
    QCOMPARE(keep.texts().at(1), ListExport::lossQuestion());
    QCOMPARE(keep.shown.at(1).icon, Prompter::Icon::Warning);
    QCOMPARE(readFile(dir.filePath(u"keep.csv"_s)), QByteArray("h\r\na,b\r\n"));

    // Without a header and a message (the configuration window's selected rows): an empty
    // list gives an empty file and no message.
    FakePrompter bare;
    bare.files = {dir.filePath(u"bare.csv"_s)};
    QCOMPARE(ListExport::run(bare, {u"urlExport"_s, false, {}, u"导出"_s}, {{u"h"_s}, {}}),
             ListExport::Outcome::Saved);
    // No header flag and no rows give an empty file, and no done message is shown because the
    // command has none.
    QCOMPARE(readFile(dir.filePath(u"bare.csv"_s)), QByteArray());
    QCOMPARE(bare.shown.size(), 1);
    QCOMPARE(bare.shown.at(0).caption, u"导出"_s);

    // A write error is shown and no success message follows.
    FakePrompter failing;
    // The folder does not exist, so the write fails.
    failing.files = {dir.filePath(u"missing/folder/x.csv"_s)};
    QCOMPARE(ListExport::run(failing, command, plain), ListExport::Outcome::Failed);
    QCOMPARE(failing.shown.last().icon, Prompter::Icon::Error);
    QVERIFY(!failing.texts().contains(command.doneMessage));
}

void TestListExport::utf8FileReadsBackUnchanged()
{
    QTemporaryDir dir;
    const ListContent content{{u"宝贝名称"_s, u"主商家编码"_s, u"数量"_s},
                              {{u"连衣裙, 红"_s, u"K-1"_s, u"3"_s},
                               {u"\"引号\" 𝄞 가"_s, u""_s, u"0"_s},
                               {u"两行\r\n标题"_s, u"K,2"_s, u""_s}}};
    FakePrompter prompter;
    prompter.files = {dir.filePath(u"u.csv"_s)};
    // Yes to the loss question writes the UTF-8 form. The cells hold a comma, quotes, characters
    // outside GBK and a CRLF, and all of them must read back exactly.
    prompter.answers = {true};
    QCOMPARE(ListExport::run(prompter, ListExport::exportAllCommand(), content),
             ListExport::Outcome::Saved);
    QCOMPARE(prompter.texts().last(), u"完成导出列表数据,请确认"_s);
    const QByteArray bytes = readFile(dir.filePath(u"u.csv"_s));
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QList<QStringList> expected{content.header};
    expected += content.rows;
    QCOMPARE(ListExport::readRecords(bytes), expected);
}

void TestListExport::readsBothForms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QStringList>>("records");
    // In the code page form quotes are plain characters, so "b" keeps them.
    QTest::newRow("code page") << Gbk::fromUnicode(u"a,红\r\n\"b\",\r\n"_s)
                               << QList<QStringList>{{u"a"_s, u"红"_s}, {u"\"b\""_s, u""_s}};
    QTest::newRow("code page, lone CR and LF")
        << QByteArray("a\rb\nc") << QList<QStringList>{{u"a"_s}, {u"b"_s}, {u"c"_s}};
    QTest::newRow("empty") << QByteArray() << QList<QStringList>{};
    QTest::newRow("utf8 quoted") << QByteArray("\xEF\xBB\xBF\"a,1\",\"\"\"q\"\"\"\r\nx,\"l\nm\"\n")
                                 << QList<QStringList>{{u"a,1"_s, u"\"q\""_s}, {u"x"_s, u"l\nm"_s}};
    // The trailing "," is a final record of two empty cells.
    QTest::newRow("utf8 without final break")
        << QByteArray("\xEF\xBB\xBFh\r\n,") << QList<QStringList>{{u"h"_s}, {u""_s, u""_s}};
    // A blank line gives a record with one empty cell.
    QTest::newRow("utf8 blank line")
        << QByteArray("\xEF\xBB\xBF\r\na\r\n") << QList<QStringList>{{u""_s}, {u"a"_s}};
    // Editors and spreadsheets save UTF-8 without a mark; GBK would read 红色款 as 绾㈣壊娆.
    QTest::newRow("utf8 without mark")
        << u"货号,宝贝数字ID\r\n红色款,\"1,2\"\r\n"_s.toUtf8()
        << QList<QStringList>{{u"货号"_s, u"宝贝数字ID"_s}, {u"红色款"_s, u"1,2"_s}};
    // Pure ASCII is read as the code page form, so the quotes are kept.
    QTest::newRow("plain ascii stays in the code page form")
        << QByteArray("\"a\",1\n") << QList<QStringList>{{u"\"a\""_s, u"1"_s}};
}

void TestListExport::formulaCellsAreNeutralisedAndReadBack_data()
{
    // A title or code from another seller's shop, the cell as the export writes it.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cell");
    // Cells starting with =, +, -, @, tab or CR get a leading apostrophe, and reading back removes
    // it to recover the value.
    QTest::newRow("formula") << u"=HYPERLINK(A2&A3)"_s << u"'=HYPERLINK(A2&A3)"_s;
    QTest::newRow("plus") << u"+1+cmd|' /C calc'!A0"_s << u"'+1+cmd|' /C calc'!A0"_s;
    QTest::newRow("minus text") << u"-2+3"_s << u"'-2+3"_s;
    QTest::newRow("at") << u"@SUM(A1)"_s << u"'@SUM(A1)"_s;
    QTest::newRow("tab") << u"\t=1"_s << u"'\t=1"_s;
    QTest::newRow("carriage return") << u"\r=1"_s << u"'\r=1"_s;
    QTest::newRow("lone minus") << u"-"_s << u"'-"_s;
    // Plain numbers, signed or not, are written without the apostrophe.
    QTest::newRow("negative quantity stays a number") << u"-5"_s << u"-5"_s;
    QTest::newRow("negative price stays a number") << u"-12.50"_s << u"-12.50"_s;
    QTest::newRow("signed number stays a number") << u"+3"_s << u"+3"_s;
    QTest::newRow("plain text") << u"连衣裙 =红"_s << u"连衣裙 =红"_s;
    // An apostrophe followed by text that would be prefixed, such as "=x" or "-5", gets a second
    // apostrophe, so reading back strips exactly one. An apostrophe before ordinary text is left
    // alone.
    QTest::newRow("apostrophe of its own is kept") << u"'=x"_s << u"''=x"_s;
    QTest::newRow("apostrophe before a number is kept") << u"'-5"_s << u"''-5"_s;
    QTest::newRow("apostrophe before text") << u"'abc"_s << u"'abc"_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void TestListExport::formulaCellsAreNeutralisedAndReadBack()
{
    using ListExport::Form;
    QFETCH(QString, value);
    QFETCH(QString, cell);
    const ListContent content{{u"宝贝名称"_s, u"数量"_s}, {{value, u"1"_s}}};
    const QList<QStringList> expected{content.header, {value, u"1"_s}};

    const QByteArray codePage = ListExport::bytes(content, true, Form::CodePage);
    // A CR value cannot stay one record in the code page form, so only UTF-8 is checked for it.
    if (!value.contains(u'\r')) {
        QCOMPARE(codePage, Gbk::fromUnicode(u"宝贝名称,数量\r\n"_s + cell + u",1\r\n"_s));
        QCOMPARE(ListExport::readRecords(codePage), expected);
    }
    const QByteArray utf8 = ListExport::bytes(content, true, Form::Utf8);
    // contains is used because the UTF-8 form may quote the cell.
    QVERIFY2(QString::fromUtf8(utf8).contains(cell), utf8.constData());
    QCOMPARE(ListExport::readRecords(utf8), expected);
}

void TestListExport::refusesTextThatIsNeither_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    // A GBK lead byte with no trail byte is neither GBK nor UTF-8.
    QTest::newRow("third line") << QByteArray("h\r\na\r\nb\x81\r\n") << u"第 3 行"_s;
    QTest::newRow("GBK with a broken line")
        << Gbk::fromUnicode(u"货号\n测试\n"_s) + QByteArray("x\x81\n") << u"第 3 行"_s;
    QTest::newRow("CR line breaks") << QByteArray("\x81\ra") << u"第 1 行"_s;
}

void TestListExport::refusesTextThatIsNeither()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    // The list is filled first so the test can see that a refused read empties it.
    QList<QStringList> records{{u"old"_s}};
    QString error;
    QVERIFY(!ListExport::readRecords(bytes, &records, &error));
    QVERIFY2(error.startsWith(line + u"既不是UTF-8也不是GBK"_s), qPrintable(error));
    QVERIFY(records.isEmpty());
}

void TestListExport::readsBothForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QStringList>, records);
    QCOMPARE(ListExport::readRecords(bytes), records);
}

void TestListExport::clipboardLayout_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("text");
    // Values join with CRLF. Leading empty values are dropped, while later empty values stay as
    // blank lines.
    QTest::newRow("leading empty values dropped") << QStringList{"", "", "A"} << u"A"_s;
    QTest::newRow("later empty values kept") << QStringList{"", "A", "", "B"} << u"A\r\n\r\nB"_s;
    // All-empty or no values give an empty QString.
    QTest::newRow("all empty") << QStringList{"", ""} << QString();
    QTest::newRow("nothing selected") << QStringList{} << QString();
}

void TestListExport::clipboardLayout()
{
    QFETCH(QStringList, values);
    QFETCH(QString, text);
    QCOMPARE(ListExport::clipboardText(values), text);
}

void TestListExport::itemPageUrl()
{
    QCOMPARE(ListExport::itemPageUrl(u"http://item.example.com"_s, u"1001"_s),
             u"http://item.example.com/item.htm?id=1001"_s);
    // Whatever an ID holds stays inside the query.
    QCOMPARE(ListExport::itemPageUrl(u"http://h"_s, u"1&x=/../"_s),
             u"http://h/item.htm?id=1%26x%3D/../"_s);
}

QTEST_GUILESS_MAIN(TestListExport)
#include "TestListExport.moc"
