#include "api/ReplyDocument.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace ReplyDocument {

namespace {

QString checkDocument(const QString &text, const QString &expectedElement)
{
    QXmlStreamReader reader(text);
    bool rootSeen = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || rootSeen)
            continue;
        rootSeen = true;
        const QStringView root = reader.name();
        if (root != expectedElement && root != u"error_response")
            return u"the document element is <"_s + root.toString() + u'>';
    }
    if (reader.hasError()) {
        return reader.errorString() + u" (line "_s + QString::number(reader.lineNumber()) +
               u", column "_s + QString::number(reader.columnNumber()) + u')';
    }
    // The reader ends without an error only after a complete document element.
    return rootSeen ? QString() : u"no document element"_s;
}

} // namespace

Reading read(const QByteArray &body, const QString &expectedElement)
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
    reading.problem = checkDocument(text, expectedElement);
    reading.text = std::move(text);
    return reading;
}

} // namespace ReplyDocument
