#pragma once

#include "api/SkuElement.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

// The items and SKUs of a reply of the own shop's item reads, each element by name with its
// text (entities resolved); the first of a repeated name counts.
namespace TargetItemReply {

// The child elements of an <item> or a <sku> that a row is made of (the one SKU reader's).
using Fields = SkuElement::Fields;

struct Item
{
    Fields fields;
    QList<Fields> skus;
};

struct Content
{
    QList<Item> items;  // <item> elements with their <sku> children (the seller list)
    QList<Fields> skus; // <sku> elements outside an item (the SKU read)
};

// False, with the reason, when the text is not one whole, well-formed XML document whose
// document element is a response.
bool read(const QString &text, Content *content, QString *error);

// The alias of each "pid:vid" key in an item's alias text "pid:vid:alias;...".
QHash<QString, QString> aliases(const QString &propertyAlias);

// The item's own code from its property names: the value of "货号", else "款号", else "型号".
QString codeFromProps(const QString &propsName);

// Colour and size of a SKU when aliases are used: the first property's alias, else its
// "颜色分类" or "颜色" value; the size is the last property without its size names.
QString aliasedColour(const QString &propertiesName, const QHash<QString, QString> &aliases);
QString lastPropertySize(const QString &propertiesName);

} // namespace TargetItemReply
