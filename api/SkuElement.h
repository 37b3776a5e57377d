#pragma once

#include <array>
#include <functional>

#include <QString>
#include <QStringView>

class QXmlStreamReader;

// The one reader of a marketplace <sku> (and <item>) element, for both shops' downloads: the
// child elements a row is made of, each with its text (entities resolved, CDATA as text), and
// the rules that decide whether a SKU can be written.
namespace SkuElement {

// The child elements kept, each by name; other elements are passed over, and the first of a
// repeated name counts. A fixed table: a reply holds thousands of SKUs.
class Fields
{
public:
    static constexpr std::array<QStringView, 15> kNames{
        u"num_iid",    u"sku_id",     u"quantity",       u"price",          u"properties_name",
        u"properties", u"outer_id",   u"barcode",        u"title",          u"nick",
        u"props_name", u"is_fenxiao", u"approve_status", u"property_alias", u"num"};

    // Keeps every name of kNames.
    Fields() = default;
    // Keeps only `names` (each one of kNames): a side reads no more than it writes.
    explicit Fields(std::initializer_list<QStringView> names);

    QString value(QStringView name) const
    {
        const int index = indexOf(name);
        return index < 0 ? QString() : m_values[std::size_t(index)];
    }
    // Keeps the text of `name` unless the name is not kept or was seen already.
    bool wants(QStringView name) const
    {
        const int index = indexOf(name);
        return index >= 0 && m_kept[std::size_t(index)] && !m_seen[std::size_t(index)];
    }
    void set(QStringView name, const QString &text);
    // The name of a value holding U+FFFD (a byte that was not UTF-8), empty when none.
    QString undecodable() const;

private:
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
    std::array<bool, kNames.size()> m_kept = keepAll();

    static constexpr std::array<bool, kNames.size()> keepAll()
    {
        std::array<bool, kNames.size()> all{};
        all.fill(true);
        return all;
    }
};

// Reads the children of the element the reader is at into a copy of `kept`, up to the
// element's end. `nested` (may be empty) is offered each child first: when it returns true it
// has read that child to its end.
using Nested = std::function<bool(QXmlStreamReader &reader)>;
Fields read(QXmlStreamReader &reader, const Fields &kept = {}, const Nested &nested = {});

// Walks a reply: `element` is offered every start element below the document element and
// returns true when it has read it to its end. False, with the reason, when the text is not
// one whole, well-formed XML document whose document element is a response.
bool walkResponse(const QString &text, const Nested &element, QString *error);

// Whether a SKU must name its item: a SKU read on its own does, a SKU inside its <item>
// takes the item's.
enum class ItemId { Required, FromItem };

// Why a SKU cannot be written, empty when it can: a byte that was not UTF-8, no num_iid (when
// required), a sku_id, quantity or price that does not read.
QString unreadableReason(const Fields &sku, ItemId itemId);

} // namespace SkuElement
