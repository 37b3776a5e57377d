#pragma once

#include <functional>

#include <QSqlDatabase>
#include <QString>

class AppConfig;
class Prompter;
struct SessionSettings;

// The small service commands of the tools and help menus.
namespace ServiceCommands {

// The indexes the optimisation command makes sure of, in order.
QStringList optimisedIndexes();

// Asks, then creates the missing indexes and reports completion. False on an SQL error,
// which is reported too.
bool optimiseDatabase(QSqlDatabase db, Prompter &prompter);

// The SQLite counterpart of registering a database driver: checks that the SQLite driver is
// loaded and the database file passes the engine's integrity check, and says which.
void checkDatabaseDriver(QSqlDatabase db, Prompter &prompter);

// Asks "是否要执行在线升级?"; on Yes starts the updater beside the executable and returns
// true (the program must end). Without an updater it says so and returns false.
using StartDetached = std::function<bool(const QString &program)>;
bool onlineUpgrade(const QString &exeDir, Prompter &prompter, const StartDetached &start);
QString updaterPath(const QString &exeDir);

// The remaining-quota page address for an account, on the tower host and with the tower's
// scheme. Empty when the page must not be asked: no account, the relay off (the account name
// would go to a server the user does not use), or a sandbox run (nothing leaves the machine).
QString quotaUrl(const SessionSettings &settings, const AppConfig &config, const QString &account);
// The quota box text for the page's answer; an empty answer (the fetch failed) shows " - ".
QString quotaText(const QString &answer);

} // namespace ServiceCommands
