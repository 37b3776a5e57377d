#pragma once

#include "cli/Command.h"

// `config show [--json]` and `config set KEY VALUE` (the secret from standard input).
class ConfigCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("config"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;

private:
    int show(const QStringList &arguments, CliContext &context);
};
