/*
 * Dispatches a command line. run takes off the global --data-dir and --quiet, answers help, finds
 * the command whose name is the first word, and runs it with a CliContext set up for it.
 * writesData and jobOf decide whether that context takes the folder's write lock and which job it
 * names; startsFolder decides whether a folder without a database may be created. commands()
 * builds a fresh list of command objects on every call, and each caller walks its own copy.
 */
#include "cli/NotifyCommand.h"
#include "cli/CliMain.h"

#include "cli/AccountCommand.h"
#include "cli/CliContext.h"
#include "cli/ConfigCommand.h"
#include "cli/DownloadCommand.h"
#include "cli/ExportCommand.h"
#include "cli/ImportCommand.h"
#include "cli/ItemsCommand.h"
#include "cli/CheckCommand.h"
#include "cli/CommandList.h"
#include "cli/CommandOptions.h"
#include "cli/CompareCommand.h"
#include "cli/CompletionCommand.h"
#include "cli/DemoCommand.h"
#include "cli/LoginCommand.h"
#include "cli/NearestWord.h"
#include "cli/SessionCommand.h"
#include "cli/StatusCommand.h"
#include "cli/JournalCommand.h"
#include "cli/PlanCommand.h"
#include "cli/TerminalText.h"
#include "cli/UndoCommand.h"
#include "cli/UploadCommand.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QTextStream>

