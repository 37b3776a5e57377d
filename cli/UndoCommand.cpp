/*
 * Runs the `undo` command. It parses the run id and flags, asks RunUndo for the run's journal
 * lines, and narrows them by account, by later writes, by the brake and, in a dry run, by earlier
 * undos. A dry run prints what would be restored and what would be skipped, then returns. A real
 * run asks for confirmation unless --yes is given, starts a RunUndoJob on a PipelineEngine and
 * spins a local event loop until jobEnded. The job's ended callback fills an optional UndoResult,
 * which everything after the loop reads. Any skipped row, failure or incomplete outcome gives
 * CliFailed.
 */
#include "cli/UndoCommand.h"

#include "cli/CommandOptions.h"
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "cli/CliContext.h"
#include "cli/JobProgress.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "session/ReadBatch.h"
#include "app/StopSignals.h"
#include "sync/RunUndo.h"
#include "sync/StockWriteRules.h"

#include <optional>

#include <QEventLoop>

namespace {

// Each field goes through oneLine, so a tab or line break inside a title cannot shift the
// tab-separated columns. The last column joins the expected and restore values with " -> ".
QString lineText(const UndoLine &line)
{
    return QStringList{TerminalText::oneLine(line.numIid),
                       TerminalText::oneLine(line.skuId),
                       TerminalText::oneLine(line.title),
                       TerminalText::oneLine(line.color),
                       TerminalText::oneLine(line.sku),
                       TerminalText::oneLine(line.expected) + QStringLiteral(" -> ") +
                           TerminalText::oneLine(line.restore)}
        .join(u'\t');
}

} // namespace

QString UndoCommand::usage() const
{
    return QStringLiteral(
        "usage: stocksync [--data-dir DIR] undo RUN [--dry-run] [--yes] [--force]\n"
        "       (RUN: a run id of the journal; puts back the quantities it "
        "changed by sending the inverse of each change; exits 1 when a row is skipped;\n"
        "        --force: also the SKUs a later run wrote again, and past the brake)\n");
}

