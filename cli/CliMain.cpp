#include "cli/CliMain.h"

#include "cli/CliContext.h"
#include "cli/Commands.h"

#include <memory>
#include <vector>

#include <QTextStream>

namespace Cli {

namespace {
std::vector<std::unique_ptr<Command>> commands()
{
    std::vector<std::unique_ptr<Command>> all;
    all.push_back(std::make_unique<ConfigCommand>());
    all.push_back(std::make_unique<ItemsCommand>());
    all.push_back(std::make_unique<DownloadCommand>());
    all.push_back(std::make_unique<ExportCommand>());
    return all;
}

QString overallUsage()
{
    QString text = QStringLiteral("usage: stocksync [--data-dir DIR] <command> ...\n"
                                  "       stocksync [--data-dir DIR] [--sandbox[=auto]]   "
                                  "(the desktop program)\ncommands:\n");
    for (const auto &command : commands())
        text += command->usage();
    text += QStringLiteral("usage: stocksync sandbox [--port N] [--seed FILE] "
                           "[--fault METHOD:KIND[=ARG][:COUNT[:SKIP]]]...\n");
    return text;
}
} // namespace

bool isCommand(const QString &name)
{
    for (const auto &command : commands()) {
        if (command->name() == name)
            return true;
    }
    return name == QLatin1String("help") || name == QLatin1String("--help");
}

int run(const QStringList &rawArguments, QTextStream &out, QTextStream &err, QTextStream &in)
{
    QStringList arguments = rawArguments;
    QString dataDir;
    const qsizetype at = arguments.indexOf(QStringLiteral("--data-dir"));
    if (at >= 0) {
        if (at + 1 >= arguments.size()) {
            err << "stocksync: --data-dir needs a folder\n" << overallUsage();
            return CliUsage;
        }
        dataDir = arguments.at(at + 1);
        arguments.remove(at, 2);
    }
    const QString name = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (name == QLatin1String("help") || name == QLatin1String("--help")) {
        out << overallUsage();
        return CliOk;
    }
    for (const auto &command : commands()) {
        if (command->name() != name)
            continue;
        CliContext context(dataDir, out, err, in);
        const int status = command->execute(arguments, context);
        out.flush();
        err.flush();
        return status;
    }
    err << "stocksync: unknown command '" << name << "'\n" << overallUsage();
    return CliUsage;
}

} // namespace Cli
