#pragma once

#include "api/PipelineJob.h"
#include "session/ReadBatch.h"
#include "sync/CheckedRowsJob.h"

#include <functional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>

class DebugLog;

// How a refresh of the own shop's quantities ended, for the sync plan's cycle line.
struct TargetRefreshSummary
{
    JobOutcome outcome = JobOutcome::Failed;
    int items = 0;   // items asked for
    int read = 0;    // rows whose quantity the shop answered
    int changed = 0; // rows whose stored quantity changed
    // Rows the shop no longer returned ("num_iid:sku_id"): left as they were; the upload's own
    // read before a write holds their lines.
    QStringList gone;
    int unreadable = 0;  // replies that were not whole, quantities that were not whole numbers
    bool stored = false; // the quantities read are kept
    QDateTime limitedUntil;

    // Every row read and kept: the comparison now sees the shop as it is.
    bool isComplete() const
    {
        return outcome == JobOutcome::Completed && stored && unreadable == 0;
    }
    QString detail() const;
};

// Reads the shop's current quantity of the paired own rows of one account, with the stock
// upload's own read (StockUploadJob::shopReadCall, `read-batch` items a call), and
// keeps them in the account's downloaded rows, by account, item and SKU. Between two target
// downloads the stored quantities go stale (sales, cancellations, a seller's own edits): a line
// that looked equal at the download would never be written again. Nothing is kept unless every
// read was answered; a row the shop no longer returns keeps its stored values (the target
// download replaces rows only after a whole run, and a read is no reason to drop one).
class TargetRefreshJob final : public PipelineJob
{
public:
    using Ended = std::function<void(const TargetRefreshSummary &)>;

    TargetRefreshJob(QSqlDatabase db, QList<UploadLine> rows, DebugLog *log, Ended ended);

    // The account's own rows that pair with a source row under the stored association mode
    // (the lines its stock upload may send), one per item and SKU; false with the list's
    // message when the pairing cannot be built.
    static bool pairedRows(QSqlDatabase db, const QString &account, QList<UploadLine> *rows,
                           QString *error);

    // A read job of the own shop: the target download's panel, pace and retries.
    PipelineKind kind() const override { return PipelineKind::TargetDownload; }
    // Items a read names (`config set read-batch`); items without SKUs are read at most
    // ReadBatch::itemReadBatch of it at a time, as the upload reads them.
    void setReadBatch(int size) { m_readBatch = size; }
    bool prepare() override;
    qsizetype unitsLeft() const override { return m_batches.size(); }
    QVariant firstUnit() const override;
    ApiCall callFor(const QVariant &unit) const override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    void removeUnit(const QVariant &unit) override;
    void noteCallLimit(const QDateTime &until) override { m_summary.limitedUntil = until; }
    QString progressCaption(int percent) const override;
    void finish(ProgressState &panel) override;
    void ended(JobOutcome outcome) override;

private:
    void note(const QString &text);
    bool store();

    QSqlDatabase m_db;
    QList<UploadLine> m_rows;
    DebugLog *m_log;
    Ended m_ended;
    QList<UploadLine> linesOf(const QVariant &unit) const;

    int m_readBatch = ReadBatch::kDefault;
    QList<QList<int>> m_batches; // indexes in m_rows of up to the read batch's items of one kind each
    QHash<int, QString> m_read;  // index in m_rows -> the quantity the shop holds
    TargetRefreshSummary m_summary;
};
