#include "api/ReplyDocument.h"

#include "store/TextHelpers.h"

#include <QSet>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace ReplyDocument {

namespace {

// The element a list container may hold, empty for other elements.
QStringView listElementOf(QStringView name)
{
    if (name == u"skus")
        return u"sku";
    if (name == u"items")
        return u"item";
    return {};
}

QString checkDocument(const QString &text, const QString &expectedElement,
                      const QStringList &askedItems)
{
    const QSet<QString> asked(askedItems.cbegin(), askedItems.cend());
    QXmlStreamReader reader(text);
    bool rootSeen = false;
    // For each open element, the element it may hold when it is a list, else empty.
    QVarLengthArray<QStringView, 16> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!open.isEmpty())
                open.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (!rootSeen) {
            rootSeen = true;
            if (name != expectedElement && name != u"error_response")
                return u"the document element is <"_s + name.toString() + u'>';
        }
        if (!open.isEmpty() && !open.last().isEmpty() && name != open.last()) {
            return u"a list of <"_s + open.last().toString() + u"> holds <"_s + name.toString() +
                   u'>';
        }
        if (!asked.isEmpty() && name == u"num_iid") {
            // Reads on to the end tag: nothing is pushed for it.
            const QString id =
                Text::trimmed(reader.readElementText(QXmlStreamReader::IncludeChildElements));
            if (!id.isEmpty() && !asked.contains(id)) {
                return u"the reply names item "_s + id.left(40) +
                       u", which its request did not ask for"_s;
            }
            continue;
        }
        open.append(listElementOf(name));
    }
    if (reader.hasError()) {
        return reader.errorString() + u" (line "_s + QString::number(reader.lineNumber()) +
               u", column "_s + QString::number(reader.columnNumber()) + u')';
    }
    // The reader ends without an error only after a complete document element.
    return rootSeen ? QString() : u"no document element"_s;
}

} // namespace

Reading read(const QByteArray &body, const QString &expectedElement, const QStringList &askedItems)
{
    Reading reading;
    if (body.isEmpty()) {
        reading.problem = u"empty body"_s;
        return reading;
    }
    // Stateless: a multi-byte sequence cut off at the end is an error, not pending input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError()) {
        reading.problem = u"invalid UTF-8"_s;
        return reading;
    }
    reading.problem = checkDocument(text, expectedElement, askedItems);
    reading.text = std::move(text);
    return reading;
}

QStringList askedItems(const QString &numIids)
{
    QStringList items;
    for (const QString &id : numIids.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = Text::trimmed(id);
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

QString errorText(const QXmlStreamReader &reader)
{
    return QStringLiteral("%1 (line %2, column %3)")
        .arg(reader.errorString())
        .arg(reader.lineNumber())
        .arg(reader.columnNumber());
}

} // namespace ReplyDocument
