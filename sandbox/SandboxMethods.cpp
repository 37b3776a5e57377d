/*
 * Serves the marketplace API methods against the in-memory SandboxState. call dispatches on the
 * method name to one handler per method; each handler validates its parameters, fails with an
 * ApiError at the first problem, and otherwise builds a tree of SandboxReplyNode values. Reads
 * choose item and SKU fields from the comma-separated fields argument through SandboxFieldSet,
 * itemNode and skuNode. Writes first resolve their item with ownedItem, which checks that it
 * exists and that the session's shop owns it, then change the state in place. Modification stamps
 * use a fixed UTC+8 clock.
 */
#include "sandbox/SandboxMethods.h"

#include <optional>

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Each entry pairs a method name with a flag that find passes on; the flag is false only for the
// two reads whose handlers below never touch call.session.
constexpr SandboxMethods::Spec kMethods[] = {
    {"taobao.item.skus.get", false},        {"taobao.items.onsale.get", true},
    {"taobao.items.inventory.get", true},   {"taobao.items.seller.list.get", true},
    {"taobao.item.quantity.update", true},  {"taobao.item.sku.update", true},
    {"taobao.item.price.update", true},     {"taobao.item.update.listing", true},
    {"taobao.item.update.delisting", true}, {"taobao.skus.quantity.update", true},
    {"taobao.items.list.get", false},
};

// Caps on how many IDs a num_iids list may hold per method; a longer list makes the argument
// invalid.
constexpr int kMaxSkusGetIds = 40;
constexpr int kMaxSellerListIds = 20;
constexpr int kMaxItemsListIds = 20;
// Page defaults and the largest page_size that itemList accepts.
constexpr int kDefaultPageSize = 40;
constexpr int kMaxPageSize = 200;

SandboxMethods::Result failure(const ApiError &error)
{
    return {false, {}, error};
}
SandboxMethods::Result success(const QList<SandboxReplyNode> &content)
{
    return {true, content, {}};
}

