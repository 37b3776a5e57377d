#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The association values of the current mode that occur more than once: among all downloaded
// source rows, and among the current account's target rows. Values group as the pairing
// compares them (no Latin letter case, no trailing spaces); a line shows the first stored
// spelling.
namespace UniquenessCheck {

struct Line
{
    QString key;   // the key column's value
    QString value; // the association value
    int count = 0;
};

struct Result
{
    QList<Line> source;
    QList<Line> target;
};

// "主商家编码" or "货号", after the mode's key column.
QString keyCaption(int mode);
// The target list's copy item, which follows the key column.
QString targetCopyCaption(int mode);
// The key column: oldcode in the three 货号 modes, otherwise outer_id.
QString keyColumn(int mode);

// Fills `result`; false with the engine's text in `error` (the lines read so far stay).
bool run(QSqlDatabase db, int mode, const QString &account, Result *result, QString *error);

} // namespace UniquenessCheck
