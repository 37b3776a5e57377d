/*
 * Maps each ApiMethod to one record of gateway method name, `fields` value and session rule, kept
 * in a single switch so the three cannot drift apart. The public accessors each return one member
 * of that record, and responseElement derives the reply's document element from the name. Reads
 * carry a field list and send the session only when it is set; writes carry no fields and always
 * send it.
 */
#include "api/ApiMethod.h"

using namespace Qt::StringLiterals;

namespace ApiMethods {

namespace {

// One row of the table: the name goes out as the method, `fields` is empty for writes, and
// `session` picks the SessionRule.
struct MethodInfo
{
    QString name;
    QString fields;
    SessionRule session;
};

// Items without SKU detail (the shop lists) and the full target download differ only here.
const QString kListFields = u"nick,approve_status,title,outer_id,num_iid"_s;

// Every enumerator returns from the switch, so Q_UNREACHABLE is hit only by a value outside the
// enum.
MethodInfo info(ApiMethod method)
{
    switch (method) {
    case ApiMethod::ItemSkusGet:
        return {u"taobao.item.skus.get"_s,
                u"sku_id,num_iid,properties,quantity,price,properties_name,barcode,change_prop"_s,
                SessionRule::WhenSet};
    case ApiMethod::ItemsOnsaleGet:
        return {u"taobao.items.onsale.get"_s, kListFields, SessionRule::WhenSet};
    case ApiMethod::ItemsInventoryGet:
        return {u"taobao.items.inventory.get"_s, kListFields, SessionRule::WhenSet};
    case ApiMethod::ItemsSellerListGet:
        return {u"taobao.items.seller.list.get"_s,
                u"nick,props_name,approve_status,title,num,price,property_alias,outer_id,num_iid,"
                u"sku.sku_id,sku.properties_name,sku.properties,sku.quantity,sku.price,"
                u"sku.outer_id,is_fenxiao"_s,
                SessionRule::WhenSet};
    case ApiMethod::ItemQuantityUpdate:
        return {u"taobao.item.quantity.update"_s, {}, SessionRule::Always};
    case ApiMethod::ItemSkuUpdate:
        return {u"taobao.item.sku.update"_s, {}, SessionRule::Always};
    case ApiMethod::ItemPriceUpdate:
        return {u"taobao.item.price.update"_s, {}, SessionRule::Always};
    case ApiMethod::ItemUpdateListing:
        return {u"taobao.item.update.listing"_s, {}, SessionRule::Always};
    case ApiMethod::ItemUpdateDelisting:
        return {u"taobao.item.update.delisting"_s, {}, SessionRule::Always};
    case ApiMethod::SkusQuantityUpdate:
        return {u"taobao.skus.quantity.update"_s, {}, SessionRule::Always};
    case ApiMethod::ItemsListGet:
        return {u"taobao.items.list.get"_s, u"num_iid,title,outer_id,num,price,approve_status"_s,
                SessionRule::WhenSet};
    }
    Q_UNREACHABLE();
}

} // namespace

QString name(ApiMethod method)
{
    return info(method).name;
}
QString fields(ApiMethod method)
{
    return info(method).fields;
}
SessionRule sessionRule(ApiMethod method)
{
    return info(method).session;
}

// Drops the seven-character "taobao." prefix when present, turns dots into underscores and appends
// "_response". For example "taobao.items.onsale.get" becomes "items_onsale_get_response". A name
// without the prefix is kept whole.
QString responseElement(ApiMethod method)
{
    QString element = name(method);
    if (element.startsWith(u"taobao."))
        element.remove(0, 7);
    element.replace(u'.', u'_');
    return element + u"_response"_s;
}

} // namespace ApiMethods
