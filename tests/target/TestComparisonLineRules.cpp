// Qt first: moc cannot read <compare>, which the rules' money header includes, before Qt's
// own headers have.
#include <QTest>

#include "target/ComparisonLineRules.h"

using namespace ComparisonLineRules;

// The line rules the uploads' safety rests on, as plain values: which lines are listed,
// checked and held, and which target rows paired twice are sent once.
class TestComparisonLineRules final : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot fills a table whose rows QTest runs, one call per row, through the slot of
    // the same name, which reads the row's cells with QFETCH and QTEST.
    void judgeLine_data();
    void judgeLine();
    void formulasThatCannotBeComputed_data();
    void formulasThatCannotBeComputed();
    void pairedTargetRowIsSentOnce_data();
    void pairedTargetRowIsSentOnce();
};

namespace {
using Quantity = std::optional<qint32>;
using Price = std::optional<Money>;
} // namespace

// The columns are the criteria and line fields judgeLine sets, then the expected listed, checked
// and holds; holds is an int so a row can give 0 for nothing held or the QuantityUnknown and
// PriceUnknown bits.
void TestComparisonLineRules::judgeLine_data()
{
    QTest::addColumn<int>("display");
    QTest::addColumn<bool>("incremental");
    QTest::addColumn<qint32>("target");
    QTest::addColumn<Quantity>("source");
    QTest::addColumn<Price>("sourcePrice");
    QTest::addColumn<bool>("uploadFlag");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("holds");

    // Display values travel as int because the column is declared int; judgeLine casts them back
    // to ComparisonDisplay.
    const int differs = int(ComparisonDisplay::QuantityDiffers);
    const int all = int(ComparisonDisplay::All);
    const int priceList = int(ComparisonDisplay::PriceList);
    // This equals the target price judgeLine sets on every line (1000 cents), so rows using it
    // differ in quantity only.
    const Price samePrice = Money::fromCents(1000);
    QTest::newRow("differing quantity is checked")
        << differs << false << 3 << Quantity(5) << samePrice << false << true << true << 0;
    // Listed is false here, so judgeLine returns before comparing checked and holds; the false and
    // 0 in this row are never read.
    QTest::newRow("both zero is not listed among differences")
        << differs << false << 0 << Quantity(0) << samePrice << false << false << false << 0;
    QTest::newRow("both zero is listed under all")
        << all << false << 0 << Quantity(0) << samePrice << false << true << false << 0;
    // An empty optional is a source quantity that could not be had: the line is still listed but
    // held with QuantityUnknown and left unchecked.
    QTest::newRow("unknown quantity is held, never checked")
        << differs << false << 3 << Quantity() << samePrice << false << true << false
        << int(QuantityUnknown);
    // Only the price is held here: quantities 3 and 5 differ, so the line stays checked while
    // PriceUnknown is set.
    QTest::newRow("unknown price holds the price, the quantity still goes")
        << differs << false << 3 << Quantity(5) << Price() << false << true << true
        << int(PriceUnknown);
    // Quantities agree at 3 and 3, but the source price of 1200 cents differs from the target's
    // 1000, and under PriceList that alone checks the line.
    QTest::newRow("price list checks a differing price")
        << priceList << false << 3 << Quantity(3) << Price(Money::fromCents(1200)) << false << true
        << true << 0;
    QTest::newRow("price list never checks an unknown price")
        << priceList << false << 3 << Quantity(5) << Price() << false << true << false
        << int(PriceUnknown);
    // Under incremental stock the check follows the upload flag, not the difference: 3 against 3
    // is checked because the flag is set, while the next row's 3 against 5 is not because it is
    // clear.
    QTest::newRow("incremental follows the upload flag")
        << differs << true << 3 << Quantity(3) << samePrice << true << true << true << 0;
    QTest::newRow("incremental without the flag")
        << differs << true << 3 << Quantity(5) << samePrice << false << true << false << 0;
}

void TestComparisonLineRules::judgeLine()
{
    QFETCH(int, display);
    QFETCH(bool, incremental);
    QFETCH(qint32, target);
    QFETCH(Quantity, source);
    QFETCH(Price, sourcePrice);
    QFETCH(bool, uploadFlag);
    ComparisonCriteria criteria;
    criteria.display = ComparisonDisplay(display);
    criteria.stockMode = incremental ? StockMode::Incremental : StockMode::Full;
    // The verdict and the later isRed call both read the mode and display from these rules, not
    // from the criteria.
    const Rules rules(criteria);
    Line line;
    line.targetQuantity = target;
    line.sourceQuantity = source;
    line.targetPrice = Money::fromCents(1000);
    line.sourcePrice = sourcePrice;
    line.uploadFlag = uploadFlag;

    const LineVerdict verdict = ComparisonLineRules::judgeLine(rules, line);
    QTEST(verdict.listed, "listed");
    // An unlisted line has no check or hold to compare.
    if (!verdict.listed)
        return;
    QTEST(verdict.checked, "checked");
    QTEST(int(verdict.holds), "holds");
    // A held line is red and says why; the reason reaches the uploads unchanged.
    if (verdict.holds) {
        QVERIFY(
            isRed(verdict.holds, rules.stockMode, rules.display, verdict.checked, false, false));
        // The two texts are joined, so the test passes whichever of them carries the reason for
        // the held bits.
        QVERIFY(!(quantityHoldText(verdict.holds, QStringLiteral("why"), {}) +
                  priceHoldText(verdict.holds, QStringLiteral("why"), {}))
                     .isEmpty());
    }
}

