#pragma once

#include <array>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

// The items and SKUs of a reply of the own shop's item reads, each element by name with its
// text (entities resolved); the first of a repeated name counts.
namespace TargetItemReply {

// The child elements of an <item> or a <sku> that a row is made of, each with its text; other
// elements are passed over. A fixed table: a reply holds hundreds of SKUs.
class Fields
{
public:
    QString value(QStringView name) const
    {
        const int index = indexOf(name);
        return index < 0 ? QString() : m_values[std::size_t(index)];
    }
    // Keeps the text of `name` unless the name is not read or was seen already.
    bool wants(QStringView name) const
    {
        const int index = indexOf(name);
        return index >= 0 && !m_seen[std::size_t(index)];
    }
    void set(QStringView name, const QString &text);
    // The name of a value holding U+FFFD (a byte that was not UTF-8), empty when none.
    QString undecodable() const;

private:
    static constexpr std::array<QStringView, 15> kNames{
        u"num_iid",    u"sku_id",     u"quantity",       u"price",          u"properties_name",
        u"properties", u"outer_id",   u"barcode",        u"title",          u"nick",
        u"props_name", u"is_fenxiao", u"approve_status", u"property_alias", u"num"};

    static int indexOf(QStringView name)
    {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (kNames[i] == name)
                return int(i);
        }
        return -1;
    }

    std::array<QString, kNames.size()> m_values;
    std::array<bool, kNames.size()> m_seen{};
};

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
