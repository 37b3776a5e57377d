#pragma once

#include <QSqlDatabase>
#include <QString>

// When the brake holds a stock upload, as the settings dialog keeps it in the parameter store.
struct SyncBrakeSettings
{
    bool enabled = true;
    // More than this share of the checked rows would go to zero...
    int zeroPercent = 30;
    // ...and at least this many: one sold-out SKU in a run of two is no mass change. Every rule
    // on a share of rows (or of items) needs at least this many of them.
    int minimumRows = 3;
    // One row would lose more than this.
    int dropLimit = 100;
    // The latest source download returned fewer than this share of the SKUs of the one before.
    int sourcePercent = 50;
    // One row would gain more than this.
    int riseLimit = 100;
    // More than this share of the checked rows would grow to `jumpFactor` times their quantity
    // or more (a doubled list, a multiplier typed ×10), or fall to 1/`jumpFactor` or less
    // without reaching zero (every SKU from 100 to 1).
    int jumpPercent = 30;
    int jumpFactor = 2;
    // Prices: a new price below this share of the current one, or 0...
    int priceFloorPercent = 50;
    // ...or more than this share of the checked rows changing price by more than
    // `priceChangePercent`.
    int priceRowsPercent = 30;
    int priceChangePercent = 20;
    // A delisting of more than this share of the items on sale.
    int delistPercent = 30;

    // The stored values; a value never stored keeps its default.
    static SyncBrakeSettings load(QSqlDatabase db, QString *error = nullptr);
    // All values in one transaction; false with the error text when they cannot be written,
    // and then none is.
    bool store(QSqlDatabase db, QString *error = nullptr) const;

    bool operator==(const SyncBrakeSettings &) const = default;
};
