// Flattening and cutting a large item reply, against parsing the same bytes with
// QXmlStreamReader alone, measured in one run. Prints both times and their ratio.

#include "api/FlatReply.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The reply holds kItems × kSkusPerItem = 20 × 50 = 1,000 SKUs. main's exit status compares the
// cut result against this same product, and 20 also matches the total_results the reply states.
constexpr int kItems = 20;
constexpr int kSkusPerItem = 50;
constexpr int kRounds = 40;

// A reply of the full target download: 20 items of 50 SKUs each, 1,000 SKUs in all.
QByteArray itemListReply()
{
    // The reply is built as a QString and encoded once at the end, so the Chinese text becomes
    // UTF-8 bytes, as the XML declaration says.
    QString xml = u"<?xml version=\"1.0\" encoding=\"utf-8\" ?><items_seller_list_get_response>"
                  u"<items>"_s;
    const QStringList colours{u"黑色"_s, u"白色"_s, u"灰色"_s, u"藏青"_s, u"酒红"_s};
    const QStringList sizes{u"S"_s,   u"M"_s,   u"L"_s,   u"XL"_s,  u"XXL"_s,
                            u"3XL"_s, u"4XL"_s, u"5XL"_s, u"6XL"_s, u"均码"_s};
    for (int i = 0; i < kItems; ++i) {
        const QString numIid = QString::number(530000000001LL + i);
        xml += u"<item><approve_status>onsale</approve_status><is_fenxiao>0</is_fenxiao>"
               u"<nick>小美的衣橱</nick><num>"_s +
               QString::number(500 + i) + u"</num><num_iid>"_s + numIid +
               u"</num_iid><outer_id>B20"_s + QString::number(i) +
               u"</outer_id><price>89.00</price><property_alias>1627207:28320:经典黑"
               u"</property_alias><props_name>20000:3275069:品牌:小美;13021751:1:货号:B20"_s +
               QString::number(i) + u"</props_name><skus>"_s;
        for (int s = 0; s < kSkusPerItem; ++s) {
            // With ten sizes, SKU s takes colour s / 10 and size s % 10: s = 23 gives colours[2]
            // and sizes[3]. The five colours cover s up to 49, so kSkusPerItem must stay at most
            // 50 for colours.at to stay in range.
            const QString colour = colours.at(s / sizes.size());
            const QString size = sizes.at(s % sizes.size());
            // The property numbers reuse s / 10 and s % 10, so s = 23 gives 28322 and 28373 and
            // every SKU of an item differs. sku_id 4000000000 + i*100 + s stays unique while s is
            // below 100, and quantity stays within 0..199.
            xml += u"<sku><outer_id>B20"_s + QString::number(i) + u'-' + colour + u'-' + size +
                   u"</outer_id><price>89.00</price><properties>1627207:2832"_s +
                   QString::number(s / 10) + u";20509:2837"_s + QString::number(s % 10) +
                   u"</properties><properties_name>1627207:2832"_s + QString::number(s / 10) +
                   u":颜色分类:"_s + colour + u";20509:2837"_s + QString::number(s % 10) +
                   u":尺码:"_s + size + u"（成人）</properties_name><quantity>"_s +
                   QString::number((i * 7 + s * 3) % 200) + u"</quantity><sku_id>"_s +
                   QString::number(4000000000LL + i * 100 + s) + u"</sku_id></sku>"_s;
        }
        // The title carries an &amp; entity, so both the plain reader and the flattener must
        // resolve an entity.
        xml += u"</skus><title>【小美】纯棉圆领短袖T恤 &amp; 夏季宽松款 "_s + QString::number(i) +
               u"</title></item>"_s;
    }
    // A comment follows the root element, so both contenders must accept trailing markup after the
    // document.
    xml += u"</items><total_results>20</total_results><request_id>bench01</request_id>"
           u"</items_seller_list_get_response><!--top011184081134.na62-->"_s;
    return xml.toUtf8();
}

// Gives the wall time of one call in milliseconds: nanoseconds / 1e6. Every contender goes through
// the same std::function call, so the indirection costs each of them alike.
double elapsedMs(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray reply = itemListReply();
    const QString replyText = QString::fromUtf8(reply);

    qsizetype tokens = 0;
    // Reads every token without looking at it, so the baseline is tokenizing alone. tokens is
    // reset on each run, so the printed count is from the last run, which is the same in every
    // round.
    const auto parseOnly = [&tokens](QXmlStreamReader &reader) {
        tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
    };
    qsizetype skus = 0;
    // Runs the whole path: flatten, join the lines, and cut them into items. Summing the SKU parts
    // uses the result and lets main check the count.
    const auto flattenAndCut = [&skus](const QString &text) {
        const FlatReply::Result flat = FlatReply::flatten(text);
        const QList<FlatReply::Item> items = FlatReply::cutItems(FlatReply::joined(flat.lines));
        skus = 0;
        for (const FlatReply::Item &item : items)
            skus += item.skuParts.size();
    };

    // Rounds interleave the contenders so that a busy moment of the machine hurts all alike;
    // the best round of each counts.
    double parseBytesMs = 1e9;
    // A start of 1e9 ms loses to any real round, so the first round always sets each minimum.
    double parseTextMs = 1e9;
    double flattenMs = 1e9;
    double fromBytesMs = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // This variant hands the reader the raw bytes, so the reader decodes UTF-8 itself.
        parseBytesMs = std::min(parseBytesMs, elapsedMs([&] {
                                    QXmlStreamReader reader(reply);
                                    parseOnly(reader);
                                }));
        // This variant starts from text decoded once outside the timing, which is the same input
        // flattenMs gets.
        parseTextMs = std::min(parseTextMs, elapsedMs([&] {
                                   QXmlStreamReader reader(replyText);
                                   parseOnly(reader);
                               }));
        // replyText was decoded before timing, so this time leaves out the UTF-8 decode that
        // fromBytesMs includes.
        flattenMs = std::min(flattenMs, elapsedMs([&] { flattenAndCut(replyText); }));
        // The whole way from the received bytes, as a job's reply handler goes it.
        fromBytesMs =
            std::min(fromBytesMs, elapsedMs([&] { flattenAndCut(QString::fromUtf8(reply)); }));
    }
    // Ratios are taken against the faster reader. For example, with bytes at 2.0 ms, text at 1.6
    // ms and flatten at 4.0 ms, the ratio is 4.0 / 1.6 = 2.50x.
    const double baselineMs = std::min(parseBytesMs, parseTextMs);

    // qsizetype's width differs between platforms, so the counts are cast to long long to match
    // %lld.
    std::printf("reply: %d items, %lld SKUs, %lld bytes, %lld tokens; best of %d rounds\n", kItems,
                static_cast<long long>(skus), static_cast<long long>(reply.size()),
                static_cast<long long>(tokens), kRounds);
    std::printf("QXmlStreamReader alone, bytes:  %8.3f ms\n", parseBytesMs);
    std::printf("QXmlStreamReader alone, text:   %8.3f ms\n", parseTextMs);
    std::printf("flatten + cut, text:            %8.3f ms  %.2fx the faster baseline\n", flattenMs,
                flattenMs / baselineMs);
    std::printf("decode + flatten + cut, bytes:  %8.3f ms  %.2fx the faster baseline\n",
                fromBytesMs, fromBytesMs / baselineMs);
    // Exit 0 only when the cut found all 1,000 SKUs, so a run that got faster by losing SKUs
    // fails.
    return skus == kItems * kSkusPerItem ? 0 : 1;
}
