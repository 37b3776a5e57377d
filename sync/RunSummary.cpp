/*
 * Turns a run's journal lines into one result per row and renders those rows as counts, text or
 * list content. fromJournal reads the run's lines newest first and keeps the first line per
 * account, item, SKU and field as that row's ending. It then reverses them into run order and
 * appends the caller's passed-over rows. notReached is kept as a bare count. countsText, text and
 * content each fold it in as skipped rows.
 */
#include "sync/RunSummary.h"

#include "sync/CheckedRowsJob.h"

#include <QSet>

QString RunSummaryRow::resultCaption(Result result)
{
    switch (result) {
    case Result::Updated:
        return QStringLiteral("已更新");
    case Result::Unchanged:
        return QStringLiteral("未变化");
    case Result::Skipped:
        return QStringLiteral("已跳过");
    case Result::Failed:
        return QStringLiteral("失败");
    }
    // Reached only for a value outside the four cases, which gives an empty caption.
    return {};
}

int RunSummary::count(RunSummaryRow::Result result) const
{
    int found = 0;
    for (const RunSummaryRow &row : rows)
        found += row.result == result ? 1 : 0;
    return found;
}

QString RunSummary::countsText() const
{
    using Result = RunSummaryRow::Result;
    // The skipped figure is skipped(), so rows never reached count with the passed-over ones: two
    // skipped rows and notReached 3 print skipped: 5.
    return QStringLiteral("updated: %1, unchanged: %2, skipped: %3, failed: %4")
        .arg(count(Result::Updated))
        .arg(count(Result::Unchanged))
        .arg(skipped())
        .arg(count(Result::Failed));
}

QString RunSummary::text() const
{
    QStringList lines{countsText()};
    // Updated and unchanged rows appear only in the counts; each failed or skipped row gets one
    // line of caption, item, SKU, field caption and reason.
    for (const RunSummaryRow &row : rows) {
        if (row.result != RunSummaryRow::Result::Failed &&
            row.result != RunSummaryRow::Result::Skipped)
            continue;
        lines.append(QStringLiteral("%1 %2 %3 %4: %5")
                         .arg(RunSummaryRow::resultCaption(row.result), row.numIid, row.skuId,
                              SyncJournal::fieldCaption(row.field), row.reason));
    }
    // Rows never reached have no item or SKU, so they share one line that starts with their
    // number.
    if (notReached > 0)
        lines.append(QStringLiteral("%1 %2").arg(notReached).arg(notReachedReason()));
    return lines.join(u'\n');
}

ListContent RunSummary::content() const
{
    ListContent content;
    content.header = {QStringLiteral("结果"),  QStringLiteral("商品数字ID"),
                      QStringLiteral("SKUID"), QStringLiteral("宝贝名称"),
                      QStringLiteral("颜色"),  QStringLiteral("SKU(尺码)"),
                      QStringLiteral("项目"),  QStringLiteral("原值"),
                      QStringLiteral("新值"),  QStringLiteral("原因")};
    // Every row goes into the list whatever its result, in the ten columns of the header above.
    for (const RunSummaryRow &row : rows)
        content.rows.append({RunSummaryRow::resultCaption(row.result), row.numIid, row.skuId,
                             row.title, row.color, row.sku, SyncJournal::fieldCaption(row.field),
                             row.oldValue, row.newValue, row.reason});
    // The rows never reached become one skipped line whose title column carries their count, e.g.
    // "3 行", with only the reason besides.
    if (notReached > 0)
        content.rows.append({RunSummaryRow::resultCaption(RunSummaryRow::Result::Skipped),
                             {},
                             {},
                             QStringLiteral("%1 行").arg(notReached),
                             {},
                             {},
                             {},
                             {},
                             {},
                             notReachedReason()});
    return content;
}

RunSummary RunSummary::fromJournal(QSqlDatabase db, const QString &runId,
                                   const QList<RunSummaryRow> &skipped, int notReached,
                                   QString *error)
{
    RunSummary summary;
    summary.runId = runId;
    summary.notReached = notReached;
    QList<SyncJournalEntry> entries;
    SyncJournal::Filter filter;
    filter.runId = runId;
    // An empty runId reads nothing. After a failed read, error holds what SyncJournal::read put
    // there, and the summary holds only the passed-over rows and the count.
    if (!runId.isEmpty() && !SyncJournal::read(db, filter, &entries, error))
        entries.clear();
    // Newest first: the first line of a row is how it ended.
    QSet<QString> seen;
    QList<RunSummaryRow> ended;
    for (const SyncJournalEntry &e : std::as_const(entries)) {
        // The newline separators keep the parts from running together, so item "12" with SKU "3"
        // differs from item "1" with SKU "23".
        const QString key =
            e.account + u'\n' + e.numIid + u'\n' + e.skuId + u'\n' + SyncJournal::fieldKey(e.field);
        // Older lines of a row already seen are dropped, so a refusal followed by a successful
        // resend shows as the resend.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        RunSummaryRow row;
        row.numIid = e.numIid;
        row.skuId = e.skuId;
        row.title = e.title;
        row.color = e.color;
        row.sku = e.sku;
        row.field = e.field;
        row.oldValue = e.oldValue;
        row.newValue = e.newValue;
        row.reason = e.error;
        // Unaccepted lines are failed or skipped. Accepted ones are unchanged when old and new
        // match after trimming, so "5" written over " 5" is unchanged; otherwise they are updated.
        if (!e.accepted())
            // A line the run chose not to send (its source value must not be) was skipped.
            row.result = e.error.startsWith(CheckedRowsJob::notSentText({}))
                             ? RunSummaryRow::Result::Skipped
                             : RunSummaryRow::Result::Failed;
        else if (e.oldValue.trimmed() == e.newValue.trimmed())
            row.result = RunSummaryRow::Result::Unchanged;
        else
            row.result = RunSummaryRow::Result::Updated;
        ended.append(row);
    }
    // In the order the run went.
    std::reverse(ended.begin(), ended.end());
    // The caller's passed-over rows follow the journal rows, so they are listed last.
    summary.rows = ended + skipped;
    return summary;
}
