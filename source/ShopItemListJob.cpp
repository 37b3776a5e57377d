/*
 * A PipelineJob that pages through the on-sale or inventory list API and inserts items not yet
 * held into TB_URL as own-shop (Tag 1) rows. prepare finds the target group and queues page 1.
 * callFor builds the request for a queued page, writeReply stores that page's items and may queue
 * the next page, and removeUnit takes a page off the queue. ended reacts only to a completed run.
 */
#include "source/ShopItemListJob.h"

#include "api/DebugLog.h"
#include "api/FlatReply.h"
#include "api/ProgressState.h"
#include "session/Prompter.h"
#include "source/ConfiguredItems.h"
#include "store/TextHelpers.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

ShopItemListJob::ShopItemListJob(QSqlDatabase db, Prompter &prompter, DebugLog *log,
                                 ProgressState &panel, Request request, Hooks hooks)
    : m_db(std::move(db))
    , m_prompter(prompter)
    , m_log(log)
    , m_panel(panel)
    , m_request(std::move(request))
    , m_hooks(std::move(hooks))
{
}

QString ShopItemListJob::kindText(int listKind)
{
    return listKind == WarehouseList ? u"仓库中"_s : u"销售中"_s;
}

bool ShopItemListJob::prepare()
{
    const QString kind = kindText(m_request.listKind);
    if (m_request.checkedGroups.isEmpty()) {
        m_prompter.warning(u"使用下载当前店铺"_s + kind +
                           u"列表前,请先选择组.(如果选择多组,将以第一个组为准)"_s);
        return false;
    }
    if (!m_prompter.question(Prompter::defaultCaption(), u"是否下载当前店铺"_s + kind + u"列表?"_s))
        return false;

    // The first ticked name, trimmed, is looked up among the groups of side 1; if no name matches,
    // items go to group 0.
    m_groupId = 0;
    const QString first = Text::trimmed(m_request.checkedGroups.first());
    for (const ItemGroup &group : ConfiguredItems(m_db, 1).groups()) {
        if (group.name == first) {
            m_groupId = group.uniqid;
            break;
        }
    }

    m_caption = u"正在下载当前店铺"_s + kind + u"列表..."_s;
    m_runningTotal = 0;
    m_pages = {1};
    m_pagingLimitReached = false;
    return true;
}

ApiCall ShopItemListJob::callFor(const QVariant &unit) const
{
    ApiCall call;
    call.method = m_request.listKind == WarehouseList ? ApiMethod::ItemsInventoryGet
                                                      : ApiMethod::ItemsOnsaleGet;
    const QString q = Text::trimmed(m_request.condition);
    if (!q.isEmpty())
        call.parameters.append({u"q"_s, q});
    call.parameters.append({u"page_no"_s, QString::number(unit.toInt())});
    call.parameters.append({u"page_size"_s, QString::number(kPageSize)});
    return call;
}

