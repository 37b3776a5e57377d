/*
 * Drives an upload run over the checked rows of UploadRows as a PipelineJob. prepare makes sure
 * the list is current, counts the sendable checked rows, asks the question, journals the held rows
 * and takes up the first row. The engine then reads firstUnit, and each removeUnit moves on
 * through advance. The cursor goes back only as far as takeLowestChangedRow reports, so rows
 * checked or changed mid-run are still found. writeBack pairs each row change with its journal
 * line in one transaction, or inside the one a CallTransaction holds for a whole reply.
 */
#include "sync/CheckedRowsJob.h"

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "session/Prompter.h"
#include "store/ParameterStore.h"
#include "sync/UploadRows.h"

#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

// rows and prompter are dereferenced here, so the context must carry both. m_context is declared
// first, so it has already been moved in when these read it.
CheckedRowsJob::CheckedRowsJob(Context context)
    : m_context(std::move(context))
    , m_rows(*m_context.rows)
    , m_prompter(*m_context.prompter)
    , m_journal(m_context.db)
{
}

QString CheckedRowsJob::startTimeText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

void CheckedRowsJob::note(const QString &text) const
{
    if (m_context.log)
        m_context.log->append(text);
}

bool CheckedRowsJob::prepare()
{
    // Under the folder's lock now: a list built before another process wrote is built again,
    // and the user asked again, rather than sent from.
    if (!m_rows.isCurrent()) {
        note(QStringLiteral("the list was built before another program changed the data: rebuilt"));
        m_rows.rebuild();
        // In a plan no one is there to read the message, so the rebuild is only logged.
        if (!m_context.inPlan)
            m_prompter.information(staleListText());
    }
    int checked = 0;
    // Held rows are not counted: with only held rows checked, the run has nothing to send.
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        if (m_rows.isChecked(row) && holdOf(row).isEmpty())
            ++checked;
    }
    if (checked == 0) {
        m_summary.outcome = JobOutcome::Completed;
        m_summary.nothingChecked = true;
        // Nothing to send, yet the rows that must not be sent are told.
        if (!heldLines().isEmpty()) {
            // The held rows still get a run id so their journal lines group as one run. ended is
            // then called from here, because no run starts.
            m_summary.runId = SyncJournal::newRunId();
            reportHeldLines();
        } else if (!m_context.inPlan) {
            m_prompter.warning(noCheckedRowWarning());
        }
        if (m_context.ended)
            m_context.ended(m_summary);
        return false;
    }
    // Outside a plan the user is always asked; in a plan only jobs whose asksInPlan is true ask. A
    // declined question returns without calling ended.
    if ((!m_context.inPlan || asksInPlan()) &&
        !m_prompter.question(Prompter::defaultCaption(), question()))
        return false;
    m_summary.runId = SyncJournal::newRunId();
    // Held rows are unchecked and journalled before the walk starts, so advance does not take them
    // up.
    reportHeldLines();

    m_rowsAtStart = checked;
    m_summary.checked = checked;
    m_done = 0;
    m_cursor = 0;
    // Takes and drops whatever change the list has recorded so far, including the unchecking just
    // done; the cursor starts at row 0 anyway.
    m_rows.takeLowestChangedRow();
    m_startTime = startTimeText();
    // prepare returns true only when a row was taken up. If advance found none, for example when
    // every checked row was handled without a request, ended is not called here.
    advance();
    return m_current.has_value();
}

