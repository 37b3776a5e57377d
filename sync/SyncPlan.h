#pragma once

#include "api/PipelineEngine.h"
#include "api/PipelineJob.h"
#include "api/Timing.h"
#include "store/WriteLock.h"
#include "sync/SyncPlanSettings.h"

#include <functional>

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTimer>

class Prompter;

// One run of a sync plan, from the tick that started it to its return to waiting (or its
// stall), as the command line reports it.
struct SyncPlanCycle
{
    enum class StepResult {
        NotIncluded, // the plan does not include the step
        Skipped,     // included, but the download before it did not complete
        Completed,
        NothingToDo, // the upload found no checked row
        Failed,      // ended on an error, or could not start
        Held,        // the brake on mass changes held the upload
        Cancelled,   // the user (or a stop signal) cancelled the step's job
    };

    int number = 0;
    QString started; // "yyyy-MM-dd hh:mm:ss"
    // The own shop account whose upload the line reports; a cycle has one line per account,
    // all with the cycle's one download.
    QString account;
    StepResult download = StepResult::NotIncluded;
    // The account's own shop quantities read again before its upload (when the plan does so).
    StepResult refresh = StepResult::NotIncluded;
    StepResult upload = StepResult::NotIncluded;
    QString downloadDetail;
    QString refreshDetail;
    QString uploadDetail;

    // Every included step completed (an upload with nothing to upload counts as done).
    bool succeeded() const;
    static QString resultText(StepResult result);
};

// The scheduled sync plan: every N minutes the source download, then the stock upload, or
// only one of the two; when chosen, each account's upload is preceded by a read of its own
// shop's quantities (the refresh). It owns no job: it starts them through two hooks and is told
// through stepEnded() how each one ended, so the window, the command line and tests drive it alike.
// All on the UI thread; the plan's timer is off while a step runs, so a tick never overlaps one.
//
// idle --start()--> waiting --interval counted--> running --steps done--> waiting
// running --a step failed--> stalled (the window: nothing re-arms it) or waiting (the
// command line: the next interval tries again); cancel() from any state --> idle.
class SyncPlan final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncPlan)

public:
    enum class State { Idle, Waiting, Running, Stalled };
    enum class Step { Download, Refresh, Upload };
    enum class OnError {
        Stall,              // someone reads the job's message and cancels the plan
        WaitForNextInterval // nobody does: report the cycle and go on
    };
    using Launch = PipelineEngine::StartResult;

    struct Hooks
    {
        // A progress panel is visible: the plan's commands do nothing.
        std::function<bool()> busy;
        // The stock upload command is enabled (the current account is logged in).
        std::function<bool()> uploadEnabled;
        std::function<QString()> accountName;
        // Before the first wait: the comparison list shows only rows with a stock difference.
        std::function<void()> showOnlyStockDifferences;
        // Start the step without questions. NothingToDo from the upload means no checked row.
        std::function<Launch()> startDownload;
        // The account's own shop quantities, read before its upload list is built. NothingToDo:
        // the account has no paired row.
        std::function<Launch()> startRefresh;
        std::function<Launch()> startUpload;
        // Before the upload: why the brake holds it, empty to go ahead. A held upload waits
        // for the next interval, whatever the plan does on errors.
        std::function<QString()> uploadHoldReason;
        // The own shop accounts a cycle uploads to, one after the other; unset or empty: only
        // the current one (accountName).
        std::function<QStringList()> accounts;
        // Before an account's upload: make it the account the upload writes to, and say why its
        // writes cannot go this cycle (no session key, a refused one), empty to go ahead.
        std::function<QString(const QString &account)> useAccount;
    };

    SyncPlan(QSqlDatabase db, Prompter &prompter, Hooks hooks, QObject *parent = nullptr);

    void setTiming(const Timing &timing);
    void setOnError(OnError onError) { m_onError = onError; }
    // The window asks before it goes to the tray; the command line does not.
    void setConfirmStart(bool confirm) { m_confirmStart = confirm; }

    // The start checks, each failing one with its warning; then the plan waits. `given`
    // replaces the stored settings (the command line's flags). False when the plan did not
    // start (it was already active, a panel is visible, a check failed or the user said No).
    bool start();
    bool start(const SyncPlanSettings &given);
    // Stops counting and forgets the plan; a step still running finishes as one started by
    // the user.
    void cancel();
    // From waiting: run a cycle now instead of at the end of the interval.
    void runNow();
    // No cycle begins on its own before `time` (a call-limit ban ends then).
    void notBefore(const QDateTime &time);

    // How the running step ended. A download that did not complete counts as Failed.
    void stepEnded(Step step, JobOutcome outcome, const QString &detail = {});
    // A step's panel caption, for the hint while the plan runs it.
    void showProgress(Step step, const QString &caption);
    // A transfer failed: the icon stops until the next run.
    void transportFailed();

    State state() const { return m_state; }
    // PlanRunning: from a confirmed start until cancel, stalled included.
    bool isActive() const { return m_state != State::Idle; }
    bool isAnimated() const { return m_animated; }
    QString hint() const { return m_hint; }
    // The settings loaded at the start; they stay in force until the next start.
    const SyncPlanSettings &settings() const { return m_settings; }
    int intervalMinutes() const { return m_settings.runMinutes(); }
    // Ticks counted since the plan last started waiting.
    int counter() const { return m_counter; }
    Step currentStep() const { return m_step; }

    // Each account's last line, one a line ("NAME: 成功 time"), when the plan writes to more
    // than one account; empty otherwise. For the tray and the window.
    QString accountResultsText() const;

    // A short text of the state for a window without a tray icon; empty when idle.
    static QString stateText(State state);
    static QString defaultHint() { return QStringLiteral("正在执行同步计划"); }

    // The plan timer's tick; public so tests can count ticks one by one.
    void tick();