QString marketplaceNow()
{
    // A fixed UTC+8 offset keeps the modified stamps independent of the host's time zone.
    return QDateTime::currentDateTimeUtc()
        .toTimeZone(QTimeZone(8 * 3600))
        .toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

bool isDigits(const QString &text)
{
    // At most 18 digits keeps every accepted ID inside qint64, so toLongLong cannot overflow;
    // signs, spaces and empty text are refused.
    static const QRegularExpression digits(u"^\\d{1,18}$"_s);
    return digits.match(text).hasMatch();
}

bool isInteger(const QString &text, int *value)
{
    // An optional minus sign and at most nine digits always fit an int, e.g. -999999999, so toInt
    // cannot overflow.
    static const QRegularExpression integer(u"^-?\\d{1,9}$"_s);
    if (!integer.match(text).hasMatch())
        return false;
    *value = text.toInt();
    return true;
}

// The requested `fields`, split into item fields and SKU fields ("sku.quantity" or the SKU
// fields of item.skus.get).
struct SandboxFieldSet
{
    QSet<QString> names;
    bool has(const QString &name) const { return names.contains(name); }

    // With a prefix, only names starting with it are kept, stripped of it: "sku.quantity,title"
    // with prefix "sku." gives {quantity}. Without a prefix every trimmed name is kept, including
    // the empty one a trailing comma leaves.
    static SandboxFieldSet parse(const QString &text, const QString &prefix = {})
    {
        SandboxFieldSet set;
        for (const QString &raw : text.split(u',')) {
            const QString name = raw.trimmed();
            if (prefix.isEmpty())
                set.names.insert(name);
            else if (name.startsWith(prefix))
                set.names.insert(name.mid(prefix.size()));
        }
        return set;
    }
};

// Fields are written in name order; this keeps "title" after "skus" inside an item, as the
// marketplace's own item replies have it.
SandboxReplyNode skuNode(const SandboxSku &sku, qint64 numIid, const SandboxFieldSet &fields)
{
    QList<SandboxReplyNode> out;
    // Only requested fields are emitted; a requested name that no field has simply matches
    // nothing.
    auto add = [&](const QString &name, const SandboxReplyNode &node) {
        if (fields.has(name))
            out.append(node);
    };
    add(u"barcode"_s, SandboxReplyNode::text(u"barcode"_s, sku.barcode));
    add(u"num_iid"_s, SandboxReplyNode::number(u"num_iid"_s, numIid));
    add(u"outer_id"_s, SandboxReplyNode::text(u"outer_id"_s, sku.outerId));
    // Prices are kept as integer cents and rendered through Price::format.
    add(u"price"_s, SandboxReplyNode::text(u"price"_s, Price::format(sku.priceCents)));
    add(u"properties"_s, SandboxReplyNode::text(u"properties"_s, sku.properties));
    add(u"properties_name"_s, SandboxReplyNode::text(u"properties_name"_s, sku.propertiesName));
    add(u"quantity"_s, SandboxReplyNode::number(u"quantity"_s, sku.quantity));
    add(u"sku_id"_s, SandboxReplyNode::number(u"sku_id"_s, sku.skuId));
    return SandboxReplyNode::object(u"sku"_s, out);
}

SandboxReplyNode itemNode(const SandboxItem &item, const QString &nick,
                          const SandboxFieldSet &fields, const SandboxFieldSet &skuFields)
{
    QList<SandboxReplyNode> out;
    auto add = [&](const QString &name, const SandboxReplyNode &node) {
        if (fields.has(name))
            out.append(node);
    };
    add(u"approve_status"_s, SandboxReplyNode::text(u"approve_status"_s, item.approveStatus));
    add(u"is_fenxiao"_s, SandboxReplyNode::number(u"is_fenxiao"_s, item.isFenxiao));
    add(u"nick"_s, SandboxReplyNode::text(u"nick"_s, nick));
    add(u"num"_s, SandboxReplyNode::number(u"num"_s, item.num));
    add(u"num_iid"_s, SandboxReplyNode::number(u"num_iid"_s, item.numIid));
    add(u"outer_id"_s, SandboxReplyNode::text(u"outer_id"_s, item.outerId));
    add(u"price"_s, SandboxReplyNode::text(u"price"_s, Price::format(item.priceCents)));
    add(u"property_alias"_s, SandboxReplyNode::text(u"property_alias"_s, item.propertyAlias));
    add(u"props_name"_s, SandboxReplyNode::text(u"props_name"_s, item.propsName));
    // The skus list appears only when some "sku." field was requested, and then it holds every SKU
    // of the item; its place between the other fields keeps the name order.
    if (!skuFields.names.isEmpty()) {
        QList<SandboxReplyNode> skus;
        for (const SandboxSku &sku : item.skus)
            skus.append(skuNode(sku, item.numIid, skuFields));
        out.append(SandboxReplyNode::list(u"skus"_s, skus));
    }
    add(u"title"_s, SandboxReplyNode::text(u"title"_s, item.title));
    return SandboxReplyNode::object(u"item"_s, out);
}

// "num_iids": up to `limit` item IDs joined by ",".
bool parseIdList(const QString &text, int limit, QList<qint64> *ids)
{
    // Empty parts are skipped, so "1,,2," yields two IDs, while any non-numeric part refuses the
    // whole list.
    for (const QString &raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QString id = raw.trimmed();
        if (!isDigits(id))
            return false;
        ids->append(id.toLongLong());
    }
    // A list of commas alone, or one longer than limit, is refused; repeated IDs are kept.
    return !ids->isEmpty() && ids->size() <= limit;
}

// The `fields` and `num_iids` arguments of the item reads, or the error that refuses the call.
std::optional<ApiError> readItemRequest(const SandboxCall &call, int limit, QString *fields,
                                        QList<qint64> *ids)
{
    *fields = call.value(u"fields"_s);
    // fields is checked before num_iids, so a call missing both reports fields.
    if (fields->isEmpty())
        return SandboxErrors::missingArgument(u"fields"_s);
    const QString idText = call.value(u"num_iids"_s);
    if (idText.isEmpty())
        return SandboxErrors::missingArgument(u"num_iids"_s);
    if (!parseIdList(idText, limit, ids))
        return SandboxErrors::invalidArgument(u"num_iids"_s);
    return std::nullopt;
}

QSet<QString> propertySet(const QString &properties)
{
    QSet<QString> set;
    // Order and surrounding spaces do not matter: "a;b" and " b ; a" give the same set.
    for (const QString &pair : properties.split(u';', Qt::SkipEmptyParts))
        set.insert(pair.trimmed());
    return set;
}

// The marketplace keeps an SKU's price within 10 % of the item's main price.
bool withinTenPercent(qint64 skuCents, qint64 mainCents)
{
    // Multiplying instead of dividing keeps integer cents exact: with a main price of 10000 cents
    // the SKU may cost from 9000 to 11000 inclusive.
    return skuCents * 10 >= mainCents * 9 && skuCents * 10 <= mainCents * 11;
}

} // namespace

