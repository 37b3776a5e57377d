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

} // namespace SupplierShop
