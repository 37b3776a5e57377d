#pragma once

#include <QSqlDatabase>
#include <QString>

// When the brake holds a stock upload, as the settings dialog keeps it in the parameter store.
struct SyncBrakeSettings
{
    bool enabled = true;
    // More than this share of the checked rows would go to zero...
    int zeroPercent = 30;
    // ...and at least this many: one sold-out SKU in a run of two is no mass change.
    int zeroMinimumRows = 3;
    // One row would lose more than this.
    int dropLimit = 100;
    // The latest source download returned fewer than this share of the SKUs of the one before.
    int sourcePercent = 50;

    // The stored values; a value never stored keeps its default.
    static SyncBrakeSettings load(QSqlDatabase db, QString *error = nullptr);
    // All values in one transaction; false with the error text when they cannot be written,
    // and then none is.
    bool store(QSqlDatabase db, QString *error = nullptr) const;

    bool operator==(const SyncBrakeSettings &) const = default;
};
