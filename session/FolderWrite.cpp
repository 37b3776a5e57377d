/*
 * Takes the database file's write lock for job; a refusal is shown as an error and the unheld lock
 * is returned.
 */
#include "session/FolderWrite.h"

#include "session/Prompter.h"

namespace FolderWrite {

WriteLock begin(const QSqlDatabase &db, const QString &job, Prompter &prompter)
{
    QString refusal;
    WriteLock lock = WriteLock::take(db.databaseName(), job, &refusal);
    if (!lock.isHeld())
        prompter.error(refusal);
    return lock;
}

} // namespace FolderWrite
