#pragma once

#include "cli/Command.h"

// `undo RUN [--dry-run] [--yes]`: puts back the quantities a run of the journal changed, each
// row only while the shop still holds what the run wrote. Progress and messages on standard
// error; the dry run's lines and the summary on standard output.
class UndoCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("undo"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
