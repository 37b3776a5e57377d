#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The downloaded rows of the own shop in the layout of the downloaded-data viewer's export:
// its columns, its row order, and the list export file (comma-separated GBK, CR LF, header).
namespace TargetRowsExport {

QStringList header();

// The rows of `accounts` (account names separated by ","), ordered by merchant code, colour
// and size. False with the error text on a database error.
bool load(QSqlDatabase db, const QString &accounts, QList<QStringList> *rows, QString *error);

// False with the error text when the rows cannot be read or the file cannot be written (or
// is one of the program's own files).
bool exportCsv(QSqlDatabase db, const QString &accounts, const QString &path, QString *error);

} // namespace TargetRowsExport
