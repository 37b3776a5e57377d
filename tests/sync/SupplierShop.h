#pragma once

// The own shop of the upload tests beside a supplier's shop with one item of the same three
// SKUs of item 1001 at other quantities: what a sync plan downloads and then uploads.
#include "sync/UploadFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace SupplierShop {

inline const QString kSupplier = QStringLiteral("供货商");
constexpr qint64 kSupplierItem = 3001;

// The supplier's quantities for the colours of item 1001 (red L, blue L, white L).
inline const QList<std::pair<QString, int>> kSupplierQuantities{
    {QStringLiteral("红色"), 7}, {QStringLiteral("蓝色"), 5}, {QStringLiteral("白色"), 9}};

// The own shop of the upload tests and a supplier's shop with one item of the same SKUs.
inline QByteArray seedWithSupplier()
{
    QJsonObject root = QJsonDocument::fromJson(UploadShop::seed()).object();
    QJsonArray skus;
    qint64 skuId = 4001;
    for (const auto &[color, quantity] : kSupplierQuantities) {
        skus.append(QJsonObject{
            {"sku_id", skuId},
            {"properties", QStringLiteral("1627207:%1;20509:%2").arg(skuId).arg(skuId + 1)},
            {"properties_name", QStringLiteral("1627207:%1:颜色分类:%2;20509:%3:尺码:L")
                                    .arg(skuId)
                                    .arg(color)
                                    .arg(skuId + 1)},
            {"quantity", quantity},
            {"price", "80"}});
        ++skuId;
    }
    QJsonArray shops = root.value("shops").toArray();
    shops.append(QJsonObject{{"nick", kSupplier},
                             {"items", QJsonArray{QJsonObject{{"num_iid", kSupplierItem},
                                                              {"title", "供货宝贝"},
                                                              {"outer_id", "O1001"},
                                                              {"approve_status", "onsale"},
                                                              {"price", "80"},
                                                              {"num", 21},
                                                              {"skus", skus}}}}});
    root.insert("shops", shops);
    return QJsonDocument(root).toJson();
}

// What the own shop holds for `sku` once the plan uploaded the supplier's quantities.
inline int quantityAfterUpload(const UploadShop::Sku &sku)
{
    for (const auto &[color, quantity] : kSupplierQuantities) {
        if (sku.numIid == 1001 && sku.color == color)
            return quantity;
    }
    return sku.quantity;
}

// A second own shop beside the first: one item of the supplier's three colours under the same
// code, each a little short of the supplier's quantity (no rise the brake would hold), and its
// rows as downloaded for its account.
struct SecondShopSku
{
    qint64 skuId;
    QString color;
    int quantity;
};
const QString kSecondShop = QStringLiteral("二号店");
constexpr qint64 kSecondItem = 5001;
inline const QList<SecondShopSku> kSecondSkus{{5101, QStringLiteral("红色"), 4},
                                              {5102, QStringLiteral("蓝色"), 3},
                                              {5103, QStringLiteral("白色"), 6}};

inline QByteArray seedWithTwoShops()
{
    QJsonObject root = QJsonDocument::fromJson(seedWithSupplier()).object();
    QJsonArray skus;
    for (const auto &[skuId, color, quantity] : kSecondSkus)
        skus.append(QJsonObject{
            {"sku_id", skuId},
            {"properties", QStringLiteral("1627207:%1;20509:%2").arg(skuId).arg(skuId + 1)},
            {"properties_name", QStringLiteral("1627207:%1:颜色分类:%2;20509:%3:尺码:L")
                                    .arg(skuId)
                                    .arg(color)
                                    .arg(skuId + 1)},
            {"quantity", quantity},
            {"price", "99"}});
    QJsonArray shops = root.value("shops").toArray();
    shops.append(QJsonObject{{"nick", kSecondShop},
                             {"items", QJsonArray{QJsonObject{{"num_iid", kSecondItem},
                                                              {"title", "二号店宝贝"},
                                                              {"outer_id", "O1001"},
                                                              {"approve_status", "onsale"},
                                                              {"price", "99"},
                                                              {"num", 13},
                                                              {"skus", skus}}}}});
    root.insert("shops", shops);
    QJsonArray members = root.value("members").toArray();
    members.append(QJsonObject{{"name", kSecondShop}, {"password", "x"}, {"shop", kSecondShop}});
    root.insert("members", members);
    return QJsonDocument(root).toJson();
}

inline bool writeSecondShopRows(QSqlDatabase db)
{
    for (const auto &[skuId, color, quantity] : kSecondSkus) {
        QSqlQuery insert(db);
        insert.prepare(
            "insert into TB_Object(bCheck,title,outer_id,color,sku,outer_id_sku,UserID,"
            "approve_status,num,price,num_iid,sku_id,sku_properties,oldcode,is_fenxiao,"
            "Item_Price) values(0,'二号店宝贝','O1001',?,'L',?,?,'onsale',?,'99',?,?,?,'',0,0)");
        for (const QVariant &value :
             QVariantList{color, QStringLiteral("T%1").arg(skuId), kSecondShop, quantity,
                          QString::number(kSecondItem), QString::number(skuId),
                          QStringLiteral("1627207:%1;20509:%2").arg(skuId).arg(skuId + 1)})
            insert.addBindValue(value);
        if (!insert.exec())
            return false;
    }
    return true;
}

} // namespace SupplierShop
