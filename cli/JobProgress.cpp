#include "cli/JobProgress.h"

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "cli/CliContext.h"
#include "cli/TerminalText.h"
#include "session/SessionSettings.h"

#include <memory>

void reportJobProgress(ProgressState &panel, DebugLog &log, const SessionSettings &settings,
                       QObject *owner, CliContext &context)
{
    auto lastCaption = std::make_shared<QString>();
    QObject::connect(&panel, &ProgressState::captionChanged, owner,
                     [&context, lastCaption](const QString &caption) {
                         if (caption == *lastCaption)
                             return;
                         *lastCaption = caption;
                         context.err() << TerminalText::lines(caption) << Qt::endl;
                     });
    QObject::connect(&panel, &ProgressState::retryChanged, owner,
                     [&context](const QString &text, bool visible) {
                         if (visible && text.endsWith(QLatin1String("= 30")))
                             context.err() << TerminalText::oneLine(text) << Qt::endl;
                     });
    // Processing errors are worth seeing on a server.
    log.setVisible(false);
    QObject::connect(&log, &DebugLog::lineAppended, owner,
                     [&context, &settings](const QString &line) {
                         if (!line.startsWith(settings.ApiUrl))
                             context.err() << TerminalText::lines(line) << Qt::endl;
                     });
}
