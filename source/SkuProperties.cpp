#include "source/SkuProperties.h"

#include "store/TextHelpers.h"

namespace SkuProperties {

namespace {
const QString kColour = QStringLiteral("颜色");

QString afterMarker(const QString &text, const QString &marker)
{
    return Text::between(text, marker, QString());
}

QString colourOf(const QString &p)
{
    QString colour = Text::between(p, QStringLiteral("颜色分类:"), QStringLiteral(";"));
    if (colour.isEmpty())
        colour = Text::between(p, QStringLiteral("颜色:"), QStringLiteral(";"));
    if (colour.isEmpty())
        colour = afterMarker(p, QStringLiteral("颜色分类:"));
    if (colour.isEmpty())
        colour = afterMarker(p, QStringLiteral("颜色:"));
    return colour;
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
        QString size = afterMarker(p, marker);
        size.remove(QStringLiteral("（成人）"));
        const qsizetype semicolon = size.indexOf(u';');
        if (semicolon >= 0)
            size.truncate(semicolon);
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
            QString alias = Text::between(a, key + u':', QStringLiteral(";"));
            if (alias.isEmpty())
                alias = afterMarker(a, key + u':');
            result.colour = alias;
        }
    }
    result.size = sizeOf(p);
    return result;
}

} // namespace SkuProperties
