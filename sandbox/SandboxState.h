#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The sandbox marketplace's world: applications, shops with their items and SKUs, members and
// their sessions. Plain data plus lookups; the API methods change it, SeedReader fills it.

// Prices are held in cents so that no write ever loses a cent.
namespace Price {
// "12", "12.5", "12.50" -> cents; nullopt for anything else (negative, 3 decimals, text).
std::optional<qint64> parseCents(const QString &text);
// Always two decimals: "12.50".
QString format(qint64 cents);
} // namespace Price

struct SandboxSku
{
    qint64 skuId = 0;
    QString properties;     // "pid:vid;pid:vid"
    QString propertiesName; // "pid:vid:name:value;..."
    int quantity = 0;
    qint64 priceCents = 0;
    QString outerId;
    QString barcode;
};

struct SandboxItem
{
    qint64 numIid = 0;
    QString title;
    QString outerId;
    QString approveStatus = QStringLiteral("onsale"); // "onsale" or "instock"
    QString propsName;
    QString propertyAlias;
    qint64 priceCents = 0;
    int num = 0; // an item with SKUs keeps num equal to the sum of their quantities
    int isFenxiao = 0;
    QList<SandboxSku> skus;

    void recountFromSkus();
};

struct SandboxShop
{
    QString nick;
    QString domain;       // host label of the shop's pages ("xiaomei" -> xiaomei.shop.localhost)
    QString searchLayout; // shop search page layout: "current", "mall" or "old"
    QList<SandboxItem> items;
};

struct SandboxApplication
{
    QString appKey;
    QString appSecret;
    QString name;
};

struct SandboxMember
{
    QString name;
    QString password;
    QString shop;                // nick of the member's shop; empty for a buyer without a shop
    QStringList loginChallenges; // "picture-code", "phone-check", "consent"
};

struct SandboxSession
{
    QString key;
    QString member;
    QStringList scopes; // "item" for item writes, "price" for price changes
};

class SandboxState
{
public:
    QList<SandboxApplication> applications;
    QList<SandboxShop> shops;
    QList<SandboxMember> members;
    QList<SandboxSession> sessions;

    // Rebuilds the item and SKU indexes; call after changing which items exist.
    void reindex();

    const SandboxApplication *application(const QString &appKey) const;
    const SandboxSession *session(const QString &key) const;
    const SandboxMember *member(const QString &name) const;
    SandboxShop *shop(const QString &nick);
    const SandboxShop *shop(const QString &nick) const;

    SandboxItem *item(qint64 numIid);
    const SandboxItem *item(qint64 numIid) const;
    QString ownerOfItem(qint64 numIid) const; // shop nick, empty when unknown
    SandboxSku *sku(qint64 skuId, qint64 *numIid = nullptr);

private:
    struct Position
    {
        int shop;
        int item;
    };
    QHash<qint64, Position> m_itemIndex;
    QHash<qint64, qint64> m_skuToItem;
};