void CheckedRowsJob::advance()
{
    m_current.reset();
    // A change above the cursor, such as a row checked or edited mid-run, pulls the cursor back.
    // Otherwise it stays put, so rows already passed are not scanned again.
    m_cursor = qMin(m_cursor, m_rows.takeLowestChangedRow());
    while (m_cursor < m_rows.rowCount()) {
        // Unchecked rows, and rows the subclass reports as taken up, are passed over.
        if (!m_rows.isChecked(m_cursor) || isTakenUp(m_rows.uniqid(m_cursor))) {
            ++m_cursor;
            continue;
        }
        // Checked while the run was under way, or changed since it started: the hold is
        // looked at when the row is taken, not only at the start.
        if (const QString hold = holdOf(m_cursor); !hold.isEmpty()) {
            UploadLine line = lineFor(m_cursor);
            line.held = hold;
            ++m_summary.held;
            m_rows.setChecked(line.uniqid, false);
            writeBack(
                line, [] { return true; }, notSentText(hold));
            // Unchecking the held row may report a change at the cursor itself. That row is then
            // looked at again, but it is no longer checked, so it is passed over.
            m_cursor = qMin(m_cursor + 1, m_rows.takeLowestChangedRow());
            continue;
        }
        const UploadLine line = lineFor(m_cursor);
        // The handler must uncheck the row: the cursor is not moved here, so a row left checked
        // would be taken up again.
        if (handledWithoutRequest(line)) {
            // Written back and unchecked: counts as a row done.
            ++m_done;
            m_cursor = qMin(m_cursor, m_rows.takeLowestChangedRow());
            continue;
        }
        m_current = line;
        // The line is read now, when the row is taken up, so the cells as they stand at this
        // moment are what gets sent.
        return;
    }
}

QString CheckedRowsJob::holdOf(int row) const
{
    switch (journalField()) {
    case SyncJournalEntry::Field::Quantity:
        return m_rows.quantityHold(row);
    case SyncJournalEntry::Field::Price:
        return m_rows.priceHold(row);
    case SyncJournalEntry::Field::Listing:
        // Listing uploads have no hold, so every listing row may be sent.
        break;
    }
    return {};
}

QString CheckedRowsJob::notSentText(const QString &reason)
{
    return QStringLiteral("未发送:") + reason;
}

QList<UploadLine> CheckedRowsJob::heldLines() const
{
    QList<UploadLine> lines;
    QSet<qint64> seen;
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        const QString reason = holdOf(row);
        // Several rows with one key give a single line, so each target row is journalled once.
        // Checked and unchecked rows alike are included.
        if (reason.isEmpty() || seen.contains(m_rows.uniqid(row)))
            continue;
        seen.insert(m_rows.uniqid(row));
        UploadLine line = lineFor(row);
        line.held = reason;
        lines.append(line);
    }
    return lines;
}

void CheckedRowsJob::reportHeldLines()
{
    for (const UploadLine &line : heldLines()) {
        ++m_summary.held;
        m_rows.setChecked(line.uniqid, false);
        // The write does nothing: only the not-sent journal line is kept, and the row has already
        // been unchecked.
        writeBack(
            line, [] { return true; }, notSentText(line.held));
    }
}

UploadLine CheckedRowsJob::commonLine(int row) const
{
    UploadLine line;
    line.uniqid = m_rows.uniqid(row);
    line.account = m_rows.account(row);
    line.numIid = m_rows.numIid(row).trimmed();
    line.skuId = m_rows.skuId(row).trimmed();
    line.title = m_rows.title(row);
    line.color = m_rows.color(row);
    line.size = m_rows.size(row);
    return line;
}

QVariant CheckedRowsJob::firstUnit() const
{
    return m_current ? QVariant::fromValue(*m_current) : QVariant();
}

void CheckedRowsJob::removeUnit(const QVariant &unit)
{
    Q_UNUSED(unit);
    ++m_done;
    advance();
}

QString CheckedRowsJob::progressCaption(int percent) const
{
    // The first caption ignores percent and shows 0% with the account of the row in flight; later
    // captions show the step caption.
    if (!m_startCaptionShown) {
        // The first caption names the shop.
        m_startCaptionShown = true;
        return QStringLiteral("店铺:") + (m_current ? m_current->account : QString()) +
               QStringLiteral("\r\n") + startCaption() + QStringLiteral("(0%)");
    }
    return stepCaption() + u'(' + QString::number(percent) + QStringLiteral("%)");
}

int CheckedRowsJob::progressPercent(int unitsDone) const
{
    Q_UNUSED(unitsDone);
    // Rows checked meanwhile are taken too, so this may pass 100.
    return m_rowsAtStart > 0 ? int(std::nearbyint(100.0 * m_done / double(m_rowsAtStart))) : 0;
}

void CheckedRowsJob::noteRefused(const QVariant &unit, const QString &errorText)
{
    // Only the journal line with the refusal text is kept; the row is not unchecked here.
    ++m_summary.failed;
    const UploadLine line = lineOf(unit);
    writeBack(
        line, [] { return true; }, errorText);
}

