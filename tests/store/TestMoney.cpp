/*
 * Checks Money, an amount held as whole cents. Parsing accepts a sign, blanks at either end and
 * any number of decimals, rounding half a cent away from zero, and toText prints the shortest
 * text, which parses back to the same value. A Money is written through toDatabase into a SQLite
 * column declared as Money and read back exactly through fromDatabase, which also accepts doubles,
 * integers, text and null. Sums stay exact, and applyFormula multiplies, adds and rounds half to
 * even, returning nothing when a multiplier or addend is refused.
 */
#include "store/Database.h"
#include "store/Money.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void parseAndText_data();
    void parseAndText();
    void refusedTexts_data();
    void refusedTexts();
    void databaseRoundTripIsExact();
    void sumsAreExact();
    void formula_data();
    void formula();
};

void TestMoney::parseAndText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one decimal") << "12.3" << qint64(1230) << "12.3";
    QTest::newRow("two decimals") << "12.30" << qint64(1230) << "12.3";
    QTest::newRow("whole") << "13" << qint64(1300) << "13";
    QTest::newRow("whole with point") << "13." << qint64(1300) << "13";
    QTest::newRow("cents only") << ".05" << qint64(5) << "0.05";
    QTest::newRow("zero") << "0.00" << qint64(0) << "0";
    QTest::newRow("negative") << "-1.5" << qint64(-150) << "-1.5";
    QTest::newRow("plus sign and blanks") << " +7.25\t" << qint64(725) << "7.25";
    // The third decimal decides the cent: 0.104 gives 10 cents, and 0.125 is half a cent, which
    // goes away from zero to 13, or to -13 when negative.
    QTest::newRow("third decimal below half") << "0.104" << qint64(10) << "0.1";
    QTest::newRow("half cent away from zero") << "0.125" << qint64(13) << "0.13";
    QTest::newRow("negative half cent") << "-0.125" << qint64(-13) << "-0.13";
    // Rounding at the second decimal carries into the whole part: 2000 cents, printed as "20".
    QTest::newRow("many decimals") << "19.99999999999999999999" << qint64(2000) << "20";
    // The largest amount accepted here, next to the 14-digit whole number refused below.
    QTest::newRow("large") << "9999999999999.99" << qint64(999999999999999) << "9999999999999.99";
}

void TestMoney::parseAndText()
{
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    QFETCH(QString, shown);
    const auto money = Money::parse(text);
    QVERIFY(money);
    QCOMPARE(money->cents(), cents);
    QCOMPARE(money->toText(), shown);
    // The printed text parses back to an equal Money.
    QCOMPARE(Money::parse(shown), money);
}

void TestMoney::refusedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("point only") << ".";
    QTest::newRow("exponent") << "1e3";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("comma") << "1,5";
    QTest::newRow("letters") << "12a";
    QTest::newRow("sign only") << "-";
    // Fourteen whole digits are beyond the accepted range, while thirteen whole digits with cents
    // still pass.
    QTest::newRow("too large") << "10000000000000";
    QTest::newRow("not a number") << "nan";
}

void TestMoney::refusedTexts()
{
    QFETCH(QString, text);
    QVERIFY(!Money::parse(text));
}

void TestMoney::databaseRoundTripIsExact()
{
    QTemporaryDir dir;
    QString error;
    // Database keeps one connection for the whole process; the query below has to be let go before
    // Database::close at the end.
    QVERIFY2(Database::open(dir.filePath(QStringLiteral("m.db")), &error), qPrintable(error));
    QSqlQuery query(Database::connection());
    // A column type named Money gets SQLite's numeric affinity, so values written to it are stored
    // as numbers, not as text.
    QVERIFY(query.exec(QStringLiteral("create table t (price Money not null default 0)")));
    for (const char *text : {"12.3", "12.30", "0.1", "19.99", "13", "-0.07", "1234567.89"}) {
        const Money money = *Money::parse(QString::fromLatin1(text));
        QVERIFY(query.exec(QStringLiteral("delete from t")));
        QVERIFY(query.prepare(QStringLiteral("insert into t values(?)")));
        query.addBindValue(money.toDatabase());
        QVERIFY(query.exec());
        // Stored as a plain number a person can read, read back to the cent.
        QVERIFY(query.exec(QStringLiteral("select price, typeof(price), price||'' from t")));
        QVERIFY(query.next());
        // SQLite stored a number here, not text.
        QVERIFY(query.value(1).toString() != QLatin1String("text"));
        // Appending '' turns the stored number into SQLite's own text, which has to match toText;
        // for example 12.30 comes back as "12.3".
        QCOMPARE(query.value(2).toString(), money.toText());
        QCOMPARE(Money::fromDatabase(query.value(0)), money);
    }
    // Values written by older code through a double read back to the nearest cent.
    QCOMPARE(Money::fromDatabase(QVariant(0.1 + 0.2)).toText(), QStringLiteral("0.3"));
    // An integer is taken as whole units: 5 is 500 cents.
    QCOMPARE(Money::fromDatabase(QVariant(qlonglong(5))).cents(), 500);
    QCOMPARE(Money::fromDatabase(QVariant(QStringLiteral("8.50"))).cents(), 850);
    // A null value reads as zero.
    QCOMPARE(Money::fromDatabase(QVariant()).cents(), 0);
    // The query is dropped first, so that no statement still uses the connection when it closes.
    query = QSqlQuery();
    Database::close();
}

