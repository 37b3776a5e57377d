#pragma once

#include "cli/Command.h"

// `plan [--minutes N] [--download] [--upload] [--once]`: the sync plan without windows, one
// line per cycle on standard output. A step that ends on an error is reported and the plan
// tries again at the next interval; SIGINT and SIGTERM end it after the request in flight.
class PlanCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("plan"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
