/*
 * Parses a sandbox seed JSON document into a SandboxState. The anonymous Reader walks applications
 * first, then shops with their items and SKUs, then members with their sessions. It appends every
 * entry even when the entry is invalid and keeps only the first error message, so one pass reports
 * the earliest problem. Item and SKU ids are checked for uniqueness across all shops through two
 * id sets held by the Reader. SeedReader::read builds into a fresh state and assigns it to the
 * caller's only after the whole seed passed and the indexes were rebuilt.
 */
#include "sandbox/SeedReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// IDs may be written as JSON numbers or as digit strings.
qint64 readId(const QJsonValue &value)
{
    // toLongLong gives 0 for a string that is not a number, and callers reject any id of 0 or
    // less, so "abc" ends as an invalid id error.
    if (value.isString())
        return value.toString().toLongLong();
    return value.toVariant().toLongLong();
}

std::optional<qint64> readPrice(const QJsonValue &value)
{
    // A missing price is zero cents; a null or other non-text value becomes an empty string
    // through toString, which parseCents refuses.
    if (value.isUndefined())
        return 0;
    // A JSON number is printed with exactly two decimals first: 12.5 becomes "12.50" and 1250
    // cents, and 12.345 is rounded to "12.35" instead of being refused as the string "12.345"
    // would be.
    if (value.isDouble())
        return Price::parseCents(QString::number(value.toDouble(), 'f', 2));
    return Price::parseCents(value.toString());
}

class Reader
{
public:
    bool read(const QJsonObject &root, SandboxState *state)
    {
        for (const QJsonValue &value : root.value(u"applications"_s).toArray())
            readApplication(value.toObject(), state);
        for (const QJsonValue &value : root.value(u"shops"_s).toArray())
            readShop(value.toObject(), state);
        for (const QJsonValue &value : root.value(u"members"_s).toArray())
            readMember(value.toObject(), state);
        // An empty application list is the last check made, so any earlier message stays the one
        // reported.
        if (m_error.isEmpty() && state->applications.isEmpty())
            fail(u"the seed has no application"_s);
        return m_error.isEmpty();
    }

    QString error() const { return m_error; }

private:
    void fail(const QString &message)
    {
        // Later failures leave the first message in place, so the reported entry is the earliest
        // one read.
        if (m_error.isEmpty())
            m_error = message;
    }

    void readApplication(const QJsonObject &object, SandboxState *state)
    {
        SandboxApplication app{object.value(u"app_key"_s).toString(),
                               object.value(u"app_secret"_s).toString(),
                               object.value(u"name"_s).toString()};
        // The duplicate lookup runs before the new application is appended; a failing entry is
        // still appended, and the failed read then discards the whole fresh state.
        if (app.appKey.isEmpty() || app.appSecret.isEmpty())
            fail(u"an application needs app_key and app_secret"_s);
        else if (state->application(app.appKey))
            fail(u"application %1 is listed twice"_s.arg(app.appKey));
        state->applications.append(app);
    }

    void readShop(const QJsonObject &object, SandboxState *state)
    {
        SandboxShop shop;
        shop.nick = object.value(u"nick"_s).toString();
        shop.domain = object.value(u"domain"_s).toString();
        // toString with a default also returns "current" when search_layout holds a number or
        // another non-string value, not only when it is missing.
        shop.searchLayout = object.value(u"search_layout"_s).toString(u"current"_s);
        if (shop.searchLayout != u"current" && shop.searchLayout != u"mall" &&
            shop.searchLayout != u"old")
            fail(u"shop %1: search_layout must be current, mall or old"_s.arg(shop.nick));
        if (shop.nick.isEmpty())
            fail(u"a shop needs a nick"_s);
        else if (state->shop(shop.nick))
            fail(u"shop %1 is listed twice"_s.arg(shop.nick));
        for (const QJsonValue &value : object.value(u"items"_s).toArray())
            shop.items.append(readItem(value.toObject(), shop.nick));
        state->shops.append(shop);
    }