// The multiplier is given as text so unreadable values can be tried; customList switches the
// display to StockList instead of All.
void TestComparisonLineRules::formulasThatCannotBeComputed_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<bool>("customList");
    QTest::addColumn<Quantity>("expected");

    QTest::newRow("no formula") << "7"
                                << "1.00" << false << Quantity(7);
    QTest::newRow("unreadable source") << "seven"
                                       << "1.00" << false << Quantity();
    // 3000000000 is above the qint32 maximum of 2147483647, so no quantity comes back even though
    // the text is a number.
    QTest::newRow("past 32 bits") << "3000000000"
                                  << "1.00" << false << Quantity();
    QTest::newRow("doubled") << "7"
                             << "2" << false << Quantity(14);
    QTest::newRow("unreadable multiplier") << "7"
                                           << "abc" << false << Quantity();
    // Under StockList the unreadable multiplier that empties the row above is not applied, and the
    // source 7 comes back as it is.
    QTest::newRow("a custom list is shown unchanged") << "7"
                                                      << "abc" << true << Quantity(7);
}

void TestComparisonLineRules::formulasThatCannotBeComputed()
{
    QFETCH(QString, source);
    QFETCH(QString, multiplier);
    QFETCH(bool, customList);
    QFETCH(Quantity, expected);
    ComparisonCriteria criteria;
    criteria.display = customList ? ComparisonDisplay::StockList : ComparisonDisplay::All;
    // The quantity formula is on in every row; only the multiplier and the display vary.
    criteria.formulas.quantity.enabled = true;
    criteria.formulas.quantity.multiplier = multiplier;
    QString why;
    // transformedQuantity writes its reason into why when it returns no value.
    const Quantity quantity = transformedQuantity(Rules(criteria), source, &why);
    QCOMPARE(quantity, expected);
    // Never a value without its reason: no quantity always says why.
    QCOMPARE(why.isEmpty(), quantity.has_value());
}

// Each pair is the quantity and price text of one line paired with the same target row; quantities
// and prices are the expected texts of values that disagree, joined with " / ", empty when they
// agree.
void TestComparisonLineRules::pairedTargetRowIsSentOnce_data()
{
    using Values = QList<std::pair<QString, QString>>;
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("quantities");
    QTest::addColumn<QString>("prices");
    QTest::addColumn<std::vector<bool>>("checks");

    // Both lines start checked, and settleChecks keeps the first only, so the shared target row is
    // sent once.
    QTest::newRow("agreeing: the first checked line goes")
        << Values{{"5", "10.00"}, {"5", "10.00"}} << QString() << QString()
        << std::vector<bool>{true, false};
    QTest::newRow("disagreeing quantities: none goes")
        << Values{{"3", "10.00"}, {"5", "10.00"}} << "3 / 5" << QString()
        << std::vector<bool>{false, false};
    // Only the price disagrees, so the prices text lists 10.00 / 12.00 and the first line still
    // goes with its quantity.
    QTest::newRow("disagreeing prices hold the price only")
        << Values{{"5", "10.00"}, {"5", "12.00"}} << QString() << "10.00 / 12.00"
        << std::vector<bool>{true, false};
    // The unreadable "?" quantity counts as a disagreement and stops both lines; the two empty
    // prices agree.
    QTest::newRow("a quantity that cannot be computed disagrees")
        << Values{{"5", ""}, {"?", ""}} << "5 / ?" << QString() << std::vector<bool>{false, false};
}

void TestComparisonLineRules::pairedTargetRowIsSentOnce()
{
    using Values = QList<std::pair<QString, QString>>;
    QFETCH(Values, values);
    QFETCH(std::vector<bool>, checks);
    // judgePairings sees all values of the target row at once; its one holds value then applies to
    // every line.
    const PairingVerdict verdict = judgePairings(values);
    QTEST(verdict.quantities, "quantities");
    QTEST(verdict.prices, "prices");
    // Every line enters settleChecks with the same hold bits and checked, so only the verdict
    // decides which checks survive.
    std::vector<std::pair<quint8, bool>> lines;
    for (qsizetype i = 0; i < values.size(); ++i)
        lines.emplace_back(verdict.holds(), true);
    QCOMPARE(settleChecks(lines), checks);
}

// No widgets are needed, so the test runs under a core application.
QTEST_GUILESS_MAIN(TestComparisonLineRules)
#include "TestComparisonLineRules.moc"
