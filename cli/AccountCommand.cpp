/*
 * Runs the account subcommand. execute takes off the action and its options, checks how many names
 * are left, then goes to list or hands one name to add, remove or use. Each action opens the data
 * folder through context.data() and works through ShopAccounts, built on the database and its
 * cipher. add and use also build an AccountChoice on the database and the session settings, whose
 * chosen index is the current account. Failures write their message to the error stream and return
 * CliFailed, and misuse returns through usageError.
 */
#include "cli/AccountCommand.h"

#include "cli/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/NearestWord.h"
#include "cli/JsonOutput.h"
#include "cli/SandboxAddresses.h"
#include "cli/SecretInput.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "target/AccountChoice.h"
#include "target/ShopAccounts.h"

using namespace Qt::StringLiterals;

namespace {

// One field of a listing line. Kept in one place so that control characters in names and
// remarks can be made harmless for the terminal here.
void printField(QTextStream &out, const QString &text)
{
    out << TerminalText::oneLine(text);
}

QString missingAccount(const QString &name)
{
    // remove and use share this text, so a missing name reads the same from both.
    return u"没有这个店铺帐号: "_s + name;
}

} // namespace

QString AccountCommand::usage() const
{
    return u"usage: stocksync [--data-dir DIR] account add NAME [--remark TEXT]   "
           "(the password is read from standard input)\n"
           "       stocksync [--data-dir DIR] account list [--json]\n"
           "       stocksync [--data-dir DIR] account remove NAME\n"
           "       stocksync [--data-dir DIR] account use NAME\n"_s;
}

