/*
 * Turns an XML reply into flat text lines with a streaming reader, then lets jobs join and cut
 * those lines. The order of use is flatten, joined, cutItems, then value on a part. joined ends
 * every line with CR LF because value reads up to the next CR. cutItems cuts at the separator
 * lines that flatten wrote for "item" and "sku" elements.
 */
#include "api/FlatReply.h"

#include "store/TextHelpers.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace FlatReply {

namespace {

const QString kHyphens = u"-"_s.repeated(54);

// These elements only wrap others, so they write no line of their own.
bool isSkippedContainer(QStringView name)
{
    return name == u"items_list_get_response" || name == u"items" || name == u"list" ||
           name == u"skus";
}

} // namespace

QString itemSeparator()
{
    return u"item"_s + kHyphens;
}
QString skuSeparator()
{
    return u"sku"_s + kHyphens;
}

Result flatten(const QString &replyText)
{
    Result result;
    QStringList &lines = result.lines;
    const QString itemLine = itemSeparator();
    const QString skuLine = skuSeparator();

    // For each open element: the index of its element line, or -1 when it writes none. The
    // line is written when the element starts and its text added as the text arrives, so
    // text after a child element still lands in the parent's line.
    QList<qsizetype> open;
    QXmlStreamReader reader(replyText);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = reader.name();
            // Each start pushes one entry and each end pops one, keeping `open` in step with the
            // reader's depth.
            if (isSkippedContainer(name)) {
                open.append(-1);
            } else if (name == u"item" || name == u"sku") {
                lines.append(name == u"item" ? itemLine : skuLine);
                open.append(-1);
            } else {
                QString line;
                // Room for a typical value, so that adding the text does not reallocate.
                line.reserve(name.size() + 3 + 48);
                line += u'<';
                line += name;
                line += u">=";
                lines.append(std::move(line));
                open.append(lines.size() - 1);
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Text goes to the innermost open element only if it wrote a line; whitespace-only
            // text is layout. For example, <item><title>A &amp; B</title></item> yields the item
            // separator and "<title>=A & B".
            if (!open.isEmpty() && open.constLast() >= 0 && !reader.isWhitespace())
                lines[open.constLast()] += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            open.removeLast();
            break;
        default:
            break;
        }
    }
    // The lines read before the error stay in the result.
    if (reader.hasError()) {
        result.error = u"line %1, column %2: %3"_s.arg(reader.lineNumber())
                           .arg(reader.columnNumber())
                           .arg(reader.errorString());
    }
    return result;
}

QString joined(const QStringList &lines)
{
    // Two extra characters per line for the CR LF, so the single reserve covers the whole text.
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

QList<Item> cutItems(const QString &joinedLines)
{
    const QString skuLine = skuSeparator();
    QStringList pieces = Text::splitByMarker(joinedLines, itemSeparator());
    // The first piece is the text before the first item separator, such as the document element's
    // line.
    pieces.removeFirst();
    QList<Item> items;
    items.reserve(pieces.size());
    for (const QString &piece : std::as_const(pieces)) {
        QStringList parts = Text::splitByMarker(piece, skuLine);
        Item item;
        // Lines before the first SKU separator belong to the item itself; the rest are its SKUs in
        // order.
        item.itemPart = parts.takeFirst();
        item.skuParts = std::move(parts);
        items.append(std::move(item));
    }
    return items;
}

QString value(const QString &part, const QString &name)
{
    // The "=" right after the name keeps "<num>=" from matching "<num_iid>=". For
    // "<title>=Shoe\r\n" the value is "Shoe".
    return Text::between(part, u'<' + name + u">="_s, u"\r"_s);
}

} // namespace FlatReply
