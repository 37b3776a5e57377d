/*
 * Prints a command's problem and then its usage to the flushed error stream, and returns CliUsage.
 */
#include "cli/Command.h"

#include "cli/CliContext.h"
#include "cli/TerminalText.h"

int Command::usageError(CliContext &context, const QString &problem) const
{
    context.err() << "stocksync " << name() << ": " << TerminalText::lines(problem) << Qt::endl
                  << usage();
    context.err().flush();
    return CliUsage;
}
