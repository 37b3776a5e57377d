#include "target/TargetItemReply.h"

#include "api/ReplyDocument.h"
#include "store/TextHelpers.h"

#include <QXmlStreamReader>

namespace TargetItemReply {

void Fields::set(QStringView name, const QString &text)
{
    const int index = indexOf(name);
    if (index < 0)
        return;
    m_values[std::size_t(index)] = text;
    m_seen[std::size_t(index)] = true;
}

QString Fields::undecodable() const
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (m_values[i].contains(QChar::ReplacementCharacter))
            return kNames[i].toString();
    }
    return {};
}

namespace {

Fields readFields(QXmlStreamReader &reader, QList<Fields> *skus)
{
    Fields fields;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (skus && name == u"skus") {
            while (reader.readNextStartElement()) {
                if (reader.name() == u"sku")
                    skus->append(readFields(reader, nullptr));
                else
                    reader.skipCurrentElement();
            }
            continue;
        }
        if (fields.wants(name)) {
            // Copied first: reading the text moves the reader on.
            const QString key = name.toString();
            fields.set(key, reader.readElementText(QXmlStreamReader::IncludeChildElements));
        } else {
            reader.skipCurrentElement();
        }
    }
    return fields;
}

// The value after `marker` up to the next ";" of `text` (which ends with ";").
QString valueAfter(const QString &text, const QString &marker)
{
    return Text::between(text, marker, QStringLiteral(";"));
}

} // namespace

bool read(const QString &text, Content *content, QString *error)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 0 && !reader.name().endsWith(u"_response")) {
                *error = QStringLiteral("the document is <%1>, not a response")
                             .arg(reader.name().toString());
                return false;
            }
            if (reader.name() == u"item") {
                Item item;
                item.fields = readFields(reader, &item.skus);
                content->items.append(item);
                continue;
            }
            if (reader.name() == u"sku") {
                content->skus.append(readFields(reader, nullptr));
                continue;
            }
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

QHash<QString, QString> aliases(const QString &propertyAlias)
{
    QHash<QString, QString> table;
    for (const QString &entry : propertyAlias.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype first = entry.indexOf(u':');
        const qsizetype second = first < 0 ? -1 : entry.indexOf(u':', first + 1);
        if (second < 0)
            continue;
        table.insert(Text::trimmed(entry.left(second)), entry.mid(second + 1));
    }
    return table;
}

QString codeFromProps(const QString &propsName)
{
    const QString props = propsName + u';';
    for (const QString &marker :
         {QStringLiteral("货号:"), QStringLiteral("款号:"), QStringLiteral("型号:")}) {
        const QString code = valueAfter(props, marker);
        if (!code.isEmpty())
            return code;
    }
    return {};
}

QString aliasedColour(const QString &propertiesName, const QHash<QString, QString> &aliases)
{
    const QString names = propertiesName + u';';
    const qsizetype first = names.indexOf(u':');
    const qsizetype second = first < 0 ? -1 : names.indexOf(u':', first + 1);
    const QString key = Text::trimmed(second < 0 ? names : names.left(second));
    QString colour = aliases.value(key, key);
    colour.remove(u'\n');
    if (colour.contains(u':')) {
        colour = valueAfter(names, QStringLiteral("颜色分类:"));
        if (colour.isEmpty())
            colour = valueAfter(names, QStringLiteral("颜色:"));
    }
    return colour;
}

QString lastPropertySize(const QString &propertiesName)
{
    const qsizetype colons = propertiesName.count(u':');
    qsizetype at = -1;
    for (qsizetype i = 0; i < colons - 1; ++i)
        at = propertiesName.indexOf(u':', at + 1);
    QString size = colons < 2 ? propertiesName : propertiesName.mid(at + 1);
    static const char *const kNames[] = {
        "参考身高:", "鞋码:", "尺码:", "容量:", "型号:", "适用年龄:", "（成人）"};
    for (const char *name : kNames)
        size.remove(QString::fromUtf8(name));
    return size;
}

} // namespace TargetItemReply
