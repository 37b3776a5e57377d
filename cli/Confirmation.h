#pragma once

#include "session/Prompter.h"

class CliContext;

// How a command asks before it changes something the user cannot take back: `--yes` answers
// for the user, a terminal is asked, and without either the command refuses rather than
// guessing. Every command that asks goes through here.
namespace Confirmation {

// True when the command may go on to ask: `--yes` was given or there is a terminal. Otherwise
// prints why it refuses ("stocksync COMMAND: WHAT; ...") and returns false: exit 1.
bool mayProceed(CliContext &context, const QString &command, const QString &what, bool assumeYes);

// The question answered: yes with `--yes`, else the terminal's "y"/"yes"; no without a terminal.
bool ask(CliContext &context, const QString &question, bool assumeYes);

} // namespace Confirmation

// Messages on standard error, questions through Confirmation::ask.
class ConfirmingPrompter final : public Prompter
{
public:
    ConfirmingPrompter(CliContext &context, bool assumeYes);

    void message(Icon icon, const QString &caption, const QString &text) override;
    bool question(const QString &caption, const QString &text, Icon icon) override;
    bool textInput(const QString &, const QString &, QString *) override { return false; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }

private:
    CliContext &m_context;
    bool m_assumeYes;
};
