#pragma once

#include "api/PipelineJob.h"
#include "api/PipelineProfile.h"
#include "api/ProgressState.h"
#include "api/RequestBuilder.h"
#include "api/Timing.h"
#include "store/WriteLock.h"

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
// same unit is sent again. Both kinds of retry count together: once five retries were made, the
// next transport failure ends the job; an error reply ends it once thirty were made.
// Messages go through the Prompter, echoes and replies to the debug log, progress to the
// job's panel state.
//
// A transport failure is anything that did not bring a whole answer to the call: no
// connection, a time-out, the overall request deadline, an HTTP error or redirect, and a body
// that is not one well-formed response document of the method called (or an error reply).
// Nothing of such a body reaches the job.
class PipelineEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PipelineEngine)

public:
    enum class StartResult {
        Started,
        Busy,        // a panel the job waits for is shown, or this engine runs a job
        NothingToDo, // the job declined in prepare() or has no units
        Refused      // another process writes the data folder; the engine said so
    };

    // Retries made (of either kind) after which a transport failure, or an error reply, is
    // final.
    static constexpr int kMaxRetriesBeforeTransportFailure = 5;
    static constexpr int kMaxRetries = 30;

    // All references must outlive the engine.
    PipelineEngine(const SessionSettings &settings, JobPanels &panels, DebugLog &log,
                   Prompter &prompter, QObject *parent = nullptr);
    // An engine of a dialog's own: it runs only jobs on its dialog panel, beside the main
    // window's engine.
    PipelineEngine(const SessionSettings &settings, DebugLog &log, Prompter &prompter,
                   QObject *parent = nullptr);
    ~PipelineEngine() override;

    void setTiming(const Timing &timing);
    const Timing &timing() const { return m_timing; }
    void setClock(RequestBuilder::Clock clock);
    // A call-limit ban whose reply names its length is waited out (a countdown, nothing sent)
    // when it lasts at most `seconds`; a longer one ends the job with the time it ends. -1 (the
    // window's way): waited out only when retrying is on, however long.
    void setBanWaitLimit(int seconds) { m_banWaitLimit = seconds; }
    static constexpr int kDefaultBanWaitSeconds = 120;

    // Does nothing while a panel the job waits for is visible. Every job writes the data
    // folder, so it then takes the folder's lock for its run (waiting a few seconds for
    // another process; Refused, with the holder named through the Prompter, when that one
    // goes on). Then it prepares the job,
    // shows its panel and sends its first unit at once. A caller that gets Busy while no
    // panel is shown tells the user with busyMessage(): a cancelled job is still waiting for
    // its last reply.
    StartResult start(std::unique_ptr<PipelineJob> job);
    bool isRunning() const { return m_job != nullptr; }
    static QString busyMessage();

    // The Cancel of the running job's panel. A reply already on its way is still written.
    // The engine remembers the Cancel for the job: clearing the panel's flag afterwards (a
    // list load does) does not revive it.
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
    bool cancelRequested() const { return m_cancelled; }

    // The engine's session, with the running job's own account and key where it has them.
    SessionSettings requestSettings() const;
    void sendFirstUnit();
    void handleStepTimeout();
    void handleReplyFinished(QNetworkReply *reply, const QVariant &unit,
                             const QString &responseElement, const QStringList &askedItems,
                             bool isCheck);
    void handleCheckReply(const QVariant &unit);
    void handleDeadline();
    // A reply over the size limit is dropped as a failed transfer.
    void handleOversizedReply();
    void dropPendingReply();
    void handleGoodReply(const QVariant &unit);
    void handleErrorReply(const QVariant &unit);
    void handleTransportFailure(const QString &reason, const QVariant &unit);
    void handlePanelCancelled(const ProgressState *panel);
    void continueAfterUnit();
    void startCountdown(const QString &labelPrefix, int seconds = -1);
    // A call-limit ban the reply names: waited out, or the job ends. False when the reply
    // names none (or the window does not retry).
    bool handleBan(const QVariant &unit);
    void handleRetryTick();
    void showRetryLabel();
    void fail(const QString &message);
    void endJob(JobOutcome outcome);
    void replaceTransport();

    const SessionSettings &m_settings;
    JobPanels *m_panels; // null in a dialog's own engine
    DebugLog &m_log;
    Prompter &m_prompter;
    Timing m_timing;
    RequestBuilder m_builder;
    ApiTransport *m_transport;
    ProgressState m_dialogPanel;

    QTimer m_stepTimer;
    QTimer m_retryTimer;
    QTimer m_deadlineTimer;

    std::unique_ptr<PipelineJob> m_job;
    WriteLock m_writeLock; // the running job's
    PipelineProfile m_profile{};
    QPointer<QNetworkReply> m_pendingReply;
    // An API reply (good or error) came back in this job; until one does, the last page that
    // was no API reply says what the gateway address reaches instead.
    bool m_sawApiReply = false;
    QString m_notApiPage;
    int m_notApiStatus = 0;
    // True while a reply is handled: a Cancel pressed meanwhile (the job may pump events)
    // is honoured when the handler is done.
    bool m_handlingReply = false;
    // Cancel was pressed for the running job.
    bool m_cancelled = false;
    // A repeat-unsafe write failed in transit: its check goes out before it is sent again.
    bool m_checkBeforeResend = false;
    QVariant m_pendingUnit;

    // Retries made in this job, transport and error-reply retries together.
    int m_retryCount = 0;
    int m_unitsDone = 0;
    int m_retrySecondsLeft = 0;
    int m_banWaitLimit = -1;
    QString m_sentTimestamp; // the timestamp of the last request, for a refused clock
    QString m_retryLabelPrefix;
    QString m_replyText;
    QString m_lastErrorText;
};
