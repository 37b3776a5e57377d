/*
 * Opens the process's single named SQLite connection once the file has been checked. An existing
 * file must be a regular, writable SQLite file or an empty one; a missing file gets its folder
 * created. The file and its -wal and -shm companions are made owner-only before the engine touches
 * them. The connection is then registered under one name, switched to WAL with NORMAL syncing, and
 * probed by reading the schema. connection() hands back that registered connection, and close()
 * closes and unregisters it; open() calls close() first, so a second open replaces the first.
 */
#include "store/Database.h"

#include "store/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString kConnectionName = QStringLiteral("stocksync");
} // namespace

bool Database::isSqliteFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The SQLite header is the 16-byte string including its final NUL, so a short read or
    // different bytes mean the file is not a database.
    const QByteArray header = file.read(16);
    // SQLite treats an empty file as an empty database.
    return header.isEmpty() || header == QByteArrayLiteral("SQLite format 3\0");
}

bool Database::open(const QString &filePath, QString *error)
{
    const QFileInfo info(filePath);
    if (info.exists()) {
        if (!info.isFile() || !isSqliteFile(filePath)) {
            *error = QStringLiteral("%1: file is not a database").arg(filePath);
            return false;
        }
        if (!info.isWritable()) {
            *error = QStringLiteral("%1: attempt to write a readonly database").arg(filePath);
            return false;
        }
    } else if (!QDir().mkpath(info.absolutePath()) ||
               !QFileInfo(info.absolutePath()).isWritable()) {
        *error = QStringLiteral("%1: unable to open database file").arg(filePath);
        return false;
    }
    // The engine gives the write-ahead log and the shared-memory file the database file's
    // mode; the log holds every write, so all three are the owner's alone from the start.
    for (const QString &path :
         {filePath, filePath + QStringLiteral("-wal"), filePath + QStringLiteral("-shm")}) {
        if (!(path == filePath ? PrivateFile::ensure(path, error)
                               : PrivateFile::restrictIfExists(path, error)))
            return false;
    }
    const PrivateFile::OwnerOnlyFiles ownerOnly;

    // Removes any earlier connection of the same name before a new one is registered under it.
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    db.setDatabaseName(filePath);
    if (!db.open()) {
        *error = db.lastError().text();
        close();
        return false;
    }
    QSqlQuery pragma(db);
    // Read the schema once: this is where a damaged file shows itself.
    if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !pragma.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        *error = pragma.lastError().text();
        // The query and the handle are released before close(), because removeDatabase warns while
        // a QSqlDatabase or query still refers to the connection.
        pragma = QSqlQuery();
        db = QSqlDatabase();
        close();
        return false;
    }
    return true;
}

QSqlDatabase Database::connection()
{
    // Passing false returns the registered connection as it is, without trying to open a closed
    // one.
    return QSqlDatabase::database(kConnectionName, false);
}

void Database::close()
{
    if (!QSqlDatabase::contains(kConnectionName))
        return;
    {
        // This copy lives only inside the block, so no handle remains when removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(kConnectionName);
}
