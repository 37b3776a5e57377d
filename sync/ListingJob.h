#pragma once

#include "sync/CheckedRowsJob.h"

#include <QSet>

// Listing (putting on sale) or delisting (taking off sale) the items of the checked rows. The
// list has a line per SKU and the marketplace acts on whole items, so each item gets one
// request; its further rows are marked without one. No retry.
class ListingJob final : public CheckedRowsJob
{
public:
    enum class Action { List, Delist };

    // `skipErrors`: the option "执行失败时,跳过错误".
    ListingJob(Context context, Action action, bool skipErrors);

    PipelineKind kind() const override
    {
        return m_action == Action::List ? PipelineKind::Listing : PipelineKind::Delisting;
    }
    ApiCall callFor(const QVariant &unit) const override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    bool skipFailedUnit(const QVariant &unit, const QString &replyText) override;
    void finish(ProgressState &panel) override { finishRun(panel); }

    static QString noCheckedRowText(Action action);
    static QString questionText(Action action);

protected:
    QString noCheckedRowWarning() const override { return noCheckedRowText(m_action); }
    QString question() const override { return questionText(m_action); }
    QString startCaption() const override;
    QString stepCaption() const override { return startCaption(); }
    QString completionCaption() const override;
    UploadLine lineFor(int row) const override;
    bool handledWithoutRequest(const UploadLine &line) override;
    SyncJournalEntry::Field journalField() const override
    {
        return SyncJournalEntry::Field::Listing;
    }

private:
    QString statusText() const;
    // Marks the row as listed or delisted, here and in TB_Object for the whole item;
    // `accepted`: the row of the item's request.
    void markDone(const UploadLine &line, bool accepted);

    Action m_action;
    bool m_skipErrors;
    QSet<QString> m_handledItems; // account + item number
    QSet<QString> m_refusedItems; // of those, the ones the marketplace refused
};
