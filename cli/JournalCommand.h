#pragma once

#include "cli/Command.h"

// `journal [--run ID] [--account NAME] [--item ID] [--csv FILE [--utf8] | --json]`: the sync
// journal, newest first, on standard output (as lines or JSON) or into a CSV file.
class JournalCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("journal"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
