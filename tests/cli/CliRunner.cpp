// The command line without the windows, for tests that run a command as a process (the core
// build has no desktop executable).

#include "cli/CliMain.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    return Cli::run(app.arguments().mid(1), out, err, in);
}