void TestMoney::sumsAreExact()
{
    Money total;
    // Ten thousand additions of 0.1 give exactly 1000, because the sum is kept in cents and does
    // not drift as a double would.
    for (int i = 0; i < 10000; ++i)
        total += *Money::parse(QStringLiteral("0.1"));
    QCOMPARE(total.toText(), QStringLiteral("1000"));
    QCOMPARE((*Money::parse(QStringLiteral("0.1")) + *Money::parse(QStringLiteral("0.2"))).toText(),
             QStringLiteral("0.3"));
    // sqlCents builds the SQL that turns a column into whole cents, rounding the stored number
    // times 100.
    QCOMPARE(Money::sqlCents(QStringLiteral("price")),
             QStringLiteral("cast(round(price*100) as integer)"));
}

void TestMoney::formula_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<QString>("addend");
    QTest::addColumn<int>("rounding");
    QTest::addColumn<QString>("result");
    const int cents = int(Money::Rounding::Cents);
    const int whole = int(Money::Rounding::Whole);
    const int cut = int(Money::Rounding::Cut);
    QTest::newRow("19.9 x 1.1") << "19.9"
                                << "1.1"
                                << "0" << cents << "21.89";
    QTest::newRow("12 + 0.5 rounds to even") << "12"
                                             << "1"
                                             << "0.5" << whole << "12";
    QTest::newRow("13 + 0.5 rounds to even") << "13"
                                             << "1"
                                             << "0.5" << whole << "14";
    QTest::newRow("minus 100 clamps at 0") << "100"
                                           << "1"
                                           << "-100" << cents << "0";
    QTest::newRow("below 100 minus 100") << "99.99"
                                         << "1.00"
                                         << "-100.00" << cents << "0";
    QTest::newRow("cut") << "19.99"
                         << "1"
                         << "0" << cut << "19";
    // 0.25 times 0.5 is 0.125. Unlike parse, the formula rounds half to even, so the result is
    // 0.12.
    QTest::newRow("half cent to even") << "0.25"
                                       << "0.5"
                                       << "0" << cents << "0.12";
    // 0.175 is halfway between 0.17 and 0.18, and 8 is the even digit.
    QTest::newRow("half cent up to even") << "0.35"
                                          << "0.5"
                                          << "0" << cents << "0.18";
    // Nine decimals in a multiplier are accepted: 100 times 0.333333333 is 33.3333333, which
    // rounds to 33.33.
    QTest::newRow("fine multiplier") << "100"
                                     << "0.333333333"
                                     << "0" << cents << "33.33";
    QTest::newRow("0.1 x 3") << "0.1"
                             << "3"
                             << "0" << cents << "0.3";
    // An empty result: the formula refuses its fields.
    QTest::newRow("multiplier not a number") << "10"
                                             << "1.1x"
                                             << "0" << cents << "";
    QTest::newRow("addend with exponent") << "10"
                                          << "1"
                                          << "1e2" << cents << "";
    // Ten decimals are one more than the nine accepted above, so the multiplier is refused.
    QTest::newRow("too many decimals") << "10"
                                       << "1.0000000001"
                                       << "0" << cents << "";
}

void TestMoney::formula()
{
    QFETCH(QString, price);
    QFETCH(QString, multiplier);
    QFETCH(QString, addend);
    QFETCH(int, rounding);
    QFETCH(QString, result);
    const auto money =
        Money::applyFormula(*Money::parse(price), multiplier, addend, Money::Rounding(rounding));
    // An empty expected text marks a row where applyFormula must return nothing.
    if (result.isEmpty()) {
        QVERIFY(!money);
        return;
    }
    QVERIFY(money);
    QCOMPARE(money->toText(), result);
}

QTEST_GUILESS_MAIN(TestMoney)
#include "TestMoney.moc"
