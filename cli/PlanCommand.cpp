/*
 * Runs the sync plan from the command line. It lays the parsed options over the stored plan
 * settings, builds a PipelineEngine and a PlanRunner around the data module, then starts the plan
 * and runs its first cycle at once inside a local event loop. Signals from the runner, plan,
 * engine and stop handler print progress to standard output and standard error and decide when the
 * loop ends. The exit status becomes CliFailed once any cycle fails, unless a SIGTERM stop sets it
 * back to CliOk. Before returning, the command waits briefly for alerts still being sent.
 */
#include "cli/PlanCommand.h"

#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "cli/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "app/StopSignals.h"
#include "sync/AlertSender.h"
#include "sync/PlanAccounts.h"
#include "sync/RunSummary.h"
#include "sync/PlanRunner.h"
#include "sync/SyncPlan.h"

#include <csignal>
#include <utility>

#include <QDateTime>
#include <QEventLoop>

namespace {

QString stepText(const QString &name, SyncPlanCycle::StepResult result, const QString &detail)
{
    // The step's name and result text, followed by the detail in parentheses when there is one.
    QString text = name + u' ' + SyncPlanCycle::resultText(result);
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + u')';
    return text;
}

// With several accounts in the plan, each line names its account.
QString cycleLine(const SyncPlanCycle &cycle, bool namesAccount)
{
    // The line has the start time and " cycle N", then " [account]" when several accounts are in
    // the plan. Then come download, the refresh step only when it was included, and upload, with "
    // - FAILED" at the end when the cycle did not succeed.
    return cycle.started + QStringLiteral(" cycle ") + QString::number(cycle.number) +
           (namesAccount ? QStringLiteral(" [") + cycle.account + u']' : QString()) +
           QStringLiteral(": ") +
           stepText(QStringLiteral("download"), cycle.download, cycle.downloadDetail) +
           QStringLiteral(", ") +
           (cycle.refresh == SyncPlanCycle::StepResult::NotIncluded
                ? QString()
                : stepText(QStringLiteral("refresh"), cycle.refresh, cycle.refreshDetail) +
                      QStringLiteral(", ")) +
           stepText(QStringLiteral("upload"), cycle.upload, cycle.uploadDetail) +
           (cycle.succeeded() ? QString() : QStringLiteral(" - FAILED"));
}

} // namespace

QString PlanCommand::usage() const
{
    return QStringLiteral(
        "usage: stocksync [--data-dir DIR] plan [--minutes N] [--download] [--upload] [--once] "
        "[--force] [--accounts NAME,NAME|all]\n"
        "       (without --download and --upload the stored plan steps; N from 2 to 99999, "
        "below 5 runs as 5; --force lets the first cycle's uploads past the brake on mass "
        "changes; --accounts: the own shop accounts to upload to, one after the other, each "
        "with the session key kept for it; default the kept plan-accounts, else the current "
        "account)\n");
}

