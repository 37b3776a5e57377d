#include "sandbox/SandboxMethods.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

constexpr SandboxMethods::Spec kMethods[] = {
    {"taobao.item.skus.get", false},        {"taobao.items.onsale.get", true},
    {"taobao.items.inventory.get", true},   {"taobao.items.seller.list.get", true},
    {"taobao.item.quantity.update", true},  {"taobao.item.sku.update", true},
    {"taobao.item.price.update", true},     {"taobao.item.update.listing", true},
    {"taobao.item.update.delisting", true},
};

constexpr int kMaxSkusGetIds = 40;
constexpr int kMaxSellerListIds = 20;
constexpr int kDefaultPageSize = 40;
constexpr int kMaxPageSize = 200;

SandboxMethods::Result failure(const ApiError &error)
{
    return {false, {}, error};
}
SandboxMethods::Result success(const QList<ReplyNode> &content)
{
    return {true, content, {}};
}

QString marketplaceNow()
{
    return QDateTime::currentDateTimeUtc()
        .toTimeZone(QTimeZone(8 * 3600))
        .toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

bool isDigits(const QString &text)
{
    static const QRegularExpression digits(u"^\\d{1,18}$"_s);
    return digits.match(text).hasMatch();
}

bool isInteger(const QString &text, int *value)
{
    static const QRegularExpression integer(u"^-?\\d{1,9}$"_s);
    if (!integer.match(text).hasMatch())
        return false;
    *value = text.toInt();
    return true;
}

// The requested `fields`, split into item fields and SKU fields ("sku.quantity" or the SKU
// fields of item.skus.get).
struct FieldSet
{
    QSet<QString> names;
    bool has(const QString &name) const { return names.contains(name); }

    static FieldSet parse(const QString &text, const QString &prefix = {})
    {
        FieldSet set;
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
ReplyNode skuNode(const SandboxSku &sku, qint64 numIid, const FieldSet &fields)
{
    QList<ReplyNode> out;
    auto add = [&](const QString &name, const ReplyNode &node) {
        if (fields.has(name))
            out.append(node);
    };
    add(u"barcode"_s, ReplyNode::text(u"barcode"_s, sku.barcode));
    add(u"num_iid"_s, ReplyNode::number(u"num_iid"_s, numIid));
    add(u"outer_id"_s, ReplyNode::text(u"outer_id"_s, sku.outerId));
    add(u"price"_s, ReplyNode::text(u"price"_s, Price::format(sku.priceCents)));
    add(u"properties"_s, ReplyNode::text(u"properties"_s, sku.properties));
    add(u"properties_name"_s, ReplyNode::text(u"properties_name"_s, sku.propertiesName));
    add(u"quantity"_s, ReplyNode::number(u"quantity"_s, sku.quantity));
    add(u"sku_id"_s, ReplyNode::number(u"sku_id"_s, sku.skuId));
    return ReplyNode::object(u"sku"_s, out);
}

ReplyNode itemNode(const SandboxItem &item, const QString &nick, const FieldSet &fields,
                   const FieldSet &skuFields)
{
    QList<ReplyNode> out;
    auto add = [&](const QString &name, const ReplyNode &node) {
        if (fields.has(name))
            out.append(node);
    };
    add(u"approve_status"_s, ReplyNode::text(u"approve_status"_s, item.approveStatus));
    add(u"is_fenxiao"_s, ReplyNode::number(u"is_fenxiao"_s, item.isFenxiao));
    add(u"nick"_s, ReplyNode::text(u"nick"_s, nick));
    add(u"num"_s, ReplyNode::number(u"num"_s, item.num));
    add(u"num_iid"_s, ReplyNode::number(u"num_iid"_s, item.numIid));
    add(u"outer_id"_s, ReplyNode::text(u"outer_id"_s, item.outerId));
    add(u"price"_s, ReplyNode::text(u"price"_s, Price::format(item.priceCents)));
    add(u"property_alias"_s, ReplyNode::text(u"property_alias"_s, item.propertyAlias));
    add(u"props_name"_s, ReplyNode::text(u"props_name"_s, item.propsName));
    if (!skuFields.names.isEmpty()) {
        QList<ReplyNode> skus;
        for (const SandboxSku &sku : item.skus)
            skus.append(skuNode(sku, item.numIid, skuFields));
        out.append(ReplyNode::list(u"skus"_s, skus));
    }
    add(u"title"_s, ReplyNode::text(u"title"_s, item.title));
    return ReplyNode::object(u"item"_s, out);
}

// "num_iids": up to `limit` item IDs joined by ",".
bool parseIdList(const QString &text, int limit, QList<qint64> *ids)
{
    for (const QString &raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QString id = raw.trimmed();
        if (!isDigits(id))
            return false;
        ids->append(id.toLongLong());
    }
    return !ids->isEmpty() && ids->size() <= limit;
}

QSet<QString> propertySet(const QString &properties)
{
    QSet<QString> set;
    for (const QString &pair : properties.split(u';', Qt::SkipEmptyParts))
        set.insert(pair.trimmed());
    return set;
}

// The marketplace keeps an SKU's price within 10 % of the item's main price.
bool withinTenPercent(qint64 skuCents, qint64 mainCents)
{
    return skuCents * 10 >= mainCents * 9 && skuCents * 10 <= mainCents * 11;
}

} // namespace

const SandboxMethods::Spec *SandboxMethods::find(const QString &method)
{
    for (const Spec &spec : kMethods) {
        if (method == QLatin1StringView(spec.name))
            return &spec;
    }
    return nullptr;
}

SandboxMethods::SandboxMethods(SandboxState &state)
    : m_state(state)
{
}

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
    if (m == u"taobao.item.quantity.update")
        return quantityUpdate(call);
    if (m == u"taobao.item.sku.update")
        return skuUpdate(call);
    if (m == u"taobao.item.price.update")
        return priceUpdate(call);
    if (m == u"taobao.item.update.listing")
        return setListing(call, true);
    if (m == u"taobao.item.update.delisting")
        return setListing(call, false);
    return failure(ApiErrors::invalidMethod());
}

SandboxMethods::Result SandboxMethods::skusGet(const SandboxCall &call)
{
    const QString fieldText = call.value(u"fields"_s);
    if (fieldText.isEmpty())
        return failure(ApiErrors::missingArgument(u"fields"_s));
    const QString idText = call.value(u"num_iids"_s);
    if (idText.isEmpty())
        return failure(ApiErrors::missingArgument(u"num_iids"_s));
    QList<qint64> ids;
    if (!parseIdList(idText, kMaxSkusGetIds, &ids))
        return failure(ApiErrors::invalidArgument(u"num_iids"_s));
    const FieldSet fields = FieldSet::parse(fieldText);
    QList<ReplyNode> skus;
    for (const qint64 id : std::as_const(ids)) {
        if (const SandboxItem *item = m_state.item(id)) {
            for (const SandboxSku &sku : item->skus)
                skus.append(skuNode(sku, item->numIid, fields));
        }
    }
    return success({ReplyNode::list(u"skus"_s, skus)});
}

SandboxMethods::Result SandboxMethods::itemList(const SandboxCall &call,
                                                const QString &approveStatus)
{
    const QString fieldText = call.value(u"fields"_s);
    if (fieldText.isEmpty())
        return failure(ApiErrors::missingArgument(u"fields"_s));
    int pageNo = 1;
    int pageSize = kDefaultPageSize;
    const QString pageNoText = call.value(u"page_no"_s);
    const QString pageSizeText = call.value(u"page_size"_s);
    if (!pageNoText.isEmpty() && (!isInteger(pageNoText, &pageNo) || pageNo < 1))
        return failure(ApiErrors::invalidArgument(u"page_no"_s));
    if (!pageSizeText.isEmpty() &&
        (!isInteger(pageSizeText, &pageSize) || pageSize < 1 || pageSize > kMaxPageSize))
        return failure(ApiErrors::invalidArgument(u"page_size"_s));

    const SandboxMember *member = m_state.member(call.session->member);
    const SandboxShop *shop = member ? m_state.shop(member->shop) : nullptr;
    if (!shop)
        return failure(ApiErrors::business(u"isv.user-not-seller"_s, u"当前用户不是卖家"_s));

    const QString keyword = call.value(u"q"_s).trimmed();
    QList<const SandboxItem *> matching;
    for (const SandboxItem &item : shop->items) {
        if (item.approveStatus == approveStatus &&
            (keyword.isEmpty() || item.title.contains(keyword, Qt::CaseInsensitive)))
            matching.append(&item);
    }
    const FieldSet fields = FieldSet::parse(fieldText);
    QList<ReplyNode> items;
    const qint64 first = qint64(pageNo - 1) * pageSize;
    for (qint64 i = first; i < matching.size() && i < first + pageSize; ++i)
        items.append(itemNode(*matching[i], shop->nick, fields, {}));
    return success({ReplyNode::list(u"items"_s, items),
                    ReplyNode::number(u"total_results"_s, matching.size())});
}

SandboxMethods::Result SandboxMethods::sellerListGet(const SandboxCall &call)
{
    const QString fieldText = call.value(u"fields"_s);
    if (fieldText.isEmpty())
        return failure(ApiErrors::missingArgument(u"fields"_s));
    const QString idText = call.value(u"num_iids"_s);
    if (idText.isEmpty())
        return failure(ApiErrors::missingArgument(u"num_iids"_s));
    QList<qint64> ids;
    if (!parseIdList(idText, kMaxSellerListIds, &ids))
        return failure(ApiErrors::invalidArgument(u"num_iids"_s));
    const SandboxMember *member = m_state.member(call.session->member);
    const QString nick = member ? member->shop : QString();

    const FieldSet fields = FieldSet::parse(fieldText);
    const FieldSet skuFields = FieldSet::parse(fieldText, u"sku."_s);
    QList<ReplyNode> items;
    for (const qint64 id : std::as_const(ids)) {
        // Only the session's own items are returned; others are left out without an error.
        const SandboxItem *item = m_state.item(id);
        if (item && !nick.isEmpty() && m_state.ownerOfItem(id) == nick)
            items.append(itemNode(*item, nick, fields, skuFields));
    }
    return success({ReplyNode::list(u"items"_s, items)});
}

SandboxItem *SandboxMethods::ownedItem(const SandboxCall &call, ApiError *error)
{
    const QString idText = call.value(u"num_iid"_s);
    if (idText.isEmpty()) {
        *error = ApiErrors::missingArgument(u"num_iid"_s);
        return nullptr;
    }
    if (!isDigits(idText)) {
        *error = ApiErrors::invalidArgument(u"num_iid"_s);
        return nullptr;
    }
    const qint64 id = idText.toLongLong();
    SandboxItem *item = m_state.item(id);
    if (!item) {
        *error = ApiErrors::business(u"isv.item-not-exist"_s, u"商品不存在"_s);
        return nullptr;
    }
    const SandboxMember *member = m_state.member(call.session->member);
    if (!member || member->shop.isEmpty() || m_state.ownerOfItem(id) != member->shop) {
        *error = ApiErrors::business(u"isv.invalid-permission"_s, u"无权操作他人的商品"_s);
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
        return failure(ApiErrors::missingArgument(u"quantity"_s));
    int quantity = 0;
    if (!isInteger(quantityText, &quantity))
        return failure(ApiErrors::invalidArgument(u"quantity"_s));
    const QString type = call.value(u"type"_s);
    if (!type.isEmpty() && type != u"1" && type != u"2")
        return failure(ApiErrors::invalidArgument(u"type"_s));
    const bool incremental = type == u"2";

    SandboxSku *sku = nullptr;
    const QString skuIdText = call.value(u"sku_id"_s);
    if (!skuIdText.isEmpty()) {
        if (!isDigits(skuIdText))
            return failure(ApiErrors::invalidArgument(u"sku_id"_s));
        qint64 owner = 0;
        sku = m_state.sku(skuIdText.toLongLong(), &owner);
        if (!sku || owner != item->numIid)
            return failure(ApiErrors::business(u"isv.sku-not-exist"_s, u"SKU不存在"_s));
    } else if (!item->skus.isEmpty()) {
        return failure(
            ApiErrors::business(u"isv.invalid-parameter"_s, u"该商品有SKU,请指定sku_id"_s));
    }

    const int current = sku ? sku->quantity : item->num;
    const qint64 result = incremental ? qint64(current) + quantity : quantity;
    if (result < 0)
        return failure(ApiErrors::business(u"isv.invalid-parameter"_s, u"库存数量不能小于0"_s));
    if (sku) {
        sku->quantity = int(result);
        item->recountFromSkus();
    } else {
        item->num = int(result);
    }

    const QString modified = marketplaceNow();
    QList<ReplyNode> fields{ReplyNode::text(u"modified"_s, modified),
                            ReplyNode::number(u"num"_s, item->num),
                            ReplyNode::number(u"num_iid"_s, item->numIid)};
    if (sku) {
        fields.append(ReplyNode::list(
            u"skus"_s,
            {ReplyNode::object(u"sku"_s, {ReplyNode::text(u"modified"_s, modified),
                                          ReplyNode::number(u"quantity"_s, sku->quantity),
                                          ReplyNode::number(u"sku_id"_s, sku->skuId)})}));
    }
    return success({ReplyNode::object(u"item"_s, fields)});
}

SandboxMethods::Result SandboxMethods::skuUpdate(const SandboxCall &call)
{
    ApiError error;
    SandboxItem *item = ownedItem(call, &error);
    if (!item)
        return failure(error);
    const QString properties = call.value(u"properties"_s);
    if (properties.isEmpty())
        return failure(ApiErrors::missingArgument(u"properties"_s));
    const QString priceText = call.value(u"price"_s);
    const QString itemPriceText = call.value(u"item_price"_s);
    const QString quantityText = call.value(u"quantity"_s);
    if ((!priceText.isEmpty() || !itemPriceText.isEmpty()) &&
        !call.session->scopes.contains(u"price"))
        return failure(ApiErrors::insufficientSessionPermissions());

    std::optional<qint64> price;
    std::optional<qint64> itemPrice;
    int quantity = 0;
    if (!priceText.isEmpty() && !(price = Price::parseCents(priceText)))
        return failure(ApiErrors::invalidArgument(u"price"_s));
    if (!itemPriceText.isEmpty() && !(itemPrice = Price::parseCents(itemPriceText)))
        return failure(ApiErrors::invalidArgument(u"item_price"_s));
    if (!quantityText.isEmpty() && (!isInteger(quantityText, &quantity) || quantity < 0))
        return failure(ApiErrors::invalidArgument(u"quantity"_s));

    SandboxSku *sku = nullptr;
    const QSet<QString> wanted = propertySet(properties);
    for (SandboxSku &candidate : item->skus) {
        if (propertySet(candidate.properties) == wanted)
            sku = &candidate;
    }
    if (!sku)
        return failure(ApiErrors::business(u"isv.sku-not-exist"_s, u"SKU不存在"_s));

    const qint64 mainPrice = itemPrice.value_or(item->priceCents);
    if (price && !withinTenPercent(*price, mainPrice)) {
        return failure(ApiErrors::business(u"isv.item-sku-price-error"_s,
                                           u"SKU价格必须在商品价格的上下10%以内"_s));
    }
    if (price)
        sku->priceCents = *price;
    if (itemPrice)
        item->priceCents = *itemPrice;
    if (!quantityText.isEmpty()) {
        sku->quantity = quantity;
        item->recountFromSkus();
    }
    return success(
        {ReplyNode::object(u"sku"_s, {ReplyNode::text(u"modified"_s, marketplaceNow()),
                                      ReplyNode::number(u"num_iid"_s, item->numIid),
                                      ReplyNode::text(u"price"_s, Price::format(sku->priceCents)),
                                      ReplyNode::text(u"properties"_s, sku->properties),
                                      ReplyNode::number(u"quantity"_s, sku->quantity),
                                      ReplyNode::number(u"sku_id"_s, sku->skuId)})});
}

SandboxMethods::Result SandboxMethods::priceUpdate(const SandboxCall &call)
{
    ApiError error;
    SandboxItem *item = ownedItem(call, &error);
    if (!item)
        return failure(error);
    const QString priceText = call.value(u"price"_s);
    if (priceText.isEmpty())
        return failure(ApiErrors::missingArgument(u"price"_s));
    if (!call.session->scopes.contains(u"price"))
        return failure(ApiErrors::insufficientSessionPermissions());
    const std::optional<qint64> price = Price::parseCents(priceText);
    if (!price)
        return failure(ApiErrors::invalidArgument(u"price"_s));
    item->priceCents = *price;
    return success({ReplyNode::object(
        u"item"_s, {ReplyNode::text(u"modified"_s, marketplaceNow()),
                    ReplyNode::number(u"num_iid"_s, item->numIid),
                    ReplyNode::text(u"price"_s, Price::format(item->priceCents))})});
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
            return failure(ApiErrors::missingArgument(u"num"_s));
        if (!isInteger(numText, &num) || num < 1)
            return failure(ApiErrors::invalidArgument(u"num"_s));
    }
    item->approveStatus = onSale ? u"onsale"_s : u"instock"_s;
    // An item with SKUs keeps the sum of its SKU quantities; `num` sets the others.
    if (onSale && item->skus.isEmpty())
        item->num = num;
    return success({ReplyNode::object(u"item"_s, {ReplyNode::text(u"modified"_s, marketplaceNow()),
                                                  ReplyNode::number(u"num_iid"_s, item->numIid)})});
}
