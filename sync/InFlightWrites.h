#pragma once

#include "sync/CheckedRowsJob.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

// Quantity increments sent and not yet written back, kept in the database across runs. Each
// is committed before its request goes out and removed with its row's write-back, so one
// still there at the next run is an increment whose answer was lost (the process was
// killed): the shop may or may not have taken it, and it is read back before it is sent
// again. One mark per comparison row.
class InFlightWrites
{
public:
    struct Mark
    {
        QString numIid;
        QString skuId;
        qint64 oldQuantity = 0; // the shop's quantity the increment was computed against
        qint64 increment = 0;
        QString runId;
    };

    explicit InFlightWrites(QSqlDatabase db);

    // Reads the marks left by earlier runs and drops those whose row is not in `checked`
    // (by row key, item and SKU): such a row is not sent by this run, and its comparison may
    // have been rebuilt since.
    bool load(const QList<UploadLine> &checked, QString *error);
    // Marks the increments of `lines` (newValue added to oldValue) in a transaction of its own.
    bool mark(const QList<UploadLine> &lines, const QString &runId, QString *error);
    // Removes the line's mark; runs inside the caller's write-back transaction.
    bool clear(const UploadLine &line, QString *error);

    // The mark of the line's row when it names the same item and SKU, or null.
    const Mark *markOf(const UploadLine &line) const;
    // A mark of the very increment the line would send now: same quantities too.
    bool isInDoubt(const UploadLine &line) const;

private:
    QSqlDatabase m_db;
    QHash<qint64, Mark> m_marks;
};
