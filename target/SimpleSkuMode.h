#pragma once

#include <QSqlDatabase>
#include <QString>

// The option "下载时不使用别名属性" (parameter 6): the downloads take a SKU's size from its plain
// properties instead of the shop's alias names, and the own shop's download reads the SKUs
// alone. The main window creates the row switched on at start; the command line may run first.
namespace SimpleSkuMode {

// On unless the row says "0", as the main window shows a row it has just created.
bool load(QSqlDatabase db, QString *error = nullptr);
// Creates the row with its description when missing, then stores "1" or "0".
bool store(QSqlDatabase db, bool on, QString *error = nullptr);

} // namespace SimpleSkuMode
