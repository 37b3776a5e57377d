/*
 * Runs the window's upload commands (stock, price, listing and delisting) and the undo of an
 * earlier run through the shared pipeline engine. start() puts a command through its checks and
 * prompts, then launch() builds the job over the shown comparison list and hands it to the engine.
 * undoRun() gathers the run's journal lines, filters them and starts a RunUndoJob. Each job's end
 * callback emits runEnded(); user-started uploads and every undo also open a summary dialog.
 */
#include "app/WindowUploads.h"

#include "api/JobPanels.h"
#include "session/DataModule.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/ListingJob.h"
#include "sync/PriceUploadJob.h"
#include "sync/RunSummaryDialog.h"
#include "sync/RunUndo.h"
#include "sync/StockUploadJob.h"
#include "sync/StockUploadList.h"
#include "sync/SyncBrake.h"
#include "target/ComparisonModel.h"
#include "session/ReadBatch.h"

WindowUploads::WindowUploads(Context context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

WindowUploads::~WindowUploads() = default;

bool WindowUploads::isBusy() const
{
    return m_context.panels->isBusy();
}

bool WindowUploads::passesBrake(Action action, ComparisonModel &list)
{
    // Each action has its own brake check over the list's rows. Listing has none and keeps the
    // default-constructed verdict. A held verdict is put to the user, and the answer is recorded
    // either way before it is returned.
    const QSqlDatabase db = m_context.data->db();
    const ComparisonUploadRows rows(list, db);
    BrakeVerdict verdict;
    switch (action) {
    case Action::Stock:
        verdict = SyncBrake::check(db, rows, list.criteria().stockMode);
        break;
    case Action::Price:
        verdict = SyncBrake::checkPrices(db, rows);
        break;
    case Action::Delist:
        verdict = SyncBrake::checkDelisting(db, rows, m_context.settings->CurrentAccount);
        break;
    case Action::List:
        break;
    }
    if (!verdict.held())
        return true;
    const bool goOn = m_context.prompter->question(
        Prompter::defaultCaption(), verdict.text() + QStringLiteral("\r\n\r\n是否仍要继续上传?"),
        Prompter::Icon::Warning);
    SyncBrake::noteDecision(db, verdict, goOn);
    return goOn;
}

void WindowUploads::showRunSummary(const RunSummary &summary)
{
    auto *dialog = new RunSummaryDialog(summary, *m_context.prompter, m_context.window);
    // open() returns at once, and WA_DeleteOnClose frees the dialog when it closes, so no pointer
    // is kept here.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void WindowUploads::undoRun(const QString &runId)
{
    Prompter &prompter = *m_context.prompter;
    if (isBusy() || m_context.engine->isRunning()) {
        prompter.warning(PipelineEngine::busyMessage());
        return;
    }
    const QSqlDatabase db = m_context.data->db();
    QList<UndoLine> lines;
    QList<UndoLine> notCovered;
    QString error;
    if (!RunUndo::linesOf(db, runId, &lines, &notCovered, &error)) {
        prompter.error(error);
        return;
    }
    QList<RunSummaryRow> skipped;
    for (const UndoLine &line : std::as_const(notCovered))
        skipped.append(RunUndo::skippedRow(line, RunUndo::notCoveredReason()));
    // As the question says: rows a later run changed are skipped.
    skipped += RunUndo::takeLaterWritten(&lines, false);
    // The account check runs after the later-written lines are taken out, so only lines still to
    // be undone decide which shop must be logged in.
    if (const QString other = RunUndo::otherAccount(lines, m_context.settings->CurrentAccount);
        !other.isEmpty()) {
        prompter.warning(
            QStringLiteral("该次运行修改的是店铺 %1 的库存,请先登录该帐号再撤销.").arg(other));
        return;
    }
    // Lines can be empty here even when the run wrote some, for example when a later run rewrote
    // every one of them.
    if (lines.isEmpty()) {
        prompter.information(QStringLiteral("该次运行没有可撤销的库存修改."));
        return;
    }
    // An undo of a large run moves as much stock as the run did: the brake looks at it too.
    if (const BrakeVerdict verdict = RunUndo::brakeVerdict(db, lines);
        verdict.held() &&
        !prompter.question(Prompter::defaultCaption(),
                           verdict.text() + QStringLiteral("\r\n\r\n是否仍要继续撤销?"),
                           Prompter::Icon::Warning))
        return;
    if (!prompter.question(
            Prompter::defaultCaption(),
            QStringLiteral("是否撤销该次运行 %1 修改的 %2 行库存?(店铺当前值已不同的行会跳过)")
                .arg(runId)
                .arg(lines.size())))
        return;
    RunUndoJob::Context context;
    context.db = db;
    context.prompter = &prompter;
    context.readBatch = ReadBatch::fromConfig(m_context.data->config());
    context.log = m_context.log;
    // skipped is copied into the callback and joined to the job's own skipped rows, so the summary
    // lists both kinds.
    context.ended = [this, skipped](const UndoResult &result) {
        emit runEnded();
        emit undoEnded();
        showRunSummary(RunSummary::fromJournal(m_context.data->db(), result.runId,
                                               result.skipped + skipped, result.notReached));
    };
    if (m_context.engine->start(std::make_unique<RunUndoJob>(
            std::move(context), std::move(lines))) == PipelineEngine::StartResult::Busy)
        prompter.warning(PipelineEngine::busyMessage());
}

void WindowUploads::start(Action action)
{
    // A busy panel drops the command silently; launch() repeats that test, adds the engine's state
    // and returns Busy, which start() does warn about.
    if (isBusy())
        return;
    Prompter &prompter = *m_context.prompter;
    ComparisonModel *list = m_context.shownList();
    if (!list) {
        // Without a comparison list there is no checked row.
        switch (action) {
        case Action::Stock:
            prompter.warning(StockUploadJob::noCheckedRowText());
            break;
        case Action::Price:
            prompter.warning(PriceUploadJob::noCheckedRowText());
            break;
        case Action::List:
            prompter.warning(ListingJob::noCheckedRowText(ListingJob::Action::List));
            break;
        case Action::Delist:
            prompter.warning(ListingJob::noCheckedRowText(ListingJob::Action::Delist));
            break;
        }
        return;
    }
    // The refusal is computed for every action but only stops a stock upload.
    if (const QString refusal = StockUploadList::refusal(list->criteria());
        action == Action::Stock && !refusal.isEmpty()) {
        prompter.warning(refusal);
        return;
    }
    if (!passesBrake(action, *list))
        return;
    if (launch(action, *list, m_context.planActive()) == PipelineEngine::StartResult::Busy)
        prompter.warning(PipelineEngine::busyMessage());
}

PipelineEngine::StartResult WindowUploads::launch(Action action, ComparisonModel &list, bool inPlan)
{
    // A cancelled job may still wait for its last reply over the rows below.
    if (isBusy() || m_context.engine->isRunning())
        return PipelineEngine::StartResult::Busy;
    // The row adapter is kept while the same list is shown, and it is rebuilt only when none
    // exists or the list differs. This runs only after the busy test, so a running job never has
    // its rows replaced.
    if (!m_uploadRows || m_uploadRowsList != &list) {
        m_uploadRows = std::make_unique<ComparisonUploadRows>(list, m_context.data->db());
        m_uploadRowsList = &list;
    }
    CheckedRowsJob::Context context;
    context.db = m_context.data->db();
    context.rows = m_uploadRows.get();
    context.prompter = m_context.prompter;
    context.log = m_context.log;
    context.inPlan = inPlan;
    context.ended = [this, inPlan](const UploadSummary &summary) {
        emit runEnded();
        // A run the user started ends with its summary; the plan's tray says when one failed.
        if (!inPlan && (!summary.nothingChecked || summary.held > 0) && !summary.runId.isEmpty()) {
            RunSummary rows = RunSummary::fromJournal(m_context.data->db(), summary.runId);
            // With 10 checked, 2 held and 9 journal rows, notReached is 3; qMax floors the value
            // at 0 when the journal holds more rows.
            rows.notReached = qMax(0, summary.checked + summary.held - int(rows.rows.size()));
            showRunSummary(rows);
        }
    };
    const bool skipErrors = m_context.skipErrors();
    std::unique_ptr<CheckedRowsJob> job;
    switch (action) {
    case Action::Stock: {
        // A refused item passes over its rows in a plan, and when the user asks to skip errors.
        StockWriteOptions options = StockWriteOptions::fromConfig(m_context.data->config());
        options.skipRefusedItems = skipErrors || inPlan;
        job = std::make_unique<StockUploadJob>(std::move(context), list.criteria().stockMode,
                                               options);
        break;
    }
    case Action::Price:
        // Price and listing jobs receive the user's option alone; inPlan reaches them only through
        // the context.
        job = std::make_unique<PriceUploadJob>(std::move(context), skipErrors);
        break;
    case Action::List:
        job =
            std::make_unique<ListingJob>(std::move(context), ListingJob::Action::List, skipErrors);
        break;
    case Action::Delist:
        job = std::make_unique<ListingJob>(std::move(context), ListingJob::Action::Delist,
                                           skipErrors);
        break;
    }
    return m_context.engine->start(std::move(job));
}
