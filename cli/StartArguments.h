#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// How the program's arguments divide between Qt (its own options, read when the window
// starts), the desktop program and the command line. Decided before any application object
// exists, so that the command line never needs a display.
struct StartArguments
{
    // The first argument that is neither an option nor an option's value: a command of the
    // command line, "sandbox", or an unknown word the command line refuses. Empty when none.
    QString command;
    // --help, -h or "help" before any command.
    bool help = false;
    // --version or -V before any command.
    bool version = false;
    // Qt's -platform was given.
    bool platformGiven = false;
    // The arguments without Qt's options and their values (the program name not included).
    QStringList program;
    // The arguments after the command.
    QStringList commandArguments;
    // Set when the options before the command cannot be read (--data-dir without a folder,
    // an option neither the program nor Qt knows): a usage error, never a window start.
    QString usageProblem;

    // `arguments` without the program name.
    static StartArguments split(const QStringList &arguments);

    bool isCommandLine() const { return help || version || !command.isEmpty(); }
    // Whether the window has somewhere to go: a display in the environment, or a platform
    // chosen by -platform or QT_QPA_PLATFORM.
    bool canStartWindows(const QProcessEnvironment &environment) const;
};
