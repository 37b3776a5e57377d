/*
 * Tests how API replies are read. FlatReply::flatten turns a reply's XML into one "<name>=text"
 * line per element, writes a marker line for each item and sku element, and keeps the lines read
 * before any parse error. cutItems splits the joined lines into item and SKU parts, and value()
 * reads those parts by name. ErrorReply recognizes error_response replies, builds a comma-joined
 * message text, judges whether the failure is transient, and picks a message prefix for each
 * pipeline kind. Most cases are data-driven rows that pair an input with the exact lines or texts
 * expected.
 */
#include "api/ErrorReply.h"
#include "api/FlatReply.h"

#include <QTest>

namespace {

// Expected in place of each <item> element and compared as a whole string, so any change to the
// marker text flatten writes must be made here too.
const QString kItemLine = "item------------------------------------------------------";
// Expected in place of each <sku> element. It differs from the item marker only in its leading
// word, and cutItems uses it to start a new SKU part.
const QString kSkuLine = "sku------------------------------------------------------";

} // namespace

// Each pair of slots is a Qt data-driven test. The _data slot adds named rows of typed columns,
// and the slot of the same name runs once per row, reading the row with QFETCH.
class TestReplyReading : public QObject
{
    Q_OBJECT

private slots:
    void flatten_data();
    void flatten();
    void malformedReplyKeepsWhatWasRead_data();
    void malformedReplyKeepsWhatWasRead();
    void cutsItemsAndSkus();
    void proxyErrorPageHasNoItems();
    void errorText_data();
    void errorText();
    void messagePrefix_data();
    void messagePrefix();
};

// Each row pairs a reply with the lines flatten yields, in document order. An element's line comes
// before its children's lines. The container elements items, skus and list add no line, while item
// and sku add their marker.
void TestReplyReading::flatten_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("lines");

    // Trace: the response element has only children, so it yields "<item_skus_get_response>=" with
    // empty text. items adds nothing and item adds its marker, then num_iid follows. skus adds
    // nothing and sku adds its marker. title comes last because it follows skus in the XML.
    QTest::newRow("item with skus and a title after them")
        << "<item_skus_get_response><items><item><num_iid>12</num_iid><skus><sku><sku_id>7"
           "</sku_id><quantity>3</quantity></sku></skus><title>T</title></item></items>"
           "</item_skus_get_response>"
        << QStringList{"<item_skus_get_response>=",
                       kItemLine,
                       "<num_iid>=12",
                       kSkuLine,
                       "<sku_id>=7",
                       "<quantity>=3",
                       "<title>=T"};
    // The XML declaration and the trailing comment produce neither a line nor an error. Each sku
    // repeats its marker, which keeps the two sku_id values in separate parts.
    QTest::newRow("declaration, request id and trailing comment")
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_skus_get_response><skus><sku>"
           "<sku_id>1</sku_id></sku><sku><sku_id>2</sku_id></sku></skus><request_id>x1"
           "</request_id></item_skus_get_response><!--top011184081134.na62-->"
        << QStringList{"<item_skus_get_response>=",
                       kSkuLine,
                       "<sku_id>=1",
                       kSkuLine,
                       "<sku_id>=2",
                       "<request_id>=x1"};
    // Unlike item_skus_get_response in the rows above, items_list_get_response yields no line
    // here, so the expected list starts at the item marker.
    QTest::newRow("list containers write no line")
        << "<items_list_get_response><list><items><item><a>1</a></item></items></list>"
           "</items_list_get_response>"
        << QStringList{kItemLine, "<a>=1"};
    // Predefined entities and both decimal and hexadecimal character references come out as the
    // characters they name, so values hold the text as read, not as sent.
    QTest::newRow("entities and character references resolved")
        << "<r><title>a &amp; b &lt;c&gt; &#x4E2D;&#25991; &quot;q&quot;</title></r>"
        << QStringList{"<r>=", "<title>=a & b <c> 中文 \"q\""};
    // CDATA content joins the text as it stands, so the "<" inside it is kept as a character.
    QTest::newRow("CDATA is text")
        << "<r><t><![CDATA[x<y]]></t></r>" << QStringList{"<r>=", "<t>=x<y"};
    // Mixed content: the text before and after the child is joined into the single value "xy" on
    // a's line, which precedes the child's line.
    QTest::newRow("text and children: own text first, from both sides of the child")
        << "<r><a>x<b>1</b>y</a></r>" << QStringList{"<r>=", "<a>=xy", "<b>=1"};
    // Whitespace-only text between elements is dropped, so the indentation of a pretty-printed
    // reply leaves each parent with an empty value.
    QTest::newRow("layout whitespace is not text")
        << "<error_response>\n    <code>50</code>\n    <msg>Remote service error</msg>\n"
           "</error_response>"
        << QStringList{"<error_response>=", "<code>=50", "<msg>=Remote service error"};
    // Self-closing and empty elements still produce a line, with nothing after "=".
    QTest::newRow("empty element")
        << "<r><outer_id/><t></t></r>" << QStringList{"<r>=", "<outer_id>=", "<t>="};
    // An empty reply has no document element, so it yields no lines. It is the only row here that
    // carries an error, which flatten() checks through reply.isEmpty().
    QTest::newRow("no document element") << "" << QStringList{};
}

