#pragma once

#include <QString>

// Where the database, settings and installation secret live: `--data-dir` or
// STOCKSYNC_DATA_DIR when given, else "TBData" beside the executable when that folder can be
// written and the executable is not installed (in a folder named "bin"), else "TBData" in the
// user's application data folder.
namespace DataLocation {

QString resolve(const QString &commandLineDir);
QString databasePath(const QString &dataDir);
QString settingsPath(const QString &dataDir);
QString secretPath(const QString &dataDir);

} // namespace DataLocation
