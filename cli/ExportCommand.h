#pragma once

#include "cli/Command.h"

// `export compare|target|price|stock|source FILE [--utf8]`: the comparison list, the current
// account's downloaded rows, a custom list or the source list, in their export layout.
class ExportCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("export"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
