#pragma once

#include "session/ReadBatch.h"
#include "api/PipelineJob.h"
#include "source/SkuWriter.h"

#include <functional>

#include <QSet>
#include <QSqlDatabase>
#include <QStringList>

class DebugLog;
class Prompter;

// How a source download ended, for the window, the command line and a sync plan.
struct SourceDownloadSummary
{
    JobOutcome outcome = JobOutcome::Failed;
    bool replaced = false;        // the source table now holds this run's rows
    int rows = 0;                 // rows written by this run
    int skippedSkus = 0;          // SKUs that could not be read
    int itemRows = 0;             // of them, rows of items without SKUs
    QStringList itemsWithoutSkus; // items asked for that came back from neither read

    // Whole and exact: an unattended sync may go on with it.
    bool isComplete() const
    {
        return outcome == JobOutcome::Completed && replaced && skippedSkus == 0;
    }
};

// Downloads the SKUs of every checked source item: batches of item IDs (setReadBatch, 20
// unless set), one item.skus.get
// call per batch. Items that return no SKU are then read as items, 20 a call, one row each,
// unless the setting "item-rows" is off. A SKU batch is a text of IDs joined by ","; an item
// batch is a list of IDs. The rows are staged and replace the source table, together with the
// merchant code overrides and the download time, only when the run completes; a run that is
// cancelled, fails or is killed leaves the last complete data and its time as they were.
class SourceDownloadJob final : public PipelineJob
{
public:
    static constexpr int kBatchSize = ReadBatch::kDefault;

    struct Hooks
    {
        // A sync plan runs: no completion message (the plan goes on with its upload).
        std::function<bool()> quiet;
        // After the job, whatever its outcome: reload lists, refresh the quota, hand over.
        std::function<void(const SourceDownloadSummary &)> ended;
    };

    SourceDownloadJob(QSqlDatabase db, Prompter &prompter, DebugLog *log, Hooks hooks = {});

    // The checked source items' IDs in batches of up to `size`, joined by ",".
    static QStringList batchesOf(const QStringList &itemIds, int size = kBatchSize);
    // Item IDs per SKU read (`config set read-batch`).
    void setReadBatch(int size) { m_readBatch = size; }

    static QString completionMessage(const SourceDownloadSummary &summary);
    static QString incompleteMessage()
    {
        return QStringLiteral("下载未完成,已保留上次完整的数据.");
    }

    PipelineKind kind() const override { return PipelineKind::SourceDownload; }
    bool prepare() override;
    qsizetype unitsLeft() const override { return m_batches.size() + m_itemBatches.size(); }
    QVariant firstUnit() const override;
    ApiCall callFor(const QVariant &unit) const override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    void removeUnit(const QVariant &unit) override;
    QString progressCaption(int percent) const override;
    void finish(ProgressState &panel) override;
    QString failureNote() const override { return incompleteMessage(); }
    void ended(JobOutcome outcome) override;

    QString startTime() const { return m_startTime; }
    int rowsWritten() const { return m_writer.tally().written + m_itemRows; }

private:
    bool applyOverridesAndTime(QSqlDatabase &db, const QString &stagingTable);
    void writeItemReply(const QStringList &asked, const QString &replyText);
    void note(const QString &text);

    QSqlDatabase m_db;
    Prompter &m_prompter;
    DebugLog *m_log;
    Hooks m_hooks;
    int m_readBatch = kBatchSize;
    SkuWriter m_writer;
    QStringList m_batches;
    QList<QStringList> m_itemBatches;
    bool m_itemRowsWanted = true;
    bool m_itemBatchesQueued = false;
    QSet<QString> m_itemsRead; // items written from the item read
    int m_itemRows = 0;
    int m_itemsUnreadable = 0;
    int m_itemBrokenReplies = 0;
    int m_itemWriteErrors = 0;
    QString m_startTime;
    bool m_replaced = false;
};
