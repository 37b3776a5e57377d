#include "sync/ListingJob.h"

#include "api/ErrorReply.h"
#include "sync/UploadRows.h"

#include <QSqlQuery>

ListingJob::ListingJob(Context context, Action action, bool skipErrors)
    : CheckedRowsJob(std::move(context))
    , m_action(action)
    , m_skipErrors(skipErrors)
{
}

QString ListingJob::noCheckedRowText(Action action)
{
    return action == Action::List ? QStringLiteral("目标店铺没有勾选要上架的宝贝.")
                                  : QStringLiteral("目标店铺没有勾选要下架的宝贝.");
}

QString ListingJob::questionText(Action action)
{
    return action == Action::List ? QStringLiteral("是否要对目标店铺的勾选的宝贝执行商品上架?")
                                  : QStringLiteral("是否要对目标店铺的勾选的宝贝执行商品下架?");
}

QString ListingJob::startCaption() const
{
    return m_action == Action::List ? QStringLiteral("正在执行商品上架...")
                                    : QStringLiteral("正在执行商品下架...");
}

QString ListingJob::completionCaption() const
{
    return m_action == Action::List ? QStringLiteral("完成执行商品上架.")
                                    : QStringLiteral("完成执行商品下架.");
}

QString ListingJob::statusText() const
{
    return m_action == Action::List ? QStringLiteral("销售中") : QStringLiteral("已下架");
}

UploadLine ListingJob::lineFor(int row) const
{
    UploadLine line = commonLine(row);
    line.oldValue = m_rows.targetStatus(row);
    line.newValue = statusText();
    return line;
}

bool ListingJob::handledWithoutRequest(const UploadLine &line)
{
    const QString item = line.account + line.numIid;
    if (!m_handledItems.contains(item)) {
        m_handledItems.insert(item);
        return false;
    }
    // A further row of an item the marketplace refused (and the run skipped) keeps its state.
    if (m_refusedItems.contains(item))
        m_rows.setChecked(line.uniqid, false);
    else
        markDone(line, false);
    return true;
}

ApiCall ListingJob::callFor(const QVariant &unit) const
{
    const UploadLine line = lineOf(unit);
    ++m_summary.sent;
    if (m_action == Action::Delist)
        return {ApiMethod::ItemUpdateDelisting, {{QStringLiteral("num_iid"), line.numIid}}};
    // The item's total over its rows of this account: a shop kept under two account names
    // must not count twice.
    QSqlQuery query(m_context.db);
    query.prepare(QStringLiteral("select sum(num) from TB_Object where num_iid=? and UserID=?"));
    query.addBindValue(line.numIid);
    query.addBindValue(line.account);
    QString total;
    if (query.exec() && query.next() && !query.value(0).isNull())
        total = query.value(0).toString();
    return {ApiMethod::ItemUpdateListing,
            {{QStringLiteral("num_iid"), line.numIid}, {QStringLiteral("num"), total}}};
}

void ListingJob::markDone(const UploadLine &line, bool accepted)
{
    m_rows.setChecked(line.uniqid, false);
    m_rows.setTargetOnSale(line.uniqid, m_action == Action::List);
    auto write = [&] {
        return exec(
            QStringLiteral("update TB_Object set approve_status=? where num_iid=? and UserID=?"),
            {m_action == Action::List ? QStringLiteral("onsale") : QStringLiteral("instock"),
             line.numIid, line.account});
    };
    // The item's change is journalled once, with the row its request was sent for.
    if (accepted)
        writeBack(line, write);
    else
        write();
}

void ListingJob::writeReply(const QVariant &unit, const QString &replyText)
{
    Q_UNUSED(replyText);
    ++m_summary.succeeded;
    markDone(lineOf(unit), true);
}

bool ListingJob::skipFailedUnit(const QVariant &unit, const QString &replyText)
{
    // A refusal of the session or the account refuses every further write alike.
    if (!m_skipErrors || ErrorReply::isTransient(replyText) || ErrorReply::isAccountWide(replyText))
        return false;
    const UploadLine line = lineOf(unit);
    m_refusedItems.insert(line.account + line.numIid);
    m_rows.setChecked(line.uniqid, false);
    removeUnit(unit);
    return true;
}
