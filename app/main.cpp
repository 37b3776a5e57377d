#include "session/DataModule.h"
#include "app/Artwork.h"
#include "app/BrowserVersion.h"
#include "app/DemoHintDialog.h"
#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "app/SandboxPort.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "app/SplashWindow.h"
#include "cli/CliMain.h"
#include "cli/CommandOptions.h"
#include "cli/DemoSetup.h"
#include "cli/LoginCommand.h"
#include "cli/SandboxAddresses.h"
#include "cli/StartArguments.h"
#include "sandbox/SandboxCommand.h"
#include "sandbox/SandboxServer.h"
#include "source/WebEngineBrowser.h"
#include "store/DataLocation.h"
#include "store/WriteLock.h"
#include "ui/DialogPrompter.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>

namespace {

// "--data-dir DIR" or "--data-dir=DIR" among the program's options (the program name
// first); empty when not given.
QString dataDirOf(const QStringList &arguments)
{
    return CommandOptions::parse(arguments.mid(1), {{QStringLiteral("--data-dir"),
                                                     CommandOptions::Kind::ValueOrJoined}})
        .value(QStringLiteral("--data-dir"));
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

// Before the application object: what the embedded browser needs to start.
void prepareBrowserEngine()
{
    // The embedded browser of the shop search and the login needs shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser engine refuses to start its sandbox as root (the set-up commands run as
    // root): it runs without it there, as it must.
    if (WebEngineBrowser::runsAsRoot() && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The demo's folder, set up afresh against the sandbox; empty on failure, said to the user.
QString setUpDemo(const QString &dataDirOption, SandboxServer &sandbox, Prompter &prompter,
                  DemoSetup::Result *setup)
{
    const QString dir =
        dataDirOption.isEmpty() ? DemoSetup::defaultFolder() : QDir(dataDirOption).absolutePath();
    QString error;
    if (sandbox.listen() == 0)
        error = QStringLiteral("无法启动本地沙箱市场.");
    else if (DemoSetup::prepareFolder(dir, &error) &&
             DemoSetup::configure(dir, sandbox, setup, &error))
        return dir;
    prompter.error(error, Prompter::fatalCaption());
    return {};
}

// The desktop program; `demo`: on the guided demo's folder, with its sandbox and hint.
int runDesktop(int argc, char *argv[], bool demo)
{
    prepareBrowserEngine();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("stocksync"));
    app.setApplicationVersion(QStringLiteral(STOCKSYNC_VERSION));
    // How a command refused the data folder names this process.
    WriteLock::setProcessName(QStringLiteral("stocksync (window)"));
    // The same picture as the menu entry's icon; the desktop entry's name ties the windows to
    // that entry.
    app.setWindowIcon(Artwork::icon());
    app.setDesktopFileName(QStringLiteral("stocksync"));
    // No application display name: the platform would append it to every window caption,
    // which already carries the product name.
    installQtTranslations(app);
    QFont font(QStringList{QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                           QStringLiteral("Noto Sans CJK")});
    font.setPointSize(9);
    app.setFont(font);

    const QStringList arguments = app.arguments();
    QString dataDir = dataDirOf(arguments);
    const bool sandboxAlways = arguments.contains(QStringLiteral("--sandbox"));
    const bool sandboxAuto = arguments.contains(QStringLiteral("--sandbox=auto"));

    DialogPrompter prompter;
    SessionSettings settings;
    SplashWindow splash;
    splash.show();
    app.processEvents();

    std::unique_ptr<SandboxServer> sandbox;
    DemoSetup::Result demoSetup;
    if (demo) {
        sandbox = std::make_unique<SandboxServer>();
        dataDir = setUpDemo(dataDir, *sandbox, prompter, &demoSetup);
        if (dataDir.isEmpty())
            return 1;
    }

    DataModule data(DataLocation::resolve(dataDir));
    if (!data.open(prompter, settings))
        return 1;

    if (!sandbox && (sandboxAlways || (sandboxAuto && !hasOwnAccount(data)))) {
        sandbox = std::make_unique<SandboxServer>();
        const quint16 port = SandboxPort::listenOnRememberedPort(
            data.config().filePath(),
            [&sandbox](quint16 wanted) { return sandbox->listen(wanted); });
        if (port == 0) {
            prompter.error(QStringLiteral("无法启动本地沙箱市场."), Prompter::fatalCaption());
            return 1;
        }
    }
    if (sandbox)
        SandboxAddresses::apply(data.config(), *sandbox, SandboxAddresses::Keep::ThisRun);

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
        if (demo)
            DemoHintDialog::showFor(*window, demoSetup.account, demoSetup.supplier);
    });
    return app.exec();
}

// The browser engine's start-up report (graphics set-up, its sandbox, the runtime folder) is
// no news to a command's user: `login` and `demo` print only their own lines.
QtMessageHandler g_defaultHandler = nullptr;

void quietBrowserStartup(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QLatin1StringView category(context.category ? context.category : "");
    static const char *const kNoise[] = {"QStandardPaths:", "Sandboxing disabled",
                                         "WebEngineContext used before",
                                         "No suitable graphics backend"};
    bool noise = type != QtCriticalMsg && type != QtFatalMsg &&
                 (category.startsWith(QLatin1StringView("qt.webengine")) ||
                  category.startsWith(QLatin1StringView("qt.qpa")));
    for (const char *prefix : kNoise)
        noise = noise || (type != QtFatalMsg && text.startsWith(QLatin1StringView(prefix)));
    if (noise)
        return;
    if (g_defaultHandler)
        g_defaultHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Commands run on a plain core application, except the login, whose browser engine needs a
// GUI application: off screen when there is no display.
std::unique_ptr<QCoreApplication> commandApplication(int &argc, char *argv[],
                                                     const StartArguments &start)
{
    if (start.command != QLatin1String("login") && start.command != QLatin1String("demo"))
        return std::make_unique<QCoreApplication>(argc, argv);
    if (!start.canStartWindows(QProcessEnvironment::systemEnvironment()))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's start-up report (its graphics set-up) is no news to a command's user.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext=false");
    g_defaultHandler = qInstallMessageHandler(quietBrowserStartup);
    prepareBrowserEngine();
    auto app = std::make_unique<QApplication>(argc, argv);
    Cli::setLoginBrowsers({[](const NavigationHosts &hosts) {
                               auto browser = std::make_unique<WebEngineBrowser>();
                               browser->setNavigationHosts(hosts);
                               return browser;
                           },
                           browserVersion()});
    return app;
}

int runCommand(int argc, char *argv[], const StartArguments &start)
{
    const std::unique_ptr<QCoreApplication> app = commandApplication(argc, argv, start);
    app->setApplicationName(QStringLiteral("stocksync"));
    app->setApplicationVersion(QStringLiteral(STOCKSYNC_VERSION));
    if (start.command == QLatin1String("sandbox")) {
        // The same port at every start from one data folder, as the window's sandbox.
        const QString folder =
            DataLocation::resolve(dataDirOf(QStringList{QString()} + start.program));
        const QString ini = DataLocation::settingsPath(folder);
        return runSandboxCommand(
            start.commandArguments,
            [&ini](SandboxServer &server) {
                return SandboxPort::listenOnRememberedPort(
                    ini, [&server](quint16 wanted) { return server.listen(wanted); });
            },
            folder);
    }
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
    // The version needs no application object, so no display and no data folder.
    if (start.version) {
        QTextStream(stdout) << "stocksync " << STOCKSYNC_VERSION << Qt::endl;
        return 0;
    }
    if (!start.usageProblem.isEmpty()) {
        QTextStream(stderr) << "stocksync: " << start.usageProblem
                            << "\nusage: stocksync [--data-dir DIR] <command> ...   (stocksync "
                               "--help lists the commands)"
                            << Qt::endl;
        return 2;
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The demo opens the window when there is a display, and runs its flow here otherwise.
    if (start.command == QLatin1String("demo") && !start.help &&
        !start.commandArguments.contains(QStringLiteral("--headless")) &&
        !start.commandArguments.contains(QStringLiteral("--help")) &&
        start.canStartWindows(environment))
        return runDesktop(argc, argv, true);
    if (start.isCommandLine())
        return runCommand(argc, argv, start);
    if (!start.canStartWindows(environment)) {
        QTextStream(stderr) << "stocksync: no display; the command line is `stocksync --help`"
                            << Qt::endl;
        return 1;
    }
    return runDesktop(argc, argv, false);
}

} // namespace

int main(int argc, char *argv[])
{
    return runFromArguments(argc, argv);
}
