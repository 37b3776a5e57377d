/*
 * Splits the launch arguments, read left to right, into the program's own options, the command
 * with its arguments, and Qt's options, which are skipped without being kept. `program` collects
 * only what the program itself will parse: `--data-dir` with its folder, `--sandbox`, `--quiet`,
 * and everything from the command or the help word on. The first word without a leading dash ends
 * the scan and becomes the command. A usage problem found on the way is recorded in
 * `usageProblem`, and most such problems end the scan at once. `canStartWindows` then says, from
 * the environment and `platformGiven`, whether windows can be shown.
 */
#include "cli/StartArguments.h"

namespace {

// Qt's options that take the next argument as their value; Qt accepts them with one or two
// leading dashes.
bool isQtOptionWithValue(QStringView name)
{
    // Matched against the name with its leading dashes already stripped.
    static const char *const kNames[] = {"platform",
                                         "platformpluginpath",
                                         "platformtheme",
                                         "plugin",
                                         "qwindowgeometry",
                                         "qwindowtitle",
                                         "qwindowicon",
                                         "display",
                                         "geometry",
                                         "title",
                                         "name",
                                         "session",
                                         "style",
                                         "stylesheet"};
    for (const char *known : kNames) {
        if (name == QLatin1String(known))
            return true;
    }
    return false;
}

// Qt's options without a value.
bool isQtFlag(QStringView name)
{
    static const char *const kNames[] = {"reverse", "nograb",      "dograb",
                                         "sync",    "widgetcount", "testability"};
    for (const char *known : kNames) {
        if (name == QLatin1String(known))
            return true;
    }
    // The debugger option carries its value after '=', so it counts as a flag.
    return name.startsWith(QLatin1String("qmljsdebugger="));
}

} // namespace

StartArguments StartArguments::split(const QStringList &arguments)
{
    StartArguments start;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--data-dir")) {
            // "--data-dir --quiet" is refused rather than taking "--quiet" as the folder.
            if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(u'-')) {
                start.usageProblem = QStringLiteral("--data-dir needs a folder");
                return start;
            }
            // The option and its folder go to `program` together and the folder is skipped.
            start.program.append(arguments.mid(i, 2));
            ++i;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
            argument == QLatin1String("help")) {
            // The help word and everything after it are kept, so `help session` can be read as
            // help for that command; no command is set.
            start.help = true;
            start.program.append(arguments.mid(i));
            break;
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-V")) {
            // Nothing after the version option is kept.
            start.version = true;
            break;
        }
        // For "--quiet session set": command "session", arguments ["set"], program ["--quiet",
        // "session", "set"].
        if (!argument.startsWith(u'-')) {
            start.command = argument;
            start.program.append(arguments.mid(i));
            start.commandArguments = arguments.mid(i + 1);
            break;
        }
        if (argument.startsWith(QLatin1String("--data-dir=")) ||
            argument == QLatin1String("--sandbox") || argument == QLatin1String("--sandbox=auto") ||
            argument == QLatin1String("--quiet")) {
            // An empty "--data-dir=" is recorded as a problem, but the scan goes on.
            if (argument == QLatin1String("--data-dir="))
                start.usageProblem = QStringLiteral("--data-dir needs a folder");
            start.program.append(argument);
            continue;
        }
        // Everything else before the command is Qt's, or a mistake.
        const QStringView name = QStringView(argument).mid(argument.startsWith(u"--") ? 2 : 1);
        // Only the name exactly "platform" counts here.
        if (name == u"platform")
            start.platformGiven = true;
        const qsizetype equals = name.indexOf(u'=');
        // "-style fusion" skips "fusion"; "--style=fusion" is accepted through the part before
        // '='; any other name is unknown.
        if (isQtOptionWithValue(name)) {
            ++i;
        } else if (!isQtFlag(name) && !(equals > 0 && isQtOptionWithValue(name.first(equals)))) {
            start.usageProblem = QStringLiteral("unknown option '%1'").arg(argument);
            return start;
        }
    }
    return start;
}

bool StartArguments::canStartWindows(const QProcessEnvironment &environment) const
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // On Unix other than macOS windows need a platform argument, QT_QPA_PLATFORM, DISPLAY or
    // WAYLAND_DISPLAY.
    return platformGiven || !environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() ||
           !environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
#else
    // Other systems always have a window system to start on.
    Q_UNUSED(environment)
    return true;
#endif
}
