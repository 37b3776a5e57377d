/*
 * Builds the JSON seed the sandbox server loads for discovery tests: one application, four shops
 * and one member whose session has the item scope. items() makes runs of consecutive item ids,
 * each with a numbered title and merchant code and a fixed price. shop() wraps a run with a nick,
 * domain and search layout, and json() assembles them into compact bytes. The k*First constants
 * are the first id of each run, so tests can tell from an id which shop it came from.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// A sandbox seed for item discovery: one searchable shop per page layout, and a seller with a
// long on-sale list and a few unlisted items.
namespace DiscoverySeed {

inline QJsonArray items(qint64 firstId, int count, const QString &titlePrefix,
                        const QString &status = "onsale")
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        // Ids count from firstId, while titles and codes count from 1. With firstId 610000000001
        // and prefix "连衣裙", the third item is id 610000000003, title 连衣裙3, outer_id OC3.
        list.append(QJsonObject{{"num_iid", QString::number(firstId + i)},
                                {"title", titlePrefix + QString::number(i + 1)},
                                {"outer_id", "OC" + QString::number(i + 1)},
                                {"approve_status", status},
                                {"price", "10.00"}});
    }
    return list;
}

inline QJsonObject shop(const QString &nick, const QString &domain, const QString &layout,
                        const QJsonArray &items)
{
    return {{"nick", nick}, {"domain", domain}, {"search_layout", layout}, {"items", items}};
}

// Consecutive range starts are ten billion apart, so runs of the sizes used here never share an
// id.
constexpr qint64 kCurrentFirst = 610000000001;
constexpr qint64 kMallFirst = 620000000001;
constexpr qint64 kOldFirst = 630000000001;
constexpr qint64 kSellerFirst = 640000000001;
constexpr qint64 kSellerInstockFirst = 650000000001;
// One nick names the seller's shop, the member and the member's shop link, and createSession is
// called with it.
const QString kSellerNick = "大卖家";
const QString kSellerSession = "6100discovery0seller0000000000000000001";

// Shops of 25 items (two search pages of 20), titles "连衣裙N" and, for the old layout,
// "外套N"; the seller lists `sellerOnSale` items and keeps 3 unlisted.
inline QByteArray json(int sellerOnSale = 400)
{
    // On-sale items come first and the three instock items are appended after them, so the
    // seller's list holds sellerOnSale + 3 entries, e.g. 403 for the default 400.
    QJsonArray seller = items(kSellerFirst, sellerOnSale, "在售款");
    const QJsonArray instock = items(kSellerInstockFirst, 3, "仓库款", "instock");
    for (const auto &item : instock)
        seller.append(item);
    // The three searchable shops each get 25 items and a distinct layout. The seller's shop has an
    // empty domain and the current layout, and its member carries one session with the item scope.
    const QJsonObject root{
        {"applications", QJsonArray{QJsonObject{{"app_key", "21800001"},
                                                {"app_secret", "5f5c602be8d749222032b62b750166f6"},
                                                {"name", "test"}}}},
        {"shops", QJsonArray{shop("当前店", "cur", "current", items(kCurrentFirst, 25, "连衣裙")),
                             shop("商城店", "mallshop", "mall", items(kMallFirst, 25, "连衣裙")),
                             shop("旧版店", "oldshop", "old", items(kOldFirst, 25, "外套")),
                             shop(kSellerNick, "", "current", seller)}},
        {"members", QJsonArray{QJsonObject{
                        {"name", kSellerNick},
                        {"password", "x"},
                        {"shop", kSellerNick},
                        {"sessions", QJsonArray{QJsonObject{{"key", kSellerSession},
                                                            {"scopes", QJsonArray{"item"}}}}}}}}};
    // Compact bytes, the form SandboxServer::loadSeedJson receives in the tests.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace DiscoverySeed
