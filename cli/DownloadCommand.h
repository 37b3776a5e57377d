#pragma once

#include "cli/Command.h"

// `download source` and `download target [--full|--simple] [--no-outer-id]`: the downloads,
// progress on standard error.
class DownloadCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("download"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
