#include "store/WriteLock.h"

#include "store/Database.h"
#include "store/ExclusiveFile.h"

#include <map>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

struct Hold
{
    std::unique_ptr<ExclusiveFile> file;
    int count = 0;
};

// The folders this process holds, by lock file. The lock is taken and given back on the
// thread that runs the jobs.
std::map<QString, Hold> &holds()
{
    static std::map<QString, Hold> all;
    return all;
}

QString &processName()
{
    static QString name = QStringLiteral("stocksync");
    return name;
}

int &waitSetting()
{
    static int ms = 3000;
    return ms;
}

constexpr int kPollMs = 50;

// The holder's line as it wrote it: "PID what it runs"; empty when it could not be read.
QString holderOf(const QString &lockPath)
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(1024)).simplified();
}

} // namespace

WriteLock::WriteLock(WriteLock &&other) noexcept
    : m_path(std::exchange(other.m_path, QString()))
{
}

WriteLock &WriteLock::operator=(WriteLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_path = std::exchange(other.m_path, QString());
    }
    return *this;
}

WriteLock::~WriteLock()
{
    release();
}

void WriteLock::release()
{
    if (m_path.isEmpty())
        return;
    auto found = holds().find(m_path);
    if (found != holds().end() && --found->second.count <= 0)
        holds().erase(found); // closing the file gives the lock back
    m_path.clear();
}

QString WriteLock::lockPath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".lock");
}

void WriteLock::setProcessName(const QString &name)
{
    processName() = name;
}

void WriteLock::setWaitMs(int ms)
{
    waitSetting() = ms;
}

int WriteLock::waitMs()
{
    return waitSetting();
}

QString WriteLock::refusalText(const QString &holder)
{
    const QString pid = holder.section(u' ', 0, 0);
    const QString what = holder.section(u' ', 1);
    if (pid.isEmpty())
        return QStringLiteral("另一个进程正在写入这个数据文件夹, 请等它完成后再试.");
    return QStringLiteral("另一个进程正在写入这个数据文件夹(进程 %1: %2), 请等它完成后再试.")
        .arg(pid, what.isEmpty() ? QStringLiteral("?") : what);
}

WriteLock WriteLock::take(const QString &job, QString *refusal)
{
    return take(Database::connection().databaseName(), job, refusal);
}

WriteLock WriteLock::take(const QString &databasePath, const QString &job, QString *refusal)
{
    return takeWithin(databasePath, job, refusal, waitSetting());
}

WriteLock WriteLock::takeNow(const QString &databasePath, const QString &job, QString *refusal)
{
    return takeWithin(databasePath, job, refusal, 0);
}

WriteLock WriteLock::takeWithin(const QString &databasePath, const QString &job, QString *refusal,
                                int waitMs)
{
    if (databasePath.isEmpty() || databasePath == QLatin1String(":memory:"))
        return WriteLock(QStringLiteral(":memory:")); // nothing on disk to guard
    // One key per folder, however the path was spelled.
    const QString path = lockPath(QFileInfo(databasePath).absoluteFilePath());
    auto found = holds().find(path);
    if (found != holds().end()) {
        ++found->second.count;
        return WriteLock(path);
    }
    // The first command on a new folder takes the lock before the database is made.
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto file = std::make_unique<ExclusiveFile>(path);
    const QDeadlineTimer deadline(waitMs);
    QString error;
    for (;;) {
        const ExclusiveFile::Result result = file->tryTake(&error);
        if (result == ExclusiveFile::Result::Taken)
            break;
        if (result == ExclusiveFile::Result::Failed) {
            *refusal = error;
            return {};
        }
        if (deadline.hasExpired()) {
            *refusal = refusalText(holderOf(path));
            return {};
        }
        QThread::msleep(kPollMs);
    }
    const QString holder = QString::number(QCoreApplication::applicationPid()) + u' ' +
                           processName() + u' ' + QString(job).replace(u'\n', u' ');
    file->writeText(holder.toUtf8() + '\n');
    holds()[path] = Hold{std::move(file), 1};
    return WriteLock(path);
}
