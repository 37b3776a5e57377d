#pragma once

#include "sync/CheckedRowsJob.h"
#include "target/ComparisonCriteria.h"

// The stock upload: one quantity write per checked row of the comparison list. Full mode sets
// the target quantity to the source quantity; incremental mode adds the source quantity to it
// and clears the row's mark of a change not uploaded yet. A transient error reply (with the
// retry option on) or a transport failure waits and sends the same row again; an incremental
// write that failed in transit is sent again only after reading back that it was not executed.
class StockUploadJob final : public CheckedRowsJob
{
public:
    StockUploadJob(Context context, StockMode mode);

    PipelineKind kind() const override { return PipelineKind::StockUpload; }
    ApiCall callFor(const QVariant &unit) const override;
    bool isRepeatUnsafe(const QVariant &unit) const override;
    ApiCall checkCallFor(const QVariant &unit) const override;
    bool tookEffect(const QVariant &unit, const QString &checkReplyText) const override;
    void unitLeftUnresolved(const QVariant &unit) override;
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
    // ended: the row stays checked, and the user should look at the shop before sending it
    // again.
    static QString unresolvedText()
    {
        return QStringLiteral("网络中断,未能确认本次增量是否已生效,请先核对店铺库存再上传");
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
    StockMode m_mode;
    QSqlQuery m_update; // the row's new quantity, prepared once per run
};
