/*
 * Keeps data files readable by their owner only. OwnerOnlyFiles sets the process umask to 077 for
 * its lifetime and restores the old mask afterwards. ensure creates a missing file with mode 0600
 * and otherwise falls back to restrictIfExists, which strips the group and other bits. Errors give
 * the path and the system's text.
 */
#include "store/PrivateFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace PrivateFile {

namespace {
// Reads errno, so it must run right after the failing call.
QString reason(const QString &path)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

// umask is process-wide, so it also affects files that other threads create meanwhile.
OwnerOnlyFiles::OwnerOnlyFiles()
    : m_previousMask(::umask(077))
{
}

OwnerOnlyFiles::~OwnerOnlyFiles()
{
    ::umask(static_cast<mode_t>(m_previousMask));
}

bool ensure(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    // Created with its final mode, so there is no moment in which others could open it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // error must not be null on the failure paths.
    if (errno != EEXIST) {
        *error = reason(path);
        return false;
    }
    return restrictIfExists(path, error);
}

bool restrictIfExists(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        *error = reason(path);
        return false;
    }
    // Directories and files that are already private stay as they are. Example: mode 0644 becomes
    // 0644 & 0700 = 0600. stat follows links, so a link's target is the file checked and changed.
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0077) == 0)
        return true;
    if (::chmod(name.constData(), info.st_mode & 0700) != 0) {
        *error = reason(path);
        return false;
    }
    return true;
}

} // namespace PrivateFile
