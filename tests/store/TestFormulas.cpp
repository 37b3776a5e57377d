// The quantity and price formulas: their exact arithmetic and rounding, and how they are kept
// in the parameter store.
// Qt's headers go before Money.h's <compare>, which moc cannot parse on its own.
#include "store/ParameterStore.h"
#include "store/Formulas.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using Formulas::QuantityRounding;

class TestFormulas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void quantityFormula_data();
    void quantityFormula();
    void priceFormula_data();
    void priceFormula();
    void switchedOffFormulasLeaveTheText();
    void storeWritesTheParameterTexts();
    void loadStopsAtTheFirstMissingParameter();

private:
    // One named connection per test, reopened in init and removed in cleanup. This way no test
    // sees another's parameter rows.
    QSqlDatabase m_db;
    // The folder lives as long as the test object, so every init opens the same p.db path, and
    // cleanup deletes that file.
    QTemporaryDir m_dir;
};

void TestFormulas::init()
{
    // QTest runs init before each test function; a named connection keeps the default connection
    // untouched.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("formulas"));
    m_db.setDatabaseName(m_dir.filePath(QStringLiteral("p.db")));
    QVERIFY(m_db.open());
    QSqlQuery query(m_db);
    // This _Parameter table is all the formulas are stored in or loaded from.
    QVERIFY(query.exec(QStringLiteral("create table _Parameter(NM int, ParaValue nvarchar(256) "
                                      "not null default '', ParaDesc nvarchar(256) not null "
                                      "default '')")));
}

void TestFormulas::cleanup()
{
    m_db.close();
    // The handle is dropped before removeDatabase, because Qt warns when a connection is removed
    // while still in use.
    m_db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("formulas"));
    // Deleting the file makes the next init start with an empty _Parameter table.
    QFile::remove(m_dir.filePath(QStringLiteral("p.db")));
}

void TestFormulas::quantityFormula_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<QString>("addend");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("expected");

    // Quantities round half to even: 1.5 times 3 is 4.5, which goes to 4, and 1.5 times 5 is 7.5,
    // which goes to 8.
    QTest::newRow("1.5 x 3: 4.5 rounds to even 4") << 3 << "1.50"
                                                   << "0" << false << 4;
    QTest::newRow("1.5 x 5: 7.5 rounds to even 8") << 5 << "1.50"
                                                   << "0" << false << 8;
    QTest::newRow("2.5 rounds to 2") << 5 << "0.50"
                                     << "0" << false << 2;
    // 3 minus 5 is -2, and results below zero become 0.
    QTest::newRow("1 x 3 - 5 is below 0") << 3 << "1.00"
                                          << "-5" << false << 0;
    QTest::newRow("0.8 x 9 cut: 7.2 gives 7") << 9 << "0.80"
                                              << "0" << true << 7;
    // Cut drops the fraction without rounding: 29 times 0.1 is 2.9, which gives 2.
    QTest::newRow("cut does not round up: 2.9") << 29 << "0.10"
                                                << "0" << true << 2;
    QTest::newRow("0.1 x 10 is exactly 1, cut") << 10 << "0.10"
                                                << "0" << true << 1;
    // -29 times 0.1 is -2.9; after the cut it is still below zero, so 0 is returned.
    QTest::newRow("negative source, cut") << -29 << "0.10"
                                          << "0" << true << 0;
    // A multiplier of 1 leaves only the addend: 7 plus 3 makes 10.
    QTest::newRow("addend only") << 7 << "1.00"
                                 << "3" << false << 10;
}

void TestFormulas::quantityFormula()
{
    QFETCH(int, source);
    QFETCH(QString, multiplier);
    QFETCH(QString, addend);
    QFETCH(bool, cut);
    QFETCH(int, expected);
    const auto rounding = cut ? QuantityRounding::Cut : QuantityRounding::Round;
    // The number form and the text form, applyQuantity, are checked on the same row, so the two
    // must agree.
    QCOMPARE(Formulas::quantity(source, multiplier, addend, rounding), expected);
    // The fields are, in order: enabled, multiplier, addend and rounding.
    const Formulas::QuantityFormula formula{true, multiplier, addend, rounding};
    QCOMPARE(Formulas::applyQuantity(formula, QString::number(source)), QString::number(expected));
}

void TestFormulas::priceFormula_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<QString>("addend");
    QTest::addColumn<int>("rounding");
    QTest::addColumn<QString>("expected");

    // Rounding travels through the data table as an int and is cast back in priceFormula.
    const int cents = int(Money::Rounding::Cents);
    const int whole = int(Money::Rounding::Whole);
    const int cut = int(Money::Rounding::Cut);
    // 19.9 times 1.1 gives 21.89 with no binary drift, so no rounding is needed.
    QTest::newRow("19.9 x 1.1 is 21.89 exactly") << "19.9"
                                                 << "1.10"
                                                 << "0.00" << cents << "21.89";
    // 12.5 and 13.5 go to the nearest even whole number: 12 and 14.
    QTest::newRow("12 + 0.5 rounds to even 12") << "12"
                                                << "1.00"
                                                << "0.50" << whole << "12";
    QTest::newRow("13 + 0.5 rounds to even 14") << "13"
                                                << "1.00"
                                                << "0.50" << whole << "14";
    QTest::newRow("100 - 100 is 0") << "100"
                                    << "1.00"
                                    << "-100.00" << cents << "0";
    // 99.99 minus 100 is -0.01, which is clamped to 0 and printed as "0".
    QTest::newRow("99.99 - 100 is below 0") << "99.99"
                                            << "1.00"
                                            << "-100.00" << cents << "0";
    // Cut removes the cents: 19.99 becomes 19.
    QTest::newRow("cut") << "19.99"
                         << "1.00"
                         << "0.00" << cut << "19";
    // 10 times 1.25 is 12.50, printed in its shortest form, 12.5.
    QTest::newRow("shortest text") << "10"
                                   << "1.25"
                                   << "0.00" << cents << "12.5";
}

