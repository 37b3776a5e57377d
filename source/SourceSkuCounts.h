#pragma once

#include <QSqlDatabase>
#include <QString>

// How many SKUs the source downloads returned: the latest download that replaced the source
// data and the reference before it. The stock upload's brake compares the two, so that a
// supplier page that suddenly lists a fraction of its SKUs does not empty the own shop.
namespace SourceSkuCounts {

struct Counts
{
    qint64 latest = -1;    // -1: no download recorded yet
    qint64 reference = -1; // the download before the latest one, -1: none
    // The brake held an upload on the latest count: the next download does not take it as
    // its reference, or a source that stays short would pass the second time.
    bool latestHeld = false;
};

Counts read(QSqlDatabase db, QString *error = nullptr);

// Called inside the transaction that replaces the source data: the latest count becomes the
// reference (unless the brake held on it) and `count` the latest.
bool record(QSqlDatabase db, qint64 count, QString *error = nullptr);

// Whether the brake held an upload on the latest count (cleared when the user lets the run
// through anyway).
bool setLatestHeld(QSqlDatabase db, bool held, QString *error = nullptr);

} // namespace SourceSkuCounts
