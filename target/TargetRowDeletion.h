#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// Deleting downloaded rows of the own shop (TB_Object) by their keys, as the comparison list
// and the downloaded-data viewer do; the marketplace is never touched.
namespace TargetRowDeletion {

// Deletes the rows with these keys in one transaction, all or none. On an error nothing
// changes and `error` (may be null) holds the engine's text. No key: nothing to do, true.
bool deleteRows(QSqlDatabase db, const QList<qint64> &uniqids, QString *error = nullptr);

} // namespace TargetRowDeletion