void ShopItemListJob::writeReply(const QVariant &unit, const QString &replyText)
{
    const int page = unit.toInt();
    // Page 1 resets the running count, so a repeated first page does not add to an older total.
    if (page == 1)
        m_runningTotal = 0;
    // Raw text between the tags; it is empty when the reply names no total.
    const QString totalResults =
        Text::between(replyText, u"<total_results>"_s, u"</total_results>"_s);
    const FlatReply::Result flat = FlatReply::flatten(replyText);
    if (flat.hasError() && m_log)
        m_log->appendError(flat.error, {});

    QSqlQuery exists(m_db);
    exists.prepare(u"select 1 from TB_URL where Tag=1 and nick=? and num_iid=? limit 1"_s);
    QSqlQuery insert(m_db);
    insert.prepare(u"insert into TB_URL(Tag,uGroup,nick,approve_status,title,outer_id,num_iid,"
                   u"detail_url) values(1,?,coalesce(?,''),coalesce(?,''),coalesce(?,''),"
                   u"coalesce(?,''),coalesce(?,''),coalesce(?,''))"_s);

    int counted = 0;
    m_db.transaction();
    for (const FlatReply::Item &item : FlatReply::cutItems(FlatReply::joined(flat.lines))) {
        // `title` may follow a nested list, so every part of the item is searched.
        const QString text = item.itemPart + item.skuParts.join(QString());
        const QString numIid = FlatReply::value(text, u"num_iid"_s);
        // The ID becomes a page address: nothing but digits is taken.
        if (!Text::isItemId(numIid))
            continue;
        exists.addBindValue(m_request.currentAccount);
        exists.addBindValue(numIid);
        if (!exists.exec()) {
            if (m_log && m_log->isVisible())
                m_log->appendError(u"sql error:"_s + exists.lastError().text(), exists.lastQuery());
            continue;
        }
        const bool known = exists.next();
        // finish() frees the result so the prepared query can run again for the next item.
        exists.finish();
        if (!known) {
            insert.addBindValue(m_groupId);
            insert.addBindValue(FlatReply::value(text, u"nick"_s));
            insert.addBindValue(FlatReply::value(text, u"approve_status"_s));
            insert.addBindValue(FlatReply::value(text, u"title"_s));
            insert.addBindValue(FlatReply::value(text, u"outer_id"_s));
            insert.addBindValue(numIid);
            // detail_url is the item prefix followed by the digits-only ID.
            insert.addBindValue(m_request.itemPrefix + numIid);
            if (!insert.exec()) {
                if (m_log && m_log->isVisible())
                    m_log->appendError(u"sql error:"_s + insert.lastError().text(),
                                       exists.lastQuery() + u"\r\n"_s + insert.lastQuery());
                continue;
            }
        }
        // counted includes items already held under this nick as well as new inserts; a skipped or
        // failed item makes a full page count fewer than 200.
        ++counted;
    }
    m_db.commit();

    m_runningTotal += counted;
    m_caption = u"正在下载当前店铺"_s + kindText(m_request.listKind) + u"列表...("_s +
                QString::number(m_runningTotal) + u"/"_s + totalResults + u")"_s;
    m_panel.setCaption(m_caption);
    // A full page asks for the next one, but never past the total the reply names, whatever
    // the other side keeps sending, nor past the last page the API serves.
    bool totalIsNumber = false;
    const qint64 total = totalResults.toLongLong(&totalIsNumber);
    // If the total cannot be read, only the full-page test is left. Example: a total of 450 makes
    // pages 1 and 2 full (200 < 450, 400 < 450), and page 3 counts 50, so nothing more is queued.
    const bool moreLeft = !totalIsNumber || qint64(page) * kPageSize < total;
    // At page 100, a full page with more left sets the flag instead of queueing page 101.
    if (counted == kPageSize && moreLeft && page >= kLastPage)
        m_pagingLimitReached = true;
    else if (counted == kPageSize && moreLeft)
        m_pages.append(page + 1);
}

void ShopItemListJob::removeUnit(const QVariant &unit)
{
    // Taking the page off the queue makes firstUnit return the next queued page.
    m_pages.removeOne(unit.toInt());
}

QString ShopItemListJob::progressCaption(int) const
{
    // The percentage is ignored; the caption carries the running count instead.
    return m_caption;
}

void ShopItemListJob::ended(JobOutcome outcome)
{
    // Any outcome other than Completed ends here with no message and no hook.
    if (outcome != JobOutcome::Completed)
        return;
    // The paging-limit warning comes before the completion message.
    if (m_pagingLimitReached)
        m_prompter.warning(tooLongText(m_runningTotal));
    m_prompter.information(u"完成\"下载当前店铺"_s + kindText(m_request.listKind) +
                           u"列表\",请确认."_s);
    if (m_hooks.refreshQuota)
        m_hooks.refreshQuota();
    if (m_hooks.reloadList)
        m_hooks.reloadList();
}
