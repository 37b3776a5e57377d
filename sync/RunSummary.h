#pragma once

#include "sync/SyncJournal.h"
#include "ui/ListExport.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// One row of a run as its summary lists it.
struct RunSummaryRow
{
    enum class Result { Updated, Unchanged, Skipped, Failed };

    Result result = Result::Updated;
    QString numIid;
    QString skuId;
    QString title;
    QString color;
    QString sku;
    SyncJournalEntry::Field field = SyncJournalEntry::Field::Quantity;
    QString oldValue;
    QString newValue;
    QString reason; // why it failed or was skipped

    static QString resultCaption(Result result); // "已更新", "未变化", "已跳过", "失败"
};

// What a run did, row by row: updated / unchanged / skipped / failed, with a reason for every
// failed or skipped row. Built from the run's journal lines, where a row's newest line tells
// how it ended (a refusal followed by a successful resend is an update), plus the rows the
// run passed over, which the journal does not hold.
struct RunSummary
{
    QString runId;
    QList<RunSummaryRow> rows;
    // Rows the run was to do but never reached (it was cancelled or ended on an error).
    int notReached = 0;

    int count(RunSummaryRow::Result result) const;
    int skipped() const { return count(RunSummaryRow::Result::Skipped) + notReached; }
    bool hasFailures() const { return count(RunSummaryRow::Result::Failed) > 0; }

    // "updated: 2, unchanged: 0, skipped: 1, failed: 1"
    QString countsText() const;
    // The summary as text: the counts, then one line per failed or skipped row with its reason.
    QString text() const;

    // The rows as a list shows and exports them (a last line for the rows never reached).
    ListContent content() const;

    static QString notReachedReason() { return QStringLiteral("运行提前结束,未处理"); }

    // The summary of `runId` from the journal, with the rows the run skipped (each with its
    // reason) and the number it never reached.
    static RunSummary fromJournal(QSqlDatabase db, const QString &runId,
                                  const QList<RunSummaryRow> &skipped = {}, int notReached = 0,
                                  QString *error = nullptr);
};
