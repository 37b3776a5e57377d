#pragma once

#include <QString>

// The files the program keeps in its data folder: the database with its -wal, -shm and
// -journal companions, the settings file and the installation secret. A file the user
// writes, such as an export, must never replace one of them.
namespace OwnFiles {

// The message that refuses writing `path` when that would replace one of the program's own
// files in `dataDir`, also through a symbolic link, a ".." or a hard link; empty otherwise.
QString writeRefusal(const QString &path, const QString &dataDir);

// The same for the data folder of the open database; empty when none is open.
QString writeRefusal(const QString &path);

} // namespace OwnFiles
