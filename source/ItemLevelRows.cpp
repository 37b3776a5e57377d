/*
 * Reads and stores the switch for item-level rows, splits item IDs into batches, and parses an
 * items.list.get XML reply into readable items, unreadable entries and foreign IDs. read walks the
 * reply's tokens and counts element depth, so that only the document element has to end in
 * "_response". Each <item> is flattened into a name-to-text map by readItem, sorted by whether it
 * was asked for and first seen, and checked by unreadableReason before its quantity and price are
 * converted.
 */
#include "source/ItemLevelRows.h"

#include "api/ReplyDocument.h"
#include "api/SkuValues.h"
#include "store/ParameterStore.h"
#include "store/TextHelpers.h"

#include <QHash>
#include <QSqlError>
#include <QXmlStreamReader>

namespace ItemLevelRows {

namespace {

// The parameter store key of the switch; enabled and store use the same key.
constexpr int kParameter = 2301;

// The child elements of one <item>, each with its text; the first of a repeated name counts.
QHash<QString, QString> readItem(QXmlStreamReader &reader)
{
    QHash<QString, QString> fields;
    // Ends at the item's end tag; IncludeChildElements joins the text of nested elements into one
    // value.
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (!fields.contains(name))
            fields.insert(name, text);
    }
    return fields;
}

// Why an item cannot be written, empty when it can.
QString unreadableReason(const QHash<QString, QString> &fields)
{
    // Every field is checked, not only those that are stored; of several bad fields, the one
    // reported depends on hash order.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.value().contains(QChar::ReplacementCharacter))
            return QStringLiteral("%1 holds a byte that is not UTF-8").arg(it.key());
    }
    // num is checked before price, and each reason quotes the raw text.
    if (!SkuValues::quantity(fields.value(QStringLiteral("num"))))
        return QStringLiteral("num \"%1\" is not a whole number in range")
            .arg(fields.value(QStringLiteral("num")));
    if (!SkuValues::price(fields.value(QStringLiteral("price"))))
        return QStringLiteral("price \"%1\" is not a number")
            .arg(fields.value(QStringLiteral("price")));
    return {};
}

} // namespace

bool enabled(QSqlDatabase db, QString *error)
{
    // Any value other than exactly "0", including "0" with spaces around it, counts as on.
    return ParameterStore(db).read(kParameter, error) != QLatin1String("0");
}

bool store(QSqlDatabase db, bool on, QString *error)
{
    return ParameterStore(db).storeSwitch(kParameter, on, QStringLiteral("下载无SKU的宝贝"), error);
}

QList<QStringList> batchesOf(const QStringList &ids)
{
    QList<QStringList> batches;
    // mid stops at the end of the list, so the last batch may be shorter: 45 IDs give 20, 20 and
    // 5, and no IDs give no batches.
    for (qsizetype i = 0; i < ids.size(); i += kBatchSize)
        batches.append(ids.mid(i, kBatchSize));
    return batches;
}

bool read(const QString &text, const QSet<QString> &asked, Reply *reply, QString *error)
{
    QXmlStreamReader reader(text);
    // Counts open elements other than <item>; readItem consumes an item through its end tag, so an
    // item never changes the count.
    int depth = 0;
    QSet<QString> seen;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Only the document element is checked; an <item> as document element fails here too.
            if (depth == 0 && !reader.name().endsWith(u"_response")) {
                *error = QStringLiteral("the document is <%1>, not a response")
                             .arg(reader.name().toString());
                return false;
            }
            // Items are taken at any nesting depth.
            if (reader.name() != u"item") {
                ++depth;
                continue;
            }
            const QHash<QString, QString> fields = readItem(reader);
            const QString numIid = Text::trimmed(fields.value(QStringLiteral("num_iid")));
            // An item that was not asked for, one with an empty num_iid, and any repeat of an ID
            // already seen all go to foreign.
            if (!asked.contains(numIid) || seen.contains(numIid)) {
                reply->foreign.append(numIid);
                continue;
            }
            seen.insert(numIid);
            // The ID is marked as seen before the check, so a later copy of an unreadable item
            // counts as foreign.
            if (const QString reason = unreadableReason(fields); !reason.isEmpty()) {
                reply->unreadable.append(numIid + QStringLiteral(": ") + reason);
                continue;
            }
            Item item;
            item.numIid = numIid;
            item.title = fields.value(QStringLiteral("title"));
            item.outerId = fields.value(QStringLiteral("outer_id"));
            item.approveStatus = fields.value(QStringLiteral("approve_status"));
            // These optionals hold values because unreadableReason rejected the item otherwise.
            item.num = *SkuValues::quantity(fields.value(QStringLiteral("num")));
            item.price = *SkuValues::price(fields.value(QStringLiteral("price")));
            reply->items.append(item);
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // A malformed or truncated document fails the whole call, though reply keeps the items
    // appended before the error.
    if (reader.hasError()) {
        *error = ReplyDocument::errorText(reader);
        return false;
    }
    return true;
}

} // namespace ItemLevelRows
