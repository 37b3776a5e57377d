#pragma once

#include "sync/CheckedRowsJob.h"
#include "sync/InFlightWrites.h"
#include "sync/StockWriteRules.h"
#include "target/ComparisonCriteria.h"

#include <optional>

#include <QHash>
#include <QSet>

// One request of the stock upload: a read of the shop's quantities of a batch of items before
// their writes, or a write of one row or of several SKUs of one item (one batch call).
struct StockWrite
{
    enum class Step { Read, Write };
    Step step = Step::Write;
    bool incremental = false; // type 2: the values are added to the shop's
    bool batch = false;       // taobao.skus.quantity.update
    // A read sent again once after the shop refused a change that would take it below zero.
    bool reread = false;
    // A read of the shop after a write whose reply did not vouch for every SKU sent: the lines
    // are that write's, judged as after a lost answer.
    bool readBack = false;
    // A read: oldValue is the comparison's target quantity, newValue the source quantity.
    // A write: oldValue is the shop's quantity read just before; newValue the quantity the
    // SKU is to hold (full mode) or the change (incremental mode). Either way the write goes
    // out as a change from the read (type 2), so a sale made in between is kept.
    QList<UploadLine> lines;
};
Q_DECLARE_METATYPE(StockWrite)

// The stock upload: the checked rows of the comparison list written to the shop. Full mode
// sets the target quantity to the source quantity (sale-safe: see saleSafeQuantity);
// incremental mode adds the source quantity to it and clears the row's mark of a change not
// uploaded yet. Both send the change from the quantity read (type 2): a sale between the read
// and the write stays sold. A change the shop refuses as taking a SKU below zero (a sale took
// more) is read again once and recomputed; refused again, the line is held.
//
// A write's reply must name the item and every SKU sent with the quantity intended; anything
// else is read back and judged as after a lost answer. A SKU the read does not return is gone
// from the shop: held ("不在店铺中"), nothing sent.
//
// One rule carries every write: just before it, the run reads the shop's quantity of each SKU
// it writes (one read per `readBatch` items), so the journal holds the true before and after. The
// checked SKU rows of one item go out together, in one batch write per `skuBatchLimit` SKUs
// (a refused batch is sent again SKU by SKU when batchRefusalFallsBack says so).
//
// Each write is marked in the database before it goes out (InFlightWrites). When its answer
// is lost (a cut connection, a time-out, a service error), the shop is read again, per SKU:
// the write's result there means it was taken, the old quantity that it was not (it is sent
// again), anything else is unknown: never sent again nor journalled as accepted; the row stays
// checked and marked, and the run names it and ends as not done. A mark left by an earlier run
// is resolved the same way by the read before the next write to its SKU.
class StockUploadJob final : public CheckedRowsJob
{
public:
    StockUploadJob(Context context, StockMode mode, StockWriteOptions options = {});

    PipelineKind kind() const override { return PipelineKind::StockUpload; }
    bool prepare() override;
    QVariant firstUnit() const override;
    void removeUnit(const QVariant &unit) override;
    ApiCall callFor(const QVariant &unit) const override;
    bool isRepeatUnsafe(const QVariant &unit) const override;
    ApiCall checkCallFor(const QVariant &unit) const override;
    // Always true: the check's reply is then resolved per SKU (writeReply).
    bool tookEffect(const QVariant &unit, const QString &checkReplyText) const override;
    void unitLeftUnresolved(const QVariant &unit) override;
    bool replacedRefusedUnit(const QVariant &unit, const QString &replyText) override;
    void noteRefused(const QVariant &unit, const QString &errorText) override;
    bool skipFailedUnit(const QVariant &unit, const QString &replyText) override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    bool refusesToGoOn() const override { return m_stopped; }
    void finish(ProgressState &panel) override;

    static QString noCheckedRowText()
    {
        return QStringLiteral("目标店铺没有勾选要更新新库存的宝贝.");
    }
    static QString questionText()
    {
        return QStringLiteral("是否要上传更新目标店铺的宝贝库存数量?");
    }
    // The journal's error text for a write whose answer was lost when the run ended: the
    // row stays checked and marked, and the next run reads the shop back before any write.
    static QString unresolvedText()
    {
        return QStringLiteral(
            "网络中断,未能确认本次写入是否已生效;下次上传会先读取店铺库存,已生效的不再重发");
    }
    // The journal's error text for a write whose answer was lost and whose SKU the read-back
    // found neither as before nor as written: nothing more is sent for it.
    static QString unknownText(const QString &current)
    {
        return QStringLiteral("结果未知,请核对店铺库存(读回 %1);核对后用 journal --clear 清除标记")
            .arg(current.isEmpty() ? QStringLiteral("无") : current);
    }
    // The items a listing's read asks for at once (the default read batch).
    static constexpr int kReadLimit = ReadBatch::kDefault;
    // The read of the shop's quantities of the items of `lines` (all with SKUs, or all
    // without): the one read the upload sends before its writes, and the plan's refresh.
    static ApiCall shopReadCall(const QList<UploadLine> &lines);
    // The items a read of lines with SKUs (or without) asks for at once.
    int readLimit(bool withSkus) const
    {
        return withSkus ? m_options.readBatch : ReadBatch::itemReadBatch(m_options.readBatch);
    }
    // The reason a line whose SKU the read did not return is held with.
    static QString goneText() { return QStringLiteral("不在店铺中"); }

