#pragma once

#include <QSqlDatabase>
#include <QString>

// What a sync plan does and how often, as the settings dialog keeps it in the parameter
// store: the interval in minutes (100), the two steps it includes (101, 102) and whether each
// account's upload first reads the own shop's quantities again (104).
struct SyncPlanSettings
{
    static constexpr int kMinimumMinutes = 2;
    static constexpr int kMaximumMinutes = 99999;
    // A shorter stored interval runs as this one.
    static constexpr int kShortestRunMinutes = 5;

    int minutes = 10;
    bool downloadSource = true;
    bool uploadStock = true;
    // Before each account's upload, the quantities of its paired own items are read from the
    // shop (a call per 20 items), so that sales and hand edits since the last target download
    // are compared too. Off unless chosen: the plan does not read the own shop on its own.
    bool refreshTarget = false;

    // The minutes a plan waits between runs.
    int runMinutes() const { return minutes < kShortestRunMinutes ? kShortestRunMinutes : minutes; }
    bool includesAnything() const { return downloadSource || uploadStock; }

    // The stored values; an unreadable interval reads as 0 (and so runs as 5 minutes), a step
    // (and the refresh) is included exactly when its stored value is "1".
    static SyncPlanSettings load(QSqlDatabase db, QString *error = nullptr);
    // The values in one transaction; false with the error text when they cannot be
    // written, and then none is.
    bool store(QSqlDatabase db, QString *error = nullptr) const;
};
