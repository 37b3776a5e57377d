#include "store/DataLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace DataLocation {

namespace {
bool isWritableFolder(const QString &dir)
{
    const QFileInfo info(dir);
    if (info.exists())
        return info.isDir() && info.isWritable();
    const QFileInfo parent(info.absolutePath());
    return parent.isDir() && parent.isWritable();
}

// An installed program (in a prefix's bin folder, as a package puts it) keeps no data beside
// itself, also when it runs as root and could write there: that folder is shared by every
// user and program of the machine.
bool isInstalled(const QString &executableDir)
{
    return QFileInfo(executableDir).fileName() == u"bin"_s;
}
} // namespace

QString resolve(const QString &commandLineDir)
{
    if (!commandLineDir.isEmpty())
        return QDir(commandLineDir).absolutePath();
    const QString fromEnvironment = qEnvironmentVariable("STOCKSYNC_DATA_DIR");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    const QString executableDir = QCoreApplication::applicationDirPath();
    const QString besideExecutable = executableDir + u"/TBData"_s;
    if (!isInstalled(executableDir) && isWritableFolder(besideExecutable))
        return besideExecutable;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/TBData"_s;
}

QString databasePath(const QString &dataDir)
{
    return dataDir + u"/TBData.db"_s;
}
QString settingsPath(const QString &dataDir)
{
    return dataDir + u"/stocksync.ini"_s;
}
QString secretPath(const QString &dataDir)
{
    return dataDir + u"/stocksync.secret"_s;
}

} // namespace DataLocation
