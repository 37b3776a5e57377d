#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

// Every downloaded source row as one text, in SKU order, for comparing two downloads.
inline QStringList sourceTableRows(const QSqlDatabase &db)
{
    QStringList rows;
    QSqlQuery query(db);
    query.exec(QStringLiteral("select title,outer_id,color,sku,num,price,outer_id_sku,num_iid,"
                              "sku_id,oldcode from TB_Source order by sku_id"));
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < 10; ++i)
            values.append(query.value(i).toString());
        rows.append(values.join(u'|'));
    }
    return rows;
}
