/*
 * Reads and writes rows of the _Parameter table over one connection. Every statement goes through
 * run, which prepares it, binds the values in the order of the ? marks and sets the caller's error
 * text. storeSwitch combines seed and write, so a new switch row is created with "1" and then
 * given the wanted value.
 */
#include "store/ParameterStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

namespace {
// Prepares and runs the statement; sets or clears the caller's error text.
bool run(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    // A failed prepare skips binding and execution; the error text then comes from the prepare.
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (error)
        *error = ok ? QString() : query.lastError().text();
    return ok;
}
} // namespace

ParameterStore::ParameterStore(QSqlDatabase db)
    : m_db(std::move(db))
{
}

QString ParameterStore::read(int code, QString *error) const
{
    QSqlQuery query(m_db);
    if (!run(query, QStringLiteral("select ParaValue from _Parameter where NM=?"), {code}, error))
        return {};
    // Only the first matching row is read.
    return query.next() ? query.value(0).toString() : QString();
}

bool ParameterStore::exists(int code, QString *error) const
{
    QSqlQuery query(m_db);
    // A missing row and a failed query both give false; only a non-empty error tells them apart.
    return run(query, QStringLiteral("select 1 from _Parameter where NM=?"), {code}, error) &&
           query.next();
}

bool ParameterStore::write(int code, const QString &value, QString *error)
{
    QSqlQuery query(m_db);
    // The value is bound before the code, to match the order of the marks.
    return run(query, QStringLiteral("Update _Parameter set ParaValue=coalesce(?,'') where NM=?"),
               {value, code}, error);
}

bool ParameterStore::seed(int code, const QString &value, const QString &description,
                          QString *error)
{
    QString probeError;
    const bool present = exists(code, &probeError);
    // A probe error becomes the result's error. An existing row counts as success, with the error
    // cleared.
    if (present || !probeError.isEmpty()) {
        if (error)
            *error = probeError;
        return present;
    }
    QSqlQuery query(m_db);
    return run(query,
               QStringLiteral("Insert Into _Parameter(NM,ParaValue,ParaDesc) "
                              "values(?,coalesce(?,''),coalesce(?,''))"),
               {code, value, description}, error);
}

bool ParameterStore::storeSwitch(int code, bool on, const QString &description, QString *error)
{
    // When no transaction is opened here, for instance because one is already open, nothing is
    // committed or rolled back and the caller's transaction decides.
    const bool own = m_db.transaction();
    const bool ok = seed(code, QStringLiteral("1"), description, error) &&
                    write(code, on ? QStringLiteral("1") : QStringLiteral("0"), error);
    if (!own)
        return ok;
    if (ok && m_db.commit())
        return true;
    // A failed step has already set the error; only a failed commit needs the engine's text here.
    if (ok && error)
        *error = m_db.lastError().text();
    m_db.rollback();
    return false;
}
