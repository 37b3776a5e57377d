/*
 * Tests how lines of item addresses become an item id, a canonical address and a title, and how
 * autoCorrect rewrites a raw line before parsing. An ItemUrlList built from two accepted address
 * prefixes parses one line at a time and returns nothing for a refused line. invalidLinesWarning
 * collects the refused lines of a list into a numbered message. The last test builds the list from
 * configuration, where host overrides let a local sandbox address through while other hosts stay
 * refused.
 */
#include "source/ItemUrlList.h"
#include "store/AppConfig.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// These are the expected canonical url of most accepted rows and the prefixes a default list is
// built from.
const QString kItem = "https://item.taobao.com/item.htm?id=";
const QString kMall = "https://detail.tmall.com/item.htm?id=";
} // namespace

class TestItemUrlList : public QObject
{
    Q_OBJECT

private slots:
    void itemIdComesFromTheIdParameter_data();
    void itemIdComesFromTheIdParameter();
    void autoCorrectionLeavesUnreadableLinesAlone_data();
    void autoCorrectionLeavesUnreadableLinesAlone();
    void sandboxAlsoTakesTheMarketplacesAddresses();
};

// An empty numIid marks a refused line. The url and title are what an accepted line should yield,
// with the title being the text after the first comma.
void TestItemUrlList::itemIdComesFromTheIdParameter_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("autoCorrect");
    QTest::addColumn<QString>("numIid"); // empty: the line is refused
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");

    QTest::newRow("plain") << kItem + "123" << false << "123" << kItem + "123"
                           << "";
    // The id is found by its key name, so a preceding sku_id is not mistaken for it.
    QTest::newRow("id after an sku_id")
        << "https://item.taobao.com/item.htm?sku_id=111&id=222" << true << "222" << kItem + "222"
        << "";
    // The spm value itself contains "id=9", but only a whole "id" key counts, which gives 456.
    QTest::newRow("spm before, keys after")
        << "https://item.taobao.com/item.htm?spm=a1z10.id=9&id=456&ns=1&abbucket=2" << true << "456"
        << kItem + "456"
        << "";
    QTest::newRow("fragment, corrected")
        << "https://item.taobao.com/item.htm?id=77#detail" << true << "77" << kItem + "77"
        << "";
    // Without correction the fragment stays in the url, though the id before it is still read.
    QTest::newRow("fragment, as typed")
        << kItem + "77#detail" << false << "77" << kItem + "77#detail"
        << "";
    QTest::newRow("keys after, as typed") << kItem + "5&spm=x" << false << "5" << kItem + "5&spm=x"
                                          << "";
    // Everything after the first comma is the title, commas included. "9&skuId=3,裙,红" gives id 9
    // and title "裙,红", and correction drops skuId from the url.
    QTest::newRow("title with commas")
        << "https://detail.tmall.com/item.htm?id=9&skuId=3,裙,红" << true << "9" << kMall + "9"
        << "裙,红";
    // Leading zeros are dropped from numIid only; the url keeps them.
    QTest::newRow("leading zeros dropped") << kItem + "000123" << true << "123" << kItem + "000123"
                                           << "";
    // Twenty digits are the most accepted; the "21 digits" row below is refused.
    QTest::newRow("20 digits") << kItem + "12345678901234567890" << true << "12345678901234567890"
                               << kItem + "12345678901234567890"
                               << "";
    // Host matching ignores case, and this HTTPS line is kept exactly as typed.
    QTest::newRow("host in capitals") << "HTTPS://ITEM.TAOBAO.COM/item.htm?id=8" << false << "8"
                                      << "HTTPS://ITEM.TAOBAO.COM/item.htm?id=8"
                                      << "";
    // Item pages decide merchant codes: a marketplace page is asked over HTTPS, typed or not.
    QTest::newRow("plain http as typed")
        << "http://item.taobao.com/item.htm?id=8" << false << "8" << kItem + "8"
        << "";
    QTest::newRow("plain http corrected")
        << "HTTP://item.taobao.com/item.htm?x=1&id=8" << true << "8" << kItem + "8"
        << "";

    // Refused rows expect empty fields. autoCorrect defaults to true, so each refused line is also
    // run through correction first.
    const auto refused = [](const char *name, const QString &line, bool autoCorrect = true) {
        QTest::newRow(name) << line << autoCorrect << ""
                            << ""
                            << "";
    };
    refused("21 digits", kItem + "123456789012345678901");
    refused("only zeros", kItem + "000");
    refused("empty id", kItem);
    refused("empty id before other keys", kItem + "&spm=1");
    refused("id without value", "http://item.taobao.com/item.htm?id&x=1");
    refused("letters", kItem + "12a");
    refused("decimal point", kItem + "1.5");
    refused("sign", kItem + "-5");
    refused("full-width digits", kItem + "１２");
    refused("only sku_id", "http://item.taobao.com/item.htm?sku_id=111");
    // Repeated id keys are refused even when both values are equal.
    refused("two ids", kItem + "1&id=2");
    refused("two equal ids", kItem + "1&id=1");
    refused("other host", "http://example.com/item.htm?id=1");
    // A leading comma leaves no address before the title, so the line is refused.
    refused("line starting with a comma", "," + kItem + "1");
}