    SandboxItem readItem(const QJsonObject &object, const QString &nick)
    {
        SandboxItem item;
        item.numIid = readId(object.value(u"num_iid"_s));
        const QString where = u"item %1 of shop %2"_s.arg(item.numIid).arg(nick);
        // The message prefix was built from the id as read, so an unreadable num_iid shows as 0 in
        // later messages for the same item.
        if (item.numIid <= 0)
            fail(u"an item of shop %1 has no valid num_iid"_s.arg(nick));
        else if (m_itemIds.contains(item.numIid))
            fail(where + u": num_iid is used twice"_s);
        // The id is inserted even after a failure; the set ignores repeats, and the read already
        // failed.
        m_itemIds.insert(item.numIid);
        item.title = object.value(u"title"_s).toString();
        item.outerId = object.value(u"outer_id"_s).toString();
        item.approveStatus = object.value(u"approve_status"_s).toString(u"onsale"_s);
        if (item.approveStatus != u"onsale" && item.approveStatus != u"instock")
            fail(where + u": approve_status must be onsale or instock"_s);
        item.propsName = object.value(u"props_name"_s).toString();
        item.propertyAlias = object.value(u"property_alias"_s).toString();
        const std::optional<qint64> price = readPrice(object.value(u"price"_s));
        if (!price)
            fail(where + u": price is not a valid amount"_s);
        item.priceCents = price.value_or(0);
        // A non-number num gives 0; for an item with SKUs this value is replaced by
        // recountFromSkus below.
        item.num = object.value(u"num"_s).toInt();
        item.isFenxiao = object.value(u"is_fenxiao"_s).toInt();
        for (const QJsonValue &value : object.value(u"skus"_s).toArray())
            item.skus.append(readSku(value.toObject(), where));
        // Runs after every SKU is appended: SKUs with quantities 3 and 4 give num 7 whatever the
        // seed's num said.
        item.recountFromSkus();
        return item;
    }

    SandboxSku readSku(const QJsonObject &object, const QString &itemWhere)
    {
        SandboxSku sku;
        sku.skuId = readId(object.value(u"sku_id"_s));
        if (sku.skuId <= 0)
            fail(itemWhere + u": a SKU has no valid sku_id"_s);
        else if (m_skuIds.contains(sku.skuId))
            fail(itemWhere + u": sku_id %1 is used twice"_s.arg(sku.skuId));
        // One set across all items, so two items can never share a sku_id; the SKU index maps each
        // id to one item only.
        m_skuIds.insert(sku.skuId);
        sku.properties = object.value(u"properties"_s).toString();
        sku.propertiesName = object.value(u"properties_name"_s).toString();
        sku.quantity = object.value(u"quantity"_s).toInt();
        const std::optional<qint64> price = readPrice(object.value(u"price"_s));
        if (!price)
            fail(itemWhere + u": the price of SKU %1 is not a valid amount"_s.arg(sku.skuId));
        sku.priceCents = price.value_or(0);
        sku.outerId = object.value(u"outer_id"_s).toString();
        sku.barcode = object.value(u"barcode"_s).toString();
        return sku;
    }

    void readMember(const QJsonObject &object, SandboxState *state)
    {
        SandboxMember member{object.value(u"name"_s).toString(),
                             object.value(u"password"_s).toString(),
                             object.value(u"shop"_s).toString(),
                             {}};
        for (const QJsonValue &challenge : object.value(u"login_challenges"_s).toArray())
            member.loginChallenges.append(challenge.toString());
        if (member.name.isEmpty())
            fail(u"a member needs a name"_s);
        else if (state->member(member.name))
            fail(u"member %1 is listed twice"_s.arg(member.name));
        // Members are read after every shop, so a member's shop is checked against the complete
        // shop list.
        if (!member.shop.isEmpty() && !state->shop(member.shop))
            fail(u"member %1 names an unknown shop %2"_s.arg(member.name, member.shop));
        state->members.append(member);
        for (const QJsonValue &value : object.value(u"sessions"_s).toArray()) {
            const QJsonObject sessionObject = value.toObject();
            SandboxSession session{sessionObject.value(u"key"_s).toString(), member.name, {}};
            for (const QJsonValue &scope : sessionObject.value(u"scopes"_s).toArray())
                session.scopes.append(scope.toString());
            if (session.key.isEmpty())
                fail(u"a session of member %1 has no key"_s.arg(member.name));
            else if (state->session(session.key))
                fail(u"session key %1 is used twice"_s.arg(session.key));
            // Session keys are checked against the sessions of every member read so far, not only
            // this member's.
            state->sessions.append(session);
        }
    }

    QString m_error;
    QSet<qint64> m_itemIds;
    QSet<qint64> m_skuIds;
};

} // namespace

namespace SeedReader {

bool read(const QByteArray &json, SandboxState *state, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A parse error and a top-level array or scalar are both refused before any reading, with
    // different messages.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error) {
            *error =
                parseError.error != QJsonParseError::NoError
                    ? u"seed is not valid JSON: %1 at offset %2"_s.arg(parseError.errorString())
                          .arg(parseError.offset)
                    : u"seed is not a JSON object"_s;
        }
        return false;
    }
    // Reading into a local state leaves *state untouched whenever the seed fails.
    SandboxState fresh;
    Reader reader;
    if (!reader.read(document.object(), &fresh)) {
        if (error)
            *error = reader.error();
        return false;
    }
    // The indexes are built before the assignment and copied with the state; they hold list
    // positions, which the copy keeps unchanged.
    fresh.reindex();
    *state = fresh;
    return true;
}

} // namespace SeedReader
