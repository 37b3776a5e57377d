/*
 * Keeps the UserID tags of the tables in kTables in step with the account names in _Account.
 * repair rewrites tags that match an account only when letter case is ignored, rename moves tags
 * between names, and removeRows and rowCount touch TB_Object alone. Every statement goes through
 * run, which copies the driver's error text into the optional error.
 */
#include "store/AccountTags.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

bool run(QSqlQuery &query, QString *error)
{
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

// A tag that names an account in another letter case, and no account exactly.
QString mismatch(const QString &table)
{
    // A fragment correlated to the outer table: true when some trimmed account name equals the tag
    // under nocase but none equals it exactly.
    return u"exists(select 1 from _Account a where trim(a.UserName)=%1.UserID collate nocase) "
           "and not exists(select 1 from _Account a where trim(a.UserName)=%1.UserID)"_s.arg(table);
}

} // namespace

namespace AccountTags {

bool repair(QSqlDatabase db, QString *error)
{
    for (const char *name : kTables) {
        const QString table = QString::fromLatin1(name);
        QSqlQuery probe(db);
        probe.prepare(
            u"select 1 from %1 where UserID<>'' and %2 limit 1"_s.arg(table, mismatch(table)));
        if (!run(probe, error))
            return false;
        if (!probe.next())
            continue;
        // Ends the probe's reading before the update writes to the same table.
        probe.finish();
        QSqlQuery update(db);
        // When several accounts differ only in case, the lowest Uniqid gives the name. For
        // example, a tag "shopa" with accounts "ShopA" (Uniqid 2) and "SHOPA" (Uniqid 1) becomes
        // "SHOPA".
        update.prepare(u"update %1 set UserID=(select trim(a.UserName) from _Account a where "
                       "trim(a.UserName)=%1.UserID collate nocase order by a.Uniqid limit 1) "
                       "where UserID<>'' and %2"_s.arg(table, mismatch(table)));
        if (!run(update, error))
            return false;
    }
    return true;
}

bool rename(QSqlDatabase db, const QString &from, const QString &to, QString *error)
{
    for (const char *name : kTables) {
        QSqlQuery update(db);
        // The nocase collation applies to the column comparison, so "ShopA", "shopa" and "SHOPA"
        // all pass to `to`.
        update.prepare(u"update %1 set UserID=? where UserID=? collate nocase"_s.arg(
            QString::fromLatin1(name)));
        update.addBindValue(to);
        update.addBindValue(from);
        if (!run(update, error))
            return false;
    }
    return true;
}

bool removeRows(QSqlDatabase db, const QString &account, QString *error)
{
    QSqlQuery remove(db);
    remove.prepare(u"delete from TB_Object where UserID=? collate nocase"_s);
    remove.addBindValue(account);
    return run(remove, error);
}

int rowCount(QSqlDatabase db, const QString &account)
{
    QSqlQuery count(db);
    count.prepare(u"select count(*) from TB_Object where UserID=? collate nocase"_s);
    count.addBindValue(account);
    // A failed query reads as 0, the same as an account with no rows.
    return count.exec() && count.next() ? count.value(0).toInt() : 0;
}

} // namespace AccountTags