int AccountCommand::execute(const QStringList &rawArguments, CliContext &context)
{
    // A help word is checked on the raw arguments, before the action is taken off, so it wins over
    // everything else.
    if (CommandOptions::wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    QStringList arguments = rawArguments;
    // With no arguments the action is empty. That matches none of the four words, so it ends at
    // the NearestWord usage error.
    const QString action = arguments.isEmpty() ? QString() : arguments.takeFirst();
    QString remark;
    // --json is taken out only for list. After any other action it stays in arguments, and the
    // loop below rejects it as an unknown option.
    const bool json = action == u"list"_s && JsonOutput::take(arguments);
    // Only add takes out --remark and its value. With another action --remark stays in arguments
    // and is rejected below as unknown.
    if (action == u"add"_s) {
        const CommandOptions::Parsed options =
            CommandOptions::parse(arguments, {{u"--remark"_s, CommandOptions::Kind::Value}});
        if (options.missingValue(u"--remark"_s))
            return usageError(context, u"--remark needs a text"_s);
        remark = options.value(u"--remark"_s);
        arguments = options.rest;
    }
    // This runs after --json and --remark are removed, so any other "--" word fails here. For
    // example, `account use --force x` stops at "unknown option '--force'".
    for (const QString &argument : std::as_const(arguments)) {
        if (argument.startsWith(u"--"_s))
            return usageError(context, u"unknown option '%1'"_s.arg(argument));
    }
    if (action == u"list"_s) {
        // list takes no name, so `account list shop` is a usage error.
        if (!arguments.isEmpty())
            return usageError(context, u"unexpected '%1'"_s.arg(arguments.first()));
        return list(json, context);
    }
    if (action != u"add"_s && action != u"remove"_s && action != u"use"_s)
        return usageError(
            context, NearestWord::expected(action, {u"add"_s, u"list"_s, u"remove"_s, u"use"_s}));
    // add, remove and use need exactly one name: `account use a b` gives "expected one account
    // name", and `account use` gives "no account name given".
    if (arguments.size() != 1) {
        return usageError(context, arguments.isEmpty() ? u"no account name given"_s
                                                       : u"expected one account name"_s);
    }
    const QString name = arguments.first();
    if (action == u"add"_s)
        return add(name, remark, context);
    if (action == u"remove"_s)
        return remove(name, context);
    return use(name, context);
}

int AccountCommand::add(const QString &name, const QString &remark, CliContext &context)
{
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    // Never an argument: arguments are visible to every user of the machine.
    const QString password = SecretInput::readLine(context);
    // check reports problems in the draft with a message before save writes anything.
    ShopAccounts accounts(data->db(), data->cipher());
    AccountDraft draft{0, name, password, remark};
    if (const auto problem = accounts.check(draft)) {
        context.err() << TerminalText::lines(problem->message) << Qt::endl;
        return CliFailed;
    }
    QString error;
    if (!accounts.save(draft, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // After a successful save the account is looked up again by name, and its stored userName is
    // what SandboxAddresses records in the config.
    if (const auto added = accounts.find(name))
        SandboxAddresses::rememberAccount(data->config(), added->userName);
    // With no account chosen yet, the new one is the one every later command means.
    AccountChoice choice(data->db(), context.settings());
    choice.reload(false);
    // A negative index means no account is chosen. Only then is the new one chosen, so adding a
    // second account leaves an existing choice alone.
    if (choice.currentIndex() < 0) {
        const auto added = accounts.find(name);
        // The index is found by the stored userName in the choice's names. It is -1 when either
        // lookup misses, and then nothing is chosen and no line is printed.
        const int index = added ? int(choice.names().indexOf(added->userName)) : -1;
        if (index >= 0) {
            choice.choose(index);
            // The notice goes to the error stream, so standard output carries nothing from add.
            context.err() << u"当前帐号: "_s << TerminalText::oneLine(added->userName)
                          << u" (stocksync account use NAME chooses another)"_s << Qt::endl;
        }
    }
    return CliOk;
}

int AccountCommand::list(bool json, CliContext &context)
{
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    if (json) {
        QJsonArray array;
        // Each account becomes an object with name and remark, and JsonOutput prints the whole
        // array at once.
        for (const ShopAccount &account : ShopAccounts(data->db(), data->cipher()).load())
            array.append(QJsonObject{{u"name"_s, account.userName}, {u"remark"_s, account.remark}});
        JsonOutput::print(context, array);
        return CliOk;
    }
    // A tab-separated header, then one line per account in the same two columns.
    context.out() << u"淘宝会员名\t描述\n"_s;
    for (const ShopAccount &account : ShopAccounts(data->db(), data->cipher()).load()) {
        printField(context.out(), account.userName);
        context.out() << '\t';
        printField(context.out(), account.remark);
        context.out() << '\n';
    }
    // Flushed so the whole listing is out before the status returns.
    context.out().flush();
    return CliOk;
}

int AccountCommand::remove(const QString &name, CliContext &context)
{
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    ShopAccounts accounts(data->db(), data->cipher());
    const auto account = accounts.find(name);
    if (!account) {
        context.err() << TerminalText::lines(missingAccount(name)) << Qt::endl;
        return CliFailed;
    }
    QString error;
    QStringList leftPlan;
    // leftPlan collects what the removal took out of the plan's accounts, and each entry is
    // reported below.
    if (!accounts.remove({account->uniqid}, &error, false, &leftPlan)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // These notices go to the error stream; the removal itself still succeeded and returns CliOk.
    for (const QString &dropped : std::as_const(leftPlan))
        context.err() << "removed from the plan's accounts (plan-accounts): "
                      << TerminalText::oneLine(dropped) << Qt::endl;
    return CliOk;
}

int AccountCommand::use(const QString &name, CliContext &context)
{
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    const auto account = ShopAccounts(data->db(), data->cipher()).find(name);
    AccountChoice choice(data->db(), context.settings());
    choice.reload(false);
    // The name must exist in ShopAccounts and also appear in the choice's names. A miss on either
    // side gives the same "no such account" message.
    const int index = account ? int(choice.names().indexOf(account->userName)) : -1;
    if (index < 0) {
        context.err() << TerminalText::lines(missingAccount(name)) << Qt::endl;
        return CliFailed;
    }
    // The chosen account becomes the one later commands work on.
    choice.choose(index);
    return CliOk;
}