int PlanCommand::execute(const QStringList &rawArguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    using enum CommandOptions::Kind;
    // CommandOptions takes out the known options; whatever is left in rest is unexpected and
    // rejected below.
    const CommandOptions::Parsed options =
        CommandOptions::parse(rawArguments, {{QStringLiteral("--minutes"), Value},
                                             {QStringLiteral("--accounts"), Value},
                                             {QStringLiteral("--download"), Flag},
                                             {QStringLiteral("--upload"), Flag},
                                             {QStringLiteral("--once"), Flag},
                                             {QStringLiteral("--force"), Flag}});
    const QStringList &arguments = options.rest;
    const QString minutesText = options.value(QStringLiteral("--minutes"));
    const bool accountsGiven = options.has(QStringLiteral("--accounts"));
    const QString accountsText = options.value(QStringLiteral("--accounts"));
    const bool download = options.has(QStringLiteral("--download"));
    const bool upload = options.has(QStringLiteral("--upload"));
    const bool once = options.has(QStringLiteral("--once"));
    bool force = options.has(QStringLiteral("--force"));
    if (options.missingValue(QStringLiteral("--minutes")))
        return usageError(context, QStringLiteral("--minutes needs a number"));
    if (options.missingValue(QStringLiteral("--accounts")))
        return usageError(context, QStringLiteral("--accounts needs account names or 'all'"));
    if (!arguments.isEmpty())
        return usageError(
            context,
            QStringLiteral("unexpected '%1'").arg(TerminalText::oneLine(arguments.first())));
    // numeric starts true, so an absent --minutes passes and keeps the stored interval. A given
    // value must be a whole number within the SyncPlanSettings limits; for example, "abc" sets
    // numeric to false.
    bool numeric = true;
    const int minutes = minutesText.isEmpty() ? 0 : minutesText.toInt(&numeric);
    if (!minutesText.isEmpty() && (!numeric || minutes < SyncPlanSettings::kMinimumMinutes ||
                                   minutes > SyncPlanSettings::kMaximumMinutes))
        return usageError(context, QStringLiteral("--minutes must be from 2 to 99999"));

    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    SyncPlanSettings settings = SyncPlanSettings::load(data->db());
    if (!minutesText.isEmpty())
        settings.minutes = minutes;
    // Either flag replaces both stored steps, so --download alone turns the upload off for this
    // run. Only the loaded copy changes; nothing here stores it.
    if (download || upload) {
        settings.downloadSource = download;
        settings.uploadStock = upload;
    }

    SessionSettings &session = context.settings();
    // Filled before the accounts are resolved, so CurrentAccount is known as their default.
    fillSession(*data, session);
    // Without --accounts, the kept choice (`config set plan-accounts`), the current account
    // unless one was made. Names given here must exist; a kept one gone since fails its line.
    if (accountsGiven) {
        QStringList names;
        QString accountsError;
        // The names are only checked here; the runner later gets the raw text through
        // setAccountsChoice.
        if (!PlanAccounts::resolve(data->db(), accountsText, session.CurrentAccount, &names,
                                   &accountsError))
            return usageError(context, TerminalText::oneLine(accountsError));
    }
    JobPanels panels;
    DebugLog log(&session);
    PipelineEngine engine(session, panels, log, context.prompter());
    engine.setTiming(Timing::fromConfig(data->config()));
    // What the debug log is told (an alert not delivered, a write not kept, a transport's
    // reason) goes to standard error, one masked line each, for the service's journal; the
    // requests' echoes stay out.
    QObject::connect(&log, &DebugLog::lineAppended, &log,
                     [&context, &session](const QString &line) {
                         // Lines that start with the API address are the requests' echoes and are
                         // left out.
                         if (!session.ApiUrl.isEmpty() && line.startsWith(session.ApiUrl))
                             return;
                         context.err() << "plan: " << TerminalText::oneLine(line) << Qt::endl;
                     });
    // Alerts for whoever is not watching: sent in the background when a cycle ends.
    AlertSender alertSender(&log);

    // Every pointer in the context refers to a local of this function declared before runner, so
    // they all outlive it.
    PlanRunner::Context runnerContext;
    runnerContext.db = data->db();
    runnerContext.cipher = &data->cipher();
    runnerContext.engine = &engine;
    runnerContext.session = &session;
    runnerContext.prompter = &context.prompter();
    runnerContext.log = &log;
    runnerContext.alertSender = &alertSender;
    runnerContext.writeOptions = StockWriteOptions::fromConfig(data->config());
    runnerContext.limitWaitSeconds = StockWriteOptions::limitWaitSeconds(data->config());
    PlanRunner::Face face;
    face.busy = [&panels] {
        return panels.isBusy();
    };
    PlanRunner runner(std::move(runnerContext), std::move(face));
    if (accountsGiven)
        runner.setAccountsChoice(accountsText);
    if (force)
        runner.forceNextCycle();
    // A problem with the alert settings is printed but does not stop the plan.
    if (const QString alertError = runner.reloadAlertSettings(); !alertError.isEmpty())
        context.err() << TerminalText::lines(alertError) << Qt::endl;
    SyncPlan &plan = runner.plan();
    plan.setTiming(Timing::fromConfig(data->config()));
    // There is no confirmation before the start, since nobody answers one on the command line.
    plan.setConfirmStart(false);
    // Nobody reads a message box here: report the cycle and try again at the next interval.
    plan.setOnError(SyncPlan::OnError::WaitForNextInterval);
    // Asked after setAccountsChoice, so the answer reflects --accounts when it is given.
    const bool severalAccounts = runner.writesToOtherAccounts();

    int status = CliOk;
    QEventLoop loop;
    QObject::connect(&runner, &PlanRunner::forcedPastBrake, &loop, [&](const QString &reasons) {
        context.err() << "plan: --force: uploading past the brake: "
                      << TerminalText::oneLine(reasons) << Qt::endl;
    });
    // Lines left unsent for a reason of their own are named.
    QObject::connect(&runner, &PlanRunner::uploadEnded, &loop,
                     [&](const QString &, const UploadSummary &summary) {
                         // Only uploads with held lines read that run's journal; each Skipped row
                         // is printed with its item, SKU and reason.
                         if (summary.held == 0)
                             return;
                         const RunSummary rows = RunSummary::fromJournal(data->db(), summary.runId);
                         for (const RunSummaryRow &row : rows.rows) {
                             if (row.result == RunSummaryRow::Result::Skipped)
                                 context.err()
                                     << "plan: not sent: " << TerminalText::oneLine(row.numIid)
                                     << ' ' << TerminalText::oneLine(row.skuId) << ": "
                                     << TerminalText::oneLine(row.reason) << Qt::endl;
                         }
                     });
    QObject::connect(&plan, &SyncPlan::cycleEnded, &loop, [&](const SyncPlanCycle &cycle) {
        context.out() << TerminalText::oneLine(cycleLine(cycle, severalAccounts)) << Qt::endl;
        // Once set, CliFailed stays; later successful cycles do not reset it.
        if (!cycle.succeeded())
            status = CliFailed;
    });
    QObject::connect(&plan, &SyncPlan::cycleFinished, &loop, [&] {
        // With --once the plan is cancelled after the first finished cycle and the loop ends.
        // Otherwise the next cycle's time is printed as now plus the interval, unless quiet is
        // set.
        if (once) {
            plan.cancel();
            loop.quit();
        } else if (plan.isActive() && !context.quiet()) {
            context.err() << "plan: next cycle at "
                          << QDateTime::currentDateTime()
                                 .addSecs(qint64(plan.intervalMinutes()) * 60)
                                 .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          << Qt::endl;
        }
    });

    // A stop signal ends the plan; a job in flight is cancelled, which lets the reply on its
    // way be written and leaves nothing half-done, and the loop ends with the job.
    bool stopping = false;
    // The service manager's stop: a normal end, whatever the cycles before it said.
    bool stoppedByService = false;
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &loop, [&](int signal) {
        // Only the first stop signal acts; later ones are ignored.
        if (stopping)
            return;
        stopping = true;
        // Only SIGTERM counts as the service's stop. Any other signal, for example SIGINT, keeps
        // the status the cycles gave.
        stoppedByService = signal == SIGTERM;
        context.err() << "stopping the plan after the request in flight" << Qt::endl;
        plan.cancel();
        // With a job running, the loop ends on that job's jobEnded; otherwise it ends at once.
        if (engine.isRunning())
            engine.cancel();
        else
            loop.quit();
    });
    // jobEnded also fires for ordinary jobs; only after a stop does it end the loop.
    QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, [&] {
        if (stopping)
            loop.quit();
    });

    // A plan that does not start returns CliNotStarted before any cycle has run.
    if (!plan.start(settings))
        return CliNotStarted;
    // The refresh note appears only together with the stock upload, and the account list only when
    // several accounts receive uploads.
    if (!context.quiet())
        context.err() << "plan: every " << plan.intervalMinutes() << " minutes, the first cycle now"
                      << (settings.downloadSource ? ", source download" : "")
                      << (settings.uploadStock ? ", stock upload" : "")
                      << (settings.uploadStock && settings.refreshTarget
                              ? " (the own shop's quantities read first)"
                              : "")
                      << (severalAccounts && settings.uploadStock
                              ? QStringLiteral(" to ") +
                                    TerminalText::oneLine(runner.accountNames().join(u','))
                              : QString())
                      << Qt::endl;
    // The first cycle runs at once, as the window's plan does; the interval counts from its end.
    plan.runNow();
    // The loop is entered only while the plan or a job is still running; the first cycle may
    // already have ended both.
    if (plan.isActive() || engine.isRunning())
        loop.exec();
    // A stop under --once cut the single cycle short, so the command fails, unless the SIGTERM
    // rule below sets the status back to CliOk.
    if (stopping && once)
        status = CliFailed;
    if (stoppedByService)
        status = CliOk;
    // The last cycle's alerts may still be on their way: they get their short time-out, no
    // more, so a receiver that never answers costs the run at most that.
    if (alertSender.pending() > 0) {
        // Waits until the sender is idle, or for kTimeoutMs plus one second, whichever comes
        // first.
        QEventLoop wait;
        QObject::connect(&alertSender, &AlertSender::idle, &wait, &QEventLoop::quit);
        QTimer::singleShot(AlertSender::kTimeoutMs + 1000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return status;
}
