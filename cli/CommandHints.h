#pragma once

#include <QString>

// Messages shared with the windows name a menu, a tool or a choice of the window; on the
// command line each gets the command that does the same on a line of its own.
namespace CommandHints {

// The message followed by the command lines for what it names; unchanged when it names
// nothing the command line has.
QString withCommands(const QString &message);

// The message that no current account is chosen, with the commands that choose one.
QString noAccount();

} // namespace CommandHints
