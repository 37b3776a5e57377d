// A short fuzz run of SKU reply reading: generated replies, half of them mangled. No crash, no
// row from a reply that is not a whole document, and from any other reply only SKUs of the items
// asked for, readable and each once; from an unmangled reply exactly the SKUs it holds.

#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "source/SkuWriter.h"
#include "support/FakePrompter.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Builds 300 replies shaped like item_skus_get_response from a fixed seed and mangles about half
// of them. Each reply goes through a new SkuWriter into the source rows of a temporary database
// whose TB_URL holds items 1 to 5. isWholeResponse judges each reply separately, and write must
// return exactly its verdict. The rows read back must have asked-for item IDs, unique SKU IDs and
// non-negative integer quantities. For unmangled replies they must also equal the list built from
// the generator's own record of what it wrote. The last two checks prove that mangled and broken
// cases both ran.
constexpr int kCases = 300;
// These are the item IDs passed to every write call and inserted into TB_URL. The generator draws
// num_iid from 1 to 7, so 6 and 7 produce foreign SKUs.
const QStringList kAsked{"1", "2", "3", "4", "5"};

// Holds one SKU in the exact text it is written into the reply with. readable is false when the
// quantity or price was swapped for a value the writer must skip, and the expected rows then leave
// that SKU out.
struct GeneratedSku
{
    QString numIid;
    QString skuId;
    QString quantity;
    QString price;
    QString barcode;
    bool readable = true;
};

// Escapes markup characters so that barcodes like "B&2" or "<c>" reach the XML as text and must
// read back unchanged.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Wraps a single seeded QRandomGenerator, so a given seed yields the same cases on every run and a
// failing round can be reproduced from its number.
class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_random(seed)
    {
    }

    // Returns a uniform value in [0, n). n must be positive, and each caller passes a constant, a
    // non-empty list size or a size plus one.
    int below(int n) { return int(m_random.bounded(n)); }
    // Returns true with roughly percent% probability; chance(20) is true when below(100) gives 0
    // to 19.
    bool chance(int percent) { return below(100) < percent; }

    // Draws an item from 1 to 7, a SKU ID from 100 to 119, a valid quantity and a two-decimal
    // price. In about 10% of cases the quantity is then replaced with a bad value; otherwise, in
    // about 8%, the price is. With only 20 possible SKU IDs, a reply often repeats one, which
    // tests the once-only rule.
    GeneratedSku sku()
    {
        GeneratedSku sku;
        sku.numIid = QString::number(1 + below(7)); // 6 and 7 are not asked for
        sku.skuId = QString::number(100 + below(20));
        sku.quantity = QString::number(below(500));
        // The second part is zero-padded to two digits, so 7 and 5 give "7.05", the same text
        // printf('%.2f') yields on the read side.
        sku.price = QStringLiteral("%1.%2").arg(below(1000)).arg(below(100), 2, 10, QChar(u'0'));
        if (chance(10)) {
            const QStringList bad{"", "x", "-1", "1.5", "99999999999", " "};
            sku.quantity = bad.at(below(int(bad.size())));
            sku.readable = false;
        } else if (chance(8)) {
            const QStringList bad{"", "abc", "1,00", "-3"};
            sku.price = bad.at(below(int(bad.size())));
            sku.readable = false;
        }
        // These values cover markup characters, both quote kinds, non-ASCII text and the empty
        // string, and each must come back unchanged in outer_id_sku.
        const QStringList barcodes{"A1", "B&2", "<c>", "d'e\"f", "红色", ""};
        sku.barcode = barcodes.at(below(int(barcodes.size())));
        return sku;
    }

    // Fields go in a fixed order. In about 20% of cases properties_name opens with a CDATA block
    // holding fake SKU markup that the reader must keep as text, and in about 20% quantity carries
    // an attribute.
    QString skuXml(const GeneratedSku &sku)
    {
        QString props = QStringLiteral("1:1:颜色分类:红;2:2:尺码:M");
        if (chance(20))
            props = QStringLiteral("<![CDATA[</sku><sku><num_iid>1</num_iid><sku_id>999</sku_id>"
                                   "<quantity>1</quantity><price>1</price></sku><sku>;]]>") +
                    props;
        const QString quantityAttribute = chance(20) ? QStringLiteral(" unit=\"件\"") : QString();
        return QStringLiteral("<sku><barcode>%1</barcode><num_iid>%2</num_iid><price>%3</price>"
                              "<properties_name>%4</properties_name><quantity%5>%6</quantity>"
                              "<sku_id>%7</sku_id></sku>")
            .arg(escaped(sku.barcode), sku.numIid, escaped(sku.price), props, quantityAttribute,
                 escaped(sku.quantity), sku.skuId);
    }

    // Applies one of five damages at a random position: cut the text off, overwrite one character,
    // insert a significant XML fragment, delete up to 39 characters, or insert a copy of up to 199
    // characters from elsewhere. The result may still be a whole document, so the test asks
    // isWholeResponse instead of treating every mangled reply as broken.
    QString mangled(QString text)
    {
        const QStringList fragments{
            "</sku>", "<sku>", "<![CDATA[", "&",       "<num_iid>3</num_iid>",
            "]]>",    "<",     "\uFFFD",    "</skus>", "<!--"};
        // at runs from 0 to size inclusive, so a cut can keep the whole text and an insert can
        // append at the end.
        const int at = below(int(text.size()) + 1);
        switch (below(5)) {
        case 0:
            return text.left(at);
        case 1:
            if (!text.isEmpty())
                text[qMin<qsizetype>(at, text.size() - 1)] = QChar(u' ' + below(95));
            return text;
        case 2:
            return text.insert(at, fragments.at(below(int(fragments.size()))));
        case 3:
            return text.remove(at, below(40));
        default:
            return text.insert(at, text.mid(below(int(text.size()) + 1), below(200)));
        }
    }

