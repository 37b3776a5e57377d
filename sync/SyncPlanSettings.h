#pragma once

#include <QSqlDatabase>
#include <QString>

// What a sync plan does and how often, as the settings dialog keeps it in the parameter
// store: the interval in minutes (100) and the two steps it includes (101, 102).
struct SyncPlanSettings
{
    static constexpr int kMinimumMinutes = 2;
    static constexpr int kMaximumMinutes = 99999;
    // A shorter stored interval runs as this one.
    static constexpr int kShortestRunMinutes = 5;

    int minutes = 10;
    bool downloadSource = true;
    bool uploadStock = true;

    // The minutes a plan waits between runs.
    int runMinutes() const { return minutes < kShortestRunMinutes ? kShortestRunMinutes : minutes; }
    bool includesAnything() const { return downloadSource || uploadStock; }

    // The stored values; an unreadable interval reads as 0 (and so runs as 5 minutes), a step
    // is included exactly when its stored value is "1".
    static SyncPlanSettings load(QSqlDatabase db, QString *error = nullptr);
    // The three values in one transaction; false with the error text when they cannot be
    // written, and then none is.
    bool store(QSqlDatabase db, QString *error = nullptr) const;
};
