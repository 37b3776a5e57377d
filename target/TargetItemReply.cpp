/*
 * Parses the replies of the own shop's item and SKU reads into Content, and pulls codes, colours
 * and sizes out of the property texts. read hands each element that SkuElement's response walker
 * meets to a callback. An <item> becomes an Item, whose nested <skus> list readFields collects. A
 * <sku> outside an item goes to Content::skus. Any other element is refused back to the walker.
 * The helpers work on ";"-separated "name:value" texts. codeFromProps and aliasedColour append a
 * ";" so that the last entry also has the end marker valueAfter looks for.
 */
#include "target/TargetItemReply.h"

#include "store/TextHelpers.h"

#include <QXmlStreamReader>

namespace TargetItemReply {

namespace {

// An item's fields and, when `skus` is given, the <sku> elements of its <skus>.
Fields readFields(QXmlStreamReader &reader, QList<Fields> *skus)
{
    // The callback takes a child only when `skus` is given and the child is <skus>, returning true
    // once it has read the whole list. For any other child it returns false and leaves the child
    // to SkuElement::read.
    return SkuElement::read(reader, {}, [skus](QXmlStreamReader &nested) {
        if (!skus || nested.name() != u"skus")
            return false;
        // Children of <skus> other than <sku> are skipped whole, so the reader ends at the close
        // of the list.
        while (nested.readNextStartElement()) {
            if (nested.name() == u"sku")
                skus->append(SkuElement::read(nested));
            else
                nested.skipCurrentElement();
        }
        return true;
    });
}

// The value after `marker` up to the next ";" of `text` (which ends with ";").
QString valueAfter(const QString &text, const QString &marker)
{
    return Text::between(text, marker, QStringLiteral(";"));
}

} // namespace

bool read(const QString &text, Content *content, QString *error)
{
    return SkuElement::walkResponse(
        text,
        [content](QXmlStreamReader &reader) {
            if (reader.name() == u"item") {
                Item item;
                item.fields = readFields(reader, &item.skus);
                content->items.append(item);
                return true;
            }
            if (reader.name() == u"sku") {
                content->skus.append(readFields(reader, nullptr));
                return true;
            }
            return false;
        },
        error);
}

QHash<QString, QString> aliases(const QString &propertyAlias)
{
    QHash<QString, QString> table;
    for (const QString &entry : propertyAlias.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype first = entry.indexOf(u':');
        // Only the second colon matters: "1627207:28341:Black" gives the key "1627207:28341" and
        // the alias "Black". An entry with fewer than two colons is dropped. A repeated key keeps
        // the alias of its last entry, because insert replaces.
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
        // The markers are tried in order, and the first with a non-empty value wins; an empty
        // value for one marker falls through to the next.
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
    // The key is the first property's "pid:vid", the text up to the second colon. With fewer than
    // two colons, the whole text is the key, trailing ";" included.
    const QString key = Text::trimmed(second < 0 ? names : names.left(second));
    QString colour = aliases.value(key, key);
    colour.remove(u'\n');
    // A colour that still holds ':' is not usable, typically because no alias matched and the key
    // itself came back. The named colour value is taken instead, and it may be empty.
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
    // The loop stops at the second-to-last colon, so the last "name:value" pair is kept. For
    // "p1:v1:Colour:Black;p2:v2:Size:M" (six colons), five steps reach the colon after "v2",
    // leaving "Size:M". Stripping the size names then leaves the value.
    for (qsizetype i = 0; i < colons - 1; ++i)
        at = propertiesName.indexOf(u':', at + 1);
    // With fewer than two colons the whole text is kept, and only the size names are removed from
    // it.
    QString size = colons < 2 ? propertiesName : propertiesName.mid(at + 1);
    static const char *const kNames[] = {
        "参考身高:", "鞋码:", "尺码:", "容量:", "型号:", "适用年龄:", "（成人）"};
    for (const char *name : kNames)
        size.remove(QString::fromUtf8(name));
    return size;
}

} // namespace TargetItemReply
