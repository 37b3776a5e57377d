#pragma once

#include "cli/Command.h"

#include <functional>
#include <memory>

class Browser;
class NavigationHosts;

// The browser engine of the login. The core has none: the desktop executable supplies it
// before it runs a command, and a build without the windows leaves it out.
struct LoginBrowsers
{
    // A browser that opens documents of these hosts only.
    std::function<std::unique_ptr<Browser>(const NavigationHosts &hosts)> make;
    QString engineVersion; // decides whether the login form is sent automatically
};

// `login`: the window's login of the current account, run in browsers nobody sees. Ends with
// the session key kept as by `session set`, or exits 1 when the marketplace wants a person
// (picture code, phone check, consent) or the login fails.
class LoginCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("login"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;

    // How long the login may take before the command gives up.
    static void setTimeoutMs(int milliseconds);
};

namespace Cli {
// Installs the browser engine for `login`; without it `login` says it is not available.
void setLoginBrowsers(LoginBrowsers browsers);
// Whether `login` has a browser engine to run in.
bool hasLoginBrowsers();
} // namespace Cli
