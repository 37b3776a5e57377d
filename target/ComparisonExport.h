#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class ComparisonModel;

// The comparison list in the shared list export layout (ListCopyExport): a header with every
// column's caption, hidden columns included, then the lines as the list shows them.
namespace ComparisonExport {

QByteArray csvBytes(const ComparisonModel &model, const QList<int> &rows);
// Writes every line of the list, replacing an existing file; false with the reason in `error`.
bool writeCsv(const QString &path, const ComparisonModel &model, QString *error);

} // namespace ComparisonExport
