/*
 * Reads one secret line with echo turned off by an RAII guard that saves the terminal's local
 * flags and puts them back when it goes out of scope.
 */
#include "cli/SecretInput.h"

#include "cli/CliContext.h"

#include <termios.h>
#include <unistd.h>

namespace SecretInput {

EchoOff::EchoOff(int fd)
    : m_fd(fd)
{
    termios settings{};
    // A descriptor that is no terminal (such as -1) leaves `m_active` false, so the destructor
    // does nothing.
    if (::isatty(fd) == 0 || ::tcgetattr(fd, &settings) != 0)
        return;
    m_savedLocalFlags = settings.c_lflag;
    settings.c_lflag &= ~tcflag_t(ECHO);
    m_active = ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

EchoOff::~EchoOff()
{
    if (!m_active)
        return;
    termios settings{};
    if (::tcgetattr(m_fd, &settings) != 0)
        return;
    // Only the local flags are put back; the rest of the terminal's current settings stay as they
    // are.
    settings.c_lflag = tcflag_t(m_savedLocalFlags);
    ::tcsetattr(m_fd, TCSANOW, &settings);
}

QString readLine(CliContext &context)
{
    QString line;
    {
        // Tests hand in text without a device: no terminal to silence then.
        const bool ownInput = context.in().device() != nullptr;
        const EchoOff echoOff(ownInput ? STDIN_FILENO : -1);
        line = context.in().readLine();
        // Enter was not echoed, so the cursor would otherwise stay on the prompt's line.
        if (echoOff.active())
            context.err() << Qt::endl;
    }
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

} // namespace SecretInput
