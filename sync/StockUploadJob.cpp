#include "sync/StockUploadJob.h"

#include "sync/UploadRows.h"

#include <QXmlStreamReader>

StockUploadJob::StockUploadJob(Context context, StockMode mode)
    : CheckedRowsJob(std::move(context))
    , m_mode(mode)
    , m_update(m_context.db)
{
}

QString StockUploadJob::journalMode() const
{
    return m_mode == StockMode::Incremental ? QStringLiteral("增量") : QStringLiteral("全量");
}

QString StockUploadJob::newQuantity(StockMode mode, const QString &target, const QString &sent)
{
    if (mode == StockMode::Full)
        return sent;
    return QString::number(target.trimmed().toLongLong() + sent.trimmed().toLongLong());
}

UploadLine StockUploadJob::lineFor(int row) const
{
    UploadLine line = commonLine(row);
    line.oldValue = m_rows.targetQuantity(row);
    line.newValue = m_rows.sourceQuantity(row);
    return line;
}

ApiCall StockUploadJob::callFor(const QVariant &unit) const
{
    const UploadLine line = lineOf(unit);
    ++m_summary.sent;
    ApiCall call{ApiMethod::ItemQuantityUpdate,
                 {{QStringLiteral("num_iid"), line.numIid},
                  {QStringLiteral("quantity"), line.newValue},
                  {QStringLiteral("type"),
                   m_mode == StockMode::Incremental ? QStringLiteral("2") : QStringLiteral("1")}}};
    if (!line.skuId.isEmpty())
        call.parameters.append({QStringLiteral("sku_id"), line.skuId});
    return call;
}

bool StockUploadJob::isRepeatUnsafe(const QVariant &unit) const
{
    Q_UNUSED(unit);
    return m_mode == StockMode::Incremental;
}

ApiCall StockUploadJob::checkCallFor(const QVariant &unit) const
{
    const UploadLine line = lineOf(unit);
    // An item without SKUs keeps its quantity in the item itself.
    const ApiMethod method =
        line.skuId.isEmpty() ? ApiMethod::ItemsSellerListGet : ApiMethod::ItemSkusGet;
    return {method, {{QStringLiteral("num_iids"), line.numIid}}};
}

bool StockUploadJob::tookEffect(const QVariant &unit, const QString &checkReplyText) const
{
    const UploadLine line = lineOf(unit);
    // The SKU's quantity, or the item's num for an item without SKUs.
    const QString element = line.skuId.isEmpty() ? QStringLiteral("item") : QStringLiteral("sku");
    const QString idName =
        line.skuId.isEmpty() ? QStringLiteral("num_iid") : QStringLiteral("sku_id");
    const QString quantityName =
        line.skuId.isEmpty() ? QStringLiteral("num") : QStringLiteral("quantity");
    const QString wantedId = line.skuId.isEmpty() ? line.numIid : line.skuId;

    QXmlStreamReader reader(checkReplyText);
    QString id;
    QString quantity;
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == element) {
                depth = 1;
                id.clear();
                quantity.clear();
            } else if (depth == 1 && reader.name() == idName) {
                id = reader.readElementText().trimmed();
            } else if (depth == 1 && reader.name() == quantityName) {
                quantity = reader.readElementText().trimmed();
            } else if (depth >= 1) {
                ++depth;
            }
        } else if (reader.isEndElement() && depth >= 1) {
            if (--depth == 0 && id == wantedId) {
                const bool unchanged = quantity == line.oldValue.trimmed();
                note(QStringLiteral("read back after a failed incremental write: item %1, SKU "
                                    "%2 holds %3, held %4 before")
                         .arg(line.numIid, line.skuId, quantity, line.oldValue));
                return !unchanged;
            }
        }
    }
    // Not found: the write cannot have taken effect on it; sending it again gets the
    // marketplace's own answer.
    return false;
}

void StockUploadJob::unitLeftUnresolved(const QVariant &unit)
{
    const UploadLine line = lineOf(unit);
    note(QStringLiteral("the incremental write of item %1, SKU %2 (%3) failed in transit and was "
                        "not read back before the run ended: whether the shop took it is unknown")
             .arg(line.numIid, line.skuId, line.newValue));
    writeBack(
        line, [] { return true; }, unresolvedText());
}

void StockUploadJob::writeReply(const QVariant &unit, const QString &replyText)
{
    Q_UNUSED(replyText);
    UploadLine line = lineOf(unit);
    const QString quantity = newQuantity(m_mode, line.oldValue, line.newValue);
    ++m_summary.succeeded;
    m_rows.setChecked(line.uniqid, false);
    m_rows.setTargetQuantity(line.uniqid, quantity);
    line.newValue = quantity;
    writeBack(line, [&] {
        // The mark of a change not uploaded yet is cleared, or a rebuild in incremental mode
        // would check (and add) the row again.
        return exec(m_update,
                    m_mode == StockMode::Incremental
                        ? QStringLiteral("update TB_Object set bcheck=0, num=? where Uniqid=?")
                        : QStringLiteral("update TB_Object set num=? where Uniqid=?"),
                    {quantity.toLongLong(), line.uniqid});
    });
}

void StockUploadJob::finish(ProgressState &panel)
{
    finishRun(panel);
}