void TestItemUrlList::itemIdComesFromTheIdParameter()
{
    QFETCH(QString, line);
    QFETCH(bool, autoCorrect);
    QFETCH(QString, numIid);
    QFETCH(QString, url);
    QFETCH(QString, title);

    const ItemUrlList list(kItem, kMall);
    const QString corrected = autoCorrect ? ItemUrlList::autoCorrect(line) : line;
    const auto parsed = list.parse(corrected);
    const QString warning = list.invalidLinesWarning({"", corrected});
    if (numIid.isEmpty()) {
        // On an unexpected success, the failure message shows the id that was parsed.
        QVERIFY2(!parsed, qPrintable(parsed ? parsed->numIid : QString()));
        QVERIFY(warning.endsWith("第 2 行:" + corrected + "\r\n\r\n"));
        return;
    }
    QVERIFY(parsed);
    QCOMPARE(parsed->numIid, numIid);
    QCOMPARE(parsed->url, url);
    QCOMPARE(parsed->title, title);
    QCOMPARE(warning, QString());
}

// Lines that autoCorrect cannot read come back unchanged; readable ones are rewritten.
void TestItemUrlList::autoCorrectionLeavesUnreadableLinesAlone_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("corrected");

    // Nothing before the first "," to correct: the line is kept as it is.
    QTest::newRow("starts with a comma") << ",abc?id=5"
                                         << ",abc?id=5";
    QTest::newRow("only commas") << ",,,"
                                 << ",,,";
    QTest::newRow("no question mark") << "item.htm,t?id=5"
                                      << "item.htm,t?id=5";
    QTest::newRow("no id") << "https://a/item.htm?sku_id=5"
                           << "https://a/item.htm?sku_id=5";
    QTest::newRow("two ids") << "https://a/item.htm?id=1&id=2"
                             << "https://a/item.htm?id=1&id=2";
    // Correction keeps only the id key in the query and leaves all text from the first comma
    // untouched, including an http address there. An https scheme is left alone.
    QTest::newRow("https kept, title untouched") << "https://a/item.htm?x=1&id=5,see http://b"
                                                 << "https://a/item.htm?id=5,see http://b";
    QTest::newRow("blanks trimmed") << "  https://a/item.htm?id=5 "
                                    << "https://a/item.htm?id=5";
    // A plain http address on the local machine is not switched to https.
    QTest::newRow("plain http on this machine stays") << "http://127.0.0.1:5/item.htm?id=5"
                                                      << "http://127.0.0.1:5/item.htm?id=5";
}

void TestItemUrlList::autoCorrectionLeavesUnreadableLinesAlone()
{
    QFETCH(QString, line);
    QFETCH(QString, corrected);
    QCOMPARE(ItemUrlList::autoCorrect(line), corrected);
}

void TestItemUrlList::sandboxAlsoTakesTheMarketplacesAddresses()
{
    QTemporaryDir dir;
    // The configuration lives in a temporary directory. Without overrides, the sandbox address is
    // refused.
    AppConfig config(dir.filePath("stocksync.ini"));
    const QString sandbox = "http://127.0.0.1:5555/item.htm?id=";
    QVERIFY(!ItemUrlList::fromConfig(config).parse(sandbox + "1"));

    // With both hosts overridden to the sandbox origin, sandbox lines parse and corrected
    // marketplace lines still do, while a foreign host is refused.
    config.setOverride(AppConfig::Key::MarketHost, "http://127.0.0.1:5555");
    config.setOverride(AppConfig::Key::MallItemHost, "http://127.0.0.1:5555");
    const ItemUrlList list = ItemUrlList::fromConfig(config);
    const QStringList lines{sandbox + "1", ItemUrlList::autoCorrect(kItem + "2&spm=3"),
                            ItemUrlList::autoCorrect("https://detail.tmall.com/item.htm?id=3"),
                            "http://example.com/item.htm?id=4"};
    QStringList ids;
    for (const QString &line : lines)
        ids.append(list.parse(line) ? list.parse(line)->numIid : "-");
    QCOMPARE(ids, (QStringList{"1", "2", "3", "-"}));
    // The warnings show the addresses this run works with.
    QVERIFY(list.invalidLinesWarning(lines).contains("格式如: " + sandbox + "数字"));
}

QTEST_GUILESS_MAIN(TestItemUrlList)
#include "TestItemUrlList.moc"
