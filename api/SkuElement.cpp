/*
 * Reads marketplace SKU and item elements into a fixed table of named child texts and judges
 * whether a SKU can be written. walkResponse streams a reply and offers each start element below
 * the document element to a callback, which may call read to fill a copy of the kept-field
 * template, handing nested children to another callback. unreadableReason checks a filled table in
 * a fixed order and returns the first problem.
 */
#include "api/SkuElement.h"

#include "api/ReplyDocument.h"
#include "api/SkuValues.h"
#include "store/TextHelpers.h"

#include <QXmlStreamReader>

namespace SkuElement {

Fields::Fields(std::initializer_list<QStringView> names)
{
    // m_kept starts all true, so it is cleared first; names not in kNames are dropped without
    // notice.
    m_kept.fill(false);
    for (const QStringView name : names) {
        const int index = indexOf(name);
        if (index >= 0)
            m_kept[std::size_t(index)] = true;
    }
}

void Fields::set(QStringView name, const QString &text)
{
    const int index = indexOf(name);
    if (index < 0)
        return;
    m_values[std::size_t(index)] = text;
    // Marking the name seen makes wants refuse later repeats, so the first of a repeated name
    // wins.
    m_seen[std::size_t(index)] = true;
}

QString Fields::undecodable() const
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        // Checked in kNames order, so with several bad values the one earliest in the table is
        // named; values never set are empty and pass.
        if (m_values[i].contains(QChar::ReplacementCharacter))
            return kNames[i].toString();
    }
    return {};
}

Fields read(QXmlStreamReader &reader, const Fields &kept, const Nested &nested)
{
    Fields fields = kept;
    while (reader.readNextStartElement()) {
        // When nested returns true it has consumed the child, so the loop goes on with the next
        // sibling.
        if (nested && nested(reader))
            continue;
        const QStringView name = reader.name();
        if (fields.wants(name)) {
            // Copied first: reading the text moves the reader on.
            const QString key = name.toString();
            fields.set(key, reader.readElementText(QXmlStreamReader::IncludeChildElements));
        } else {
            // Leaves the reader at the child's end tag; readNextStartElement returns false at the
            // parent's end tag, ending the loop.
            reader.skipCurrentElement();
        }
    }
    return fields;
}

bool walkResponse(const QString &text, const Nested &element, QString *error)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Depth 0 is the document element; any name ending in "_response", "error_response"
            // included, passes.
            if (depth == 0 && !reader.name().endsWith(u"_response")) {
                *error = QStringLiteral("the document is <%1>, not a response")
                             .arg(reader.name().toString());
                return false;
            }
            // A consumed element's end tag was read by the callback, so depth is not raised for it
            // and stays balanced.
            if (depth > 0 && element(reader))
                continue;
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError()) {
        *error = ReplyDocument::errorText(reader);
        return false;
    }
    return true;
}

QString unreadableReason(const Fields &sku, ItemId itemId)
{
    // Decoding comes first, so a garbled number is reported as a bad byte rather than as a bad
    // value.
    if (const QString name = sku.undecodable(); !name.isEmpty())
        return QStringLiteral("%1 holds a byte that is not UTF-8").arg(name);
    if (itemId == ItemId::Required && Text::trimmed(sku.value(u"num_iid")).isEmpty())
        return QStringLiteral("no num_iid: the SKU is not tied to an item asked for");
    if (Text::trimmed(sku.value(u"sku_id")).isEmpty())
        return QStringLiteral("no sku_id");
    // " 123 " passes once trimmed; "12a" fails, quoted trimmed and cut to 40 characters.
    if (!SkuValues::id(sku.value(u"sku_id")))
        return QStringLiteral("sku_id \"%1\" is not a marketplace ID")
            .arg(Text::trimmed(sku.value(u"sku_id")).left(40));
    // "-1", "1.0" and "" all fail: quantity takes only plain digits.
    if (!SkuValues::quantity(sku.value(u"quantity")))
        return QStringLiteral("quantity \"%1\" is not a whole number in range")
            .arg(sku.value(u"quantity"));
    if (!SkuValues::price(sku.value(u"price")))
        return QStringLiteral("price \"%1\" is not a number").arg(sku.value(u"price"));
    return {};
}

} // namespace SkuElement
