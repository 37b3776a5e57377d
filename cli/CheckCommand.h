#pragma once

#include "cli/Command.h"

// `check uniqueness [--csv FILE]` and `check stats [--by-target] [--only-diff] [--stock-list]
// [--csv FILE]` and `check match [--csv FILE] [--fix]`: the uniqueness check's two lists, the
// statistics' per-code counts and the codes that fail to pair only by their spelling, for the
// stored association mode and the current account.
class CheckCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("check"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
