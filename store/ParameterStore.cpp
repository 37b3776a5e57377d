#include "store/ParameterStore.h"

#include <QSqlQuery>
#include <QVariant>

ParameterStore::ParameterStore(QSqlDatabase db)
    : m_db(std::move(db))
{
}

QString ParameterStore::read(int code) const
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("select ParaValue from _Parameter where NM=?"));
    query.addBindValue(code);
    if (query.exec() && query.next())
        return query.value(0).toString();
    return {};
}

bool ParameterStore::exists(int code) const
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("select 1 from _Parameter where NM=?"));
    query.addBindValue(code);
    return query.exec() && query.next();
}

bool ParameterStore::write(int code, const QString &value)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("Update _Parameter set ParaValue=coalesce(?,'') where NM=?"));
    query.addBindValue(value);
    query.addBindValue(code);
    query.exec();
    return true;
}

bool ParameterStore::seed(int code, const QString &value, const QString &description)
{
    if (exists(code))
        return true;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "Insert Into _Parameter(NM,ParaValue,ParaDesc) values(?,coalesce(?,''),coalesce(?,''))"));
    query.addBindValue(code);
    query.addBindValue(value);
    query.addBindValue(description);
    return query.exec();
}
