#pragma once

#include "api/PipelineJob.h"
#include "session/ReadBatch.h"
#include "sync/InFlightWrites.h"
#include "sync/RunSummary.h"
#include "sync/SyncBrake.h"
#include "sync/SyncJournal.h"

#include <deque>
#include <functional>
#include <vector>

#include <QHash>
#include <QSqlDatabase>
#include <QString>

class DebugLog;
class Prompter;

// One row a run changed, and what undoing it means: the shop should still hold the value the
// run wrote (`expected`), and gets back the value it held before the run (`restore`).
struct UndoLine
{
    QString account;
    QString numIid;
    QString skuId;
    QString title;
    QString color;
    QString sku;
    SyncJournalEntry::Field field = SyncJournalEntry::Field::Quantity;
    QString expected;
    QString restore;
    QString runId;    // the run being undone
    QString undoneBy; // the undo run that already put this row back, empty when none did
    QString laterRun; // a later run that wrote the row again, empty when none did
};

namespace RunUndo {

// The rows `runId` changed, newest first: for a row written more than once, the value before
// its first write is restored and the value of its last write expected. Refused lines changed
// nothing and are left out. Lines of fields this undo does not write (prices, listing) go to
// `notCovered`. False, with the error, when the journal cannot be read.
bool linesOf(QSqlDatabase db, const QString &runId, QList<UndoLine> *lines,
             QList<UndoLine> *notCovered, QString *error);

// The quantities in a read reply: sku_id -> quantity of the <sku> elements, or num_iid -> num
// of the <item> elements when `items` is set.
QHash<QString, QString> quantitiesIn(const QString &replyText, bool items);

// A line as a skipped row of the undo's summary.
RunSummaryRow skippedRow(const UndoLine &line, const QString &reason);
// The account of a line that is not `account`, empty when every line is of it: an undo writes
// with the current account's session only.
QString otherAccount(const QList<UndoLine> &lines, const QString &account);

// What undoing the line adds to the shop: the inverse of the run's change (before − after).
qint64 changeOf(const UndoLine &line);

QString belowZeroReason(const QString &current, qint64 change);
// A write of the undo whose answer was lost and whose read-back shows neither the value before
// nor the one expected (or could not be made).
QString unknownReason(const QString &current);
QString notFoundReason();
// A row an earlier undo already put back: undoing it again would move the stock twice.
QString undoneBeforeReason(const QString &undoRunId);
QString notCoveredReason();
// A SKU with a write whose outcome is still unknown (an upload's or an undo's): the shop is
// read back by the next upload, or the mark cleared after a look at the shop, first.
QString inFlightReason();
// A row a later run wrote again: putting back the older value would undo that run too.
QString laterRunReason(const QString &laterRunId);

// The lines a later run wrote again, taken out of `lines` (unless `force`) as skipped rows.
QList<RunSummaryRow> takeLaterWritten(QList<UndoLine> *lines, bool force);

// The brake on the quantities the undo would put back, judged from the journal (the run's value
// now, the value before it then) before anything is read or sent; no verdict when the brake is
// off. An undo of a large run moves as much stock as the run did.
BrakeVerdict brakeVerdict(QSqlDatabase db, const QList<UndoLine> &lines);

} // namespace RunUndo

// How an undo ended: its own run id in the journal, and the rows it passed over.
struct UndoResult
{
    JobOutcome outcome = JobOutcome::Failed;
    QString runId;
    QList<RunSummaryRow> skipped;
    int notReached = 0;
};

// Undoes the quantity changes of a run: for each item, it reads the shop's current quantities
// first, then sends the inverse of each change the run made as an increment, so that sales
// made since stay counted and the shop gets back what it held before the run, less those
// sales. A row that is gone, or that the increment would take below zero, is passed over and
// reported. A write whose answer is lost is read back: taken, sent again, or (a sale in
// between) unknown and passed over. The undo is a run of its own: every write goes to the
// journal under the undo's run id, and the downloaded target row gets the new quantity.
class RunUndoJob final : public PipelineJob
{
public:
    struct Context
    {
        QSqlDatabase db;
        Prompter *prompter = nullptr;
        DebugLog *log = nullptr; // may be null
        // Item IDs per read of the shop's SKUs (`config set read-batch`); a read of items
        // without SKUs names ReadBatch::itemReadBatch of them.
        int readBatch = ReadBatch::kDefault;
        std::function<void(const UndoResult &)> ended;
    };

    RunUndoJob(Context context, QList<UndoLine> lines);

    PipelineKind kind() const override { return PipelineKind::StockUpload; }
    bool prepare() override;
    qsizetype unitsLeft() const override { return qsizetype(m_queue.size()); }
    QVariant firstUnit() const override;
    ApiCall callFor(const QVariant &unit) const override;
    bool isRepeatUnsafe(const QVariant &unit) const override;
    ApiCall checkCallFor(const QVariant &unit) const override;
    bool tookEffect(const QVariant &unit, const QString &checkReplyText) const override;
    void unitLeftUnresolved(const QVariant &unit) override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    bool refusesToGoOn() const override { return m_stopped; }
    void removeUnit(const QVariant &unit) override;
    void noteRefused(const QVariant &unit, const QString &errorText) override;
    QString progressCaption(int percent) const override;
    void finish(ProgressState &panel) override;
    void ended(JobOutcome outcome) override;

    const UndoResult &result() const { return m_result; }

private:
    // A read of one item's quantities, or the write of one line.
    struct Step
    {
        bool read = true;
        QList<int> lines; // a read: the lines of a read batch of items; a write: the one line
        QString current;  // a write: the shop's value when it was read
    };
    // The row keeps that the undo is over for it (put back, or its outcome unknown): a second
    // undo of the run leaves it alone.
    bool markUndone(const UndoLine &line);
    // The write of a step as the in-flight marks hold it.
    UploadLine markLine(const Step &write) const;
    void clearMark(const Step &write);

    void skip(int line, const QString &reason);
    bool journal(const UndoLine &line, const QString &current, const QString &after,
                 const QString &error);
    static QString readBackOf(const UndoLine &line, const QString &replyText);
    void note(const QString &text) const;

    Context m_context;
    QList<UndoLine> m_lines;
    std::vector<Step> m_steps;
    std::deque<int> m_queue;            // indexes of m_steps
    QList<int> m_refused;               // writes the marketplace refused (journalled as failed)
    QList<int> m_unresolved;            // writes whose outcome the undo could not learn
    mutable bool m_readingBack = false; // the reply on its way is a lost write's read-back
    UndoResult m_result;
    SyncJournal::Writer m_journal;
    QSqlQuery m_update;
    // Each write is marked before it goes out, as an upload's: a lost answer is read back by
    // the next run instead of the inverse being sent again.
    mutable InFlightWrites m_inFlight;
    mutable bool m_stopped = false; // a mark could not be kept: nothing more is sent
};
