#pragma once

#include "sync/CheckedRowsJob.h"
#include "sync/InFlightWrites.h"
#include "sync/StockWriteRules.h"
#include "target/ComparisonCriteria.h"

// One request of the stock upload: a read of an item's quantities before a sale-safe write,
// a read-back of increments an earlier run left in flight, or a write of one row or of several SKUs
// of one item (one batch call).
struct StockWrite
{
    enum class Step { Read, ReadBack, Write };
    Step step = Step::Write;
    bool incremental = false; // type 2: the values are added to the shop's
    bool batch = false;       // taobao.skus.quantity.update
    // Rows of one item: oldValue is the shop's quantity before the write, newValue the value
    // sent (before a read: the comparison's target quantity and the source quantity).
    QList<UploadLine> lines;
};
Q_DECLARE_METATYPE(StockWrite)

// The stock upload: the checked rows of the comparison list written to the shop. Full mode
// sets the target quantity to the source quantity; incremental mode adds the source quantity to
// it and clears the row's mark of a change not uploaded yet.
//
// The checked SKU rows of one item go out together: in one batch write per `skuBatchLimit`
// SKUs, and in full mode with `saleSafe` after one read of the item's quantities, which turns
// the write of a SKU sold since the comparison into an increment (StockWriteRules). A refused
// batch is sent again SKU by SKU when batchRefusalFallsBack says so. Every SKU of a batch
// gets its own write-back, journal line and failure reason.
//
// A transient error reply (with the retry option on) or a transport failure waits and sends
// the same request again; an incremental write that failed in transit is sent again only
// after reading back that it was not executed. Each increment is marked as in flight in the
// database before it goes out (InFlightWrites); a row an earlier run left marked is read back
// before anything is sent for it, and written back as done when the shop took the increment.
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
    bool tookEffect(const QVariant &unit, const QString &checkReplyText) const override;
    void unitLeftUnresolved(const QVariant &unit) override;
    bool replacedRefusedUnit(const QVariant &unit, const QString &replyText) override;
    void noteRefused(const QVariant &unit, const QString &errorText) override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    void finish(ProgressState &panel) override;

    static QString noCheckedRowText()
    {
        return QStringLiteral("目标店铺没有勾选要更新新库存的宝贝.");
    }
    static QString questionText()
    {
        return QStringLiteral("是否要上传更新目标店铺的宝贝库存数量?");
    }
    // The journal's error text for an incremental write whose answer was lost when the run
    // ended: the row stays checked, and the next run reads the shop back before it sends the
    // increment again.
    static QString unresolvedText()
    {
        return QStringLiteral(
            "网络中断,未能确认本次增量是否已生效;下次上传会先读取店铺库存,已生效的不再重发");
    }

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

private:
    // Builds the requests for the row the run has taken up, with the other checked SKU rows
    // of its item.
    void takeUpCurrentRow();
    // The writes of `lines` (rows of one item): batches of at most the limit, or one each.
    QList<StockWrite> writesOf(const QList<UploadLine> &lines, bool incremental) const;
    // The re-read quantities decide each SKU's write.
    void planWritesAfterRead(const StockWrite &read, const QString &replyText);
    // The read-back of increments left in flight: those the shop took are written back as
    // done, the others sent.
    void planWritesAfterReadBack(const StockWrite &read, const QString &replyText);
    // The line's increment was taken by the shop, which holds `current` now.
    bool tookIncrement(const UploadLine &line, qint64 oldQuantity, const QString &current) const;
    // A mark that cannot be read is noted; the run goes on as it would without marks.
    void loadInFlightMarks();
    ApiCall readCallFor(const UploadLine &line) const;
    // The row's write-back and journal line after the shop took `quantity`.
    void writeBackAccepted(UploadLine line, const QString &quantity, bool incremental);
    // `answerLost`: whether the shop took the write is unknown, so its in-flight mark stays.
    void writeBackFailed(const UploadLine &line, bool incremental, const QString &error,
                         bool answerLost);
    static StockWrite writeOf(const QVariant &unit) { return unit.value<StockWrite>(); }

    StockMode m_mode;
    StockWriteOptions m_options;
    QList<StockWrite> m_queue; // the requests of the row taken up, first in flight
    int m_groupRows = 0;       // rows taken up with it
    bool m_journalIncremental = false;
    QSqlQuery m_update; // the row's new quantity, prepared once per run
    mutable InFlightWrites m_inFlight;
};
