// `stocksync sandbox` without the rest of the program: the command's entry, for the tests that
// run it as a process (the command itself is in sandbox/SandboxCommand.cpp).

#include "sandbox/SandboxCommand.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return runSandboxCommand(app.arguments().mid(1));
}
