#include "sync/SyncBrake.h"

#include "sync/UploadRows.h"

#include <optional>

namespace {
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString rowName(const BrakeRow &row)
{
    return row.skuId.isEmpty() ? QStringLiteral("宝贝 %1").arg(row.numIid)
                               : QStringLiteral("宝贝 %1 SKU %2").arg(row.numIid, row.skuId);
}
} // namespace

QString BrakeVerdict::text() const
{
    return QStringLiteral("同步保护已暂停本次库存上传:\r\n") + reasons.join(QStringLiteral("\r\n"));
}

namespace SyncBrake {

BrakeVerdict evaluate(const SyncBrakeSettings &settings, const QList<BrakeRow> &rows,
                      const SourceSkuCounts::Counts &counts)
{
    BrakeVerdict verdict;
    if (!settings.enabled)
        return verdict;

    qint64 considered = 0;
    qint64 toZero = 0;
    qint64 bigDrops = 0;
    const BrakeRow *largest = nullptr;
    qint64 largestDrop = 0;
    for (const BrakeRow &row : rows) {
        const std::optional<qint64> after = wholeNumber(row.after);
        if (!after)
            continue;
        ++considered;
        const qint64 before = wholeNumber(row.before).value_or(0);
        if (*after == 0 && before > 0)
            ++toZero;
        const qint64 drop = before - *after;
        if (drop > settings.dropLimit) {
            ++bigDrops;
            if (drop > largestDrop) {
                largestDrop = drop;
                largest = &row;
            }
        }
    }
    if (toZero >= qMax(1, settings.zeroMinimumRows) &&
        toZero * 100 > qint64(settings.zeroPercent) * considered)
        verdict.reasons.append(QStringLiteral("%1 个勾选行中有 %2 个的库存将变为0,超过设定的 %3%.")
                                   .arg(considered)
                                   .arg(toZero)
                                   .arg(settings.zeroPercent));
    if (largest)
        verdict.reasons.append(
            QStringLiteral("有 %1 行的库存将减少超过 %2,最多的是%3:%4 -> %5.")
                .arg(bigDrops)
                .arg(settings.dropLimit)
                .arg(rowName(*largest), largest->before.trimmed(), largest->after.trimmed()));
    if (counts.reference > 0 && counts.latest >= 0 &&
        counts.latest * 100 < qint64(settings.sourcePercent) * counts.reference) {
        verdict.sourceShrank = true;
        verdict.reasons.append(
            QStringLiteral("最近一次源下载只返回了 %1 个SKU,不到上一次 %2 个的 %3%.")
                .arg(counts.latest)
                .arg(counts.reference)
                .arg(settings.sourcePercent));
    }
    return verdict;
}

QList<BrakeRow> checkedRows(const UploadRows &rows, StockMode mode)
{
    QList<BrakeRow> found;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (!rows.isChecked(row))
            continue;
        BrakeRow line{rows.numIid(row).trimmed(), rows.skuId(row).trimmed(),
                      rows.targetQuantity(row), rows.sourceQuantity(row)};
        // Incremental mode adds the source quantity to the shop's.
        if (mode == StockMode::Incremental) {
            const std::optional<qint64> added = wholeNumber(line.after);
            line.after =
                added ? QString::number(wholeNumber(line.before).value_or(0) + *added) : QString();
        }
        found.append(line);
    }
    return found;
}

BrakeVerdict check(QSqlDatabase db, const UploadRows &rows, StockMode mode)
{
    const SyncBrakeSettings settings = SyncBrakeSettings::load(db);
    if (!settings.enabled)
        return {};
    return evaluate(settings, checkedRows(rows, mode), SourceSkuCounts::read(db));
}

void noteDecision(QSqlDatabase db, const BrakeVerdict &verdict, bool wentAhead)
{
    if (verdict.sourceShrank)
        SourceSkuCounts::setLatestHeld(db, !wentAhead);
}

} // namespace SyncBrake
