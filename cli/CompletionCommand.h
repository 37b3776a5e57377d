#pragma once

#include "cli/Command.h"

#include <functional>

// `completion bash`: a bash completion script made from the usage lines of every command, so
// that a new command, sub-command or option completes without a list kept by hand.
// `completion accounts`: the account names of the data folder, one a line, which the script
// asks for when an account name is due; it never creates a data folder or changes one.
class CompletionCommand final : public Command
{
public:
    // `usages` returns the usage text of every command.
    explicit CompletionCommand(std::function<QStringList()> usages);

    QString name() const override { return QStringLiteral("completion"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;

    // The script for these usage texts.
    static QString bashScript(const QStringList &usages);

private:
    int printAccounts(CliContext &context) const;

    std::function<QStringList()> m_usages;
};
