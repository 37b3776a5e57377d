#include "sync/ListingJob.h"

#include "api/ErrorReply.h"
#include "session/Prompter.h"
#include "sync/StockUploadJob.h"
#include "sync/StockWriteRules.h"
#include "sync/UploadRows.h"

#include <QSqlQuery>

ListingJob::ListingJob(Context context, Action action, bool skipErrors)
    : CheckedRowsJob(std::move(context))
    , m_action(action)
    , m_skipErrors(skipErrors)
    , m_inFlight(m_context.db)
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
    const QString item = itemKey(line);
    if (!m_handledItems.contains(item)) {
        m_handledItems.insert(item);
        return false;
    }
    // A further row of an item not listed (refused and skipped, or gone) keeps its state.
    if (m_refusedItems.contains(item))
        m_rows.setChecked(line.uniqid, false);
    else
        markDone(line, false);
    return true;
}

bool ListingJob::prepare()
{
    // A listing may set an item's quantity: without the marks it could write over one whose
    // answer was lost. Nothing is sent then.
    if (QString error; m_action == Action::List && !m_inFlight.load(&error)) {
        m_prompter.error(QStringLiteral("无法读取上次未确认的库存写入记录,没有上架任何宝贝.\r\n") +
                         error);
        return false;
    }
    if (!CheckedRowsJob::prepare())
        return false;
    readOrHoldCurrentItem();
    return true;
}

void ListingJob::readOrHoldCurrentItem()
{
    while (m_action == Action::List) {
        const QVariant current = CheckedRowsJob::firstUnit();
        if (!current.isValid())
            return;
        const UploadLine first = lineOf(current);
        const auto read = m_quantities.constFind(itemKey(first));
        if (read == m_quantities.cend()) {
            // The item and the next checked items of the account that are not read yet.
            ListingRead batch{first.account, {first.numIid}};
            for (int row = currentRow() + 1;
                 row < m_rows.rowCount() && batch.items.size() < StockUploadJob::kReadLimit;
                 ++row) {
                const QString numIid = m_rows.numIid(row).trimmed();
                if (m_rows.isChecked(row) && m_rows.account(row) == first.account &&
                    !batch.items.contains(numIid) &&
                    !m_quantities.contains(itemKey(first.account, numIid)) &&
                    !m_handledItems.contains(itemKey(first.account, numIid)))
                    batch.items.append(numIid);
            }
            m_pendingRead = batch;
            return;
        }
        if (!read->isEmpty())
            return;
        // Not in the shop's answer: gone. Nothing is sent from the download's value.
        ++m_summary.held;
        m_refusedItems.insert(itemKey(first));
        m_rows.setChecked(first.uniqid, false);
        note(QStringLiteral("item %1 is not listed: %2")
                 .arg(first.numIid, StockUploadJob::goneText()));
        writeBack(
            first, [] { return true; }, notSentText(StockUploadJob::goneText()));
        CheckedRowsJob::removeUnit(current);
    }
}

QVariant ListingJob::firstUnit() const
{
    return m_pendingRead ? QVariant::fromValue(*m_pendingRead) : CheckedRowsJob::firstUnit();
}

void ListingJob::removeUnit(const QVariant &unit)
{
    // After a read the item it was sent for is still to be listed.
    if (!isRead(unit))
        CheckedRowsJob::removeUnit(unit);
    readOrHoldCurrentItem();
}

ApiCall ListingJob::callFor(const QVariant &unit) const
{
    if (isRead(unit)) {
        // The session's shop only: the items of the account the run writes to.
        return {ApiMethod::ItemsSellerListGet,
                {{QStringLiteral("num_iids"), unit.value<ListingRead>().items.join(u',')}}};
    }
    const UploadLine line = lineOf(unit);
    if (m_action == Action::Delist) {
        ++m_summary.sent;
        return {ApiMethod::ItemUpdateDelisting, {{QStringLiteral("num_iid"), line.numIid}}};
    }
    const QString quantity = m_quantities.value(itemKey(line));
    // `num` sets the quantity of an item without SKUs: marked like a stock write that changes
    // nothing, so that a lost answer followed by a change in the shop is read back as unknown.
    // A mark an earlier run left stays for the stock upload to resolve.
    if (line.skuId.isEmpty() && !m_inFlight.markOf(line)) {
        UploadLine marked = line;
        marked.oldValue = marked.newValue = quantity;
        if (QString error; !m_inFlight.mark({marked}, false, m_summary.runId, &error)) {
            note(QStringLiteral("the listing of item %1 could not be marked as in flight: %2")
                     .arg(line.numIid, error));
            m_prompter.error(
                QStringLiteral("无法记录库存写入(宝贝 %1),上架已停止,此宝贝未上架.\r\n")
                    .arg(line.numIid) +
                error);
            m_stopped = true;
            return {};
        }
        m_ownMarks.insert(itemKey(line));
    }
    ++m_summary.sent;
    return {ApiMethod::ItemUpdateListing,
            {{QStringLiteral("num_iid"), line.numIid}, {QStringLiteral("num"), quantity}}};
}

