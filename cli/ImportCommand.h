#pragma once

#include "cli/Command.h"

// `import price|stock FILE [--append] [--no-header]`: a custom list's CSV file, as the
// list's import button reads it.
class ImportCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("import"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
