#pragma once

#include <QString>

// Text from data (titles, codes, marketplace replies) made safe to print on a terminal: every
// control character becomes U+FFFD, so a supplier's title cannot move the cursor, retitle the
// terminal, reorder the line or start a new one.
namespace TerminalText {

// One line: line breaks and tabs are replaced as well.
QString oneLine(const QString &text);

// Several lines: line breaks stay, as "\n" (CR LF and a lone CR included).
QString lines(const QString &text);

} // namespace TerminalText
