#include "store/OwnFiles.h"

#include "store/DataLocation.h"
#include "store/Database.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace OwnFiles {

namespace {

// The file a write to `path` lands in: links followed (as the save file does, even to a
// target that does not exist yet), the folder's "..", "." and links resolved.
QString landingPath(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40 && QFileInfo(current).isSymLink(); ++hop)
        current = QFileInfo(current).symLinkTarget();
    const QFileInfo info(current);
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    const QString cleanFolder = folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder;
    return cleanFolder + u'/' + info.fileName();
}

// A hard link has a name of its own; the device and inode tell it.
bool isSameExistingFile(const QString &a, const QString &b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

QString writeRefusal(const QString &path, const QString &dataDir)
{
    if (path.isEmpty() || dataDir.isEmpty())
        return {};
    const QString database = DataLocation::databasePath(dataDir);
    const QString own[] = {database,
                           database + u"-wal"_s,
                           database + u"-shm"_s,
                           database + u"-journal"_s,
                           DataLocation::settingsPath(dataDir),
                           DataLocation::secretPath(dataDir)};
    const QString landing = landingPath(path);
    for (const QString &file : own) {
        if (landingPath(file) == landing || isSameExistingFile(file, landing))
            return u"不能写入这个文件: 它是本软件自己的数据文件(数据库、设置或密钥文件),"
                   u"写入会毁掉软件的数据.请另选文件名."_s;
    }
    return {};
}

QString writeRefusal(const QString &path)
{
    const QSqlDatabase db = Database::connection();
    if (!db.isValid() || db.databaseName().isEmpty())
        return {};
    return writeRefusal(path, QFileInfo(db.databaseName()).absolutePath());
}

} // namespace OwnFiles
