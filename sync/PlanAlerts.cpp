/*
 * Gathers a sync cycle's alert texts as events are reported and sends them when the cycle ends,
 * one message per alert kind and account, through the sender. Texts are grouped under a
 * kind-and-account key: m_order keeps the keys in the order they first appeared, and m_texts holds
 * each key's texts without repeats. For sold-out alerts, noteSourceBefore must run before the
 * supplier download to snapshot per-item stock, and noteSourceAfter compares against it once.
 * cycleEnded adds the cycle's held and failed steps, sends everything, and empties the state for
 * the next cycle.
 */
#include "sync/PlanAlerts.h"

#include <QDateTime>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Totals `num` over every TB_Source row of an item ID, so an item with several rows counts as one,
// e.g. rows of 2 and 0 give 2. A failed query gives an empty hash.
QHash<QString, int> supplierStock(QSqlDatabase db)
{
    QHash<QString, int> stock;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (query.exec(
            u"select num_iid, sum(num) from TB_Source where num_iid<>'' group by num_iid"_s)) {
        while (query.next())
            stock.insert(query.value(0).toString(), query.value(1).toInt());
    }
    return stock;
}

} // namespace

PlanAlerts::PlanAlerts(QSqlDatabase db, AlertSender &sender)
    : m_db(std::move(db))
    , m_sender(sender)
{
}

void PlanAlerts::note(AlertKind kind, const QString &account, const QString &text, bool first)
{
    // Kinds the sender's settings do not want are dropped here, so they never reach cycleEnded.
    if (!m_sender.settings().wants(kind))
        return;
    const Key key{kind, account};
    // Only a key's first text records its position, so messages go out in the order their first
    // events came.
    if (!m_texts.contains(key))
        m_order.append(key);
    QStringList &texts = m_texts[key];
    // A text already noted for the same kind and account is kept once.
    if (texts.contains(text))
        return;
    if (first)
        texts.prepend(text);
    else
        texts.append(text);
}

void PlanAlerts::noteLinesNotSent(const QString &account, int count)
{
    if (count > 0)
        note(AlertKind::Failed, account,
             u"有 %1 行未发送(源数量无法确定, 或关联的多个源SKU数量不一致), 请用 stocksync "
             "journal 或\"同步记录\"查看."_s.arg(count));
}

void PlanAlerts::noteMissingAccount(const QString &account)
{
    note(AlertKind::Failed, account,
         u"店铺帐号 %1 已不存在(改名或删除), 请在\"设置同步计划\"或用 stocksync config set "
         "plan-accounts 重新选择店铺帐号."_s.arg(account));
}

void PlanAlerts::noteSourceBefore()
{
    // Cleared first, so that with sold-out alerts off, a snapshot from an earlier cycle is never
    // compared.
    m_stockBefore.clear();
    if (m_sender.settings().wants(AlertKind::SoldOut))
        m_stockBefore = supplierStock(m_db);
}

void PlanAlerts::noteSourceAfter(const QString &account)
{
    // An empty snapshot means there is nothing to compare against: the alert was off, the query
    // failed, or the last download had no items.
    if (!m_sender.settings().wants(AlertKind::SoldOut) || m_stockBefore.isEmpty())
        return;
    const QHash<QString, int> now = supplierStock(m_db);
    QStringList ids;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // An item counts only when it had a positive total before and has none now, e.g. 5 then 0.
        // An item that was at 0 before, or is missing from the new totals, is not listed.
        if (it.value() <= 0 && m_stockBefore.value(it.key()) > 0)
            ids.append(it.key());
    }
    m_stockBefore.clear();
    if (ids.isEmpty())
        return;
    // Sorting makes the named titles the same for the same set of items.
    ids.sort();
    QStringList titles;
    QSqlQuery title(m_db);
    title.prepare(u"select title from TB_Source where num_iid=? and title<>'' limit 1"_s);
    for (const QString &id : std::as_const(ids)) {
        // At most kTitlesNamed items are named. With 5 sold-out items, 3 titles are named and " 等"
        // is appended.
        if (titles.size() == kTitlesNamed)
            break;
        title.addBindValue(id);
        // When no row has a non-empty title, the item ID stands in the text instead.
        titles.append(title.exec() && title.next() ? title.value(0).toString() : u"宝贝ID "_s + id);
    }
    QString text = u"供应商有 %1 个宝贝已售罄: %2"_s.arg(ids.size()).arg(titles.join(u"、"_s));
    if (ids.size() > titles.size())
        text += u" 等"_s;
    note(AlertKind::SoldOut, account, text);
}

void PlanAlerts::noteSessionRefused(const QString &account)
{
    note(AlertKind::Session, account,
         u"店铺 %1 的授权(SessionKey)被拒绝或已过期,请重新登录并保存新的授权."_s.arg(account));
}

void PlanAlerts::noteNoSessionKey(const QString &account)
{
    note(AlertKind::Session, account,
         u"店铺 %1 没有保存的授权(SessionKey),请登录并保存授权."_s.arg(account));
}

void PlanAlerts::noteLimited(const QString &account, const QDateTime &until)
{
    note(AlertKind::Limited, account,
         u"接口调用受限,将于 %1 解除; 同步计划在此之前不开始下一轮."_s.arg(
             until.toString(u"HH:mm:ss"_s)));
}

void PlanAlerts::noteUnknownWrites(const QString &account, int count)
{
    if (count > 0)
        note(AlertKind::Unknown, account,
             u"有 %1 个库存写入的结果未知(应答丢失),请在同步日志中核对."_s.arg(count));
}

void PlanAlerts::cycleEnded(const SyncPlanCycle &cycle, const QString &account)
{
    using Result = SyncPlanCycle::StepResult;
    // A held upload is noted as its own kind, with the brake's reasons.
    if (cycle.upload == Result::Held)
        note(AlertKind::Held, account,
             u"同步计划第 %1 轮的上传被刹车拦住: %2"_s.arg(cycle.number).arg(cycle.uploadDetail));
    // The headline first; the reasons noted during the cycle follow it, in the same language
    // (the cycle line's English detail stays in the cycle line).
    if (cycle.upload == Result::Failed)
        note(AlertKind::Failed, account, u"同步计划第 %1 轮: 上传库存失败"_s.arg(cycle.number),
             true);
    // No upload went: the shop's quantities could not be read again first.
    if (cycle.refresh == Result::Failed)
        note(AlertKind::Failed, account,
             u"同步计划第 %1 轮: 读取目标店铺最新库存失败, 未上传"_s.arg(cycle.number), true);
    // Each headline is prepended in turn, so the one noted last comes first. A cycle that failed
    // download, refresh and upload reads download, then refresh, then upload, then the reasons
    // noted earlier.
    if (cycle.download == Result::Failed)
        note(AlertKind::Failed, account,
             u"同步计划第 %1 轮: 下载源宝贝库存数据失败"_s.arg(cycle.number), true);
    // Both members are emptied before sending, so the next cycle starts with no leftover keys.
    const QList<Key> order = std::exchange(m_order, {});
    const QHash<Key, QStringList> texts = std::exchange(m_texts, {});
    // Each key's texts are joined one per line into a single message.
    for (const Key &key : order)
        m_sender.send(AlertSettings::key(key.kind), key.account, texts.value(key).join(u'\n'));
}
