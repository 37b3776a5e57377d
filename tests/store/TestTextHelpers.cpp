/*
 * Data-driven Qt Test cases pin down the behaviour of the Text helpers. Each _data method builds a
 * table with named, typed columns, and QTest runs the slot of the same name once per row, where
 * QFETCH reads the row and QCOMPARE checks the helper's result. Column names and types must match
 * exactly between each pair. One test installs a global split callback, and it must remove it
 * before returning.
 */
#include "store/TextHelpers.h"

#include <QTest>

class TestTextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void between_data();
    void between();
    void splitByMarker_data();
    void splitByMarker();
    void splitPumpsEventsBeforeEachPiece();
    void simpleSplitHasNoLimit();
    void sqlQuoted();
    void trimmed();
    void occurrenceCount_data();
    void occurrenceCount();
    void nthCharPosition_data();
    void nthCharPosition();
    void isNumber_data();
    void isNumber();
    void urlEncodeGbk_data();
    void urlEncodeGbk();
};

void TestTextHelpers::between_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");

    const QString t = QStringLiteral("a:1;b:2");
    // The start marker is found but no ";" follows it, so the result is empty rather than running
    // to the end of the text.
    QTest::newRow("no end marker after start") << t << "b:"
                                               << ";"
                                               << "";
    QTest::newRow("empty end runs to the end") << t << "b:"
                                               << ""
                                               << "2";
    QTest::newRow("empty start from the beginning") << t << ""
                                                    << ";"
                                                    << "a:1";
    QTest::newRow("missing start marker") << t << "x"
                                          << ";"
                                          << "";
    // Expecting "1" shows that the end marker is searched only after the first start marker.
    QTest::newRow("start marker occurring twice uses the first") << "<a>1</a><a>2</a>"
                                                                 << "<a>"
                                                                 << "</a>"
                                                                 << "1";
    // The only ";" lies before "<a>", and the search for the end begins after the start, so
    // nothing is found.
    QTest::newRow("end only before start") << "x;<a>1"
                                           << "<a>"
                                           << ";"
                                           << "";
    QTest::newRow("markers meet") << "<a></a>"
                                  << "<a>"
                                  << "</a>"
                                  << "";
    // With both markers empty, the whole text comes back unchanged.
    QTest::newRow("both empty") << t << ""
                                << "" << t;
}

void TestTextHelpers::between()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, expected);
    QCOMPARE(Text::between(text, start, end), expected);
}

void TestTextHelpers::splitByMarker_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("pieces");

    // A trailing separator yields a trailing empty piece; a limit of 99999 is far above any piece
    // count in these rows.
    QTest::newRow("second separator at the end") << "a,b,"
                                                 << "," << 99999 << QStringList{"a", "b", ""};
    QTest::newRow("no separator") << "abc"
                                  << "," << 99999 << QStringList{"abc"};
    QTest::newRow("empty text") << ""
                                << "," << 99999 << QStringList{""};
    QTest::newRow("multi-character separator") << "x--y--z"
                                               << "--" << 99999 << QStringList{"x", "y", "z"};
    // With a limit of 2, only two splits happen: "a", "b", then the untouched remainder "c,d".
    QTest::newRow("limit keeps the rest whole") << "a,b,c,d"
                                                << "," << 2 << QStringList{"a", "b", "c,d"};
    // In this row, a limit of 0 still splits at every separator, so ",," gives three empty pieces.
    QTest::newRow("adjacent separators") << ",,"
                                         << "," << 0 << QStringList{"", "", ""};
}

void TestTextHelpers::splitByMarker()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(int, limit);
    QFETCH(QStringList, pieces);
    QCOMPARE(Text::splitByMarker(text, separator, limit), pieces);
}

void TestTextHelpers::splitPumpsEventsBeforeEachPiece()
{
    int pumped = 0;
    // The lambda captures the local counter by reference, so it is valid only until this slot
    // returns.
    Text::setSplitEventPump([&pumped] { ++pumped; });
    Text::splitByMarker(QStringLiteral("a,b,c"), QStringLiteral(","));
    Text::simpleSplit(QStringLiteral("a,b,c"), QStringLiteral(","));
    // Installing an empty function removes the callback before `pumped` goes out of scope.
    Text::setSplitEventPump({});
    // The bounds accept three or four calls in total across the two splits of the three-piece
    // text.
    QVERIFY(pumped >= 3);
    QVERIFY(pumped <= 4);
}

