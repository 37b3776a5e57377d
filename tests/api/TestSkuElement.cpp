/*
 * Tests SkuElement, which reads one <sku> element into named fields and says why a SKU cannot be
 * written. read() collects child values, either all of them or only the names in a kept set.
 * unreadableReason() checks the fields and returns an empty string for a usable SKU. Whether
 * num_iid is required depends on whether the SKU was read inside its item.
 */
#include "api/SkuElement.h"

#include <QTest>
#include <QXmlStreamReader>

// The one reader of a <sku> element: which SKUs can be written, and why not, for both shops.
class TestSkuElement : public QObject
{
    Q_OBJECT

private slots:
    void validity_data();
    void validity();
    void keptNamesOnly();
};

namespace {

// Moves the reader onto the <sku> start element before read(). With an empty kept set every name
// is read, as keptNamesOnly shows.
SkuElement::Fields readOne(const QString &skuXml, const SkuElement::Fields &kept = {})
{
    QXmlStreamReader reader(skuXml);
    reader.readNextStartElement();
    return SkuElement::read(reader, kept);
}

// A complete SKU with num_iid 1, so each row can vary one field at a time.
QString sku(const QString &id, const QString &quantity, const QString &price)
{
    return QStringLiteral("<sku><num_iid>1</num_iid><sku_id>%1</sku_id><quantity>%2</quantity>"
                          "<price>%3</price></sku>")
        .arg(id, quantity, price);
}

} // namespace

// Each row gives the SKU XML, whether it was read inside an item, and the expected reason. An
// empty reason means the SKU is usable.
void TestSkuElement::validity_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("inItem"); // read inside its <item>: the item's num_iid counts
    QTest::addColumn<QString>("reason");

    QTest::newRow("good") << sku(QStringLiteral("11"), "5", "9.50") << false << QString();
    // Whitespace around the IDs, newlines included, does not make them unreadable.
    QTest::newRow("blanks around the IDs")
        << QStringLiteral("<sku><num_iid> 1 </num_iid><sku_id>\n11 </sku_id><quantity>5"
                          "</quantity><price>9.50</price></sku>")
        << false << QString();
    // Twenty digits is accepted; the 21-digit ID in the loop below is refused.
    QTest::newRow("SKU ID of 20 digits")
        << sku(QStringLiteral("12345678901234567890"), "5", "9.50") << false << QString();
    const QString noItem = QStringLiteral("<sku><sku_id>12</sku_id><quantity>5</quantity>"
                                          "<price>9.50</price></sku>");
    QTest::newRow("no num_iid") << noItem << false
                                << "no num_iid: the SKU is not tied to an item asked for";
    // Inside its item the item's num_iid is used, so the SKU's own can be missing.
    QTest::newRow("no num_iid inside its item") << noItem << true << QString();
    // A missing sku_id is refused even when the SKU was read inside an item.
    QTest::newRow("no sku_id") << QStringLiteral("<sku><num_iid>1</num_iid><quantity>5</quantity>"
                                                 "<price>9.50</price></sku>")
                               << true << "no sku_id";
    // Refused IDs: 21 digits, exponent form, a sign, full-width digits and a 5000-digit string.
    // Row names are cut to 24 characters, and the expected reason quotes at most 40.
    for (const QString &id :
         {QStringLiteral("123456789012345678901"), QStringLiteral("1e5"), QStringLiteral("-12"),
          QStringLiteral("１２"), QStringLiteral("9").repeated(5000)}) {
        QTest::addRow("SKU ID \"%s\"", qPrintable(id.left(24)))
            << sku(id, "3", "1.00") << false
            << QStringLiteral("sku_id \"%1\" is not a marketplace ID").arg(id.left(40));
    }
    // Every row here is refused. 2147483648 is one past the largest signed 32-bit int, and the
    // empty, text, negative, fractional and exponent forms are not whole numbers in range.
    for (const QString &quantity : QStringList{"", "abc", "-1", "1.5", "2147483648", "1e3"}) {
        QTest::addRow("quantity \"%s\"", qPrintable(quantity))
            << sku(QStringLiteral("12"), quantity, "1") << false
            << QStringLiteral("quantity \"%1\" is not a whole number in range").arg(quantity);
    }
    // An empty, non-numeric, nan or negative price is refused, each reported with the value
    // quoted.
    for (const QString &price :
         {QString(), QStringLiteral("x"), QStringLiteral("nan"), QStringLiteral("-1")}) {
        QTest::addRow("price \"%s\"", qPrintable(price))
            << sku(QStringLiteral("12"), "3", price) << true
            << QStringLiteral("price \"%1\" is not a number").arg(price);
    }
    // A byte that was not UTF-8 is named before anything else is judged.
    QTest::newRow("a byte that was not UTF-8")
        << QStringLiteral("<sku><sku_id>x</sku_id><quantity>5</quantity><price>9.50</price>"
                          "<properties_name>\uFFFD1:1:颜色分类:红</properties_name></sku>")
        << false << "properties_name holds a byte that is not UTF-8";
}

void TestSkuElement::validity()
{
    QFETCH(QString, xml);
    QFETCH(bool, inItem);
    QFETCH(QString, reason);
    using SkuElement::ItemId;
    // ItemId::FromItem accepts a missing num_iid, while Required refuses it.
    QCOMPARE(
        SkuElement::unreadableReason(readOne(xml), inItem ? ItemId::FromItem : ItemId::Required),
        reason);
}

// A side reads only the names it writes: a value it never reads cannot make a SKU unreadable.
void TestSkuElement::keptNamesOnly()
{
    // num_iid is repeated, and nick holds a replacement character in a field the kept set below
    // leaves out.
    const QString xml = QStringLiteral("<sku><num_iid>1</num_iid><sku_id>11</sku_id><quantity>5"
                                       "</quantity><price>9.50</price><nick>\uFFFD</nick>"
                                       "<num_iid>2</num_iid></sku>");
    // With no kept set every name is read, so nick is recorded as undecodable.
    const SkuElement::Fields all = readOne(xml);
    QCOMPARE(all.value(u"num_iid"), QStringLiteral("1")); // the first of a repeated name
    QCOMPARE(all.undecodable(), QStringLiteral("nick"));
    const SkuElement::Fields some =
        readOne(xml, SkuElement::Fields{u"num_iid", u"sku_id", u"quantity", u"price"});
    QVERIFY(some.value(u"nick").isNull());
    QCOMPARE(SkuElement::unreadableReason(some, SkuElement::ItemId::Required), QString());
}

QTEST_GUILESS_MAIN(TestSkuElement)
#include "TestSkuElement.moc"
