#pragma once

#include <QString>
#include <QStringList>

class CliContext;

// One command of the command line: `stocksync [--data-dir DIR] <name> ...`.
class Command
{
public:
    virtual ~Command() = default;

    virtual QString name() const = 0;
    // The usage lines printed by --help and after a usage error.
    virtual QString usage() const = 0;
    // `arguments` follow the command's name. Returns a CliExit value.
    virtual int execute(const QStringList &arguments, CliContext &context) = 0;

protected:
    int usageError(CliContext &context, const QString &problem) const;
};
