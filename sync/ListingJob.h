#pragma once

#include "sync/CheckedRowsJob.h"
#include "sync/InFlightWrites.h"

#include <optional>

#include <QHash>
#include <QSet>
#include <QStringList>

// A read of the shop's quantities of up to StockUploadJob::kReadLimit items of one account,
// sent before their listings.
struct ListingRead
{
    QString account;
    QStringList items;
};
Q_DECLARE_METATYPE(ListingRead)

// Listing (putting on sale) or delisting (taking off sale) the items of the checked rows. The
// list has a line per SKU and the marketplace acts on whole items, so each item gets one
// request; its further rows are marked without one. No retry.
//
// A listing sends the item's quantity (`num`, which sets the quantity of an item without
// SKUs), so it is read from the shop in the run, a batch of items at a time as the stock
// upload reads, never taken from the download: a sale since then stays sold, and a shop kept
// under two account names does not count twice. An item the read does not return is gone
// from the shop: held ("不在店铺中"), nothing sent. The listing of an item without SKUs is
// marked in flight like a stock write, and the quantity sent is journalled with it.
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
    bool prepare() override;
    QVariant firstUnit() const override;
    void removeUnit(const QVariant &unit) override;
    ApiCall callFor(const QVariant &unit) const override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    void noteRefused(const QVariant &unit, const QString &errorText) override;
    bool skipFailedUnit(const QVariant &unit, const QString &replyText) override;
    bool refusesToGoOn() const override { return m_stopped; }
    void finish(ProgressState &panel) override { finishRun(panel); }

    static QString noCheckedRowText(Action action);
    static QString questionText(Action action);
    // The journal's new value of a listing: the status and the quantity sent with it.
    static QString listedText(const QString &quantity)
    {
        return QStringLiteral("销售中(数量 %1)").arg(quantity);
    }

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
    static QString itemKey(const QString &account, const QString &numIid)
    {
        return account + u'\n' + numIid;
    }
    static QString itemKey(const UploadLine &line) { return itemKey(line.account, line.numIid); }
    static bool isRead(const QVariant &unit)
    {
        return unit.metaType() == QMetaType::fromType<ListingRead>();
    }
    // Before the item taken up is listed: its quantity is read (with the next items'), or
    // it is held when the read did not return it.
    void readOrHoldCurrentItem();
    // Marks the row as listed or delisted, here and in TB_Object for the whole item of its
    // account; `quantity`: the quantity a listing sent (written to an item without SKUs).
    // `accepted`: the row of the item's request.
    void markDone(const UploadLine &line, bool accepted, const QString &quantity = {});
    // Removes the mark this run set for the line's item, if any; inside a write-back.
    bool clearOwnMark(const UploadLine &line);

    Action m_action;
    bool m_skipErrors;
    QSet<QString> m_handledItems; // account + item number
    QSet<QString> m_refusedItems; // of those, the ones not listed (refused, or gone)
    // The quantities read (account + item number); empty: the shop did not return the item.
    QHash<QString, QString> m_quantities;
    std::optional<ListingRead> m_pendingRead;
    mutable InFlightWrites m_inFlight;
    mutable QSet<QString> m_ownMarks; // items whose listing this run marked
    mutable bool m_stopped = false;   // a mark could not be kept: nothing more goes out
};
