#pragma once

#include "sync/CheckedRowsJob.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Stock writes sent and not yet known to be taken or refused, kept in the database across
// runs, one per SKU. Each is committed before its request goes out and removed only when a
// read of the shop says what became of it (or the marketplace refused it), so one still there
// is a write whose answer was lost: the shop may or may not have taken it. It is read back
// before any new write to its SKU, whatever the user checks, and stays until that read
// resolves it or the user clears it after looking at the shop.
class InFlightWrites
{
public:
    struct Mark
    {
        QString numIid;
        QString skuId;
        qint64 oldQuantity = 0; // the shop's quantity read just before the write
        qint64 increment = 0;   // what the write changes: the shop holds old + increment after
        QString runId;
    };

    // What a read of the shop says about a mark.
    enum class Outcome {
        Applied,    // the shop holds old + increment
        NotApplied, // the shop still holds old
        Unknown,    // anything else: a sale or another change in between, or the SKU is gone
    };

    explicit InFlightWrites(QSqlDatabase db);

    // Reads every mark left by earlier runs.
    bool load(QString *error);
    // Marks the writes of `lines` (oldValue: the shop's quantity read before; newValue: the
    // quantity sent, added to oldValue when `incremental`) in one transaction, or inside the
    // caller's.
    bool mark(const QList<UploadLine> &lines, bool incremental, const QString &runId,
              QString *error);
    // Removes the line's mark; runs inside the caller's write-back transaction.
    bool clear(const UploadLine &line, QString *error);

    // The mark of the line's SKU, or null.
    const Mark *markOf(const UploadLine &line) const;
    static Outcome outcomeOf(const Mark &mark, const QString &current);

    // Every mark on record, by item and SKU.
    static bool all(QSqlDatabase db, QList<Mark> *marks, QString *error);
    // Drops the marks of an item (every SKU) or of one SKU; the number dropped.
    static int clear(QSqlDatabase db, const QString &numIid, const QString &skuId, bool anySku,
                     QString *error);

private:
    static QString keyOf(const QString &numIid, const QString &skuId)
    {
        return numIid.trimmed() + u'\n' + skuId.trimmed();
    }

    // Prepared once: a run marks and clears one SKU per row it writes.
    bool prepared(QString *error);

    QSqlDatabase m_db;
    QHash<QString, Mark> m_marks;
    QSqlQuery m_remove; // one SKU's mark
    QSqlQuery m_insert;
};
