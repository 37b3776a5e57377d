#pragma once

#include "cli/Command.h"

// `status [--json]`: where the data folder stands: the current account and whether its
// session key is stored, the last source download and target update, the rows of both sides,
// the checked lines the stock upload would send, and the journal's last run.
class StatusCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("status"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
