#pragma once

#include <QStringList>

class QTextStream;

namespace Cli {

// Whether `name` is a command of the command line.
bool isCommand(const QString &name);
// The names of every command `run` knows, as `stocksync --help` must list them.
QStringList commandNames();

// Runs `stocksync [--data-dir DIR] <command> ...` (arguments without the program name).
int run(const QStringList &arguments, QTextStream &out, QTextStream &err, QTextStream &in);

} // namespace Cli
