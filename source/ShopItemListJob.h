#pragma once

#include "api/PipelineJob.h"

#include <functional>

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

class DebugLog;
class Prompter;

// Downloads the logged-in shop's on-sale or warehouse list, 200 items a page, and adds the
// items the own shop's configuration does not hold yet to the first ticked group. A page
// that counted exactly 200 items asks for the next one, up to the total the reply names and
// kLastPage; an item whose ID is not all digits is left out. Runs on the engine's dialog panel.
class ShopItemListJob final : public PipelineJob
{
public:
    enum ListKind { OnSaleList = 0, WarehouseList = 1 };
    static constexpr int kPageSize = 200;
    // The last page the list API serves (its documented limit on page_no × page_size): a
    // longer list stops there, and the user is told, instead of the download failing.
    static constexpr int kLastPage = 100;
    static QString tooLongText(int listed)
    {
        return QStringLiteral("店铺宝贝列表超过接口可分页的上限,只下载了前 %1 件.").arg(listed);
    }

    struct Request
    {
        int listKind = OnSaleList;
        QStringList checkedGroups; // ticked group names of the own shop's configuration
        QString condition;         // the search words; sent as `q` when not blank
        QString currentAccount;    // the logged-in shop's nick
        QString itemPrefix;        // "http://" + item host + "/item.htm?id="
    };

    struct Hooks
    {
        // After a completed download: the quota display and the configuration list.
        std::function<void()> refreshQuota;
        std::function<void()> reloadList;
    };

    // `panel` is where the running count is shown (the engine's dialog panel); `log` may be
    // null. Both must outlive the job.
    ShopItemListJob(QSqlDatabase db, Prompter &prompter, DebugLog *log, ProgressState &panel,
                    Request request, Hooks hooks = {});

    // "销售中" or "仓库中".
    static QString kindText(int listKind);

    PipelineKind kind() const override { return PipelineKind::ShopItemList; }
    bool prepare() override;
    qsizetype unitsLeft() const override { return m_pages.size(); }
    QVariant firstUnit() const override { return m_pages.value(0); }
    ApiCall callFor(const QVariant &unit) const override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    void removeUnit(const QVariant &unit) override;
    QString progressCaption(int percent) const override;
    void ended(JobOutcome outcome) override;

    qint64 groupId() const { return m_groupId; }
    int runningTotal() const { return m_runningTotal; }

private:
    QSqlDatabase m_db;
    Prompter &m_prompter;
    DebugLog *m_log;
    ProgressState &m_panel;
    Request m_request;
    Hooks m_hooks;
    QList<int> m_pages;
    qint64 m_groupId = 0;
    int m_runningTotal = 0;
    bool m_pagingLimitReached = false;
    QString m_caption;
};
