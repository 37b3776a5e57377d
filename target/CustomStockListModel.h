#pragma once

#include "target/CustomListModel.h"

// The custom stock list: main code, colour, size, SKU code, article number and quantity.
class CustomStockListModel final : public CustomListModel
{
    Q_OBJECT

public:
    enum Column { Number, OuterId, Color, Sku, OuterIdSku, OldCode, Num, ColumnCount };

    struct Filter
    {
        // Rows whose code, colour, size or SKU code contains it ("%" and "_" are wildcards).
        QString keyword;
        // Only rows whose association value no SKU of the own shop (any account) has.
        bool notInTarget = false;
        int associationMode = 0;
    };

    explicit CustomStockListModel(QObject *parent = nullptr);

    bool load(QSqlDatabase db, const Filter &filter, QString *error, const Progress &progress = {});
};