const SandboxMethods::Spec *SandboxMethods::find(const QString &method)
{
    // Linear search over the fixed table, returning a pointer into it or null for an unknown name.
    for (const Spec &spec : kMethods) {
        if (method == QLatin1StringView(spec.name))
            return &spec;
    }
    return nullptr;
}

SandboxMethods::SandboxMethods(SandboxState &state, int skuBatchLimit)
    : m_state(state)
    , m_skuBatchLimit(skuBatchLimit)
{
}

// The onsale and inventory reads share itemList and differ only in the approve status they list;
// listing and delisting share setListing.
SandboxMethods::Result SandboxMethods::call(const SandboxCall &call)
{
    const QString &m = call.method;
    if (m == u"taobao.item.skus.get")
        return skusGet(call);
    if (m == u"taobao.items.onsale.get")
        return itemList(call, u"onsale"_s);
    if (m == u"taobao.items.inventory.get")
        return itemList(call, u"instock"_s);
    if (m == u"taobao.items.seller.list.get")
        return sellerListGet(call);
    if (m == u"taobao.items.list.get")
        return itemsListGet(call);
    if (m == u"taobao.item.quantity.update")
        return quantityUpdate(call);
    if (m == u"taobao.skus.quantity.update")
        return skusQuantityUpdate(call);
    if (m == u"taobao.item.sku.update")
        return skuUpdate(call);
    if (m == u"taobao.item.price.update")
        return priceUpdate(call);
    if (m == u"taobao.item.update.listing")
        return setListing(call, true);
    if (m == u"taobao.item.update.delisting")
        return setListing(call, false);
    return failure(SandboxErrors::invalidMethod());
}

SandboxMethods::Result SandboxMethods::skusGet(const SandboxCall &call)
{
    QString fieldText;
    QList<qint64> ids;
    if (const auto error = readItemRequest(call, kMaxSkusGetIds, &fieldText, &ids))
        return failure(*error);
    const SandboxFieldSet fields = SandboxFieldSet::parse(fieldText);
    QList<SandboxReplyNode> skus;
    // IDs are answered in request order; unknown IDs add nothing and a repeated ID repeats its
    // SKUs. No owner check is made here, so any shop's SKUs are returned.
    for (const qint64 id : std::as_const(ids)) {
        if (const SandboxItem *item = m_state.item(id)) {
            for (const SandboxSku &sku : item->skus)
                skus.append(skuNode(sku, item->numIid, fields));
        }
    }
    return success({SandboxReplyNode::list(u"skus"_s, skus)});
}