bool ListingJob::clearOwnMark(const UploadLine &line)
{
    if (!m_ownMarks.contains(itemKey(line)))
        return true;
    QString error;
    if (!m_inFlight.clear(line, &error)) {
        note(QStringLiteral("the in-flight mark of item %1 could not be removed: %2")
                 .arg(line.numIid, error));
        return false;
    }
    m_ownMarks.remove(itemKey(line));
    return true;
}

void ListingJob::markDone(const UploadLine &line, bool accepted, const QString &quantity)
{
    m_rows.setChecked(line.uniqid, false);
    m_rows.setTargetOnSale(line.uniqid, m_action == Action::List);
    const bool setsQuantity = !quantity.isEmpty() && line.skuId.isEmpty();
    if (setsQuantity)
        m_rows.setTargetQuantity(line.uniqid, quantity);
    auto write = [&] {
        if (!exec(QStringLiteral(
                      "update TB_Object set approve_status=? where num_iid=? and UserID=?"),
                  {m_action == Action::List ? QStringLiteral("onsale") : QStringLiteral("instock"),
                   line.numIid, line.account}))
            return false;
        if (setsQuantity &&
            !exec(QStringLiteral("update TB_Object set num=? where num_iid=? and UserID=? and "
                                 "trim(sku_id)=''"),
                  {quantity.toLongLong(), line.numIid, line.account}))
            return false;
        return clearOwnMark(line);
    };
    // The item's change is journalled once, with the row its request was sent for.
    if (accepted)
        writeBack(line, write);
    else
        write();
}

void ListingJob::writeReply(const QVariant &unit, const QString &replyText)
{
    if (isRead(unit)) {
        const ListingRead read = unit.value<ListingRead>();
        const StockWriteRules::ReplyQuantities quantities =
            StockWriteRules::ReplyQuantities::read(replyText);
        for (const QString &numIid : read.items) {
            UploadLine item;
            item.numIid = numIid;
            m_quantities.insert(itemKey(read.account, numIid), quantities.of(item));
        }
        m_pendingRead.reset();
        return;
    }
    ++m_summary.succeeded;
    UploadLine line = lineOf(unit);
    QString quantity;
    if (m_action == Action::List) {
        quantity = m_quantities.value(itemKey(line));
        line.newValue = listedText(quantity);
    }
    markDone(line, true, quantity);
}

void ListingJob::noteRefused(const QVariant &unit, const QString &errorText)
{
    // A refused read changed nothing.
    if (isRead(unit))
        return;
    ++m_summary.failed;
    const UploadLine line = lineOf(unit);
    // A service error says nothing of whether the listing was executed: its mark stays, and
    // the next stock upload reads the item back before writing it.
    if (ErrorReply::isTransient(errorText)) {
        writeBack(
            line, [] { return true; }, errorText);
        return;
    }
    writeBack(
        line, [&] { return clearOwnMark(line); }, errorText);
}

bool ListingJob::skipFailedUnit(const QVariant &unit, const QString &replyText)
{
    // A refusal of the session or the account refuses every further write alike; without
    // the read no item can be listed.
    if (isRead(unit) || !m_skipErrors || ErrorReply::isTransient(replyText) ||
        ErrorReply::isAccountWide(replyText))
        return false;
    const UploadLine line = lineOf(unit);
    m_refusedItems.insert(itemKey(line));
    m_rows.setChecked(line.uniqid, false);
    removeUnit(unit);
    return true;
}