void TestTextHelpers::simpleSplitHasNoLimit()
{
    // There are 100001 commas, so 100002 pieces, the last one empty. That is more than the 99999
    // limit used in the splitByMarker rows.
    const QString text = QStringLiteral("1,").repeated(100001);
    QCOMPARE(Text::simpleSplit(text, QStringLiteral(",")).size(), 100002);
}

void TestTextHelpers::sqlQuoted()
{
    QCOMPARE(Text::sqlQuoted(QStringLiteral("it's")), QStringLiteral("it''s"));
    // Each single quote is doubled independently, so two quotes become four.
    QCOMPARE(Text::sqlQuoted(QStringLiteral("''")), QStringLiteral("''''"));
    QCOMPARE(Text::sqlQuoted(QStringLiteral("plain")), QStringLiteral("plain"));
}

void TestTextHelpers::trimmed()
{
    // Control characters such as \x01 and \x1f are stripped along with whitespace at both ends,
    // while the inner space is kept.
    QCOMPARE(Text::trimmed(QStringLiteral(" \t\r\n x y \x01\x1f ")), QStringLiteral("x y"));
    QCOMPARE(Text::trimmed(QStringLiteral("\x02\x03")), QString());
    QCOMPARE(Text::trimmed(QStringLiteral("中 文")), QStringLiteral("中 文"));
}

void TestTextHelpers::occurrenceCount_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    // Matches start at offsets 0, 1 and 2 of "aaaa", giving 3, so each match advances by one
    // character, not by the pattern's length.
    QTest::newRow("overlapping matches count") << "aa"
                                               << "aaaa" << 3;
    QTest::newRow("none") << "x"
                          << "abc" << 0;
    QTest::newRow("separators") << ","
                                << "1,2,3" << 2;
    // An empty pattern counts as zero occurrences.
    QTest::newRow("empty pattern") << ""
                                   << "abc" << 0;
}

void TestTextHelpers::occurrenceCount()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(Text::occurrenceCount(pattern, text), count);
}

void TestTextHelpers::nthCharPosition_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    // Positions are 1-based: the first '-' sits at zero-based index 1 and is expected as 2. A
    // result of 0 covers both too few occurrences and n of 0.
    QTest::newRow("first") << 1 << "a-b-c" << 2;
    QTest::newRow("second") << 2 << "a-b-c" << 4;
    QTest::newRow("fewer than n") << 3 << "a-b-c" << 0;
    QTest::newRow("zero") << 0 << "a-b-c" << 0;
}

void TestTextHelpers::nthCharPosition()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QFETCH(int, position);
    QCOMPARE(Text::nthCharPosition(n, u'-', text), position);
}

void TestTextHelpers::isNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    for (const char *accepted : {"12", "0.5", "3.25", "100", "10.5", "21800001"})
        QTest::newRow(accepted) << QString::fromLatin1(accepted) << true;
    for (const char *rejected :
         {"", ".5", "5.", "1.2.3", "12a", "-1", "100.5", "00.5", "12a4", " 1"})
        QTest::newRow(rejected[0] ? rejected : "empty") << QString::fromLatin1(rejected) << false;
}

void TestTextHelpers::isNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(Text::isNumber(text), number);
}

void TestTextHelpers::urlEncodeGbk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    // A space becomes '+', and other escaped bytes use lowercase hex.
    QTest::newRow("space and number sign") << "a b#"
                                           << "a+b%23";
    QTest::newRow("kept punctuation") << "!$'()*-.@_"
                                      << "!$'()*-.@_";
    QTest::newRow("reserved characters") << "a&b=c%+/"
                                         << "a%26b%3dc%25%2b%2f";
    // Non-ASCII text is converted to GBK bytes, and each byte is percent-encoded separately,
    // giving two escapes for this character.
    QTest::newRow("chinese as gbk bytes") << "中"
                                          << "%d6%d0";
    QTest::newRow("mixed") << "T恤 XL"
                           << "T%d0%f4+XL";
}

void TestTextHelpers::urlEncodeGbk()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(Text::urlEncodeGbk(text), encoded);
}

// The test needs only a core application, with no GUI.
QTEST_GUILESS_MAIN(TestTextHelpers)
#include "TestTextHelpers.moc"