void TestReplyReading::flatten()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, lines);
    const FlatReply::Result result = FlatReply::flatten(reply);
    QCOMPARE(result.lines, lines);
    QCOMPARE(result.hasError(), reply.isEmpty());
}

// Rows where the parser stops early. The lines gathered before the stop are kept, and the error
// message starts with the position the parser reports, in the form "line L, column C: ".
void TestReplyReading::malformedReplyKeepsWhatWasRead_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("errorStart");

    // The bare "&" on the reply's second line stops parsing inside title. Title's line is kept
    // with no text, and nothing after it appears.
    QTest::newRow("bare ampersand")
        << "<r><items><item><num_iid>1</num_iid>\n<title>a & b</title></item></items></r>"
        << QStringList{"<r>=", kItemLine, "<num_iid>=1", "<title>="} << "line 2, column 11: ";
    // A value cut off mid-way might be wrong ("2" of "25"): it is not kept.
    QTest::newRow("cut off mid-reply")
        << "<r><skus><sku><sku_id>1</sku_id></sku><sku><sku_id>2"
        << QStringList{"<r>=", kSkuLine, "<sku_id>=1", kSkuLine, "<sku_id>="} << "line 1, ";
    // With a mismatched end tag, a's text read so far is kept. Only the line part of the position
    // is compared.
    QTest::newRow("mismatched tag")
        << "<r><a>1</b></r>" << QStringList{"<r>=", "<a>=1"} << "line 1, ";
    // Text that is not XML at all yields no lines but still sets an error.
    QTest::newRow("plain text") << "Bad Gateway" << QStringList{} << "line 1, ";
}

void TestReplyReading::malformedReplyKeepsWhatWasRead()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, lines);
    QFETCH(QString, errorStart);
    const FlatReply::Result result = FlatReply::flatten(reply);
    QCOMPARE(result.lines, lines);
    // QVERIFY2 prints the whole error message when its start does not match.
    QVERIFY2(result.error.startsWith(errorStart), qPrintable(result.error));
}

// Reads a two-item reply the way callers do: flatten it, join the lines, cut at the markers, then
// look up values by name in each part.
void TestReplyReading::cutsItemsAndSkus()
{
    const QString reply =
        "<items_list_get_response><items>"
        "<item><num_iid>1</num_iid><skus><sku><sku_id>11</sku_id><quantity>5</quantity></sku>"
        "<sku><sku_id>12</sku_id><quantity>0</quantity></sku></skus><title>A</title></item>"
        "<item><num_iid>2</num_iid><num>9</num><title>B</title></item>"
        "</items></items_list_get_response>";
    // Each item becomes one item part plus one part per SKU marker that follows it.
    const QList<FlatReply::Item> items =
        FlatReply::cutItems(FlatReply::joined(FlatReply::flatten(reply).lines));

    QCOMPARE(items.size(), 2);
    // The item part holds the values before the first SKU marker, here num_iid.
    QCOMPARE(FlatReply::value(items[0].itemPart, "num_iid"), "1");
    QCOMPARE(items[0].skuParts.size(), 2);
    QCOMPARE(FlatReply::value(items[0].skuParts[0], "sku_id"), "11");
    QCOMPARE(FlatReply::value(items[0].skuParts[1], "quantity"), "0");
    // The title follows the SKUs, so it is read from the last SKU part.
    QCOMPARE(FlatReply::value(items[0].skuParts[1], "title"), "A");
    // An item without SKUs is one item part, its last value readable too.
    QVERIFY(items[1].skuParts.isEmpty());
    // With no SKU marker, everything after the item marker, title included, stays in the item
    // part.
    QCOMPARE(FlatReply::value(items[1].itemPart, "title"), "B");
}

// An HTML gateway error page still gives a title line. It holds no item markers and is not an
// error_response reply.
void TestReplyReading::proxyErrorPageHasNoItems()
{
    const QString page = "<html><head><title>502 Bad Gateway</title></head><body><center>"
                         "<h1>502 Bad Gateway</h1></center><hr><center>nginx</center></body>"
                         "</html>";
    const FlatReply::Result result = FlatReply::flatten(page);
    QVERIFY(result.lines.contains("<title>=502 Bad Gateway"));
    QVERIFY(result.hasError()); // the unclosed <hr>
    // With no item marker in the lines, cutItems returns an empty list.
    QVERIFY(FlatReply::cutItems(FlatReply::joined(result.lines)).isEmpty());
    // Rows below show that isErrorReply holds for error_response replies. This foreign page does
    // not count as one.
    QVERIFY(!ErrorReply::isErrorReply(page));
}