bool CheckedRowsJob::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(m_context.db);
    // The statement is prepared afresh on each call and its values are bound in order; a failed
    // prepare shows up as a failed exec.
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    if (m_context.log)
        m_context.log->appendError(query.lastError().text(), sql);
    return false;
}

bool CheckedRowsJob::exec(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    // The statement is prepared again only when a different SQL text comes in. Otherwise the
    // earlier preparation is reused and its bindings are overwritten by index.
    if (query.lastQuery() != sql && !query.prepare(sql)) {
        if (m_context.log)
            m_context.log->appendError(query.lastError().text(), sql);
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (query.exec())
        return true;
    if (m_context.log)
        m_context.log->appendError(query.lastError().text(), sql);
    return false;
}

bool CheckedRowsJob::writeBack(const UploadLine &line, const std::function<bool()> &write,
                               const QString &error)
{
    SyncJournalEntry entry;
    entry.runId = m_summary.runId;
    entry.time = journalTime();
    entry.account = line.account;
    entry.numIid = line.numIid;
    entry.skuId = line.skuId;
    entry.title = line.title;
    entry.color = line.color;
    entry.sku = line.size;
    entry.field = journalField();
    entry.oldValue = line.oldValue;
    entry.newValue = line.newValue;
    entry.mode = journalMode();
    entry.error = error;

    QSqlDatabase db = m_context.db;
    // Inside a CallTransaction no transaction is opened here, and none is committed or rolled back
    // here either; the CallTransaction settles it.
    const bool ownTransaction = !m_inCallTransaction && db.transaction();
    QString journalError;
    // The row write comes before the journal line. If the write fails the journal is not touched
    // and the logged reason is empty.
    if (write() && m_journal.append(entry, &journalError)) {
        if (!ownTransaction || db.commit())
            return true;
        journalError = db.lastError().text();
    }
    if (ownTransaction)
        db.rollback();
    note(QStringLiteral("the write-back and journal line of item %1, SKU %2 were not kept: %3")
             .arg(line.numIid, line.skuId, journalError));
    return false;
}

QString CheckedRowsJob::journalTime()
{
    // For example, lines written at 10.2 s and 10.8 s share one text, and at 11.0 s the text is
    // made again.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != m_journalSecond) {
        m_journalSecond = second;
        m_journalTime = SyncJournal::timeText(QDateTime::fromSecsSinceEpoch(second));
    }
    return m_journalTime;
}

CheckedRowsJob::CallTransaction::CallTransaction(CheckedRowsJob &job)
    : m_job(job)
    , m_own(!job.m_inCallTransaction && job.m_context.db.transaction())
{
    if (m_own)
        m_job.m_inCallTransaction = true;
}

CheckedRowsJob::CallTransaction::~CallTransaction()
{
    if (!m_own)
        return;
    // The flag is cleared before the commit so later write-backs open their own transactions. A
    // failed commit is rolled back, which drops the whole reply's writes.
    m_job.m_inCallTransaction = false;
    if (!m_job.m_context.db.commit())
        m_job.m_context.db.rollback();
}

void CheckedRowsJob::finishRun(ProgressState &panel)
{
    QString error;
    // Stores the run's start time, not its end time. A failed write is only logged, and the
    // completion caption is still shown.
    if (!ParameterStore(m_context.db).write(2, m_startTime, &error))
        note(error);
    panel.setCaption(completionCaption());
}

void CheckedRowsJob::ended(JobOutcome outcome)
{
    m_summary.outcome = outcome;
    // Only a completed run rebuilds the list; any other outcome leaves it as it stands.
    if (outcome == JobOutcome::Completed)
        m_rows.rebuild();
    if (m_context.ended)
        m_context.ended(m_summary);
}

QList<UploadLine> CheckedRowsJob::dryRun()
{
    QList<UploadLine> lines;
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        // Takes every checked row from the top through lineFor. Holds are not looked at, and
        // nothing is unchecked, journalled or sent.
        if (m_rows.isChecked(row))
            lines.append(lineFor(row));
    }
    return lines;
}
