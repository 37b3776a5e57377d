#pragma once

#include "api/PipelineJob.h"

#include <functional>

#include <QSqlDatabase>
#include <QStringList>

class DebugLog;
class Prompter;

// Downloads the SKUs of every checked source item into the source table, replacing what was
// there: batches of 20 item IDs, one item.skus.get call per batch. At the end the merchant
// code overrides are applied and the download time is stored.
class SourceDownloadJob final : public PipelineJob
{
public:
    static constexpr int kBatchSize = 20;

    struct Hooks
    {
        // A sync plan runs: no completion message (the plan goes on with its upload).
        std::function<bool()> quiet;
        // After the job, whatever its outcome: reload lists, refresh the quota, hand over.
        std::function<void(JobOutcome)> ended;
    };

    SourceDownloadJob(QSqlDatabase db, Prompter &prompter, DebugLog *log, Hooks hooks = {});

    // The checked source items' IDs in batches of up to 20, joined by ",".
    static QStringList batchesOf(const QStringList &itemIds);

    PipelineKind kind() const override { return PipelineKind::SourceDownload; }
    bool prepare() override;
    qsizetype unitsLeft() const override { return m_batches.size(); }
    QVariant firstUnit() const override { return m_batches.value(0); }
    ApiCall callFor(const QVariant &unit) const override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    void removeUnit(const QVariant &unit) override;
    QString progressCaption(int percent) const override;
    void finish(ProgressState &panel) override;
    void ended(JobOutcome outcome) override;

    QString startTime() const { return m_startTime; }
    int rowsWritten() const { return m_rowsWritten; }

private:
    QSqlDatabase m_db;
    Prompter &m_prompter;
    DebugLog *m_log;
    Hooks m_hooks;
    QStringList m_batches;
    QString m_startTime;
    int m_rowsWritten = 0;
};