SandboxMethods::Result SandboxMethods::itemList(const SandboxCall &call,
                                                const QString &approveStatus)
{
    const QString fieldText = call.value(u"fields"_s);
    if (fieldText.isEmpty())
        return failure(SandboxErrors::missingArgument(u"fields"_s));
    int pageNo = 1;
    int pageSize = kDefaultPageSize;
    const QString pageNoText = call.value(u"page_no"_s);
    const QString pageSizeText = call.value(u"page_size"_s);
    // An absent page_no or page_size keeps its default; a present one must be a plain integer in
    // range.
    if (!pageNoText.isEmpty() && (!isInteger(pageNoText, &pageNo) || pageNo < 1))
        return failure(SandboxErrors::invalidArgument(u"page_no"_s));
    if (!pageSizeText.isEmpty() &&
        (!isInteger(pageSizeText, &pageSize) || pageSize < 1 || pageSize > kMaxPageSize))
        return failure(SandboxErrors::invalidArgument(u"page_size"_s));

    // Precondition: call.session must be non-null here.
    const SandboxMember *member = m_state.member(call.session->member);
    const SandboxShop *shop = member ? m_state.shop(member->shop) : nullptr;
    // A member without a shop, or naming a shop that does not exist, is treated as no seller.
    if (!shop)
        return failure(SandboxErrors::business(u"isv.user-not-seller"_s, u"当前用户不是卖家"_s));

    const QString keyword = call.value(u"q"_s).trimmed();
    QList<const SandboxItem *> matching;
    for (const SandboxItem &item : shop->items) {
        // The keyword is a case-insensitive substring match on the title; an empty q matches every
        // item with the status.
        if (item.approveStatus == approveStatus &&
            (keyword.isEmpty() || item.title.contains(keyword, Qt::CaseInsensitive)))
            matching.append(&item);
    }
    const SandboxFieldSet fields = SandboxFieldSet::parse(fieldText);
    QList<SandboxReplyNode> items;
    // Computed in 64 bits: page_no 3 with page_size 40 starts at index 80 and covers 80 to 119. A
    // page past the end is just empty, while total_results still counts every match.
    const qint64 first = qint64(pageNo - 1) * pageSize;
    for (qint64 i = first; i < matching.size() && i < first + pageSize; ++i)
        items.append(itemNode(*matching[i], shop->nick, fields, {}));
    return success({SandboxReplyNode::list(u"items"_s, items),
                    SandboxReplyNode::number(u"total_results"_s, matching.size())});
}

SandboxMethods::Result SandboxMethods::sellerListGet(const SandboxCall &call)
{
    QString fieldText;
    QList<qint64> ids;
    if (const auto error = readItemRequest(call, kMaxSellerListIds, &fieldText, &ids))
        return failure(*error);
    const SandboxMember *member = m_state.member(call.session->member);
    // The member's shop name serves as the nick compared against each item's owner.
    const QString nick = member ? member->shop : QString();

    const SandboxFieldSet fields = SandboxFieldSet::parse(fieldText);
    const SandboxFieldSet skuFields = SandboxFieldSet::parse(fieldText, u"sku."_s);
    QList<SandboxReplyNode> items;
    for (const qint64 id : std::as_const(ids)) {
        // Only the session's own items are returned; others are left out without an error.
        const SandboxItem *item = m_state.item(id);
        // Items of other shops and unknown IDs are dropped; a session without a shop gets an empty
        // list.
        if (item && !nick.isEmpty() && m_state.ownerOfItem(id) == nick)
            items.append(itemNode(*item, nick, fields, skuFields));
    }
    return success({SandboxReplyNode::list(u"items"_s, items)});
}

// Any shop's items, as their public pages show them: no session, no SKUs.
SandboxMethods::Result SandboxMethods::itemsListGet(const SandboxCall &call)
{
    QString fieldText;
    QList<qint64> ids;
    if (const auto error = readItemRequest(call, kMaxItemsListIds, &fieldText, &ids))
        return failure(*error);
    const SandboxFieldSet fields = SandboxFieldSet::parse(fieldText);
    QList<SandboxReplyNode> items;
    for (const qint64 id : std::as_const(ids)) {
        // An item that does not exist is left out without an error, as skus.get does.
        if (const SandboxItem *item = m_state.item(id))
            items.append(itemNode(*item, m_state.ownerOfItem(id), fields, {}));
    }
    return success({SandboxReplyNode::list(u"items"_s, items)});
}

// Resolves num_iid to an item the session's shop owns. It sets error and returns null at the first
// failing check, in this order: missing, non-numeric, unknown item, other owner. Every write
// method goes through it, so this order decides which error a caller sees.
SandboxItem *SandboxMethods::ownedItem(const SandboxCall &call, ApiError *error)
{
    const QString idText = call.value(u"num_iid"_s);
    if (idText.isEmpty()) {
        *error = SandboxErrors::missingArgument(u"num_iid"_s);
        return nullptr;
    }
    if (!isDigits(idText)) {
        *error = SandboxErrors::invalidArgument(u"num_iid"_s);
        return nullptr;
    }
    const qint64 id = idText.toLongLong();
    SandboxItem *item = m_state.item(id);
    if (!item) {
        *error = SandboxErrors::business(u"isv.item-not-exist"_s, u"商品不存在"_s);
        return nullptr;
    }
    const SandboxMember *member = m_state.member(call.session->member);
    if (!member || member->shop.isEmpty() || m_state.ownerOfItem(id) != member->shop) {
        *error = SandboxErrors::business(u"isv.invalid-permission"_s, u"无权操作他人的商品"_s);
        return nullptr;
    }
    return item;
}

