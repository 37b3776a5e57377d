#pragma once

#include "target/CustomListImport.h"
#include "ui/ListExport.h"

#include <optional>

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Writes to the two custom list tables that both lists share: deleting rows, emptying the
// table and editing one cell. Errors are returned as the engine's text.
namespace CustomListTable {

QString tableName(CustomListImport::List list);

// A text to bind to a column that refuses NULL: a null QString would bind as NULL.
QVariant textValue(const QString &text);

// Deletes the rows with these keys, all or none.
bool deleteRows(QSqlDatabase db, CustomListImport::List list, const QList<qint64> &uniqids,
                QString *error);
bool clear(QSqlDatabase db, CustomListImport::List list, QString *error);

// One "修改..." command of a list: which cell it edits and how a new value is checked.
struct CellEdit
{
    int column;            // list column, the running number being column 0
    QString menuText;      // "修改价格"
    QString captionPrefix; // "修改价格:"
    QString dbColumn;      // a fixed column name of our own
    enum class Rule { Text, Price, Quantity } rule;
};
QList<CellEdit> cellEdits(CustomListImport::List list);

// The value to store for a typed one, or nothing when the edit is to be ignored: a number
// column takes only values that pass the number test, a quantity loses its fraction
// ("12.7" gives "12"), and a value equal to the old text changes nothing.
std::optional<QString> acceptedValue(CellEdit::Rule rule, const QString &oldText,
                                     const QString &typed);
// Writes the value into the column of the row with this key.
bool updateCell(QSqlDatabase db, CustomListImport::List list, const CellEdit &edit, qint64 uniqid,
                const QString &value, QString *error);

// The export of a whole list: the captions after "序号", then every row of the table.
bool loadExportContent(QSqlDatabase db, CustomListImport::List list, ListContent *content,
                       QString *error);
// The list's export command: prefix "dExport" (prices) or "sExport" (stock), header, and
// "完成导出列表数据,请确认.".
ListExport::Command exportCommand(CustomListImport::List list);

} // namespace CustomListTable
