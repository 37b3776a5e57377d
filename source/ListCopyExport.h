#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The layouts in which lists hand their content to other programs: CSV files in GBK with
// CR LF after every line, and one column of text on the clipboard.
namespace ListCopyExport {

// Values joined by CR LF; empty values before the first non-empty one are dropped.
QString clipboardText(const QStringList &values);

// Header (when given) and rows, fields joined by "," as they are: no quoting, no escaping.
QByteArray csv(const QStringList &header, bool withHeader, const QList<QStringList> &rows);

// Prefix, local time "yyyyMMddHHmmss" and ".csv".
QString proposedFileName(const QString &prefix, const QDateTime &now);

// Replaces the file; false with the error text when it cannot be written or is one of the
// program's own files.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace ListCopyExport