void TestFormulas::priceFormula()
{
    QFETCH(QString, source);
    QFETCH(QString, multiplier);
    QFETCH(QString, addend);
    QFETCH(int, rounding);
    QFETCH(QString, expected);
    const Formulas::PriceFormula formula{true, multiplier, addend, Money::Rounding(rounding)};
    QCOMPARE(Formulas::applyPrice(formula, source), expected);
}

void TestFormulas::switchedOffFormulasLeaveTheText()
{
    const Formulas::QuantityFormula quantity{false, QStringLiteral("2.00"), QStringLiteral("1"),
                                             QuantityRounding::Round};
    const Formulas::PriceFormula price{false, QStringLiteral("2.00"), QStringLiteral("1.00"),
                                       Money::Rounding::Cents};
    // A switched-off formula returns its input text unchanged, even a negative quantity the
    // formula would clamp.
    QCOMPARE(Formulas::applyQuantity(quantity, QStringLiteral("-3")), QStringLiteral("-3"));
    QCOMPARE(Formulas::applyPrice(price, QStringLiteral("12.50")), QStringLiteral("12.50"));
}

void TestFormulas::storeWritesTheParameterTexts()
{
    Formulas::Settings settings;
    settings.quantity = {true, QStringLiteral("1.50"), QStringLiteral("0"), QuantityRounding::Cut};
    settings.price = {false, QStringLiteral("1.10"), QStringLiteral("-2.00"),
                      Money::Rounding::Whole};
    QString error;
    // store writes one row for each formula. Below, the rows come back ordered by NM, the quantity
    // row first.
    QVERIFY2(Formulas::store(m_db, settings, &error), qPrintable(error));

    QSqlQuery query(m_db);
    QVERIFY(query.exec(QStringLiteral("select NM,ParaValue,ParaDesc from _Parameter order by NM")));
    QVERIFY(query.next());
    // The quantity row holds enabled, multiplier and addend, then two flags: Cut sets the second
    // and clears the first.
    QCOMPARE(query.value(1).toString(), QStringLiteral("1;1.50;0;0;1"));
    QCOMPARE(query.value(2).toString(), QStringLiteral("源数量启用;乘数;加数;取整;抹零"));
    QVERIFY(query.next());
    // The price row has one more flag than the quantity row; Whole sets the middle one of its
    // three flags.
    QCOMPARE(query.value(1).toString(), QStringLiteral("0;1.10;-2.00;0;1;0"));
    QCOMPARE(query.value(2).toString(), QStringLiteral("源价格启用;乘数;加数;无;取整;抹零"));
    QVERIFY(!query.next());

    Formulas::Settings loaded;
    QCOMPARE(Formulas::load(m_db, &loaded), Formulas::LoadOutcome::Complete);
    // Reading back what was stored gives settings equal to those written.
    QCOMPARE(loaded, settings);
}

void TestFormulas::loadStopsAtTheFirstMissingParameter()
{
    Formulas::Settings changed;
    changed.quantity.multiplier = QStringLiteral("9.00");
    changed.price.multiplier = QStringLiteral("8.00");

    // Nothing stored: nothing is read.
    Formulas::Settings settings = changed;
    // With no rows, load reports Nothing and leaves the caller's settings exactly as they were.
    QCOMPARE(Formulas::load(m_db, &settings), Formulas::LoadOutcome::Nothing);
    QCOMPARE(settings, changed);

    // Only the quantity formula: the price formula stays as it was, the caller keeps its
    // changed flag.
    ParameterStore parameters(m_db);
    // Row 30 holds the quantity formula. Its round flag is 0 and its cut flag is 1, which loads as
    // Cut.
    QVERIFY(parameters.seed(30, QStringLiteral("1;2.00;-1;0;1"), QStringLiteral("d")));
    QCOMPARE(Formulas::load(m_db, &settings), Formulas::LoadOutcome::QuantityOnly);
    QCOMPARE(settings.quantity.enabled, true);
    QCOMPARE(settings.quantity.multiplier, QStringLiteral("2.00"));
    QCOMPARE(settings.quantity.addend, QStringLiteral("-1"));
    QCOMPARE(settings.quantity.rounding, QuantityRounding::Cut);
    // The price row is still missing, so the price formula is left exactly as the caller had it.
    QCOMPARE(settings.price, changed.price);

    // "round" unset selects "cut"; for prices "none" first, then "round", else "cut".
    QVERIFY(parameters.seed(31, QStringLiteral("1;1.00;0.00;0;0;0"), QStringLiteral("d")));
    QCOMPARE(Formulas::load(m_db, &settings), Formulas::LoadOutcome::Complete);
    QCOMPARE(settings.price.rounding, Money::Rounding::Cut);
    // seed would leave the existing row alone, so write is used to change it. Setting the first
    // flag selects Cents, even though the second flag is also set.
    QVERIFY(parameters.write(31, QStringLiteral("1;1.00;0.00;1;1;0")));
    QCOMPARE(Formulas::load(m_db, &settings), Formulas::LoadOutcome::Complete);
    QCOMPARE(settings.price.rounding, Money::Rounding::Cents);
}

QTEST_GUILESS_MAIN(TestFormulas)
#include "TestFormulas.moc"
