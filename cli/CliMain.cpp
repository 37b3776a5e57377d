#include "cli/CliMain.h"

#include "cli/AccountCommands.h"
#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "cli/CheckCommand.h"
#include "cli/CompareCommand.h"
#include "cli/DemoCommand.h"
#include "cli/LoginCommand.h"
#include "cli/SessionCommand.h"
#include "cli/SyncCommands.h"
#include "cli/TerminalText.h"
#include "cli/UndoCommand.h"
#include "cli/UploadCommand.h"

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
    all.push_back(std::make_unique<CompareCommand>());
    all.push_back(std::make_unique<CheckCommand>());
    all.push_back(std::make_unique<ImportCommand>());
    all.push_back(std::make_unique<AccountCommand>());
    all.push_back(std::make_unique<SessionCommand>());
    all.push_back(std::make_unique<LoginCommand>());
    all.push_back(std::make_unique<PlanCommand>());
    all.push_back(std::make_unique<JournalCommand>());
    all.push_back(std::make_unique<UploadCommand>());
    all.push_back(std::make_unique<UndoCommand>());
    all.push_back(std::make_unique<DemoCommand>());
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
// Takes "--data-dir DIR" or "--data-dir=DIR" out of the arguments; false when the option
// is given without a folder.
bool takeDataDir(QStringList &arguments, QString *dataDir)
{
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString argument = arguments.at(at);
        const QLatin1String joined("--data-dir=");
        if (argument.startsWith(joined)) {
            *dataDir = argument.mid(joined.size());
            arguments.removeAt(at);
            return !dataDir->isEmpty();
        }
        if (argument == QLatin1String("--data-dir")) {
            *dataDir = arguments.value(at + 1);
            arguments.remove(at, at + 1 < arguments.size() ? 2 : 1);
            return !dataDir->isEmpty();
        }
    }
    return true;
}
} // namespace

bool isCommand(const QString &name)
{
    for (const auto &command : commands()) {
        if (command->name() == name)
            return true;
    }
    return name == QLatin1String("help") || name == QLatin1String("--help") ||
           name == QLatin1String("-h");
}

int run(const QStringList &rawArguments, QTextStream &out, QTextStream &err, QTextStream &in)
{
    QStringList arguments = rawArguments;
    QString dataDir;
    if (!takeDataDir(arguments, &dataDir)) {
        err << "stocksync: --data-dir needs a folder\n" << overallUsage();
        return CliUsage;
    }
    const QString name = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (name == QLatin1String("help") || name == QLatin1String("--help") ||
        name == QLatin1String("-h")) {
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
    err << "stocksync: unknown command '" << TerminalText::oneLine(name) << "'\n" << overallUsage();
    return CliUsage;
}

} // namespace Cli
