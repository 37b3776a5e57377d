#include "sync/InFlightWrites.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

qint64 quantityOf(const QString &text)
{
    return text.trimmed().toLongLong();
}

bool fail(const QSqlQuery &query, QString *error)
{
    if (error)
        *error = query.lastError().text();
    return false;
}

} // namespace

InFlightWrites::InFlightWrites(QSqlDatabase db)
    : m_db(std::move(db))
{
}

bool InFlightWrites::load(const QList<UploadLine> &checked, QString *error)
{
    m_marks.clear();
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("select ObjectId, num_iid, sku_id, OldNum, Increment, RunId "
                                   "from TB_InFlightWrite")))
        return fail(query, error);
    while (query.next()) {
        m_marks.insert(query.value(0).toLongLong(),
                       {query.value(1).toString(), query.value(2).toString(),
                        query.value(3).toLongLong(), query.value(4).toLongLong(),
                        query.value(5).toString()});
    }
    if (m_marks.isEmpty())
        return true;

    QSet<qint64> kept;
    for (const UploadLine &line : checked) {
        if (markOf(line))
            kept.insert(line.uniqid);
    }
    const bool ownTransaction = m_db.transaction();
    QSqlQuery remove(m_db);
    remove.prepare(QStringLiteral("delete from TB_InFlightWrite where ObjectId=?"));
    for (auto it = m_marks.begin(); it != m_marks.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        remove.addBindValue(it.key());
        if (!remove.exec()) {
            if (ownTransaction)
                m_db.rollback();
            return fail(remove, error);
        }
        it = m_marks.erase(it);
    }
    if (ownTransaction && !m_db.commit()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    return true;
}

bool InFlightWrites::mark(const QList<UploadLine> &lines, const QString &runId, QString *error)
{
    const bool ownTransaction = m_db.transaction();
    QSqlQuery insert(m_db);
    insert.prepare(QStringLiteral("insert or replace into TB_InFlightWrite "
                                  "(ObjectId, num_iid, sku_id, OldNum, Increment, RunId) "
                                  "values (?, ?, ?, ?, ?, ?)"));
    QHash<qint64, Mark> added;
    for (const UploadLine &line : lines) {
        const Mark mark{line.numIid.trimmed(), line.skuId.trimmed(), quantityOf(line.oldValue),
                        quantityOf(line.newValue), runId};
        for (const QVariant &value : QVariantList{line.uniqid, mark.numIid, mark.skuId,
                                                  mark.oldQuantity, mark.increment, runId})
            insert.addBindValue(value);
        if (!insert.exec()) {
            if (ownTransaction)
                m_db.rollback();
            return fail(insert, error);
        }
        added.insert(line.uniqid, mark);
    }
    if (ownTransaction && !m_db.commit()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    m_marks.insert(added);
    return true;
}

bool InFlightWrites::clear(const UploadLine &line, QString *error)
{
    if (!m_marks.contains(line.uniqid))
        return true;
    QSqlQuery remove(m_db);
    remove.prepare(QStringLiteral("delete from TB_InFlightWrite where ObjectId=?"));
    remove.addBindValue(line.uniqid);
    if (!remove.exec())
        return fail(remove, error);
    // Forgotten here even if the caller's transaction is rolled back: the row stays checked
    // and its mark in the database, which the next run reads again.
    m_marks.remove(line.uniqid);
    return true;
}

const InFlightWrites::Mark *InFlightWrites::markOf(const UploadLine &line) const
{
    const auto it = m_marks.constFind(line.uniqid);
    if (it == m_marks.cend() || it->numIid != line.numIid.trimmed() ||
        it->skuId != line.skuId.trimmed())
        return nullptr;
    return &*it;
}

bool InFlightWrites::isInDoubt(const UploadLine &line) const
{
    const Mark *mark = markOf(line);
    return mark && mark->oldQuantity == quantityOf(line.oldValue) &&
           mark->increment == quantityOf(line.newValue);
}