SandboxMethods::Result SandboxMethods::quantityUpdate(const SandboxCall &call)
{
    ApiError error;
    SandboxItem *item = ownedItem(call, &error);
    if (!item)
        return failure(error);
    const QString quantityText = call.value(u"quantity"_s);
    if (quantityText.isEmpty())
        return failure(SandboxErrors::missingArgument(u"quantity"_s));
    int quantity = 0;
    if (!isInteger(quantityText, &quantity))
        return failure(SandboxErrors::invalidArgument(u"quantity"_s));
    // type 1 or no type replaces the quantity, type 2 adds to it, and any other value is refused.
    const QString type = call.value(u"type"_s);
    if (!type.isEmpty() && type != u"1" && type != u"2")
        return failure(SandboxErrors::invalidArgument(u"type"_s));
    const bool incremental = type == u"2";

    SandboxSku *sku = nullptr;
    const QString skuIdText = call.value(u"sku_id"_s);
    if (!skuIdText.isEmpty()) {
        if (!isDigits(skuIdText))
            return failure(SandboxErrors::invalidArgument(u"sku_id"_s));
        qint64 owner = 0;
        sku = m_state.sku(skuIdText.toLongLong(), &owner);
        // The SKU must exist and belong to this very item; an SKU of another item is answered as
        // not existing.
        if (!sku || owner != item->numIid)
            return failure(SandboxErrors::business(u"isv.sku-not-exist"_s, u"SKU不存在"_s));
    } else if (!item->skus.isEmpty()) {
        return failure(
            SandboxErrors::business(u"isv.invalid-parameter"_s, u"该商品有SKU,请指定sku_id"_s));
    }

    const int current = sku ? sku->quantity : item->num;
    // Added in 64 bits: current 5 with type 2 and quantity -3 gives 2, while quantity -7 would
    // give -2 and be refused.
    const qint64 result = incremental ? qint64(current) + quantity : quantity;
    if (result < 0)
        return failure(SandboxErrors::business(u"isv.invalid-parameter"_s, u"库存数量不能小于0"_s));
    if (sku) {
        sku->quantity = int(result);
        // After an SKU changes, the item's num is recounted so it stays the total of its SKUs.
        item->recountFromSkus();
    } else {
        item->num = int(result);
    }

    const QString modified = marketplaceNow();
    QList<SandboxReplyNode> fields{SandboxReplyNode::text(u"modified"_s, modified),
                                   SandboxReplyNode::number(u"num"_s, item->num),
                                   SandboxReplyNode::number(u"num_iid"_s, item->numIid)};
    // The reply nests an skus list only when an SKU was changed.
    if (sku) {
        fields.append(SandboxReplyNode::list(
            u"skus"_s, {SandboxReplyNode::object(
                           u"sku"_s, {SandboxReplyNode::text(u"modified"_s, modified),
                                      SandboxReplyNode::number(u"quantity"_s, sku->quantity),
                                      SandboxReplyNode::number(u"sku_id"_s, sku->skuId)})}));
    }
    return success({SandboxReplyNode::object(u"item"_s, fields)});
}

