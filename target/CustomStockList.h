#pragma once

#include <QSqlDatabase>
#include <QString>

// The commands of the custom stock list that rewrite the table as a whole.
namespace CustomStockList {

// Rows equal in code, colour, size, SKU code and article number (compared without Latin letter
// case and trailing spaces) become one row with the sum of their quantities, in the place of
// the first of them. The four statements run as one transaction: all or nothing.
bool mergeDuplicates(QSqlDatabase db, QString *error);

// Adds, with quantity 0, the SKUs of `account` in the own shop whose association value (of
// `mode`) the list does not hold yet, each combination of the five columns once; with a
// non-empty `titleFilter`, only SKUs whose title contains it. `sql` receives the statement
// for the debug log. Returns the number of rows added, -1 on an error.
int generateZeroRows(QSqlDatabase db, int mode, const QString &account, const QString &titleFilter,
                     QString *error, QString *sql = nullptr);

} // namespace CustomStockList
