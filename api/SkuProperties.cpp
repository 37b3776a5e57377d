#include "api/SkuProperties.h"

#include "store/TextHelpers.h"

namespace SkuProperties {

namespace {
const QString kColour = QStringLiteral("颜色");

QString afterMarker(const QString &text, const QString &marker)
{
    return Text::between(text, marker, QString());
}

// The value after `marker` up to the next ";" or the end of the text. An empty value stays
// empty: it never runs on into the next property.
QString valueAfter(const QString &text, const QString &marker)
{
    const QString rest = afterMarker(text, marker);
    const qsizetype semicolon = rest.indexOf(u';');
    return semicolon < 0 ? rest : rest.left(semicolon);
}

QString colourOf(const QString &p)
{
    const QString colour = valueAfter(p, QStringLiteral("颜色分类:"));
    return colour.isEmpty() ? valueAfter(p, QStringLiteral("颜色:")) : colour;
}

// The pid:vid of the colour property: the first property when it is the colour, else the
// second property's first two fields. Empty when there is no such key (a first property named
// "机身颜色", say): an empty key must never match an alias.
QString colourKey(const QString &p)
{
    const QString first = p.section(u';', 0, 0);
    if (first.contains(kColour))
        return Text::between(first, QString(), QStringLiteral(":颜色"));
    const QString second = p.section(u';', 1, 1);
    const QString pid = second.section(u':', 0, 0);
    const QString vid = second.section(u':', 1, 1);
    return pid.isEmpty() || vid.isEmpty() ? QString() : pid + u':' + vid;
}

QString sizeOf(const QString &p)
{
    static const char *const kSizeNames[] = {
        "参考身高:", "鞋码:", "尺码:", "容量:", "型号:", "适用年龄:"};
    for (const char *name : kSizeNames) {
        const QString marker = QString::fromUtf8(name);
        if (!p.contains(marker))
            continue;
        QString size = valueAfter(p, marker);
        size.remove(QStringLiteral("（成人）"));
        return size;
    }
    return {};
}
} // namespace

SkuColourSize split(const QString &p, const QString &a, bool useAliases)
{
    SkuColourSize result;
    if (p.contains(kColour)) {
        result.colour = colourOf(p);
        const QString key = colourKey(p);
        if (useAliases && !key.isEmpty() && a.contains(key)) {
            result.colour = valueAfter(a, key + u':');
        }
    }
    result.size = sizeOf(p);
    return result;
}

} // namespace SkuProperties
