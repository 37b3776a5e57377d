#pragma once

// The command line run in this process on a data folder, as the benchmarks set a folder up
// and run its cycles.
#include "cli/CliMain.h"

#include <cstdio>

#include <QString>
#include <QStringList>
#include <QTextStream>

// Runs `arguments` on `dataDir` with `input` on standard input; what it printed goes to
// `output` (trimmed), and a failure's message to standard error.
inline int runCommand(const QString &dataDir, const QStringList &arguments,
                      const QString &input = {}, QString *output = nullptr)
{
    QString in = input;
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    QTextStream inStream(&in);
    const int status = Cli::run(QStringList{QStringLiteral("--data-dir"), dataDir} + arguments, out,
                                err, inStream);
    if (status != 0)
        std::fprintf(stderr, "%s: %s\n", qPrintable(arguments.join(u' ')),
                     qPrintable(errText.trimmed()));
    if (output)
        *output = outText.trimmed();
    return status;
}

inline QString wordText(const char *text)
{
    return QString::fromUtf8(text);
}
inline QString wordText(const QString &text)
{
    return text;
}
// A command's words, literal texts and QStrings mixed: words("config", "set", "gateway", url).
template <typename... Words> QStringList words(const Words &...each)
{
    return {wordText(each)...};
}
