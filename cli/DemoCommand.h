#pragma once

#include "cli/Command.h"

// `demo`: the whole sync against the built-in sandbox marketplace, on a data folder of its
// own set up as a user would have it. This is the flow without windows (login, download
// source, download target, compare, upload stock), each step printed, with the comparison's
// totals line before and after the upload. With a display the desktop program opens the main
// window on the same folder instead.
class DemoCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("demo"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
