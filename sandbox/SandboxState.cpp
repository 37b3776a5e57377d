/*
 * Converts decimal price text to whole cents and back, and gives the sandbox state its lookups.
 * Applications, sessions, members and shops are found by a linear scan of their lists. Items and
 * SKUs go through two hashes that reindex builds from the shop lists: one maps an item id to its
 * shop and item list positions, the other maps a SKU id to its item id. Those positions are plain
 * list indexes, so after items are added, removed or reordered, reindex must run before item,
 * ownerOfItem or sku are used again.
 */
#include "sandbox/SandboxState.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Price {

std::optional<qint64> parseCents(const QString &text)
{
    // One to nine whole digits and an optional dot with at most two digits, so a sign, a third
    // decimal or letters fail; nine digits keep whole * 100 far inside qint64.
    static const QRegularExpression pattern(u"^(\\d{1,9})(?:\\.(\\d{0,2}))?$"_s);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 whole = match.captured(1).toLongLong();
    // A short fraction is padded on the right: "12.5" gives "50" and so 1250 cents, while "12" or
    // "12." leave an empty capture that becomes "00", giving 1200.
    const QString fraction = match.captured(2).leftJustified(2, u'0');
    return whole * 100 + fraction.toLongLong();
}

QString format(qint64 cents)
{
    // Division and remainder split the cents, and the remainder is padded: 1205 gives "12" and
    // "05", so "12.05".
    return QString::number(cents / 100) + u'.' +
           QString::number(cents % 100).rightJustified(2, u'0');
}

} // namespace Price

void SandboxItem::recountFromSkus()
{
    // An item without SKUs keeps the num it was given; only with SKUs is num replaced by their
    // total.
    if (skus.isEmpty())
        return;
    num = 0;
    for (const SandboxSku &sku : std::as_const(skus))
        num += sku.quantity;
}

void SandboxState::reindex()
{
    m_itemIndex.clear();
    m_skuToItem.clear();
    for (int s = 0; s < shops.size(); ++s) {
        for (int i = 0; i < shops[s].items.size(); ++i) {
            const SandboxItem &item = shops[s].items[i];
            // QHash::insert replaces an existing key, so for a repeated numIid or skuId the last
            // occurrence in shop order wins.
            m_itemIndex.insert(item.numIid, {s, i});
            for (const SandboxSku &sku : item.skus)
                m_skuToItem.insert(sku.skuId, item.numIid);
        }
    }
}

const SandboxApplication *SandboxState::application(const QString &appKey) const
{
    for (const SandboxApplication &app : applications) {
        if (app.appKey == appKey)
            return &app;
    }
    return nullptr;
}

const SandboxSession *SandboxState::session(const QString &key) const
{
    for (const SandboxSession &session : sessions) {
        if (session.key == key)
            return &session;
    }
    return nullptr;
}

const SandboxMember *SandboxState::member(const QString &name) const
{
    for (const SandboxMember &member : members) {
        if (member.name == name)
            return &member;
    }
    return nullptr;
}

SandboxShop *SandboxState::shop(const QString &nick)
{
    for (SandboxShop &shop : shops) {
        if (shop.nick == nick)
            return &shop;
    }
    return nullptr;
}

const SandboxShop *SandboxState::shop(const QString &nick) const
{
    // The const overload reuses the non-const scan, which changes nothing; only the returned
    // pointer becomes const again.
    return const_cast<SandboxState *>(this)->shop(nick);
}

SandboxItem *SandboxState::item(qint64 numIid)
{
    const auto found = m_itemIndex.constFind(numIid);
    if (found == m_itemIndex.constEnd())
        return nullptr;
    return &shops[found->shop].items[found->item];
}

const SandboxItem *SandboxState::item(qint64 numIid) const
{
    return const_cast<SandboxState *>(this)->item(numIid);
}

QString SandboxState::ownerOfItem(qint64 numIid) const
{
    const auto found = m_itemIndex.constFind(numIid);
    return found == m_itemIndex.constEnd() ? QString() : shops[found->shop].nick;
}

SandboxSku *SandboxState::sku(qint64 skuId, qint64 *numIid)
{
    const auto found = m_skuToItem.constFind(skuId);
    if (found == m_skuToItem.constEnd())
        return nullptr;
    if (numIid)
        *numIid = *found;
    // The hash gives only the owning item, whose SKU list is then scanned for the id; both hashes
    // come from the same reindex pass, so the item id found here is also in the item index.
    for (SandboxSku &sku : item(*found)->skus) {
        if (sku.skuId == skuId)
            return &sku;
    }
    return nullptr;
}
