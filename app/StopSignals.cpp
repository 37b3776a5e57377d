/*
 * Turns SIGINT and SIGTERM into the stopRequested Qt signal through a socket pair. The handler
 * writes the signal number as one byte into one end. A QSocketNotifier on the other end wakes the
 * event loop, and handleReadable reads the byte back and emits it.
 */
#include "app/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// [0] is written by the handler, [1] read by the event loop. One pair a process: commands
// run one at a time.
int g_pipe[2] = {-1, -1};

void handleSignal(int signal)
{
    // errno is saved and restored because write may change it underneath the code the signal
    // interrupted.
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}
} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    // A second instance made while the pair is open, or a failed socketpair, installs nothing, and
    // isInstalled then reports false.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    // Close-on-exec keeps programs started later from inheriting the pair. The handler's end is
    // also made non-blocking, so a full buffer makes the write fail instead of hanging inside the
    // handler.
    for (const int fd : g_pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::handleReadable);

    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &m_previousInt);
    ::sigaction(SIGTERM, &action, &m_previousTerm);
}

StopSignals::~StopSignals()
{
    if (!m_notifier)
        return;
    ::sigaction(SIGINT, &m_previousInt, nullptr);
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    // This runs only after the old handlers are back, so no signal can write into the pair while
    // it is being closed.
    delete m_notifier;
    for (int &fd : g_pipe) {
        ::close(fd);
        fd = -1;
    }
}

void StopSignals::handleReadable()
{
    char byte = 0;
    if (::read(g_pipe[1], &byte, 1) == 1)
        emit stopRequested(int(byte));
}
