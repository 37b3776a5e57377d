#include "session/DataModule.h"
#include "app/BrowserVersion.h"
#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "app/SandboxPort.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "app/SplashWindow.h"
#include "cli/CliMain.h"
#include "cli/LoginCommand.h"
#include "cli/StartArguments.h"
#include "sandbox/SandboxCommand.h"
#include "sandbox/SandboxServer.h"
#include "source/WebEngineBrowser.h"
#include "store/DataLocation.h"
#include "ui/DialogPrompter.h"

#include <unistd.h>

#include <exception>
#include <memory>

#include <QApplication>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>

namespace {

// Takes "--data-dir DIR" (or "--data-dir=DIR") out of the arguments.
QString takeOption(QStringList &arguments, const QString &name)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == name && i + 1 < arguments.size()) {
            const QString value = arguments.at(i + 1);
            arguments.remove(i, 2);
            return value;
        }
        if (argument.startsWith(name + QLatin1Char('='))) {
            const QString value = argument.mid(name.size() + 1);
            arguments.remove(i);
            return value;
        }
    }
    return {};
}

// Without an account of their own, users rehearse against the built-in sandbox marketplace.
bool hasOwnAccount(const DataModule &data)
{
    QSqlQuery query(data.db());
    if (query.exec(QStringLiteral("select count(*) from _Account")) && query.next() &&
        query.value(0).toInt() > 0)
        return true;
    return query.exec(QStringLiteral("select bCheck from _AppKey")) && query.next() &&
           query.value(0).toInt() != 0;
}

void pointAtSandbox(AppConfig &config, const SandboxServer &sandbox)
{
    config.setOverride(AppConfig::Key::GatewayUrl, sandbox.gatewayUrl());
    config.setOverride(AppConfig::Key::ContainerHost, sandbox.baseUrl());
    config.setOverride(AppConfig::Key::LoginHost, sandbox.baseUrl());
    config.setOverride(AppConfig::Key::TowerLookupHost, sandbox.baseUrl());
    config.setOverride(AppConfig::Key::MarketHost, sandbox.baseUrl());
    config.setOverride(AppConfig::Key::MallItemHost, sandbox.baseUrl());
    // Shop pages live under *.localhost names; the port belongs to the domain, since a shop
    // address is cut right after it.
    const QString port = QString::number(sandbox.port());
    config.setOverride(AppConfig::Key::ShopDomain, QStringLiteral("shop.localhost:") + port);
    config.setOverride(AppConfig::Key::MallShopDomain, QStringLiteral("mall.localhost:") + port);
    config.setOverride(AppConfig::Key::ServiceBaseUrl, sandbox.baseUrl() + u'/');
    config.setOverride(AppConfig::Key::Pair1AppKey, sandbox.demoAppKey());
    config.setOverride(AppConfig::Key::Pair1AppSecret, sandbox.demoAppSecret());
}

// Before the application object: what the embedded browser needs to start.
void prepareBrowserEngine()
{
    // The embedded browser of the shop search and the login needs shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser engine refuses to start its sandbox as root (the set-up commands run as
    // root): it runs without it there, as it must.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

int runDesktop(int argc, char *argv[])
{
    prepareBrowserEngine();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("stocksync"));
    app.setApplicationVersion(QStringLiteral(STOCKSYNC_VERSION));
    // No application display name: the platform would append it to every window caption,
    // which already carries the product name.
    installQtTranslations(app);
    QFont font(QStringList{QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                           QStringLiteral("Noto Sans CJK")});
    font.setPointSize(9);
    app.setFont(font);

    QStringList arguments = app.arguments();
    const QString dataDir = takeOption(arguments, QStringLiteral("--data-dir"));
    const bool sandboxAlways = arguments.contains(QStringLiteral("--sandbox"));
    const bool sandboxAuto = arguments.contains(QStringLiteral("--sandbox=auto"));

    DialogPrompter prompter;
    SessionSettings settings;
    SplashWindow splash;
    splash.show();
    app.processEvents();

    DataModule data(DataLocation::resolve(dataDir));
    if (!data.open(prompter, settings))
        return 1;

    std::unique_ptr<SandboxServer> sandbox;
    if (sandboxAlways || (sandboxAuto && !hasOwnAccount(data))) {
        sandbox = std::make_unique<SandboxServer>();
        const quint16 port = SandboxPort::listenOnRememberedPort(
            data.config().filePath(),
            [&sandbox](quint16 wanted) { return sandbox->listen(wanted); });
        if (port == 0) {
            prompter.error(QStringLiteral("无法启动本地沙箱市场."), Prompter::fatalCaption());
            return 1;
        }
        pointAtSandbox(data.config(), *sandbox);
    }

    std::unique_ptr<MainWindow> window;
    QTimer::singleShot(1000, &splash, [&] {
        try {
            window = std::make_unique<MainWindow>(data, settings, prompter);
        } catch (const std::exception &error) {
            prompter.error(QString::fromLocal8Bit(error.what()), Prompter::fatalCaption());
            app.exit(1);
            return;
        }
        if (sandbox) {
            window->setWindowTitle(window->windowTitle() + QStringLiteral("  [沙箱市场 ") +
                                   sandbox->baseUrl() + u']');
        }
        prompter.setParent(window.get());
        splash.hide();
        window->showWithSavedLayout();
    });
    return app.exec();
}

// Commands run on a plain core application, except the login, whose browser engine needs a
// GUI application: off screen when there is no display.
std::unique_ptr<QCoreApplication> commandApplication(int &argc, char *argv[],
                                                     const StartArguments &start)
{
    if (start.command != QLatin1String("login"))
        return std::make_unique<QCoreApplication>(argc, argv);
    if (!start.canStartWindows(QProcessEnvironment::systemEnvironment()))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's start-up report (its graphics set-up) is no news to a command's user.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext=false");
    prepareBrowserEngine();
    auto app = std::make_unique<QApplication>(argc, argv);
    Cli::setLoginBrowsers({[] { return std::make_unique<WebEngineBrowser>(); }, browserVersion()});
    return app;
}

int runCommand(int argc, char *argv[], const StartArguments &start)
{
    const std::unique_ptr<QCoreApplication> app = commandApplication(argc, argv, start);
    app->setApplicationName(QStringLiteral("stocksync"));
    app->setApplicationVersion(QStringLiteral(STOCKSYNC_VERSION));
    if (start.command == QLatin1String("sandbox"))
        return runSandboxCommand(start.commandArguments);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    return Cli::run(start.program, out, err, in);
}

// Commands and --help run without a display; the window needs one, and says so plainly
// instead of letting the platform plugin abort.
int runFromArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const StartArguments start = StartArguments::split(arguments);
    if (start.isCommandLine())
        return runCommand(argc, argv, start);
    if (!start.canStartWindows(QProcessEnvironment::systemEnvironment())) {
        QTextStream(stderr) << "stocksync: no display; the command line is `stocksync --help`"
                            << Qt::endl;
        return 1;
    }
    return runDesktop(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    return runFromArguments(argc, argv);
}
