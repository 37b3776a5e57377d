#pragma once

#include "sync/CheckedRowsJob.h"

// The price upload: per checked row an SKU price write (with the item's main price when the
// item has two or more SKUs in stock) or an item price write. Needs a session with the price
// permission; without it every row says so and stays as it was. No retry.
class PriceUploadJob final : public CheckedRowsJob
{
public:
    // `skipErrors`: the option "执行失败时,跳过错误".
    PriceUploadJob(Context context, bool skipErrors);

    PipelineKind kind() const override { return PipelineKind::PriceUpload; }
    ApiCall callFor(const QVariant &unit) const override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    bool skipFailedUnit(const QVariant &unit, const QString &replyText) override;
    void finish(ProgressState &panel) override { finishRun(panel); }

    static QString noCheckedRowText()
    {
        return QStringLiteral("目标店铺没有勾选要更新价格的宝贝.");
    }
    static QString questionText()
    {
        return QStringLiteral("是否要对目标店铺的勾选的宝贝执行商品更新价格?\r\n"
                              "(提示:淘宝规定,SKU价格只能在主价格的上下10%,否则无法更改)");
    }

protected:
    QString noCheckedRowWarning() const override { return noCheckedRowText(); }
    QString question() const override { return questionText(); }
    bool asksInPlan() const override { return true; }
    QString startCaption() const override { return QStringLiteral("正在执行商品更新价格..."); }
    QString stepCaption() const override { return QStringLiteral("正在执行商品更新价格..."); }
    QString completionCaption() const override { return QStringLiteral("完成执行商品更新价格."); }
    UploadLine lineFor(int row) const override;
    SyncJournalEntry::Field journalField() const override { return SyncJournalEntry::Field::Price; }

private:
    // In-stock rows of the item in the account, and those of them at `price`.
    int count(const UploadLine &line, const QString *price) const;

    bool m_skipErrors;
};
