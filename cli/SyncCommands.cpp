/*
 * Implements the plan and journal commands of the command line. plan loads the stored plan
 * settings and overrides them from its options. It then ties a pipeline engine, debug log, alert
 * sender and plan runner together and runs a local event loop whose handlers print each cycle,
 * record failures, and quit on --once, on a stop signal, or when a cancelled job ends. journal
 * either lists or clears the stock writes with an unknown outcome, or prints journal entries
 * filtered by run, account and item as tab-separated text, JSON or a CSV file. Shared helpers take
 * options out of the argument list, so whatever remains can be reported as unexpected.
 */
#include "cli/SyncCommands.h"

#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "cli/CliContext.h"
#include "cli/ExportFile.h"
#include "cli/JsonOutput.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "store/StopSignals.h"
#include "store/WriteLock.h"
#include "sync/AlertSender.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/InFlightWrites.h"
#include "sync/PlanAccounts.h"
#include "sync/RunSummary.h"
#include "sync/SyncJournalCsv.h"
#include "sync/SyncJournalModel.h"
#include "sync/PlanRunner.h"
#include "sync/SyncPlan.h"

#include <csignal>
#include <utility>

#include <QDateTime>
#include <QEventLoop>

namespace {

// Checked on the raw arguments before any parsing, so -h anywhere wins, even beside bad options.
bool wantsHelp(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
}

// Takes "--name VALUE" out of `arguments`; `missingValue` tells a flag given without value.
QString takeValue(QStringList &arguments, const QString &name, bool *missingValue)
{
    // Only the first occurrence is taken. A repeated option stays behind and is later refused as
    // unexpected, so "--minutes 5 --minutes 6" fails on "--minutes".
    const qsizetype at = arguments.indexOf(name);
    if (at < 0)
        return {};
    // A next word beginning with "--" counts as another option, not a value: "--minutes --once"
    // sets missingValue and removes only "--minutes". A value with a single dash, such as "-5", is
    // taken as given.
    if (at + 1 >= arguments.size() || arguments.at(at + 1).startsWith(QLatin1String("--"))) {
        *missingValue = true;
        arguments.removeAt(at);
        return {};
    }
    const QString value = arguments.at(at + 1);
    arguments.remove(at, 2);
    return value;
}

bool takeFlag(QStringList &arguments, const QString &name)
{
    // Removes every copy, so a flag given twice acts as if given once.
    return arguments.removeAll(name) > 0;
}

QString stepText(const QString &name, SyncPlanCycle::StepResult result, const QString &detail)
{
    QString text = name + u' ' + SyncPlanCycle::resultText(result);
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + u')';
    return text;
}

// With several accounts in the plan, each line names its account.
QString cycleLine(const SyncPlanCycle &cycle, bool namesAccount)
{
    // Builds a line such as "<started> cycle 3 [shop]: download ..., refresh ..., upload ...". The
    // refresh part is left out when the cycle did not include it, and " - FAILED" ends the line of
    // a cycle that did not succeed.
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

QJsonObject journalJson(const SyncJournalEntry &entry)
{
    // The field is written through fieldKey, not as its enum value.
    return {{QStringLiteral("time"), entry.time},
            {QStringLiteral("run"), entry.runId},
            {QStringLiteral("account"), entry.account},
            {QStringLiteral("numIid"), entry.numIid},
            {QStringLiteral("skuId"), entry.skuId},
            {QStringLiteral("title"), entry.title},
            {QStringLiteral("color"), entry.color},
            {QStringLiteral("sku"), entry.sku},
            {QStringLiteral("field"), SyncJournal::fieldKey(entry.field)},
            {QStringLiteral("old"), entry.oldValue},
            {QStringLiteral("new"), entry.newValue},
            {QStringLiteral("mode"), entry.mode},
            {QStringLiteral("error"), entry.error}};
}

} // namespace

// ---- plan -----------------------------------------------------------------------------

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
    if (wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    QStringList arguments = rawArguments;
    bool missing = false;
    const QString minutesText = takeValue(arguments, QStringLiteral("--minutes"), &missing);
    bool accountsMissing = false;
    // Presence is tested before takeValue removes the option, because an empty accountsText cannot
    // tell an absent option from one with no value.
    const bool accountsGiven = arguments.contains(QStringLiteral("--accounts"));
    const QString accountsText =
        takeValue(arguments, QStringLiteral("--accounts"), &accountsMissing);
    const bool download = takeFlag(arguments, QStringLiteral("--download"));
    const bool upload = takeFlag(arguments, QStringLiteral("--upload"));
    const bool once = takeFlag(arguments, QStringLiteral("--once"));
    bool force = takeFlag(arguments, QStringLiteral("--force"));
    if (missing)
        return usageError(context, QStringLiteral("--minutes needs a number"));
    if (accountsMissing)
        return usageError(context, QStringLiteral("--accounts needs account names or 'all'"));
    if (!arguments.isEmpty())
        return usageError(
            context,
            QStringLiteral("unexpected '%1'").arg(TerminalText::oneLine(arguments.first())));
    bool numeric = true;
    // Without --minutes the value stays 0 and is not used. A given value must parse and lie within
    // the settings' range, so "1" and "abc" are both usage errors.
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
    // Naming either step replaces both stored steps: --download alone turns the stored upload off.
    // Naming neither keeps the stored pair.
    if (download || upload) {
        settings.downloadSource = download;
        settings.uploadStock = upload;
    }

    SessionSettings &session = context.settings();
    // The session is filled before resolving, so resolve sees the current account.
    fillSession(*data, session);
    // Without --accounts, the kept choice (`config set plan-accounts`), the current account
    // unless one was made. Names given here must exist; a kept one gone since fails its line.
    if (accountsGiven) {
        QStringList names;
        QString accountsError;
        // This call only validates the names: the resolved list is dropped, and the runner gets
        // the raw text through setAccountsChoice below.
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
                         // Lines starting with the API URL are request echoes and are dropped.
                         // With no URL set, every line passes.
                         if (!session.ApiUrl.isEmpty() && line.startsWith(session.ApiUrl))
                             return;
                         context.err() << "plan: " << TerminalText::oneLine(line) << Qt::endl;
                     });
    // Alerts for whoever is not watching: sent in the background when a cycle ends.
    AlertSender alertSender(&log);

