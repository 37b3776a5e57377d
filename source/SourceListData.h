#pragma once

#include "source/SourceListQuery.h"
#include "store/Money.h"
#include "ui/ListExport.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class SourceListModel;

// What the source list does to the downloaded source SKUs besides showing them: counts and
// the texts of the totals bar, deleting rows, clearing the table and the CSV export. Errors
// are returned as the engine's or the file system's text; nothing here talks to the user.
namespace SourceListData {

struct Totals
{
    qint64 all = 0;
    qint64 withCode = 0;
    Money priceSum; // of every row, summed in whole cents
};

bool readTotals(QSqlDatabase db, Totals *totals, QString *error);
// " 共 n 项,其中有商家编码 m 项,无商家编码 k 项"
QString totalsText(const Totals &totals);
// " 当前显示共 n 项"
QString shownText(qint64 rows);
// The time of the last completed source download (parameter 1).
QString lastDownloadTime(QSqlDatabase db);
// The update label beside the totals line, and the one shown after the list is loaded.
QString totalsUpdateLabel(const QString &lastDownload);
QString listUpdateLabel(const QString &lastDownload);

// Deletes the rows with these keys, all or none.
bool deleteRows(QSqlDatabase db, const QList<qint64> &uniqids, QString *error);
// Deletes every downloaded source SKU.
bool clearAll(QSqlDatabase db, QString *error);

// The list's export content: every column's caption, hidden columns included, then the given
// rows, in the given order, as the list shows them.
ListContent exportContent(const SourceListModel &model, const QList<int> &rows);
// Every row, whatever the filter bar shows.
SourceListQuery::Criteria everyRow();
// The export of the command line: the rows `criteria` selects (by default every row), in the
// list's order and layout.
bool loadExportContent(QSqlDatabase db, ListContent *content, QString *error,
                       const SourceListQuery::Criteria &criteria = everyRow());

} // namespace SourceListData