// Parsing rules: the flags may come in any order. The first argument without "--" is the run id. A
// second such argument, or an unknown "--" option, is a usage error, so "undo r1 r2" fails on
// "r2".
int UndoCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(arguments)) {
        context.out() << usage();
        return CliOk;
    }
    QString runId;
    bool dryRun = false;
    bool assumeYes = false;
    bool force = false;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--dry-run"))
            dryRun = true;
        else if (argument == QLatin1String("--force"))
            force = true;
        else if (argument == QLatin1String("--yes"))
            assumeYes = true;
        else if (argument.startsWith(QLatin1String("--")) || !runId.isEmpty())
            return usageError(
                context, QStringLiteral("unexpected '%1'").arg(TerminalText::oneLine(argument)));
        else
            runId = argument;
    }
    if (runId.isEmpty())
        return usageError(context, QStringLiteral("expected the id of a run (see 'journal')"));
    // Without a data module there is nothing to read the journal from, so the command fails here.
    DataModule *data = context.data();
    if (!data)
        return CliFailed;

    QList<UndoLine> lines;
    QList<UndoLine> notCovered;
    QString error;
    // linesOf splits the run's journal rows into lines the undo can invert and notCovered ones,
    // which are only reported as skipped.
    if (!RunUndo::linesOf(data->db(), runId, &lines, &notCovered, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // With both lists empty the run id names nothing to undo.
    if (lines.isEmpty() && notCovered.isEmpty()) {
        context.err() << "stocksync undo: run '" << TerminalText::oneLine(runId)
                      << "' changed nothing in the journal" << Qt::endl;
        return CliFailed;
    }
    // Asked only about a run that exists.
    if (!dryRun && !assumeYes && !context.canAsk()) {
        // A dry run needs no confirmation. Otherwise, without a terminal, only --yes lets the undo
        // go on.
        context.err() << "stocksync undo: this changes the own shop; without a terminal to ask "
                         "on, confirm it with --yes"
                      << Qt::endl;
        return CliFailed;
    }
    SessionSettings &settings = context.settings();
    // The session is filled before CurrentAccount is compared with the account the run wrote to.
    fillSession(*data, settings);
    if (const QString other = RunUndo::otherAccount(lines, settings.CurrentAccount);
        !other.isEmpty()) {
        context.err() << "stocksync undo: the run changed the shop of '"
                      << TerminalText::oneLine(other) << "'; use that account first ('account use')"
                      << Qt::endl;
        return CliFailed;
    }

    // skipped gathers every row that is reported but not restored. Both the dry run's listing and
    // the final summary read it.
    QList<RunSummaryRow> skipped;
    for (const UndoLine &line : std::as_const(notCovered))
        skipped.append(RunUndo::skippedRow(line, RunUndo::notCoveredReason()));
    // Putting back what a later run wrote over would undo that run too.
    skipped += RunUndo::takeLaterWritten(&lines, force);
    // An undo of a large run moves as much stock as the run did: the brake looks at it too.
    if (const BrakeVerdict verdict = RunUndo::brakeVerdict(data->db(), lines); verdict.held()) {
        context.err() << TerminalText::lines(verdict.text()) << Qt::endl;
        if (!dryRun && !force) {
            context.err() << "stocksync undo: held; look at the run, or undo it anyway with "
                             "--force"
                          << Qt::endl;
            return CliFailed;
        }
    }
    if (dryRun) {
        // What would be restored, and nothing read or sent: the shop's values are compared
        // only in a real undo. Rows an earlier undo put back are skipped by the real run too,
        // so they are listed as skipped here.
        QList<UndoLine> restorable;
        for (const UndoLine &line : std::as_const(lines)) {
            if (line.undoneBy.isEmpty())
                restorable.append(line);
            else
                skipped.append(
                    RunUndo::skippedRow(line, RunUndo::undoneBeforeReason(line.undoneBy)));
        }
        // Example: with 5 lines, 2 of which an earlier undo already put back, 3 are listed as
        // restorable and the 2 join skipped.
        lines = restorable;
        for (const UndoLine &line : std::as_const(lines))
            context.out() << lineText(line) << Qt::endl;
        for (const RunSummaryRow &row : std::as_const(skipped))
            context.out() << TerminalText::oneLine(row.numIid) << '\t'
                          << TerminalText::oneLine(row.skuId) << '\t'
                          << SyncJournal::fieldCaption(row.field) << ": "
                          << TerminalText::oneLine(row.reason) << Qt::endl;
        // The counts are taken after the partition above, so "would skip" includes the notCovered,
        // later-written and already-undone rows.
        context.out() << "would restore: " << lines.size() << ", would skip: " << skipped.size()
                      << " (each by adding the inverse of the run's change to what the shop "
                         "holds then)"
                      << Qt::endl;
        return CliOk;
    }
    // When every line was skipped, only the skipped rows are summarised, under an empty run id.
    // Nothing was restored, so the command fails.
    if (lines.isEmpty()) {
        context.out() << RunSummary::fromJournal(data->db(), {}, skipped).text() << Qt::endl;
        return CliFailed;
    }
    if (!assumeYes) {
        // The question goes to standard error, which keeps standard output for the summary. Only
        // "y" or "yes", after trimming and lowercasing, proceeds; an empty answer declines.
        context.err() << "restore " << lines.size() << " rows changed by run "
                      << TerminalText::oneLine(runId) << "? [y/N] " << Qt::flush;
        const QString answer = context.in().readLine().trimmed().toLower();
        if (answer != QLatin1String("y") && answer != QLatin1String("yes"))
            return CliFailed;
    }

    JobPanels panels;
    DebugLog log(&settings);
    PipelineEngine engine(settings, panels, log, context.prompter());
    engine.setTiming(Timing::fromConfig(data->config()));
    engine.setBanWaitLimit(StockWriteOptions::limitWaitSeconds(data->config()));
    reportJobProgress(panels.target(), log, settings, &engine, context);
    // This stays empty until the job's ended callback runs. If it is still empty after the loop,
    // the job never reported an end.
    std::optional<UndoResult> result;
    RunUndoJob::Context jobContext;
    jobContext.db = data->db();
    jobContext.prompter = &context.prompter();
    jobContext.readBatch = ReadBatch::fromConfig(data->config());
    // The job's notes of skipped rows stay out of standard error: the summary below lists
    // each skipped row once.
    DebugLog jobNotes(&settings);
    jobContext.log = &jobNotes;
    jobContext.ended = [&result](const UndoResult &r) {
        result = r;
    };
    // lines is moved into the job and is not read again below.
    const auto started =
        engine.start(std::make_unique<RunUndoJob>(std::move(jobContext), std::move(lines)));
    // If the job already ended inside start(), jobEnded has already fired and the loop would never
    // quit, so the loop runs only while no result exists.
    if (started == PipelineEngine::StartResult::Started && !result) {
        QEventLoop loop;
        QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
        // A stop signal cancels: the reply on its way is written (or its write read back and
        // journalled), so the undo leaves a trace of what it did.
        StopSignals stopSignals;
        QObject::connect(&stopSignals, &StopSignals::stopRequested, &loop, [&](int) {
            context.err() << "stopping the undo after the request in flight" << Qt::endl;
            // cancel() only asks the engine to stop. The loop still ends on jobEnded, so the job's
            // result is still collected.
            engine.cancel();
        });
        loop.exec();
    }
    if (!result)
        return CliFailed;
    // The summary merges the job's own skipped rows with those skipped before it started, plus the
    // rows it never reached.
    const RunSummary summary = RunSummary::fromJournal(
        data->db(), result->runId, result->skipped + skipped, result->notReached);
    // The rows the undo wrote, as `upload` ends: sent, taken, refused.
    using Result = RunSummaryRow::Result;
    const int failed = summary.count(Result::Failed);
    // Unchanged counts as success, and sent is succeeded plus failed. For example, 4 updated, 1
    // unchanged and 2 failed print "sent: 7, succeeded: 5, failed: 2".
    const int succeeded = summary.count(Result::Updated) + summary.count(Result::Unchanged);
    context.out() << "undo run: " << result->runId << Qt::endl
                  << "sent: " << succeeded + failed << ", succeeded: " << succeeded
                  << ", failed: " << failed << Qt::endl
                  << TerminalText::lines(summary.text()) << Qt::endl;
    // A skipped row from either list makes the exit code 1 even when every sent row succeeded, as
    // the usage text promises.
    if (const qsizetype passed = result->skipped.size() + skipped.size(); passed > 0) {
        context.err() << "stocksync undo: " << passed << " row(s) skipped; see the summary above"
                      << Qt::endl;
        return CliFailed;
    }
    return result->outcome == JobOutcome::Completed && !summary.hasFailures() ? CliOk : CliFailed;
}
