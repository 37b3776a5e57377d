#include "store/ExclusiveFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

// flock() locks belong to the open file description, not to the process: two objects of
// one process exclude each other, and the lock goes with the last descriptor when the
// process ends.
ExclusiveFile::ExclusiveFile(QString path)
    : m_path(std::move(path))
{
}

ExclusiveFile::~ExclusiveFile()
{
    if (m_handle < 0)
        return;
    // The holder's text goes first: a refused writer never names a process that has ended.
    [[maybe_unused]] const int emptied = ::ftruncate(m_handle, 0);
    ::close(m_handle); // drops the lock
}

ExclusiveFile::Result ExclusiveFile::tryTake(QString *error)
{
    if (m_handle >= 0)
        return Result::Taken;
    const QByteArray name = QFile::encodeName(m_path);
    // A link put in the lock file's place would have the truncation at the end hit its target.
    const int handle = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0) {
        *error = m_path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return Result::Failed;
    }
    int result = 0;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_handle = handle;
        return Result::Taken;
    }
    const int reason = errno;
    ::close(handle);
    if (reason == EWOULDBLOCK)
        return Result::HeldElsewhere;
    *error = m_path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(reason));
    return Result::Failed;
}

bool ExclusiveFile::isTaken() const
{
    return m_handle >= 0;
}

bool ExclusiveFile::writeText(const QByteArray &text)
{
    if (m_handle < 0 || ::ftruncate(m_handle, 0) != 0)
        return false;
    return ::pwrite(m_handle, text.constData(), size_t(text.size()), 0) == text.size();
}