// Each row gives the reply, whether isErrorReply holds, the text errorText returns, and whether
// isTransient holds. The text is msg, sub_code and sub_msg joined by commas with empty fields
// kept, so a reply with only msg ends in ",,".
void TestReplyReading::errorText_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("isError");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("transient");

    QTest::newRow("business error with sub code")
        << "<error_response>\n    <code>50</code>\n    <msg>Remote service error</msg>\n"
           "    <sub_code>isv.invalid-parameter</sub_code>\n    <sub_msg>非法参数</sub_msg>\n"
           "</error_response>"
        << true << "Remote service error,isv.invalid-parameter,非法参数" << false;
    QTest::newRow("message only")
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>25</code><msg>"
           "Invalid signature</msg><request_id>exz2eejn5y85</request_id></error_response>"
           "<!--top011023105124.center.na61-->"
        << true << "Invalid signature,," << false;
    QTest::newRow("sub message without sub code")
        << "<error_response><code>21</code><msg>Missing method</msg><sub_msg>http传入的参数"
           "加入method字段</sub_msg></error_response>"
        << true << "Missing method,,http传入的参数加入method字段" << false;
    // The msg matches the first row's, but this row is transient, so isTransient looks beyond msg.
    QTest::newRow("service-side fault")
        << "<error_response><code>15</code><msg>Remote service error</msg><sub_code>"
           "isp.trade-service-failed</sub_code><sub_msg>交易服务不可调用</sub_msg>"
           "</error_response>"
        << true << "Remote service error,isp.trade-service-failed,交易服务不可调用" << true;
    QTest::newRow("call limit")
        << "<error_response>\n  <code>7</code><msg>App Call Limited</msg>\n  <sub_code>"
           "accesscontrol.limited-by-app-api-access-count</sub_code>\n  <sub_msg>This ban will "
           "last for 2 more seconds</sub_msg>\n</error_response>"
        << true
        << "App Call Limited,accesscontrol.limited-by-app-api-access-count,This ban will last "
           "for 2 more seconds"
        << true;
    // A reply with no sub code can be transient too.
    QTest::newRow("invalid method")
        << "<error_response><code>22</code><msg>Invalid method</msg></error_response>" << true
        << "Invalid method,," << true;
    // errorText does not resolve entities, unlike flatten in the rows above.
    QTest::newRow("entities stay as sent")
        << "<error_response><msg>a &amp; b</msg><sub_msg>&lt;x&gt;</sub_msg></error_response>"
        << true << "a &amp; b,,&lt;x&gt;" << false;
    // For a good reply errorText still returns the two commas, so an empty text cannot signal
    // success; isErrorReply tells the two apart.
    QTest::newRow("good reply") << "<item_skus_get_response><skus/></item_skus_get_response>"
                                << false << ",," << false;
}

void TestReplyReading::errorText()
{
    QFETCH(QString, reply);
    QFETCH(bool, isError);
    QFETCH(QString, text);
    QFETCH(bool, transient);
    QCOMPARE(ErrorReply::isErrorReply(reply), isError);
    QCOMPARE(ErrorReply::errorText(reply), text);
    QCOMPARE(ErrorReply::isTransient(reply), transient);
}

// The prefix depends on the pipeline kind, and for price uploads also on the reply. Every prefix
// ends with "\r\n" and a label followed by ": ".
void TestReplyReading::messagePrefix_data()
{
    QTest::addColumn<PipelineKind>("kind");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("prefix");

    const QString denied = "<error_response><msg>Insufficient session permissions</msg>"
                           "</error_response>";
    QTest::newRow("source download") << PipelineKind::SourceDownload << ""
                                     << "下载失败.\r\n错误原因: ";
    QTest::newRow("target download") << PipelineKind::TargetDownload << ""
                                     << "下载失败.\r\n错误原因: ";
    QTest::newRow("shop list") << PipelineKind::ShopItemList << ""
                               << "下载失败.\r\n错误原因: ";
    // The stock upload gets the denied reply but keeps its usual prefix. Of the rows here, only
    // the price upload changes for the permission message.
    QTest::newRow("stock upload") << PipelineKind::StockUpload << denied
                                  << "上传库存失败.\r\n错误原因: ";
    QTest::newRow("delisting") << PipelineKind::Delisting << ""
                               << "商品下架失败.\r\n错误原因: ";
    QTest::newRow("listing") << PipelineKind::Listing << ""
                             << "商品上架失败.\r\n错误原因: ";
    QTest::newRow("price upload") << PipelineKind::PriceUpload << ""
                                  << "商品更新价格失败.\r\n错误原因: ";
    // The same denied reply that left the stock upload prefix unchanged gives the price upload a
    // longer first sentence.
    QTest::newRow("price upload without the price scope")
        << PipelineKind::PriceUpload << denied
        << "商品更新价格失败,更改价格需要淘宝进行短授权，请重新获取短授权.\r\n错误原因: ";
}

void TestReplyReading::messagePrefix()
{
    QFETCH(PipelineKind, kind);
    QFETCH(QString, reply);
    QFETCH(QString, prefix);
    QCOMPARE(ErrorReply::messagePrefix(kind, reply), prefix);
}

QTEST_GUILESS_MAIN(TestReplyReading)
#include "TestReplyReading.moc"