SandboxMethods::Result SandboxMethods::skusQuantityUpdate(const SandboxCall &call)
{
    ApiError error;
    SandboxItem *item = ownedItem(call, &error);
    if (!item)
        return failure(error);
    const QString pairsText = call.value(u"skuid_quantities"_s);
    if (pairsText.isEmpty())
        return failure(SandboxErrors::missingArgument(u"skuid_quantities"_s));
    const QString type = call.value(u"type"_s);
    if (!type.isEmpty() && type != u"1" && type != u"2")
        return failure(SandboxErrors::invalidArgument(u"type"_s));
    const bool incremental = type == u"2";

    struct Change
    {
        SandboxSku *sku;
        int quantity;
    };
    // Pairs are "sku_id:quantity" joined by ';', e.g. "11:5;12:-2"; an empty list or one with more
    // pairs than the batch limit is refused.
    const QStringList pairs = pairsText.split(u';', Qt::SkipEmptyParts);
    if (pairs.isEmpty() || pairs.size() > m_skuBatchLimit)
        return failure(SandboxErrors::invalidArgument(u"skuid_quantities"_s));
    QList<Change> changes;
    QSet<qint64> seen;
    for (const QString &pair : pairs) {
        const QString skuIdText = pair.section(u':', 0, 0).trimmed();
        // section takes everything after the first colon, so "11:5:9" gives the quantity text
        // "5:9", which isInteger then refuses.
        const QString quantityText = pair.section(u':', 1).trimmed();
        int quantity = 0;
        // A repeated SKU ID refuses the whole call, so one batch never changes an SKU twice.
        if (!isDigits(skuIdText) || !isInteger(quantityText, &quantity) ||
            seen.contains(skuIdText.toLongLong()))
            return failure(SandboxErrors::invalidArgument(u"skuid_quantities"_s));
        seen.insert(skuIdText.toLongLong());
        qint64 owner = 0;
        SandboxSku *sku = m_state.sku(skuIdText.toLongLong(), &owner);
        if (!sku || owner != item->numIid)
            return failure(SandboxErrors::business(u"isv.sku-not-exist"_s, u"SKU不存在"_s));
        changes.append({sku, quantity});
    }
    // Every SKU is checked before any is changed: the call is all or nothing.
    for (const Change &change : std::as_const(changes)) {
        const qint64 result =
            incremental ? qint64(change.sku->quantity) + change.quantity : change.quantity;
        if (result < 0)
            return failure(
                SandboxErrors::business(u"isv.invalid-parameter"_s, u"库存数量不能小于0"_s));
    }

    const QString modified = marketplaceNow();
    QList<SandboxReplyNode> skus;
    for (const Change &change : std::as_const(changes)) {
        // Writes happen only after every result passed the check above, and they produce exactly
        // the values that were checked.
        change.sku->quantity =
            incremental ? change.sku->quantity + change.quantity : change.quantity;
        skus.append(SandboxReplyNode::object(
            u"sku"_s, {SandboxReplyNode::text(u"modified"_s, modified),
                       SandboxReplyNode::number(u"quantity"_s, change.sku->quantity),
                       SandboxReplyNode::number(u"sku_id"_s, change.sku->skuId)}));
    }
    // Recounted once for the whole batch.
    item->recountFromSkus();
    return success(
        {SandboxReplyNode::object(u"item"_s, {SandboxReplyNode::text(u"modified"_s, modified),
                                              SandboxReplyNode::number(u"num"_s, item->num),
                                              SandboxReplyNode::number(u"num_iid"_s, item->numIid),
                                              SandboxReplyNode::list(u"skus"_s, skus)})});
}

