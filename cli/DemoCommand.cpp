/*
 * Runs the whole sync against a built-in sandbox marketplace. It starts the sandbox, prepares a
 * demo data folder, then runs login, both downloads, a comparison and the stock upload as ordinary
 * commands on that folder. Each step goes through Cli::run with --data-dir prepended, and the
 * first step that fails ends the demo. The comparison's last line is captured before and after the
 * upload, so the two totals can be shown side by side.
 */
#include "cli/DemoCommand.h"

#include "cli/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/CliMain.h"
#include "cli/DemoSetup.h"
#include "cli/LoginCommand.h"
#include "sandbox/SandboxServer.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// Runs one command on the demo folder, its output passed on unless `captured` takes it.
int runOn(const QString &dir, const QStringList &arguments, CliContext &context,
          const QString &input = {}, QString *captured = nullptr)
{
    // The given input becomes the command's standard input, so `session set` can be fed a key
    // without a terminal.
    QString in = input;
    QTextStream inStream(&in);
    const QStringList all = QStringList{u"--data-dir"_s, dir} + arguments;
    if (!captured)
        return Cli::run(all, context.out(), context.err(), inStream);
    QTextStream capture(captured);
    return Cli::run(all, capture, context.err(), inStream);
}

// The comparison's totals line (its last line), or what went wrong.
int compareTotals(const QString &dir, CliContext &context, QString *totals)
{
    QString listed;
    const int status = runOn(dir, {u"compare"_s}, context, {}, &listed);
    *totals = listed.trimmed().section(u'\n', -1);
    return status;
}

} // namespace

QString DemoCommand::usage() const
{
    return u"usage: stocksync [--data-dir DIR] demo [--headless]   (the whole sync against the "
           "built-in sandbox, on a demo folder of its own)\n"_s;
}

int DemoCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(arguments)) {
        context.out() << usage()
                      << "  Starts the sandbox marketplace with its demo seed and sets up the demo "
                         "folder (default: \"demo\" under\n  the data folder; emptied at every "
                         "start, and never a folder that holds other data). With a\n  display the "
                         "main window opens on it; without one, or with --headless, the flow runs "
                         "here.\n";
        return CliOk;
    }
    // Only --headless is accepted; any other argument is a usage error.
    for (const QString &argument : arguments) {
        if (argument != u"--headless")
            return usageError(context, u"unexpected '%1'"_s.arg(argument));
    }
    // An explicit --data-dir is used as the demo folder itself, made absolute.
    const QString dir = context.dataDirOption().isEmpty()
                            ? DemoSetup::defaultFolder()
                            : QDir(context.dataDirOption()).absolutePath();

    // The sandbox stays in scope until every step has run; listen returning 0 means it could not
    // start.
    SandboxServer sandbox;
    if (sandbox.listen() == 0) {
        context.err() << u"无法启动本地沙箱市场."_s << Qt::endl;
        return CliFailed;
    }
    QString error;
    DemoSetup::Result setup;
    if (!DemoSetup::prepareFolder(dir, &error) ||
        !DemoSetup::configure(dir, sandbox, &setup, &error)) {
        context.err() << "stocksync demo: " << error << Qt::endl;
        return CliFailed;
    }
    QTextStream &out = context.out();
    out << "sandbox marketplace: " << sandbox.baseUrl() << '\n'
        << "demo folder (set up afresh): " << QDir::toNativeSeparators(dir) << '\n'
        << "account " << setup.account << ", " << setup.sourceItems << " items of "
        << setup.supplier << " on the source side, " << setup.targetItems
        << " items of the own shop on the target side, association mode 0" << Qt::endl;

    const auto step = [&out](int number, const QString &caption, const char *what) {
        out << '\n' << '[' << number << "/5] " << caption << " (" << what << ')' << Qt::endl;
    };
    const auto failed = [&context](const char *what) {
        context.err() << "stocksync demo: " << what << " failed" << Qt::endl;
        return CliFailed;
    };

    step(1, u"登录"_s, "login");
    if (Cli::hasLoginBrowsers()) {
        if (runOn(dir, {u"login"_s}, context) != CliOk)
            return failed("the login");
    } else {
        // No browser engine in this build: the session key comes from the sandbox itself.
        out << "this build has no embedded browser: the sandbox issues the session key" << Qt::endl;
        // The sandbox creates a session for the demo account, and its key is written to `session
        // set` as one line of input.
        const QString key = sandbox.createSession(setup.account, {u"item"_s});
        if (runOn(dir, {u"session"_s, u"set"_s}, context, key + u'\n') != CliOk)
            return failed("keeping the session key");
    }

    step(2, u"下载源宝贝库存数据"_s, "download source");
    if (runOn(dir, {u"download"_s, u"source"_s}, context) != CliOk)
        return failed("the source download");
    step(3, u"下载目标店铺宝贝数据"_s, "download target");
    if (runOn(dir, {u"download"_s, u"target"_s}, context) != CliOk)
        return failed("the target download");

    step(4, u"刷新"_s, "compare");
    QString before;
    if (compareTotals(dir, context, &before) != CliOk)
        return failed("the comparison");
    out << before << Qt::endl;

    step(5, u"上传库存到目标店铺"_s, "upload stock");
    // --yes answers the upload's confirmation, so the demo never stops to ask, even without a
    // terminal.
    if (runOn(dir, {u"upload"_s, u"stock"_s, u"--yes"_s}, context) != CliOk)
        return failed("the upload");

    QString after;
    // The second comparison runs on the folder after the upload, so its totals show what the
    // upload changed.
    if (compareTotals(dir, context, &after) != CliOk)
        return failed("the comparison after the upload");
    out << "\nbefore the upload: " << before << '\n' << "after the upload:  " << after << Qt::endl;
    return CliOk;
}
