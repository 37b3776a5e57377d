#pragma once

#include <QString>

// One writer at a time per data folder. Every job that writes the folder's data (downloads,
// uploads, undo, imports, a sync plan's cycle, the configuration's writes) holds a WriteLock
// while it runs; reading needs none and never waits. The lock is a file beside the database,
// locked through the system, so a holder that crashed leaves nothing to clean up.
//
// Within one process holds are counted: a job inside a command or a plan cycle that already
// holds the folder shares that hold (the process runs one job at a time anyway).
class WriteLock final
{
public:
    WriteLock() = default; // holds nothing
    WriteLock(WriteLock &&other) noexcept;
    WriteLock &operator=(WriteLock &&other) noexcept;
    ~WriteLock();
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

    // Takes the lock of the folder of the database at `databasePath` for `job` (what the holder
    // runs, as the others are told: "download source", say). While another process holds it,
    // waits up to waitMs(); then returns a lock that holds nothing, with `refusal` naming the
    // holder. A lock file that cannot be made refuses as well.
    static WriteLock take(const QString &databasePath, const QString &job, QString *refusal);
    // The same without waiting: a lock that holds nothing when another process holds it.
    static WriteLock takeNow(const QString &databasePath, const QString &job, QString *refusal);
    // The same for the database the process has open; with none open there is nothing to
    // guard and the lock is held at once.
    static WriteLock take(const QString &job, QString *refusal);

    bool isHeld() const { return !m_path.isEmpty(); }
    void release();

    // Who this process is, the start of every holder line: "stocksync" for the command line,
    // "stocksync (window)" for the desktop program.
    static void setProcessName(const QString &name);
    // How long a second writer waits for the holder (a few seconds unless set).
    static void setWaitMs(int ms);
    static int waitMs();
    static QString lockPath(const QString &databasePath);
    // The line a refused writer gets: the holder's process ID and what it runs.
    static QString refusalText(const QString &holder);

private:
    static WriteLock takeWithin(const QString &databasePath, const QString &job, QString *refusal,
                                int waitMs);
    explicit WriteLock(QString path)
        : m_path(std::move(path))
    {
    }

    QString m_path; // empty: nothing held
};