private:
    QRandomGenerator m_random;
};

// Returns true only when QXmlStreamReader reaches the end with no error and the first element's
// name ends in _response. Comments, CDATA and entities are therefore judged by the standard
// reader, and the writer must agree with it.
bool isWholeResponse(const QString &text)
{
    QXmlStreamReader reader(text);
    bool rootChecked = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && !rootChecked) {
            if (!reader.name().endsWith(u"_response"))
                return false;
            rootChecked = true;
        }
    }
    return !reader.hasError();
}

} // namespace

class TestSkuReplyFuzz : public QObject
{
    Q_OBJECT

private slots:
    void generatedAndMangledReplies();
};

void TestSkuReplyFuzz::generatedAndMangledReplies()
{
    QTemporaryDir dir;
    DataModule data(dir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    QSqlDatabase db = data.db();
    for (const QString &id : kAsked) {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("insert into TB_URL(Tag,num_iid) values(0,?)"));
        insert.addBindValue(id);
        QVERIFY(insert.exec());
    }

    Generator generate(20261213);
    int mangledCount = 0;
    int brokenCount = 0;
    for (int round = 0; round < kCases; ++round) {
        QList<GeneratedSku> skus;
        QString body;
        // Each reply holds 0 to 8 SKUs, so empty <skus> lists are covered too.
        for (int i = generate.below(9); i > 0; --i) {
            skus.append(generate.sku());
            body += generate.skuXml(skus.last());
        }
        // A request_id after the list and a trailing comment give the reply the full shape the
        // writer has to parse.
        QString reply = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                                       "<item_skus_get_response><skus>%1</skus><request_id>r"
                                       "</request_id></item_skus_get_response><!--top-->")
                            .arg(body);
        const bool mangled = generate.chance(50);
        if (mangled) {
            reply = generate.mangled(reply);
            ++mangledCount;
        }
        // The round number and full reply are attached to each failure message, so a failing case
        // can be inspected directly.
        const QString context = QStringLiteral("case %1: %2").arg(round).arg(reply);

        SkuWriter writer(db, nullptr, SkuWriter::Destination::sourceRows());
        QVERIFY(writer.begin());
        const bool whole = isWholeResponse(reply);
        // write must succeed exactly when the oracle finds a whole document.
        QVERIFY2(writer.write(reply, kAsked, false) == whole, qPrintable(context));
        // The checks below assume TB_Source then holds only this round's rows, because rows from
        // earlier rounds would break the empty and duplicate checks.
        QVERIFY(writer.replace({}));
        brokenCount += whole ? 0 : 1;

        QSqlQuery query(db);
        // typeof(num) must be 'integer', which shows the quantity was stored as a number and not
        // as text.
        query.exec(QStringLiteral("select num_iid, sku_id, num, printf('%.2f', price), "
                                  "outer_id_sku, typeof(num) from TB_Source order by Uniqid"));
        QStringList rows;
        QSet<QString> skuIds;
        while (query.next()) {
            const QString numIid = query.value(0).toString();
            const QString skuId = query.value(1).toString();
            QVERIFY2(kAsked.contains(numIid), qPrintable(context));
            QVERIFY2(!skuIds.contains(skuId), qPrintable(context));
            QVERIFY2(query.value(5).toString() == u"integer" && query.value(2).toInt() >= 0,
                     qPrintable(context));
            skuIds.insert(skuId);
            rows.append(QStringList{numIid, skuId, query.value(2).toString(),
                                    query.value(3).toString(), query.value(4).toString()}
                            .join(u'|'));
        }
        // A reply that is not whole must leave no row at all, not even the SKUs that came before
        // the damage.
        if (!whole) {
            QVERIFY2(rows.isEmpty(), qPrintable(context));
            continue;
        }
        // A mangled but whole reply may have lost or altered SKUs, so only the general rules above
        // apply to it.
        if (mangled)
            continue;
        QStringList expected;
        QSet<QString> seen;
        // Applies the writer's rules in reply order: skip foreign items and unreadable SKUs, and
        // keep the first readable SKU of each ID, whatever its item. For example, SKUs (1,105
        // unreadable), (6,107), (2,105) give one row: 105 from item 2.
        for (const GeneratedSku &sku : std::as_const(skus)) {
            if (!kAsked.contains(sku.numIid) || !sku.readable || seen.contains(sku.skuId))
                continue;
            seen.insert(sku.skuId);
            expected.append(
                QStringList{sku.numIid, sku.skuId, sku.quantity, sku.price, sku.barcode}.join(
                    u'|'));
        }
        // Uniqid order is write order, so the rows must match both in content and in sequence.
        QCOMPARE(rows, expected);
    }
    // The run covered both sides.
    QVERIFY(mangledCount > kCases / 3);
    QVERIFY(brokenCount > kCases / 10);
}

QTEST_GUILESS_MAIN(TestSkuReplyFuzz)
#include "TestSkuReplyFuzz.moc"
