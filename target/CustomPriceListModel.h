#pragma once

#include "target/CustomListModel.h"

// The custom price list: merchant code and price.
class CustomPriceListModel final : public CustomListModel
{
    Q_OBJECT

public:
    enum Column { Number, OuterId, Price, ColumnCount };

    struct Filter
    {
        QString keyword;          // rows whose code contains it ("%" and "_" are wildcards)
        bool notInTarget = false; // only codes no SKU of `account` carries
        QString account;
    };

    explicit CustomPriceListModel(QObject *parent = nullptr);

    bool load(QSqlDatabase db, const Filter &filter, QString *error, const Progress &progress = {});
};
