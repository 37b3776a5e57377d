#include "sync/PriceUploadJob.h"

#include "api/ErrorReply.h"
#include "session/Prompter.h"
#include "store/Money.h"
#include "sync/UploadRows.h"

#include <QSqlQuery>

PriceUploadJob::PriceUploadJob(Context context, bool skipErrors)
    : CheckedRowsJob(std::move(context))
    , m_skipErrors(skipErrors)
{
}

UploadLine PriceUploadJob::lineFor(int row) const
{
    UploadLine line = commonLine(row);
    line.skuProperties = m_rows.skuProperties(row).trimmed();
    line.oldValue = m_rows.targetPrice(row);
    line.newValue = m_rows.sourcePrice(row);
    return line;
}

int PriceUploadJob::count(const UploadLine &line, const QString *price) const
{
    QSqlQuery query(m_context.db);
    QString sql =
        QStringLiteral("select count(*) from TB_Object where num<>0 and num_iid=? and UserId=?");
    if (price)
        sql += QStringLiteral(" and ") + Money::sqlCents(QStringLiteral("price")) +
               QStringLiteral("=?");
    query.prepare(sql);
    query.addBindValue(line.numIid);
    query.addBindValue(line.account);
    if (price)
        query.addBindValue(Money::parse(*price).value_or(Money()).cents());
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toInt();
}

ApiCall PriceUploadJob::callFor(const QVariant &unit) const
{
    const UploadLine line = lineOf(unit);
    ++m_summary.sent;
    // The row is unchecked when its request goes; a run that stops on it leaves it so.
    if (m_summary.sent > 1)
        m_rows.setChecked(line.uniqid, false);
    if (line.skuProperties.isEmpty()) {
        return {
            ApiMethod::ItemPriceUpdate,
            {{QStringLiteral("num_iid"), line.numIid}, {QStringLiteral("price"), line.newValue}}};
    }
    ApiCall call{ApiMethod::ItemSkuUpdate,
                 {{QStringLiteral("num_iid"), line.numIid},
                  {QStringLiteral("properties"), line.skuProperties},
                  {QStringLiteral("price"), line.newValue}}};
    // The marketplace takes an SKU price only within 10 % of the main price: an item of
    // several SKUs in stock gets its main price with it, the current one when other SKUs
    // share it, the new one otherwise.
    if (count(line, nullptr) >= 2) {
        const QString itemPrice = count(line, &line.oldValue) > 1 ? line.oldValue : line.newValue;
        call.parameters.append({QStringLiteral("item_price"), itemPrice});
    }
    return call;
}

void PriceUploadJob::writeReply(const QVariant &unit, const QString &replyText)
{
    Q_UNUSED(replyText);
    const UploadLine line = lineOf(unit);
    ++m_summary.succeeded;
    m_rows.setChecked(line.uniqid, false);
    m_rows.setTargetPrice(line.uniqid, line.newValue);
    const Money price = Money::parse(line.newValue).value_or(Money());
    writeBack(line, [&] {
        return exec(QStringLiteral("update TB_Object set Price=? where num_iid=? and Uniqid=?"),
                    {price.toDatabase(), line.numIid, line.uniqid});
    });
}

bool PriceUploadJob::skipFailedUnit(const QVariant &unit, const QString &replyText)
{
    const UploadLine line = lineOf(unit);
    // The short authorisation a price needs (42) is missing for every row alike, and a refusal
    // of the session or the account refuses every further write: the run stops with one
    // message (the engine's, which says to get the short authorisation).
    if (!m_skipErrors || ErrorReply::isTransient(replyText) ||
        ErrorReply::isAccountWide(replyText) || ErrorReply::code(replyText) == 42)
        return false;
    m_rows.setChecked(line.uniqid, false);
    removeUnit(unit);
    return true;
}
