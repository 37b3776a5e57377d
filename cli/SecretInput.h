#pragma once

#include <QString>

class CliContext;

// Secrets read from standard input (a password, the App Secret, a session key, an address
// that carries a token): typed at a terminal, they are not shown on the screen.
namespace SecretInput {

// One line of the context's input, a CR before the line break dropped. When the input is the
// process's own and a terminal, echo is off while it is typed and a line break goes to the
// error stream afterwards, where the typed one would have shown.
QString readLine(CliContext &context);

// Turns a terminal's echo off for its lifetime and back on at its end; does nothing when `fd`
// is no terminal.
class EchoOff final
{
public:
    explicit EchoOff(int fd);
    ~EchoOff();
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

    bool active() const { return m_active; }

private:
    int m_fd;
    bool m_active = false;
    unsigned int m_savedLocalFlags = 0;
};

} // namespace SecretInput
