/*
 * Runs the current account's login from the command line in two browsers made by the installed
 * engine, and waits in a local event loop until the login flow reaches a state that ends the wait
 * or the time-out fires. The browser factory and the time-out are function-local statics, set
 * before execute runs. A finished login stores the session key through StoredSessionKey. A flow
 * that wants a person, is refused, or stops anywhere else exits with CliFailed and a line on
 * standard error.
 */
#include "cli/LoginCommand.h"

#include "cli/CommandOptions.h"
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "cli/CommandHints.h"
#include "cli/CliContext.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "source/Browser.h"
#include "source/NavigationHosts.h"
#include "target/LoginFlow.h"
#include "target/StoredSessionKey.h"

#include <optional>

#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
LoginBrowsers &installedBrowsers()
{
    // Set by setLoginBrowsers and read by every later execute; an empty make means the build has
    // no engine.
    static LoginBrowsers browsers;
    return browsers;
}

int &timeoutMs()
{
    // 120000 ms, two minutes, until setTimeoutMs changes it.
    static int timeout = 120000;
    return timeout;
}

QString askedFor(std::optional<LoginFlow::UserTask> task)
{
    // No task recorded means the flow waited for the user without a userNeeded signal, which is
    // read here as the login form coming back.
    if (!task)
        return u"the login form came back after it was sent (a wrong password?)"_s;
    switch (*task) {
    case LoginFlow::UserTask::PictureCode:
        return u"the marketplace asks for a picture code"_s;
    case LoginFlow::UserTask::PhoneCheck:
        return u"the marketplace asks for a phone check"_s;
    case LoginFlow::UserTask::Consent:
        return u"the marketplace asks for the consent to the authorisation"_s;
    case LoginFlow::UserTask::MemberHome:
        return u"the marketplace shows the member's home page instead of the authorisation"_s;
    }
    // Only reached for a task value outside the listed ones; the message then has an empty reason.
    return {};
}
} // namespace

namespace Cli {
void setLoginBrowsers(LoginBrowsers browsers)
{
    installedBrowsers() = std::move(browsers);
}

bool hasLoginBrowsers()
{
    return bool(installedBrowsers().make);
}
} // namespace Cli

void LoginCommand::setTimeoutMs(int milliseconds)
{
    timeoutMs() = milliseconds;
}

QString LoginCommand::usage() const
{
    return u"usage: stocksync [--data-dir DIR] login     (the current account's login; the "
           "session key is kept as by `session set`)\n"_s;
}

int LoginCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(arguments)) {
        context.out() << usage();
        return CliOk;
    }
    // login takes no arguments of its own, so anything left is a usage error that names the first
    // one.
    if (!arguments.isEmpty())
        return usageError(context, u"unexpected '%1'"_s.arg(arguments.first()));
    const LoginBrowsers &browsers = installedBrowsers();
    if (!browsers.make) {
        context.err() << "stocksync login: not available in this build (it has no embedded "
                         "browser); log in in the window, or keep a session key with `session set`"
                      << Qt::endl;
        return CliFailed;
    }
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    SessionSettings &settings = context.settings();
    // Loads the kept session into settings, so CurrentAccount holds the stored choice before it is
    // checked.
    fillSession(*data, settings);
    if (settings.CurrentAccount.isEmpty()) {
        context.err() << CommandHints::noAccount() << Qt::endl;
        return CliFailed;
    }

    const NavigationHosts hosts = NavigationHosts::fromConfig(data->config());
    // Two separate browsers for the same hosts: the first is passed to LoginFlow as the hidden
    // one, the second as the visible one.
    const std::unique_ptr<Browser> hidden = browsers.make(hosts);
    const std::unique_ptr<Browser> visible = browsers.make(hosts);
    JobPanels panels;
    // Not shown: the log holds whole pages, and the key is masked in it anyway.
    DebugLog log(&settings);
    LoginFlow flow(*hidden, *visible, settings, data->cipher(), context.prompter(), panels, &log,
                   LoginAddresses::fromConfig(data->config()), browsers.engineVersion);

    QEventLoop loop;
    std::optional<LoginFlow::UserTask> task;
    bool timedOut = false;
    // The task follows the state change in the same call, before the loop ends.
    QObject::connect(&flow, &LoginFlow::userNeeded, &loop,
                     [&task](LoginFlow::UserTask asked) { task = asked; });
    // Only these four states end the wait; any other state, such as Locating, keeps the loop
    // running until one of these or the timer.
    QObject::connect(&flow, &LoginFlow::stateChanged, &loop, [&loop](LoginFlow::State state) {
        if (state == LoginFlow::State::LoggedIn || state == LoginFlow::State::Refused ||
            state == LoginFlow::State::WaitingForUser || state == LoginFlow::State::LoggedOut)
            loop.quit();
    });
    // The timer's context is the loop, so it is dropped if execute returns first.
    QTimer::singleShot(timeoutMs(), &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    flow.loginCommand(settings.CurrentAccount);
    // loginCommand may settle the state within the call. The loop is entered only while the flow
    // is still Locating, because a quit() made before exec() would not end a loop entered
    // afterwards.
    if (flow.state() == LoginFlow::State::Locating)
        loop.exec();

    switch (flow.state()) {
    case LoginFlow::State::LoggedIn: {
        QString error;
        // The key LoginFlow left in settings.SessionKey is written to the database with the data
        // module's cipher. A failure prints its error and fails the command.
        if (!StoredSessionKey(data->db(), data->cipher())
                 .set(settings.CurrentAccount, settings.SessionKey, &error)) {
            context.err() << TerminalText::lines(error) << Qt::endl;
            return CliFailed;
        }
        // The success message also goes to standard error, so standard output stays empty.
        context.err() << u"登录成功("_s << TerminalText::oneLine(settings.CurrentAccount) << u")"_s
                      << Qt::endl;
        return CliOk;
    }
    case LoginFlow::State::WaitingForUser:
        context.err() << "stocksync login: " << askedFor(task) << "; finish the login in the window"
                      << Qt::endl;
        return CliFailed;
    case LoginFlow::State::Refused:
        return CliFailed; // the reason is already on standard error
    // Any other state, including Locating after the time-out, is reported either as the time-out
    // or as an unfinished login.
    default:
        context.err() << "stocksync login: "
                      << (timedOut ? u"no answer from the marketplace in time"_s
                                   : u"the login did not finish"_s)
                      << "; finish the login in the window" << Qt::endl;
        return CliFailed;
    }
}
