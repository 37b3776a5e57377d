#pragma once

#include <QString>

// Colour and size of a SKU from its property text "pid:vid:name:value;..." and the item's
// alias text "pid:vid:alias;...".
struct SkuColourSize
{
    QString colour;
    QString size;
};

namespace SkuProperties {

// `useAliases`: the user allows alias names for colours (the option "下载时不使用别名属性" is
// off). Sizes never use aliases.
SkuColourSize split(const QString &propertiesName, const QString &propertyAlias, bool useAliases);

} // namespace SkuProperties
