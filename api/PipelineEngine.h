#pragma once

#include "api/PipelineJob.h"
#include "api/PipelineProfile.h"
#include "api/ProgressState.h"
#include "api/RequestBuilder.h"
#include "api/Timing.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class ApiTransport;
class DebugLog;
class JobPanels;
class Prompter;
class QNetworkReply;
struct SessionSettings;

// Runs one API job at a time: sends its units one by one, paced by a single-shot step timer,
// writes good replies through the job, and handles failures. A transport failure, and an
// error reply of a transient kind when retrying is on, start a countdown after which the
// same unit is sent again; a job gives up at its fifth transport failure or after 30 retries.
// Messages go through the Prompter, echoes and replies to the debug log, progress to the
// job's panel state.
class PipelineEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PipelineEngine)

public:
    enum class StartResult {
        Started,
        Busy,       // a panel the job waits for is shown, or this engine runs a job
        NothingToDo // the job declined in prepare() or has no units
    };

    static constexpr int kMaxTransportFailures = 5;
    static constexpr int kMaxRetries = 30;

    // All references must outlive the engine.
    PipelineEngine(const SessionSettings &settings, JobPanels &panels, DebugLog &log,
                   Prompter &prompter, QObject *parent = nullptr);
    ~PipelineEngine() override;

    void setTiming(const Timing &timing);
    const Timing &timing() const { return m_timing; }
    void setClock(RequestBuilder::Clock clock);

    // Does nothing while a panel the job waits for is visible; otherwise prepares the job,
    // shows its panel and sends its first unit at once.
    StartResult start(std::unique_ptr<PipelineJob> job);
    bool isRunning() const { return m_job != nullptr; }

    // The Cancel of the running job's panel. A reply already on its way is still written.
    void cancel();

    // The panel of jobs that run inside a dialog; the busy rule does not look at it.
    ProgressState &dialogPanel() { return m_dialogPanel; }

    // State of the running (or last) job.
    int retryCount() const { return m_retryCount; }
    int unitsDone() const { return m_unitsDone; }
    QString replyText() const { return m_replyText; }
    QString lastErrorText() const { return m_lastErrorText; }
    bool isCountingDown() const { return m_retryTimer.isActive(); }

signals:
    // A good reply was written and its unit taken out of the queue.
    void unitCompleted(int unitsDone);
    // A transfer failed: the sync plan's tray icon stops its animation.
    void transportFailed();
    // Emitted before the job's own ended().
    void jobEnded(PipelineKind kind, JobOutcome outcome);

private:
    ProgressState &panelOf(PanelId id);
    ProgressState &jobPanel() { return panelOf(m_profile.panel); }
    bool cancelRequested() { return jobPanel().isCancelRequested(); }

    void sendFirstUnit();
    void handleStepTimeout();
    void handleReplyFinished(QNetworkReply *reply, const QVariant &unit);
    void handleGoodReply(const QVariant &unit);
    void handleErrorReply(const QVariant &unit);
    void handleTransportFailure(const QString &errorString);
    void handlePanelCancelled(const ProgressState *panel);
    void continueAfterUnit();
    void startCountdown(const QString &labelPrefix);
    void handleRetryTick();
    void showRetryLabel();
    void fail(const QString &message);
    void endJob(JobOutcome outcome);
    void replaceTransport();

    const SessionSettings &m_settings;
    JobPanels &m_panels;
    DebugLog &m_log;
    Prompter &m_prompter;
    Timing m_timing;
    RequestBuilder m_builder;
    ApiTransport *m_transport;
    ProgressState m_dialogPanel;

    QTimer m_stepTimer;
    QTimer m_retryTimer;

    std::unique_ptr<PipelineJob> m_job;
    PipelineProfile m_profile{};
    QPointer<QNetworkReply> m_pendingReply;
    // True while a reply is handled: a Cancel pressed meanwhile (the job may pump events)
    // is honoured when the handler is done.
    bool m_handlingReply = false;

    int m_retryCount = 0;
    int m_transportFailures = 0;
    int m_unitsDone = 0;
    int m_retrySecondsLeft = 0;
    QString m_retryLabelPrefix;
    QString m_replyText;
    QString m_lastErrorText;
};
