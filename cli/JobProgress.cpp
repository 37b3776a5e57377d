#include "cli/JobProgress.h"

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "cli/CliContext.h"
#include "cli/TerminalText.h"
#include "session/SessionSettings.h"

#include <memory>

#include <QElapsedTimer>
#include <QTimer>

namespace {

// A log read by a person: a caption that changes with every reply would scroll by faster
// than anyone reads it, so captions are spaced; the latest one still shows.
constexpr int kCaptionSpacingMs = 300;

class CaptionPacer final
{
public:
    CaptionPacer(CliContext &context, QTimer *timer)
        : m_context(context)
        , m_timer(timer)
    {
        m_timer->setSingleShot(true);
    }
    // The job's last caption ("上传完成." say) is worth seeing even when it came too soon.
    ~CaptionPacer() { flush(); }
    Q_DISABLE_COPY_MOVE(CaptionPacer)

    void show(const QString &caption)
    {
        if (caption == m_shown && m_pending.isEmpty())
            return;
        m_pending = caption;
        if (!m_clock.isValid() || m_clock.elapsed() >= kCaptionSpacingMs)
            flush();
        else if (!m_timer->isActive())
            m_timer->start(int(kCaptionSpacingMs - m_clock.elapsed()));
    }

    void flush()
    {
        if (m_pending.isEmpty() || m_pending == m_shown) {
            m_pending.clear();
            return;
        }
        m_context.err() << TerminalText::lines(m_pending) << Qt::endl;
        m_shown = m_pending;
        m_pending.clear();
        m_clock.start();
    }

private:
    CliContext &m_context;
    QTimer *m_timer; // owned by the owner of the connections
    QElapsedTimer m_clock;
    QString m_shown;
    QString m_pending;
};

} // namespace

void reportJobProgress(ProgressState &panel, DebugLog &log, const SessionSettings &settings,
                       QObject *owner, CliContext &context)
{
    // Processing errors are worth seeing on a server, with --quiet too.
    log.setVisible(false);
    QObject::connect(&log, &DebugLog::lineAppended, owner,
                     [&context, &settings](const QString &line) {
                         if (!line.startsWith(settings.ApiUrl))
                             context.err() << TerminalText::lines(line) << Qt::endl;
                     });
    if (context.quiet())
        return;
    auto *timer = new QTimer(owner);
    auto pacer = std::make_shared<CaptionPacer>(context, timer);
    QObject::connect(timer, &QTimer::timeout, owner, [weak = std::weak_ptr<CaptionPacer>(pacer)] {
        if (const auto alive = weak.lock())
            alive->flush();
    });
    QObject::connect(&panel, &ProgressState::captionChanged, owner,
                     [pacer](const QString &caption) { pacer->show(caption); });
    QObject::connect(&panel, &ProgressState::retryChanged, owner,
                     [&context](const QString &text, bool visible) {
                         if (visible && text.endsWith(QLatin1String("= 30")))
                             context.err() << TerminalText::oneLine(text) << Qt::endl;
                     });
}
