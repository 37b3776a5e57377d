#pragma once

#include "cli/CliMain.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// One command line run in-process, with what it printed and its exit status.
struct CliRun
{
    int status = -1;
    QString out;
    QString err;
};

// Runs the arguments as typed, `input` on standard input.
inline CliRun runCli(const QStringList &arguments, const QString &input = {})
{
    CliRun result;
    QString in = input;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    QTextStream inStream(&in);
    result.status = Cli::run(arguments, out, err, inStream);
    return result;
}
