#include "app/DataModule.h"
#include "app/MainWindow.h"
#include "app/Prompter.h"
#include "app/SessionSettings.h"
#include "app/SplashWindow.h"
#include "store/DataLocation.h"
#include "ui/DialogPrompter.h"

#include <exception>
#include <memory>

#include <QApplication>
#include <QTimer>

namespace {

// Takes "--data-dir DIR" (or "--data-dir=DIR") out of the arguments.
QString takeDataDir(QStringList &arguments)
{
    QString dir;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--data-dir") && i + 1 < arguments.size()) {
            dir = arguments.at(i + 1);
            arguments.remove(i, 2);
            break;
        }
        if (argument.startsWith(QLatin1String("--data-dir="))) {
            dir = argument.mid(11);
            arguments.remove(i);
            break;
        }
    }
    return dir;
}

int runDesktop(QApplication &app, const QString &dataDir)
{
    app.setApplicationDisplayName(QStringLiteral("Quillon淘宝库存同步助手"));
    QFont font(QStringList{QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                           QStringLiteral("Noto Sans CJK")});
    font.setPointSize(9);
    app.setFont(font);

    DialogPrompter prompter;
    SessionSettings settings;
    SplashWindow splash;
    splash.show();
    app.processEvents();

    DataModule data(DataLocation::resolve(dataDir));
    if (!data.open(prompter, settings))
        return 1;

    std::unique_ptr<MainWindow> window;
    QTimer::singleShot(1000, &splash, [&] {
        try {
            window = std::make_unique<MainWindow>(data, settings, prompter);
        } catch (const std::exception &error) {
            prompter.error(QString::fromLocal8Bit(error.what()), Prompter::fatalCaption());
            app.exit(1);
            return;
        }
        prompter.setParent(window.get());
        splash.hide();
        window->showMaximized();
    });
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("stocksync"));
    app.setApplicationVersion(QStringLiteral(STOCKSYNC_VERSION));
    QStringList arguments = app.arguments();
    const QString dataDir = takeDataDir(arguments);
    return runDesktop(app, dataDir);
}
