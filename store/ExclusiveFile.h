#pragma once

#include <QByteArray>
#include <QString>

// An exclusive advisory lock on one file, which the system drops when its holder ends however
// it ends (a crash or a kill included), so a lock left by a dead holder is never stale. Each
// object is a holder of its own, also against another object of the same process. The one
// platform-dependent piece of the folder lock: another system needs only its own source file.
class ExclusiveFile final
{
public:
    explicit ExclusiveFile(QString path);
    ~ExclusiveFile(); // releases
    Q_DISABLE_COPY_MOVE(ExclusiveFile)

    enum class Result { Taken, HeldElsewhere, Failed };
    // Tries once, without waiting; the file is created owner-only when missing. Failed sets
    // `error`.
    Result tryTake(QString *error);
    bool isTaken() const;
    // Replaces the file's text while it is taken (who holds it, for the others to read).
    bool writeText(const QByteArray &text);

private:
    QString m_path;
    int m_handle = -1;
};