namespace Cli {

namespace {
// Declared ahead so commands() can hand it to CompletionCommand before it is defined.
QStringList usages();

std::vector<std::unique_ptr<Command>> commands()
{
    // This order is the order of commandNames and of the search in run.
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
    all.push_back(std::make_unique<NotifyCommand>());
    all.push_back(std::make_unique<UploadCommand>());
    all.push_back(std::make_unique<UndoCommand>());
    all.push_back(std::make_unique<DemoCommand>());
    all.push_back(std::make_unique<StatusCommand>());
    // CompletionCommand gets usages as a function and calls it later. usages builds its own list,
    // constructing another CompletionCommand without calling it, so nothing recurses.
    all.push_back(std::make_unique<CompletionCommand>(usages));
    return all;
}

// Every command's usage, which the completion script is made from.
QStringList usages()
{
    QStringList texts;
    for (const auto &command : commands()) {
        // The completion command's own usage is left out of the texts its script is made from.
        if (command->name() != QLatin1String("completion"))
            texts.append(command->usage());
    }
    return texts;
}

QString overallUsage()
{
    return QStringLiteral("usage: stocksync [--data-dir DIR] <command> ... [--quiet] [--help]\n"
                          "       stocksync [--data-dir DIR] [--sandbox[=auto]]   "
                          "(the desktop program)\n"
                          "       stocksync --version   (its name and version)\n") +
           CommandList::overview() +
           QStringLiteral(
               "options of every command:\n"
               "  --data-dir DIR   the data folder (else STOCKSYNC_DATA_DIR, else the usual one)\n"
               "  --quiet          no job progress on standard error\n"
               "  --help           the command's own usage: stocksync <command> --help\n"
               "exit status: 0 success, 1 failure (the message on standard error), 2 usage "
               "error\n");
}

// Reading commands never wait for a writer; a plan takes the lock for each of its cycles,
// not for its whole life; demo runs its steps as commands of their own.
bool writesData(const QString &name, const QStringList &arguments)
{
    // Empty when the command has no arguments.
    const QString action = arguments.value(0);
    if (name == QLatin1String("status") || name == QLatin1String("journal") ||
        name == QLatin1String("compare") || name == QLatin1String("export") ||
        name == QLatin1String("plan") || name == QLatin1String("demo"))
        return false;
    // check writes only with --fix, wherever it stands among the arguments.
    if (name == QLatin1String("check"))
        return arguments.contains(QStringLiteral("--fix"));
    // Only list only reads. Any other action, including an empty or mistyped one, is treated as a
    // writer and takes the lock.
    if (name == QLatin1String("items") || name == QLatin1String("account"))
        return action != QLatin1String("list");
    if (name == QLatin1String("config"))
        return action != QLatin1String("show");
    // Any command not named above counts as a writer.
    return true;
}

// The command and its action ("download source"): enough to name it, and no value typed
// after it reaches the lock file.
QString jobOf(const QString &name, const QStringList &arguments)
{
    const QString action = arguments.value(0);
    // For example, download with ["source", "--quiet"] gives "download source", while check with
    // ["--csv", "f"] gives just "check".
    return action.isEmpty() || action.startsWith(u'-') ? name : name + u' ' + action;
}

// The command a mistyped word most likely meant; empty when none is close.
QString nearestCommand(const QString &word)
{
    QStringList names;
    for (const auto &command : commands())
        names.append(command->name());
    return NearestWord::among(word, names);
}

// The commands that may start a data folder; every other one needs its database, so that a
// mistyped --data-dir is not silently a new, empty folder.
bool startsFolder(const QString &name, const QStringList &arguments)
{
    // account add is the one account action that may start a folder; `account list` on a folder
    // without a database is refused.
    return name == QLatin1String("config") || name == QLatin1String("demo") ||
           (name == QLatin1String("account") && arguments.value(0) == QLatin1String("add"));
}

} // namespace

bool isCommand(const QString &name)
{
    for (const auto &command : commands()) {
        if (command->name() == name)
            return true;
    }
    // "help" and the help words pass as commands too, since run answers them itself.
    return name == QLatin1String("help") || CommandOptions::isHelp(name);
}

QStringList commandNames()
{
    QStringList names;
    for (const auto &command : commands())
        names.append(command->name());
    return names;
}

int run(const QStringList &rawArguments, QTextStream &out, QTextStream &err, QTextStream &in)
{
    // --data-dir takes its folder either as the next argument or joined to it. What remains in
    // options.rest begins with the command name.
    const CommandOptions::Parsed options = CommandOptions::parse(
        rawArguments, {{QStringLiteral("--data-dir"), CommandOptions::Kind::ValueOrJoined},
                       {QStringLiteral("--quiet")}});
    if (options.missingValue(QStringLiteral("--data-dir"))) {
        err << "stocksync: --data-dir needs a folder\n" << overallUsage();
        return CliUsage;
    }
    const QString dataDir = options.value(QStringLiteral("--data-dir"));
    const bool quiet = options.has(QStringLiteral("--quiet"));
    QStringList arguments = options.rest;
    // With nothing left, name is empty and takes the same help check and lookup as any other word.
    const QString name = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (name == QLatin1String("help") || CommandOptions::isHelp(name)) {
        out << overallUsage();
        return CliOk;
    }
    for (const auto &command : commands()) {
        if (command->name() != name)
            continue;
        // A help word anywhere after the command prints its usage without opening the data folder.
        if (std::any_of(arguments.cbegin(), arguments.cend(), CommandOptions::isHelp)) {
            out << command->usage();
            return CliOk;
        }
        // A fresh context per run. The writer job and folder rule are set before execute, so they
        // are in force at the command's first data() call.
        CliContext context(dataDir, out, err, in);
        context.setQuiet(quiet);
        if (writesData(name, arguments))
            context.setWriter(jobOf(name, arguments));
        context.setMayStartFolder(startsFolder(name, arguments));
        const int status = command->execute(arguments, context);
        // Both streams are flushed so all output is written before the status is returned.
        out.flush();
        err.flush();
        return status;
    }
    // The name is typed by the user, so it goes through oneLine before reaching the terminal.
    err << "stocksync: unknown command '" << TerminalText::oneLine(name) << "'";
    if (const QString nearest = nearestCommand(name); !nearest.isEmpty())
        err << " (did you mean '" << nearest << "'?)";
    err << '\n' << overallUsage();
    return CliUsage;
}

} // namespace Cli
