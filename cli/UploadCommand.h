#pragma once

#include "cli/Command.h"

// `upload stock|price|list|delist [--dry-run] [--yes]`: the uploads of the comparison list's
// checked lines, the list built first as the window builds it. Progress and messages on
// standard error, the dry run's lines and the summary on standard output.
class UploadCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("upload"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
