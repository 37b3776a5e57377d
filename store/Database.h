#pragma once

#include <QSqlDatabase>
#include <QString>

// The one database connection of the process.
class Database final
{
public:
    // Opens (creating when missing) the database file. A file that is not an SQLite database
    // is refused without being touched. On failure returns false with the engine's text.
    static bool open(const QString &filePath, QString *error);
    static QSqlDatabase connection();
    static void close();
    static bool isSqliteFile(const QString &filePath);
};