    // The context holds pointers to objects on this stack frame, all declared before the runner,
    // so they outlive it.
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
    // The runner asks through busy whether the panels have a job running.
    face.busy = [&panels] {
        return panels.isBusy();
    };
    PlanRunner runner(std::move(runnerContext), std::move(face));
    // The raw --accounts text is handed over, not the names resolved above.
    if (accountsGiven)
        runner.setAccountsChoice(accountsText);
    if (force)
        runner.forceNextCycle();
    // A problem with the alert settings is reported, but the plan still starts.
    if (const QString alertError = runner.reloadAlertSettings(); !alertError.isEmpty())
        context.err() << TerminalText::lines(alertError) << Qt::endl;
    SyncPlan &plan = runner.plan();
    plan.setTiming(Timing::fromConfig(data->config()));
    plan.setConfirmStart(false);
    // Nobody reads a message box here: report the cycle and try again at the next interval.
    plan.setOnError(SyncPlan::OnError::WaitForNextInterval);
    // Computed once before the start. It decides whether cycle lines name their account and
    // whether the start line lists the accounts.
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
                         // Only an upload that held lines back re-reads its run summary from the
                         // journal. Each skipped row is printed with its item, SKU and reason.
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
    // One failed cycle makes the exit status CliFailed, and it stays so even when later cycles
    // succeed.
    QObject::connect(&plan, &SyncPlan::cycleEnded, &loop, [&](const SyncPlanCycle &cycle) {
        context.out() << TerminalText::oneLine(cycleLine(cycle, severalAccounts)) << Qt::endl;
        if (!cycle.succeeded())
            status = CliFailed;
    });
    QObject::connect(&plan, &SyncPlan::cycleFinished, &loop, [&] {
        // --once cancels the plan after the first cycle and leaves the loop. Otherwise the next
        // start is estimated as now plus the interval: 30 minutes after 10:00:00 prints 10:30:00.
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
        // A second signal during a stop is ignored. With a job running, the engine is cancelled
        // and the loop ends on jobEnded; with none, it ends at once.
        if (stopping)
            return;
        stopping = true;
        // Only SIGTERM counts as the service's stop; any other signal leaves the status as the
        // cycles set it.
        stoppedByService = signal == SIGTERM;
        context.err() << "stopping the plan after the request in flight" << Qt::endl;
        plan.cancel();
        if (engine.isRunning())
            engine.cancel();
        else
            loop.quit();
    });
    // jobEnded quits the loop only during a stop, because jobs also end in the normal course of
    // cycles.
    QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, [&] {
        if (stopping)
            loop.quit();
    });

    // A plan that refuses to start returns CliNotStarted before the loop or any cycle.
    if (!plan.start(settings))
        return CliNotStarted;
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
    // The loop runs only when something is left to wait for; a plan already inactive with no job
    // goes straight on.
    if (plan.isActive() || engine.isRunning())
        loop.exec();
    // A signal during a --once run marks the run as failed.
    if (stopping && once)
        status = CliFailed;
    // A SIGTERM overrides every earlier status, so a service stop exits with CliOk even after
    // failed cycles.
    if (stoppedByService)
        status = CliOk;
    // The last cycle's alerts may still be on their way: they get their short time-out, no
    // more, so a receiver that never answers costs the run at most that.
    if (alertSender.pending() > 0) {
        QEventLoop wait;
        QObject::connect(&alertSender, &AlertSender::idle, &wait, &QEventLoop::quit);
        // The extra second lets the sender's own time-out fire first, so idle normally ends the
        // wait and this timer only caps it.
        QTimer::singleShot(AlertSender::kTimeoutMs + 1000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return status;
}

// ---- journal --------------------------------------------------------------------------

namespace {

int printUnresolved(CliContext &context)
{
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QList<InFlightWrites::Mark> marks;
    // A failed read of the marks fails the command with its error.
    if (QString error; !InFlightWrites::all(data->db(), &marks, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    if (marks.isEmpty()) {
        context.out() << "no stock write with an unknown outcome" << Qt::endl;
        return CliOk;
    }
    context.out() << "num_iid\tsku_id\tbefore\tchange\tafter if taken\trun" << '\n';
    for (const InFlightWrites::Mark &mark : std::as_const(marks)) {
        // "after if taken" is the old quantity plus the change. Before 10 with change -3 prints -3
        // and 7, and a positive change gets a leading plus, as in +2.
        context.out() << TerminalText::oneLine(mark.numIid) << '\t'
                      << TerminalText::oneLine(mark.skuId) << '\t' << mark.oldQuantity << '\t'
                      << (mark.increment >= 0 ? "+" : "") << mark.increment << '\t'
                      << mark.oldQuantity + mark.increment << '\t'
                      << TerminalText::oneLine(mark.runId) << '\n';
    }
    context.out() << marks.size()
                  << " unknown; check these quantities in the shop, then clear each with "
                     "'journal --clear NUM_IID:SKU_ID'"
                  << Qt::endl;
    return CliOk;
}

// `target`: "NUM_IID" (every SKU of the item) or "NUM_IID:SKU_ID".
int clearUnresolved(CliContext &context, const QString &target)
{
    // Without a colon, indexOf gives -1 and left(-1) returns the whole text. So "123" becomes item
    // 123 with an empty SKU, and clear is told to match every SKU of the item, while "123:456"
    // splits into 123 and 456.
    const qsizetype colon = target.indexOf(u':');
    const QString numIid = target.left(colon).trimmed();
    const QString skuId = colon < 0 ? QString() : target.mid(colon + 1).trimmed();
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QString error;
    // A running upload reads and writes these marks: it finishes first.
    const WriteLock lock = WriteLock::take(QStringLiteral("journal --clear"), &error);
    // When the lock cannot be taken, the command fails with the lock's error and clears nothing.
    if (!lock.isHeld()) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // clear returns a negative count on a database failure and 0 when nothing matched. Both fail
    // the command, the second so that a mistyped target is noticed.
    const int count = InFlightWrites::clear(data->db(), numIid, skuId, colon < 0, &error);
    if (count < 0) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    if (count == 0) {
        context.err() << "stocksync journal: no unknown write of '" << TerminalText::oneLine(target)
                      << "' (see 'journal --unresolved')" << Qt::endl;
        return CliFailed;
    }
    context.out() << "cleared: " << count << Qt::endl;
    return CliOk;
}

} // namespace

QString JournalCommand::usage() const
{
    return QStringLiteral("usage: stocksync [--data-dir DIR] journal [--run ID] [--account NAME] "
                          "[--item ID] [--csv FILE [--utf8] | --json]\n"
                          "       stocksync [--data-dir DIR] journal --unresolved\n"
                          "       stocksync [--data-dir DIR] journal --clear NUM_IID[:SKU_ID]\n"
                          "  --csv writes GBK; a value GBK would damage makes it fail unless "
                          "--utf8 asks for UTF-8 with quotes.\n"
                          "  --unresolved lists the stock writes whose outcome is unknown (each is "
                          "read back before the next write to its SKU); --clear drops the mark of "
                          "one after you checked its quantity in the shop.\n");
}

int JournalCommand::execute(const QStringList &rawArguments, CliContext &context)
{
    if (wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    QStringList arguments = rawArguments;
    bool missing = false;
    // Both of these forms must stand alone: any other word left, or both given together, is a
    // usage error.
    const bool unresolved = takeFlag(arguments, QStringLiteral("--unresolved"));
    const QString cleared = takeValue(arguments, QStringLiteral("--clear"), &missing);
    // --clear without a value leaves cleared empty and skips this branch. The shared missing flag
    // then reports it as an option missing its value below.
    if (unresolved || !cleared.isEmpty()) {
        if (missing || !arguments.isEmpty() || (unresolved && !cleared.isEmpty()))
            return usageError(context, QStringLiteral("--unresolved and --clear go alone"));
        // The part before the first colon must not be empty, so ":456" is refused.
        if (!unresolved && cleared.section(u':', 0, 0).trimmed().isEmpty())
            return usageError(context, QStringLiteral("--clear takes NUM_IID or NUM_IID:SKU_ID"));
        return unresolved ? printUnresolved(context) : clearUnresolved(context, cleared);
    }
    SyncJournal::Filter filter;
    // All value options share one missing flag, so the message below cannot name which option
    // lacked its value.
    filter.runId = takeValue(arguments, QStringLiteral("--run"), &missing);
    filter.account = takeValue(arguments, QStringLiteral("--account"), &missing);
    filter.numIid = takeValue(arguments, QStringLiteral("--item"), &missing);
    const QString csvPath = takeValue(arguments, QStringLiteral("--csv"), &missing);
    const bool utf8 = takeFlag(arguments, QStringLiteral("--utf8"));
    const bool json = JsonOutput::take(arguments);
    if (missing)
        return usageError(context, QStringLiteral("an option is missing its value"));
    if (utf8 && csvPath.isEmpty())
        return usageError(context, QStringLiteral("--utf8 goes with --csv"));
    if (json && !csvPath.isEmpty())
        return usageError(context, QStringLiteral("--json and --csv exclude each other"));
    if (!arguments.isEmpty())
        return usageError(
            context,
            QStringLiteral("unexpected '%1'").arg(TerminalText::oneLine(arguments.first())));
    DataModule *data = context.data();
    if (!data)
        return CliFailed;

    QString error;
    // CSV export loads its own list content from the journal. --utf8 only reaches
    // ExportFile::write, which returns the exit status.
    if (!csvPath.isEmpty()) {
        ListContent content;
        if (!SyncJournalCsv::loadContent(data->db(), filter, &content, &error)) {
            context.err() << TerminalText::lines(error) << Qt::endl;
            return CliFailed;
        }
        return ExportFile::write(context, csvPath, content, utf8);
    }
    // JSON output gives one object per entry, in the order read returns them.
    if (json) {
        QList<SyncJournalEntry> entries;
        if (!SyncJournal::read(data->db(), filter, &entries, &error)) {
            context.err() << TerminalText::lines(error) << Qt::endl;
            return CliFailed;
        }
        QJsonArray array;
        for (const SyncJournalEntry &entry : std::as_const(entries))
            array.append(journalJson(entry));
        JsonOutput::print(context, array);
        return CliOk;
    }
    SyncJournalModel model;
    if (!model.load(data->db(), filter, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // Each field is passed through oneLine and the fields are joined with tabs, so every journal
    // row stays one output line.
    const auto printLine = [&context](const QStringList &fields) {
        QStringList shown;
        for (const QString &field : fields)
            shown.append(TerminalText::oneLine(field));
        context.out() << shown.join(u'\t') << '\n';
    };
    printLine(SyncJournalModel::captions());
    for (int row = 0; row < model.rowCount(); ++row)
        printLine(model.rowTexts(row));
    // The rows end with '\n', so the stream is flushed once at the end.
    context.out().flush();
    return CliOk;
}