    // The quantity a row gets: the sent one in full mode, the sum in incremental mode.
    static QString newQuantity(StockMode mode, const QString &target, const QString &sent);

protected:
    QString noCheckedRowWarning() const override { return noCheckedRowText(); }
    QString question() const override { return questionText(); }
    QString startCaption() const override { return QStringLiteral("正在上传最新库存..."); }
    QString stepCaption() const override
    {
        return QStringLiteral("正在上传最新库存数量到目标店铺...");
    }
    QString completionCaption() const override { return QStringLiteral("上传完成."); }
    UploadLine lineFor(int row) const override;
    SyncJournalEntry::Field journalField() const override
    {
        return SyncJournalEntry::Field::Quantity;
    }
    QString journalMode() const override;

    bool isTakenUp(qint64 uniqid) const override { return m_takenUp.contains(uniqid); }

private:
    // Takes up the row the run is at with the other checked rows of up to readLimit items of
    // the same kind (with or without SKUs), and queues their read.
    void takeUpCurrentRow();
    // The writes of `lines` (rows of one item): batches of at most the limit, or one each.
    QList<StockWrite> writesOf(const QList<UploadLine> &lines, bool incremental) const;
    // The quantities read decide each SKU's write.
    void planWritesAfterRead(const StockWrite &read, const QString &replyText);
    // The read after a write whose answer was lost: per SKU, taken, sent again or unknown.
    void resolveLostWrite(const StockWrite &write, const QString &replyText);
    // A mark an earlier run left for the line's SKU, resolved by `current`: false when the
    // line is done with (the earlier write was taken, or its outcome is still unknown).
    // `earlierChange` is set to the earlier write's change when it was taken: the row's change
    // is then
    // computed again against `current`.
    bool resolveEarlierMark(UploadLine &line, const QString &current,
                            std::optional<qint64> *earlierChange);
    // The write's lines its reply vouches for (the item and the SKU named, the quantity
    // intended); the others are read back.
    void checkWriteReply(const StockWrite &write, const QString &replyText);
    // The line is not sent for `reason`: journalled as not sent, its mark (if any) removed.
    void holdLine(const UploadLine &line, const QString &reason);
    // The queue ran empty without a reply to remove its last unit: the next row is taken up.
    void takeUpNextRowIfDone(const QVariant &unit);
    // The quantity the SKU holds after `line` of `write` is taken.
    static qint64 intendedQuantity(const StockWrite &write, const UploadLine &line);
    // The change sent for the line (type 2).
    static qint64 changeOf(const StockWrite &write, const UploadLine &line);
    static QString skuKey(const UploadLine &line) { return line.numIid + u'\n' + line.skuId; }
    ApiCall readCallFor(const QList<UploadLine> &lines) const;
    // The row's write-back and journal line after the shop took `quantity`.
    void writeBackAccepted(UploadLine line, const QString &quantity, bool incremental);
    // A refused write: not executed, its mark goes.
    void writeBackFailed(const UploadLine &line, bool incremental, const QString &error);
    // A write whose outcome is unknown: the mark and the check stay, the journal says so.
    void writeBackUnknown(const UploadLine &line, bool incremental, const QString &error);
    static StockWrite writeOf(const QVariant &unit) { return unit.value<StockWrite>(); }

    StockMode m_mode;
    StockWriteOptions m_options;
    QList<StockWrite> m_queue;          // the requests of the row taken up, first in flight
    int m_groupRows = 0;                // rows taken up with it
    QSet<qint64> m_takenUp;             // rows taken up by this run
    mutable bool m_readingBack = false; // the reply on its way is a lost write's read-back
    bool m_journalIncremental = false;
    QSqlQuery m_update; // the row's new quantity, prepared once per run
    mutable InFlightWrites m_inFlight;
    // The lines as taken up (the comparison's quantity and the source's), for a read again.
    QHash<qint64, UploadLine> m_taken;
    // The quantity a write's reply named for a SKU it did not vouch for (skuKey).
    QHash<QString, QString> m_replied;
    // The marks could not be kept: no write goes out.
    mutable bool m_stopped = false;
};
