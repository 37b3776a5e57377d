/*
 * Deletes TB_Object rows by key inside one transaction, rebinding a single prepared delete for
 * each key. It commits only if every delete ran, and rolls back otherwise.
 */
#include "target/TargetRowDeletion.h"

#include <QSqlError>
#include <QSqlQuery>

namespace TargetRowDeletion {

bool deleteRows(QSqlDatabase db, const QList<qint64> &uniqids, QString *error)
{
    if (uniqids.isEmpty())
        return true;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QString failure;
    {
        QSqlQuery query(db);
        bool ok = query.prepare(QStringLiteral("delete from TB_Object where Uniqid = ?"));
        for (qsizetype i = 0; ok && i < uniqids.size(); ++i) {
            query.bindValue(0, uniqids.at(i));
            ok = query.exec();
        }
        if (!ok)
            failure = query.lastError().text();
    }
    if (failure.isEmpty() && db.commit())
        return true;
    // A failed commit leaves `failure` empty, so the database's own error text is reported before
    // rolling back.
    if (failure.isEmpty())
        failure = db.lastError().text();
    db.rollback();
    if (error)
        *error = failure;
    return false;
}

} // namespace TargetRowDeletion
