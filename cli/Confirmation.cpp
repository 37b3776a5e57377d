/*
 * Decides whether a command may change something, from --yes or an answer on the terminal, and
 * adapts that to the Prompter interface for code that asks through it.
 */
#include "cli/Confirmation.h"

#include "cli/CliContext.h"
#include "cli/TerminalText.h"

namespace Confirmation {

bool mayProceed(CliContext &context, const QString &command, const QString &what, bool assumeYes)
{
    if (assumeYes || context.canAsk())
        return true;
    context.err() << "stocksync " << command << ": " << what
                  << "; there is no terminal to ask on, so nothing was done: confirm it with --yes"
                  << Qt::endl;
    return false;
}

bool ask(CliContext &context, const QString &question, bool assumeYes)
{
    if (assumeYes)
        return true;
    if (!context.canAsk())
        return false;
    context.err() << TerminalText::lines(question) << " [y/N] " << Qt::flush;
    // Only y or yes, in any case and with blanks trimmed, confirms; an empty line or anything else
    // answers no.
    const QString answer = context.in().readLine().trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

} // namespace Confirmation

ConfirmingPrompter::ConfirmingPrompter(CliContext &context, bool assumeYes)
    : m_context(context)
    , m_assumeYes(assumeYes)
{
}

// The caption and icon are dropped; only the text is printed.
void ConfirmingPrompter::message(Icon, const QString &, const QString &text)
{
    m_context.err() << TerminalText::lines(text) << Qt::endl;
}

bool ConfirmingPrompter::question(const QString &, const QString &text, Icon)
{
    return Confirmation::ask(m_context, text, m_assumeYes);
}
