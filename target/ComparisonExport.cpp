/*
 * Turns comparison list rows into CSV bytes through ListCopyExport and writes the whole list to a
 * file. csvBytes builds the caption header and the rows' texts; writeCsv passes it every row and
 * prefixes a failure with the path.
 */
#include "target/ComparisonExport.h"

#include "source/ListCopyExport.h"
#include "target/ComparisonModel.h"

namespace ComparisonExport {

QByteArray csvBytes(const ComparisonModel &model, const QList<int> &rows)
{
    QStringList header;
    for (int column = 0; column < ComparisonModel::ColumnCount; ++column)
        header.append(ComparisonModel::caption(column));
    QList<QStringList> lines;
    lines.reserve(rows.size());
    for (const int row : rows)
        lines.append(model.rowTexts(row));
    return ListCopyExport::csv(header, true, lines);
}

bool writeCsv(const QString &path, const ComparisonModel &model, QString *error)
{
    // Row indices 0 to rowCount() - 1, so the file holds every row in row order.
    QList<int> rows(model.rowCount());
    for (int row = 0; row < model.rowCount(); ++row)
        rows[row] = row;
    QString reason;
    if (ListCopyExport::writeFile(path, csvBytes(model, rows), &reason))
        return true;
    // `error` may be null; the false return still reports the failure.
    if (error)
        *error = path + QStringLiteral(": ") + reason;
    return false;
}

} // namespace ComparisonExport
