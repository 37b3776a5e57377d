#pragma once

#include "store/WriteLock.h"

#include <QSqlDatabase>
#include <QString>

class Prompter;

// A window's write to the data folder: takes the folder's lock for `job`, or tells the user
// who holds it and returns a lock that holds nothing (the write must not go on).
namespace FolderWrite {
WriteLock begin(const QSqlDatabase &db, const QString &job, Prompter &prompter);
} // namespace FolderWrite
