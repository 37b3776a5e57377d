#pragma once

#include "api/PipelineJob.h"
#include "sync/SyncJournal.h"

#include <functional>
#include <optional>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

class DebugLog;
class Prompter;
class UploadRows;

// How an upload run ended, for the sync plan, the window and the command line.
struct UploadSummary
{
    JobOutcome outcome = JobOutcome::Failed;
    bool nothingChecked = false; // no row was checked: nothing was sent
    int sent = 0;                // write requests sent (resends included)
    int succeeded = 0;           // rows the marketplace accepted
    int failed = 0;              // refused requests
    int checked = 0;             // rows checked when the run started
    // Writes whose outcome the run could not learn ("NUM_IID:SKU_ID" or "NUM_IID"): their
    // rows stay checked and marked for the user to look at the shop.
    QStringList unknown;
    // Target rows not sent because their source value must not be (heldLines), journalled as
    // not sent. A run with such rows did not do all it was asked to.
    int held = 0;
    // Items whose writes the marketplace refused for the item alone ("NUM_IID reason"): their
    // rows were passed over, left checked, and the run went on.
    QStringList refused;
    // The marketplace banned the calls until then, longer than the run waits: the run ended
    // and the account is limited until that time (invalid when it was not).
    QDateTime limitedUntil;
    QString runId;
};

// One line of a run as it was (or would be) sent: the cells read when it was taken up.
struct UploadLine
{
    qint64 uniqid = 0;
    QString account;
    QString numIid;
    QString skuId;
    QString skuProperties;
    QString title;
    QString color;
    QString size;
    QString oldValue; // the target's value when the request was sent
    QString newValue; // the value sent
    QString held;     // why the line is not sent (UploadRows::quantityHold), empty when it is
};

// The part the stock, price and listing uploads share: the run over the checked rows of the
// comparison list from the top, one request per row. The row in flight is read once, when it
// is taken up, and its result is written back by its database key with those values. The
// search for the next checked row goes on from where the last one was found, and goes back
// only as far as the list reports a change, so a long run stays linear.
class CheckedRowsJob : public PipelineJob
{
public:
    struct Context
    {
        QSqlDatabase db;
        UploadRows *rows = nullptr;
        Prompter *prompter = nullptr;
        DebugLog *log = nullptr; // may be null
        // A sync plan runs the job: no warning and (except for prices) no question.
        bool inPlan = false;
        // Called once when the run is over, also when nothing was checked (then from inside
        // PipelineEngine::start, which returns NothingToDo); not when the question was
        // declined. The engine is free again by then, so it may start the next job. A sync
        // plan hands back to its timer only after a completed run or one with nothing checked:
        // a run that failed leaves the plan stalled until the user cancels it.
        std::function<void(const UploadSummary &)> ended;
    };

    explicit CheckedRowsJob(Context context);

    bool prepare() override;
    qsizetype unitsLeft() const override { return m_current ? 1 : 0; }
    QVariant firstUnit() const override;
    void removeUnit(const QVariant &unit) override;
    QString progressCaption(int percent) const override;
    int progressPercent(int unitsDone) const override;
    void noteRefused(const QVariant &unit, const QString &errorText) override;
    void noteCallLimit(const QDateTime &until) override { m_summary.limitedUntil = until; }
    void ended(JobOutcome outcome) override;

    const UploadSummary &summary() const { return m_summary; }
    // The checked lines a run would send, in order, without sending anything.
    QList<UploadLine> dryRun();
    // The lines (one per target row) that a run reports as not sent, checked or not, with the
    // reason in `held`.
    QList<UploadLine> heldLines() const;
    // The journal's error text of a line not sent: "未发送:" and the reason.
    static QString notSentText(const QString &reason);
    // Said when the list was rebuilt at the start of a run: another program changed the data.
    static QString staleListText()
    {
        return QStringLiteral(
            "其他程序(同步计划服务等)已更新数据,列表已重新读取;请核对后再确认上传.");
    }

    // "yyyy/mm/dd hh:mm:ss", as the last-update parameter holds it.
    static QString startTimeText();

protected:
    // The texts of a job.
    virtual QString noCheckedRowWarning() const = 0;
    virtual QString question() const = 0;
    virtual bool asksInPlan() const { return false; }
    virtual QString startCaption() const = 0; // "正在上传最新库存..."
    virtual QString stepCaption() const = 0;  // "正在上传最新库存数量到目标店铺..."
    virtual QString completionCaption() const = 0;
    // The line for a row as it would be sent: its old and new value.
    virtual UploadLine lineFor(int row) const = 0;
    // The cells every job reads of a row: its key, account, item, SKU, title, colour, size.
    UploadLine commonLine(int row) const;
    // Why the row's value of this job's field must not be sent; empty when it may.
    QString holdOf(int row) const;
    // A row that needs no request of its own (a further row of an item already listed):
    // written back here, and passed over.
    virtual bool handledWithoutRequest(const UploadLine &line)
    {
        Q_UNUSED(line);
        return false;
    }
    // A checked row the run has taken up already (one left checked by an unknown outcome, say):
    // passed over.
    virtual bool isTakenUp(qint64 uniqid) const
    {
        Q_UNUSED(uniqid);
        return false;
    }
    virtual SyncJournalEntry::Field journalField() const = 0;
    virtual QString journalMode() const { return {}; }

    // The write-backs of one reply in one transaction: the rows, the journal and the marks
    // agree after a kill, and thousands of rows cost one commit per call instead of one per
    // row. Inside it a write-back opens no transaction of its own.
    class CallTransaction
    {
    public:
        explicit CallTransaction(CheckedRowsJob &job);
        ~CallTransaction();
        CallTransaction(const CallTransaction &) = delete;
        CallTransaction &operator=(const CallTransaction &) = delete;

    private:
        CheckedRowsJob &m_job;
        bool m_own;
    };

    // Runs `write` and appends the journal line for `line` in one transaction (the reply's,
    // inside a CallTransaction). False, logged, when either fails (nothing is kept then).
    bool writeBack(const UploadLine &line, const std::function<bool()> &write,
                   const QString &error = {});
    bool exec(const QString &sql, const QVariantList &values);
    // The same, with a statement prepared once per run in `query`.
    bool exec(QSqlQuery &query, const QString &sql, const QVariantList &values);
    static UploadLine lineOf(const QVariant &unit) { return unit.value<UploadLine>(); }
    void finishRun(ProgressState &panel);
    // The row the unit in flight was taken from, and further rows a unit wrote (rows of the
    // same item written with it), for the progress.
    int currentRow() const { return m_cursor; }
    void countFurtherRowsDone(int rows) { m_done += rows; }
    void note(const QString &text) const;

    Context m_context;
    UploadRows &m_rows;
    Prompter &m_prompter;
    mutable UploadSummary m_summary;

private:
    // Takes up the first checked row from the cursor on, or none.
    void advance();
    // Journals the held lines as not sent and unchecks them, so no write takes them up.
    void reportHeldLines();
    // The journal's time of now; the text is made once a second, not once a line.
    QString journalTime();

    SyncJournal::Writer m_journal;
    std::optional<UploadLine> m_current;
    int m_cursor = 0;
    int m_rowsAtStart = 0;
    int m_done = 0;
    mutable bool m_startCaptionShown = false;
    QString m_startTime;
    bool m_inCallTransaction = false;
    qint64 m_journalSecond = -1;
    QString m_journalTime;
};

Q_DECLARE_METATYPE(UploadLine)
