/*
 * Reads the stock upload's options from the settings file and holds the rules the upload applies
 * to the shop's quantities and replies: the sale-safe quantity, the quantities a reply names, and
 * which refusals allow a per-SKU retry or mean a stale read. The functions keep no state; a
 * ReplyQuantities is built once from a reply's text and then asked per line.
 */
#include "sync/StockWriteRules.h"

#include "api/ErrorReply.h"
#include "store/AppConfig.h"
#include "sync/CheckedRowsJob.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

int StockWriteOptions::limitWaitSeconds(const AppConfig &config)
{
    bool ok = false;
    const int seconds = config.value(AppConfig::Key::LimitWaitSeconds).trimmed().toInt(&ok);
    // Text that is not a whole number, or is negative, falls back to the default: " 30 " gives 30,
    // while "-5" or "abc" give 120.
    return ok && seconds >= 0 ? seconds : kDefaultLimitWaitSeconds;
}

int StockWriteOptions::parseSkuBatchLimit(const QString &text)
{
    const QString value = text.trimmed();
    if (value.compare(u"off"_s, Qt::CaseInsensitive) == 0)
        return 0;
    bool ok = false;
    const int limit = value.toInt(&ok);
    // "50" gives the marketplace limit of 20, "7" gives 7, and "-3" or "x" give -1, which
    // fromConfig takes as keeping the default.
    return ok && limit >= 0 ? qMin(limit, kMarketplaceSkuLimit) : -1;
}

StockWriteOptions StockWriteOptions::fromConfig(const AppConfig &config)
{
    StockWriteOptions options;
    const int limit = parseSkuBatchLimit(config.value(AppConfig::Key::SkuBatchLimit));
    if (limit >= 0)
        options.skuBatchLimit = limit;
    // Any value but "off", in any case and with spaces trimmed, leaves sale-safe writes on.
    options.saleSafe = config.value(AppConfig::Key::SaleSafeWrites).trimmed().toLower() != u"off";
    options.readBatch = ReadBatch::fromConfig(config);
    return options;
}

namespace StockWriteRules {

qint64 saleSafeQuantity(qint64 source, qint64 compared, qint64 current, bool saleSafe)
{
    if (!saleSafe || current == compared)
        return source;
    // Example: source 10, compared 8, current 6 gives min(10, 8) = 8; current 9 gives min(10, 11)
    // = 10; source 2, compared 8, current 3 gives -3, raised to 0.
    return qMax<qint64>(0, qMin(source, current + source - compared));
}

ReplyQuantities ReplyQuantities::read(const QString &replyText)
{
    ReplyQuantities quantities;
    QXmlStreamReader reader(replyText);
    // The element being read (sku or item) and its id and quantity; an item's skus nest in it.
    struct Open
    {
        bool isSku;
        QString id;
        QString quantity;
    };
    // A stack of the open sku and item elements: a child field is stored on the innermost one, so
    // an item's num is not taken from its SKUs' quantity.
    QList<Open> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            if (name == u"sku" || name == u"item") {
                open.append({name == u"sku", {}, {}});
            } else if (!open.isEmpty()) {
                Open &top = open.last();
                const QStringView idName = top.isSku ? u"sku_id" : u"num_iid";
                const QStringView quantityName = top.isSku ? u"quantity" : u"num";
                if (name == idName)
                    top.id = reader.readElementText().trimmed();
                else if (name == quantityName)
                    top.quantity = reader.readElementText().trimmed();
            }
        } else if (reader.isEndElement() && !open.isEmpty() &&
                   (reader.name() == u"sku" || reader.name() == u"item")) {
            const Open done = open.takeLast();
            // An element lacking its id or quantity is dropped, and a later element with the same
            // id replaces the earlier.
            if (!done.id.isEmpty() && !done.quantity.isEmpty())
                (done.isSku ? quantities.m_skus : quantities.m_items)
                    .insert(done.id, done.quantity);
        }
    }
    quantities.m_whole = !reader.hasError();
    return quantities;
}

QString ReplyQuantities::of(const UploadLine &line) const
{
    return line.skuId.isEmpty() ? m_items.value(line.numIid) : m_skus.value(line.skuId);
}

bool batchRefusalFallsBack(const QString &replyText)
{
    static const QRegularExpression codePattern(u"<code>\\s*(\\d+)\\s*</code>"_s);
    // A reply without a numeric code yields 0, which reaches the final test and falls back unless
    // a rule before it says no.
    const int code = codePattern.match(replyText).captured(1).toInt();
    if (code == 21 || code == 22)
        return true;
    // A session or account refusal would refuse each SKU alike.
    if (replyText.contains(u"isp.") || replyText.contains(u"Limited") || code == 7 ||
        ErrorReply::isAccountWide(replyText))
        return false;
    // The item itself refused (deleted, locked): each of its SKUs would be refused alike.
    if (replyText.contains(u"<sub_code>isv.item-"_s))
        return false;
    // Codes 24 to 32 do not fall back; every other code left here does.
    return code < 24 || code > 32;
}

bool refusedBelowZero(const QString &replyText)
{
    return replyText.contains(u"isv.invalid-parameter"_s);
}

} // namespace StockWriteRules
