/*
 * Keeps in-flight stock-write marks in TB_InFlightWrite and mirrors them in a hash keyed by
 * trimmed item and SKU. load fills the hash from the table. mark replaces each SKU's row, deleting
 * and then inserting, inside one transaction, and adds to the hash only after a commit. clear
 * deletes a row only when the hash knows its key. outcomeOf compares a quantity read from the shop
 * with a mark. The static all and clear work on any given database and never touch the hash.
 */
#include "sync/InFlightWrites.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Text that is not a number yields 0, e.g. " 12 " gives 12 and "abc" gives 0.
qint64 quantityOf(const QString &text)
{
    return text.trimmed().toLongLong();
}

// Always false, so callers can return it directly; `error` may be null.
bool fail(const QSqlQuery &query, QString *error)
{
    if (error)
        *error = query.lastError().text();
    return false;
}

} // namespace

InFlightWrites::InFlightWrites(QSqlDatabase db)
    : m_db(std::move(db))
    , m_remove(m_db)
    , m_insert(m_db)
{
}

bool InFlightWrites::prepared(QString *error)
{
    // An empty last query means the statement is not prepared yet, so each statement is prepared
    // once per object and reused after that.
    if (m_remove.lastQuery().isEmpty() &&
        !m_remove.prepare(
            QStringLiteral("delete from TB_InFlightWrite where num_iid=? and sku_id=?")))
        return fail(m_remove, error);
    if (m_insert.lastQuery().isEmpty() &&
        !m_insert.prepare(QStringLiteral("insert or replace into TB_InFlightWrite "
                                         "(ObjectId, num_iid, sku_id, OldNum, Increment, RunId) "
                                         "values (?, ?, ?, ?, ?, ?)")))
        return fail(m_insert, error);
    return true;
}

bool InFlightWrites::all(QSqlDatabase db, QList<Mark> *marks, QString *error)
{
    // The list is emptied first, so a failed query leaves the caller with no marks.
    marks->clear();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("select num_iid, sku_id, OldNum, Increment, RunId "
                                   "from TB_InFlightWrite order by num_iid, sku_id")))
        return fail(query, error);
    while (query.next()) {
        marks->append({query.value(0).toString(), query.value(1).toString(),
                       query.value(2).toLongLong(), query.value(3).toLongLong(),
                       query.value(4).toString()});
    }
    return true;
}

int InFlightWrites::clear(QSqlDatabase db, const QString &numIid, const QString &skuId, bool anySku,
                          QString *error)
{
    QSqlQuery remove(db);
    // The number of bound values follows the statement chosen: one for a whole item, two for one
    // SKU.
    remove.prepare(
        anySku ? QStringLiteral("delete from TB_InFlightWrite where num_iid=?")
               : QStringLiteral("delete from TB_InFlightWrite where num_iid=? and sku_id=?"));
    remove.addBindValue(numIid.trimmed());
    if (!anySku)
        remove.addBindValue(skuId.trimmed());
    if (!remove.exec()) {
        fail(remove, error);
        return -1;
    }
    // The count of rows deleted; -1 means the delete failed.
    return remove.numRowsAffected();
}

bool InFlightWrites::load(QString *error)
{
    // The hash is emptied first, so a failed read leaves no marks in memory; when two rows share a
    // key, the later one wins.
    m_marks.clear();
    QList<Mark> marks;
    if (!all(m_db, &marks, error))
        return false;
    for (const Mark &mark : std::as_const(marks))
        m_marks.insert(keyOf(mark.numIid, mark.skuId), mark);
    return true;
}

bool InFlightWrites::mark(const QList<UploadLine> &lines, bool incremental, const QString &runId,
                          QString *error)
{
    if (!prepared(error))
        return false;
    // False when no transaction can be started, as when the caller's is already open; commit and
    // rollback are then left to the caller.
    const bool ownTransaction = m_db.transaction();
    QHash<QString, Mark> added;
    for (const UploadLine &line : lines) {
        const qint64 old = quantityOf(line.oldValue);
        const qint64 sent = quantityOf(line.newValue);
        // Example: old 10 with 3 sent gives increment 3 when incremental (a plain add) and -7 when
        // absolute, because the sent value replaces the old one; either way the shop should hold
        // old + increment.
        const Mark mark{line.numIid.trimmed(), line.skuId.trimmed(), old,
                        incremental ? sent : sent - old, runId};
        // One mark per SKU, whichever comparison row it was sent for.
        m_remove.bindValue(0, mark.numIid);
        m_remove.bindValue(1, mark.skuId);
        bool ok = m_remove.exec();
        if (ok) {
            m_insert.bindValue(0, line.uniqid);
            m_insert.bindValue(1, mark.numIid);
            m_insert.bindValue(2, mark.skuId);
            m_insert.bindValue(3, mark.oldQuantity);
            m_insert.bindValue(4, mark.increment);
            m_insert.bindValue(5, runId);
            ok = m_insert.exec();
        }
        if (!ok) {
            const QSqlQuery &failed = m_remove.lastError().isValid() ? m_remove : m_insert;
            if (error)
                *error = failed.lastError().text();
            if (ownTransaction)
                m_db.rollback();
            return false;
        }
        added.insert(keyOf(mark.numIid, mark.skuId), mark);
    }
    if (ownTransaction && !m_db.commit()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    // The hash takes the new marks only after a commit, so memory never holds a mark the database
    // rolled back.
    m_marks.insert(added);
    return true;
}

bool InFlightWrites::clear(const UploadLine &line, QString *error)
{
    const QString key = keyOf(line.numIid, line.skuId);
    // A key unknown to the hash returns true without a database call, so only marks loaded or made
    // by this object are removed here.
    if (!m_marks.contains(key))
        return true;
    if (!prepared(error))
        return false;
    m_remove.bindValue(0, line.numIid.trimmed());
    m_remove.bindValue(1, line.skuId.trimmed());
    if (!m_remove.exec())
        return fail(m_remove, error);
    // Forgotten here even if the caller's transaction is rolled back: the mark stays in the
    // database, which the next run reads again.
    m_marks.remove(key);
    return true;
}

const InFlightWrites::Mark *InFlightWrites::markOf(const UploadLine &line) const
{
    const auto it = m_marks.constFind(keyOf(line.numIid, line.skuId));
    // The pointer points into the hash and is only valid until the next insert or remove.
    return it == m_marks.cend() ? nullptr : &*it;
}

InFlightWrites::Outcome InFlightWrites::outcomeOf(const Mark &mark, const QString &current)
{
    bool ok = false;
    const qint64 now = current.trimmed().toLongLong(&ok);
    if (!ok)
        return Outcome::Unknown;
    // Example with old 10 and increment 3: 13 is Applied, 10 is NotApplied, 12 or empty text is
    // Unknown. With increment 0 both values match, and Applied is checked first.
    if (now == mark.oldQuantity + mark.increment)
        return Outcome::Applied; // also a write that changed nothing
    if (now == mark.oldQuantity)
        return Outcome::NotApplied;
    return Outcome::Unknown;
}
