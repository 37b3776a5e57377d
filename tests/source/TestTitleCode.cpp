/*
 * Checks that TitleCode::extract finds the ASCII code inside a title that mixes Chinese and Latin
 * text, judging from the right end. Each row gives a title and the code expected from it. The rows
 * pin down several rules: blanks and separators inside a code are kept, separators at its right
 * end are dropped, and non-ASCII characters such as full-width letters never form a code. Results
 * are compared after Text::trimmed, so blanks at either end of the extracted text never decide a
 * row.
 */
#include "source/TitleCode.h"
#include "store/TextHelpers.h"

#include <QTest>

class TestTitleCode : public QObject
{
    Q_OBJECT

private slots:
    void extractsCodeFromTheRight_data();
    void extractsCodeFromTheRight();
};

void TestTitleCode::extractsCodeFromTheRight_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("code");

    // The code is the ASCII run at the right, and its inner hyphen stays.
    QTest::newRow("code at the end") << "连衣裙AB-123"
                                     << "AB-123";
    // The bracketed words after the code do not replace it, so the result is the run before them.
    QTest::newRow("bracketed words after the code") << "新款T恤 A12 (热卖)"
                                                    << "A12";
    QTest::newRow("Chinese after the code") << "外套 ZA-01 包邮"
                                            << "ZA-01";
    // With no ASCII at the right end, the run found further left is returned, even at the very
    // start.
    QTest::newRow("code at the start") << "ABC连衣裙"
                                       << "ABC";
    // The lone hyphen at the right end yields no code, so the digits further left are returned.
    QTest::newRow("trailing separator dropped") << "夏装 2013新款-"
                                                << "2013";
    QTest::newRow("low line inside") << "款号:X1_2"
                                     << "X1_2";
    QTest::newRow("single letter") << "T恤"
                                   << "T";
    QTest::newRow("Chinese only") << "纯中文标题"
                                  << "";
    QTest::newRow("inner space kept") << "A B"
                                      << "A B";
    // Only the right end loses its separators; a separator the code starts with stays.
    QTest::newRow("leading separator kept") << "-AB"
                                            << "-AB";
    QTest::newRow("right separator dropped") << "AB-"
                                             << "AB";
    QTest::newRow("slash inside") << "裙 12/34"
                                  << "12/34";
    // Separators and blanks alone make no code, so the trimmed result is empty.
    QTest::newRow("separators only") << "裙 - _ /"
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
    // U+4E04 is GBK 81 41: its second byte reads as "A" and the scan stops at 0x81.
    QTest::newRow("second byte of a GBK character") << "AB丄"
                                                    << "A";
    // Full-width letters lie outside ASCII, so nothing is extracted.
    QTest::newRow("full-width letters are not ASCII") << "款ＡＢ"
                                                      << "";
}

void TestTitleCode::extractsCodeFromTheRight()
{
    QFETCH(QString, title);
    QFETCH(QString, code);
    // Trimming the extracted text first means a blank it keeps next to the code does not fail the
    // row.
    QCOMPARE(Text::trimmed(TitleCode::extract(title)), code);
}

QTEST_GUILESS_MAIN(TestTitleCode)
#include "TestTitleCode.moc"
