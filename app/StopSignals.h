#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGINT and SIGTERM as a Qt signal on the UI thread, for a command that must finish the
// request in flight before it ends (the plan) or close its server (the sandbox). The one place
// that handles the process's signals. The handler only writes a byte into a pipe (the one safe
// thing a signal handler can do); the event loop reads it. The previous handlers are put back
// when the object goes.
class StopSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StopSignals)

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void stopRequested(int signal);

private:
    void handleReadable();

    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previousInt = {};
    struct sigaction m_previousTerm = {};
};
