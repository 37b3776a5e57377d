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

// The mode an account's last complete download of the own shop used, kept with the account:
// a simple download fills no article number, so the article-number pairings find nothing.
enum class LastDownload { Unknown, Simple, Full };
LastDownload lastDownload(QSqlDatabase db, const QString &account);
bool storeLastDownload(QSqlDatabase db, const QString &account, bool full,
                       QString *error = nullptr);

// Why association `mode` cannot pair the rows of `accounts` (names separated by ","): the
// mode needs the article number and an account's last download was a simple one. Empty when
// the mode can pair them.
QString missingColumnsReason(QSqlDatabase db, const QString &accounts, int mode);

} // namespace SimpleSkuMode