SandboxMethods::Result SandboxMethods::skuUpdate(const SandboxCall &call)
{
    ApiError error;
    SandboxItem *item = ownedItem(call, &error);
    if (!item)
        return failure(error);
    const QString properties = call.value(u"properties"_s);
    if (properties.isEmpty())
        return failure(SandboxErrors::missingArgument(u"properties"_s));
    const QString priceText = call.value(u"price"_s);
    const QString itemPriceText = call.value(u"item_price"_s);
    const QString quantityText = call.value(u"quantity"_s);
    // Touching either price needs the session's price scope, checked before any value is parsed.
    if ((!priceText.isEmpty() || !itemPriceText.isEmpty()) &&
        !call.session->scopes.contains(u"price"))
        return failure(SandboxErrors::insufficientSessionPermissions());

    std::optional<qint64> price;
    std::optional<qint64> itemPrice;
    int quantity = 0;
    if (!priceText.isEmpty() && !(price = Price::parseCents(priceText)))
        return failure(SandboxErrors::invalidArgument(u"price"_s));
    if (!itemPriceText.isEmpty() && !(itemPrice = Price::parseCents(itemPriceText)))
        return failure(SandboxErrors::invalidArgument(u"item_price"_s));
    // Unlike the other quantity writes, this one refuses a negative quantity as an argument error.
    if (!quantityText.isEmpty() && (!isInteger(quantityText, &quantity) || quantity < 0))
        return failure(SandboxErrors::invalidArgument(u"quantity"_s));

    SandboxSku *sku = nullptr;
    const QSet<QString> wanted = propertySet(properties);
    // Takes the SKU whose property set equals the requested one; if several match, the last wins.
    for (SandboxSku &candidate : item->skus) {
        if (propertySet(candidate.properties) == wanted)
            sku = &candidate;
    }
    if (!sku)
        return failure(SandboxErrors::business(u"isv.sku-not-exist"_s, u"SKU不存在"_s));

    // The 10 % rule is judged against the new main price when item_price is sent, else the current
    // one: an item price of 2000 cents allows an SKU price of 1800 to 2200 cents.
    const qint64 mainPrice = itemPrice.value_or(item->priceCents);
    if (price && !withinTenPercent(*price, mainPrice)) {
        return failure(SandboxErrors::business(u"isv.item-sku-price-error"_s,
                                               u"SKU价格必须在商品价格的上下10%以内"_s));
    }
    // Changes are applied only after every check, so a refused call leaves the item as it was.
    if (price)
        sku->priceCents = *price;
    if (itemPrice)
        item->priceCents = *itemPrice;
    if (!quantityText.isEmpty()) {
        sku->quantity = quantity;
        item->recountFromSkus();
    }
    return success({SandboxReplyNode::object(
        u"sku"_s, {SandboxReplyNode::text(u"modified"_s, marketplaceNow()),
                   SandboxReplyNode::number(u"num_iid"_s, item->numIid),
                   SandboxReplyNode::text(u"price"_s, Price::format(sku->priceCents)),
                   SandboxReplyNode::text(u"properties"_s, sku->properties),
                   SandboxReplyNode::number(u"quantity"_s, sku->quantity),
                   SandboxReplyNode::number(u"sku_id"_s, sku->skuId)})});
}

SandboxMethods::Result SandboxMethods::priceUpdate(const SandboxCall &call)
{
    ApiError error;
    SandboxItem *item = ownedItem(call, &error);
    if (!item)
        return failure(error);
    const QString priceText = call.value(u"price"_s);
    if (priceText.isEmpty())
        return failure(SandboxErrors::missingArgument(u"price"_s));
    // The scope is checked after the price argument's presence, so a missing price reports a
    // missing argument even without the scope.
    if (!call.session->scopes.contains(u"price"))
        return failure(SandboxErrors::insufficientSessionPermissions());
    const std::optional<qint64> price = Price::parseCents(priceText);
    if (!price)
        return failure(SandboxErrors::invalidArgument(u"price"_s));
    // Only the main price changes, and SKU prices are not held to the 10 % rule here.
    item->priceCents = *price;
    return success({SandboxReplyNode::object(
        u"item"_s, {SandboxReplyNode::text(u"modified"_s, marketplaceNow()),
                    SandboxReplyNode::number(u"num_iid"_s, item->numIid),
                    SandboxReplyNode::text(u"price"_s, Price::format(item->priceCents))})});
}

SandboxMethods::Result SandboxMethods::setListing(const SandboxCall &call, bool onSale)
{
    ApiError error;
    SandboxItem *item = ownedItem(call, &error);
    if (!item)
        return failure(error);
    int num = 0;
    if (onSale) {
        const QString numText = call.value(u"num"_s);
        if (numText.isEmpty())
            return failure(SandboxErrors::missingArgument(u"num"_s));
        // Listing needs num of at least 1, while delisting ignores num.
        if (!isInteger(numText, &num) || num < 1)
            return failure(SandboxErrors::invalidArgument(u"num"_s));
    }
    // Listing an item already on sale, or delisting one already in stock, succeeds without an
    // error.
    item->approveStatus = onSale ? u"onsale"_s : u"instock"_s;
    // An item with SKUs keeps the sum of its SKU quantities; `num` sets the others.
    if (onSale && item->skus.isEmpty())
        item->num = num;
    return success({SandboxReplyNode::object(
        u"item"_s, {SandboxReplyNode::text(u"modified"_s, marketplaceNow()),
                    SandboxReplyNode::number(u"num_iid"_s, item->numIid)})});
}
