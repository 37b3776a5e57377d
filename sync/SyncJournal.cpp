/*
 * Stores and reads the sync journal in the TB_SyncJournal table. Each Field value is kept as a
 * short text key, and one table maps each enum value to its key and its caption in both
 * directions. Lines are inserted by one statement with thirteen placeholders. append prepares it
 * on every call, while Writer prepares it once and reuses it; both bind the same columns in the
 * same order through bindAndExec. read builds its where clause from the non-empty filter values
 * and returns lines newest first by Uniqid. runIds and accounts list the distinct values on
 * record.
 */
#include "sync/SyncJournal.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace SyncJournal {

namespace {
struct FieldInfo
{
    SyncJournalEntry::Field field;
    const char *key;
    const char *caption;
};
const FieldInfo kFields[] = {
    {SyncJournalEntry::Field::Quantity, "quantity", "库存"},
    {SyncJournalEntry::Field::Price, "price", "价格"},
    {SyncJournalEntry::Field::Listing, "listing", "上下架"},
};

// A stored key that is unknown or empty reads back as Quantity, so one odd line does not fail the
// whole read.
SyncJournalEntry::Field fieldOfKey(const QString &key)
{
    for (const FieldInfo &info : kFields) {
        if (key == QLatin1String(info.key))
            return info.field;
    }
    return SyncJournalEntry::Field::Quantity;
}

// Copies the query's error text when asked and always returns false, so callers can return its
// result directly.
bool failed(const QSqlQuery &query, QString *error)
{
    if (error)
        *error = query.lastError().text();
    return false;
}
} // namespace

QString newRunId(const QDateTime &start)
{
    // The fields are fixed-width and zero-padded, so text order equals time order. runIds relies
    // on this when it sorts by RunId descending.
    return start.toString(u"yyyyMMdd-hhmmss-zzz"_s);
}

QString timeText(const QDateTime &when)
{
    return when.toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

// Looks the enum value up in kFields. An empty key is returned only for a value that has no entry
// there.
QString fieldKey(SyncJournalEntry::Field field)
{
    for (const FieldInfo &info : kFields) {
        if (info.field == field)
            return QString::fromLatin1(info.key);
    }
    return {};
}

QString fieldCaption(SyncJournalEntry::Field field)
{
    for (const FieldInfo &info : kFields) {
        if (info.field == field)
            return QString::fromUtf8(info.caption);
    }
    return {};
}

namespace {
// The column order here must match the order of the values bound in bindAndExec, since binding is
// by position.
const QString kInsert = u"insert into TB_SyncJournal (RunId, LogTime, UserID, num_iid, sku_id, "
                        "title, color, sku, Field, OldValue, NewValue, Mode, Error) "
                        "values (?,?,?,?,?,?,?,?,?,?,?,?,?)"_s;

bool bindAndExec(QSqlQuery &query, const SyncJournalEntry &e, QString *error)
{
    int i = 0;
    // Binds the thirteen values by position, in the order of the insert's column list. A null
    // QString is replaced by an empty, non-null string before it is bound.
    for (const QString &value : {e.runId, e.time, e.account, e.numIid, e.skuId, e.title, e.color,
                                 e.sku, fieldKey(e.field), e.oldValue, e.newValue, e.mode, e.error})
        query.bindValue(i++, value.isNull() ? QString(u""_s) : value);
    // Returns true when exec succeeds. Otherwise failed() fills the error text and yields false.
    return query.exec() || failed(query, error);
}
} // namespace

bool append(QSqlDatabase db, const SyncJournalEntry &e, QString *error)
{
    QSqlQuery query(db);
    query.prepare(kInsert);
    return bindAndExec(query, e, error);
}

Writer::Writer(QSqlDatabase db)
    : m_db(std::move(db))
    , m_insert(m_db)
{
}

bool Writer::append(const SyncJournalEntry &entry, QString *error)
{
    // Prepares the statement lazily on the first append. A failed prepare leaves m_prepared false,
    // so the next append tries again.
    if (!m_prepared && !(m_prepared = m_insert.prepare(kInsert)))
        return failed(m_insert, error);
    // The same prepared query is rebound for each entry, so the statement is parsed only once for
    // a run of thousands of lines.
    return bindAndExec(m_insert, entry, error);
}

bool read(QSqlDatabase db, const Filter &filter, QList<SyncJournalEntry> *entries, QString *error)
{
    // The `where 1=1` lets each filter value add an ` and column=?` without tracking whether it is
    // the first condition.
    QString sql = u"select Uniqid, RunId, LogTime, UserID, num_iid, sku_id, title, color, sku, "
                  "Field, OldValue, NewValue, Mode, Error from TB_SyncJournal where 1=1"_s;
    QStringList values;
    // Empty filter values add no condition. Values are collected in the same order as their
    // placeholders so addBindValue pairs them up. For example, runId and numIid set with no
    // account gives ` and RunId=? and num_iid=?`, bound to those two values in that order.
    const auto condition = [&](const QString &value, const QString &column) {
        if (!value.isEmpty()) {
            sql += u" and "_s + column + u"=?"_s;
            values.append(value);
        }
    };
    condition(filter.runId, u"RunId"_s);
    condition(filter.account, u"UserID"_s);
    condition(filter.numIid, u"num_iid"_s);
    sql += u" order by Uniqid desc"_s;

    QSqlQuery query(db);
    // The rows are read once, in order, so a forward-only cursor is enough.
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QString &value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec())
        return failed(query, error);
    // The list is cleared only after exec has succeeded, so a failed read leaves the caller's
    // entries untouched.
    entries->clear();
    while (query.next()) {
        SyncJournalEntry e;
        e.uniqid = query.value(0).toLongLong();
        e.runId = query.value(1).toString();
        e.time = query.value(2).toString();
        e.account = query.value(3).toString();
        e.numIid = query.value(4).toString();
        e.skuId = query.value(5).toString();
        e.title = query.value(6).toString();
        e.color = query.value(7).toString();
        e.sku = query.value(8).toString();
        e.field = fieldOfKey(query.value(9).toString());
        e.oldValue = query.value(10).toString();
        e.newValue = query.value(11).toString();
        e.mode = query.value(12).toString();
        e.error = query.value(13).toString();
        entries->append(e);
    }
    return true;
}

QStringList runIds(QSqlDatabase db, QString *error)
{
    QSqlQuery query(db);
    QStringList ids;
    // group by yields each run id once. On failure, the list is empty and the error text is set.
    if (!query.exec(u"select RunId from TB_SyncJournal group by RunId order by RunId desc"_s)) {
        failed(query, error);
        return ids;
    }
    while (query.next())
        ids.append(query.value(0).toString());
    return ids;
}

QStringList accounts(QSqlDatabase db, QString *error)
{
    QSqlQuery query(db);
    QStringList names;
    // Each account appears once, in name order. On failure, the list is empty.
    if (!query.exec(u"select UserID from TB_SyncJournal group by UserID order by UserID"_s)) {
        failed(query, error);
        return names;
    }
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

} // namespace SyncJournal