signals:
    void stateChanged(SyncPlan::State state);
    void hintChanged(const QString &hint);
    void animationChanged(bool animated);
    // One account's line of a cycle: the cycle's download and that account's upload.
    void cycleEnded(const SyncPlanCycle &cycle);
    // Every account's line of the cycle was reported.
    void cycleFinished();
    // The brake held the upload of a cycle (for the tray's alert).
    void uploadHeld(const QString &reason);

private:
    bool passesStartChecks();
    void beginCycle();
    void launch(Step step);
    void stepFailed(Step step, const QString &detail,
                    SyncPlanCycle::StepResult result = SyncPlanCycle::StepResult::Failed);
    // The line of the account in turn is reported; the next account's upload follows.
    void accountDone(const QString &hint);
    void nextAccount();
    // Reports a line for each account still to come, with the cycle's results as they are.
    void reportRemainingAccounts();
    void noteAccountResult();
    void finishCycle();
    void backToWaiting(const QString &hint);
    void setState(State state);
    void setHint(const QString &hint);
    void setAnimated(bool animated);
    QString account() const;
    // Each account's upload is preceded by the refresh of its shop's quantities.
    bool refreshIncluded() const;
    QString waitingHint() const;
    QString parameter(int code) const;
    int rowCount(const QString &sql) const;
    SyncPlanCycle::StepResult &resultOf(Step step);
    QString &detailOf(Step step);

    QSqlDatabase m_db;
    Prompter &m_prompter;
    Hooks m_hooks;
    QTimer m_timer;
    QDateTime m_notBefore;
    OnError m_onError = OnError::Stall;
    bool m_confirmStart = true;

    State m_state = State::Idle;
    SyncPlanSettings m_settings;
    int m_counter = 0;
    Step m_step = Step::Download;
    bool m_animated = false;
    QString m_hint = defaultHint();
    SyncPlanCycle m_cycle;
    int m_cycles = 0;
    QStringList m_accounts; // of the running cycle
    qsizetype m_accountAt = 0;
    bool m_cycleFailed = false;
    bool m_stallOnFailure = true; // a refused folder lock never stalls the plan
    QString m_endHint;
    QStringList m_resultOrder;            // accounts in the order of their first line
    QHash<QString, QString> m_lastResult; // account -> its last line's result and time
    // The data folder is the cycle's from its download to its upload: no other writer reads
    // or changes the rows in between.
    WriteLock m_cycleLock;
};
