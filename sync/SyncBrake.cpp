/*
 * Decides whether a stock, price or delisting upload is held back before it runs, by testing the
 * checked rows of the upload list against the thresholds in SyncBrakeSettings. The check functions
 * read settings and rows, turn each checked row into a BrakeRow of before and after values, and
 * hand them to the matching evaluate function. That returns a BrakeVerdict whose reasons stay
 * empty when no rule trips. Worst keeps the largest single change of a rule while counting every
 * row over its limit, and noteDecision records afterwards whether a run flagged for a shrunk
 * source went ahead.
 */
#include "sync/SyncBrake.h"

#include "store/Money.h"
#include "sync/UploadRows.h"

#include <optional>

#include <QSet>
#include <QSqlQuery>

namespace {
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    // Spaces around the number are allowed; any other text gives no value.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString rowName(const BrakeRow &row)
{
    return row.skuId.isEmpty() ? QStringLiteral("宝贝 %1").arg(row.numIid)
                               : QStringLiteral("宝贝 %1 SKU %2").arg(row.numIid, row.skuId);
}

// More than `percent` % of `considered`, and at least `minimum` rows.
bool exceedsShare(qint64 found, qint64 considered, int percent, int minimum)
{
    // Example: 3 of 10 rows with percent 25 and minimum 2: 3 ≥ 2 and 300 > 250, so it trips; 2 of
    // 10 would not, as 200 ≤ 250.
    return found > 0 && found >= qMax(1, minimum) && found * 100 > qint64(percent) * considered;
}

// The largest of some rows by a measure, with the count of rows over the limit.
struct Worst
{
    const BrakeRow *row = nullptr;
    qint64 measure = 0;
    qint64 count = 0;

    void note(const BrakeRow &candidate, qint64 value)
    {
        ++count;
        // Ties keep the earlier row; the pointer refers into the caller's row list and is read
        // only while that list lives.
        if (!row || value > measure) {
            row = &candidate;
            measure = value;
        }
    }
};
} // namespace

QString BrakeVerdict::text() const
{
    // The run's name heads the text and each reason follows on its own CRLF-separated line.
    return QStringLiteral("同步保护已暂停本次") + run + QStringLiteral(":\r\n") +
           reasons.join(QStringLiteral("\r\n"));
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
    Worst drops;
    Worst rises;
    qint64 grown = 0;
    qint64 shrunk = 0;
    // A factor below 2 would count every unchanged row as grown, so it is raised to 2. With factor
    // 3, 4 → 12 counts as grown, 9 → 3 as shrunk, 9 → 4 as neither.
    const qint64 factor = qMax(2, settings.jumpFactor);
    for (const BrakeRow &row : rows) {
        const std::optional<qint64> after = wholeNumber(row.after);
        // Rows whose new quantity is not a whole number are skipped and not counted in considered;
        // a before that does not parse counts as 0.
        if (!after)
            continue;
        ++considered;
        const qint64 before = wholeNumber(row.before).value_or(0);
        if (*after == 0 && before > 0)
            ++toZero;
        // Example: with dropLimit 50, 120 → 60 drops by 60 and counts; 120 → 80 does not.
        if (before - *after > settings.dropLimit)
            drops.note(row, before - *after);
        if (*after - before > settings.riseLimit)
            rises.note(row, *after - before);
        // A factor needs a quantity to multiply: rows from 0 (a restock) and to 0 (the zero
        // rule) are left to the other rules.
        if (before > 0 && *after >= before * factor)
            ++grown;
        else if (before > 0 && *after > 0 && *after * factor <= before)
            ++shrunk;
    }
    // The same test as exceedsShare; only rows that had stock and go to 0 count, so 0 → 0 does
    // not.
    if (toZero >= qMax(1, settings.minimumRows) &&
        toZero * 100 > qint64(settings.zeroPercent) * considered)
        verdict.reasons.append(QStringLiteral("%1 个勾选行中有 %2 个的库存将变为0,超过设定的 %3%.")
                                   .arg(considered)
                                   .arg(toZero)
                                   .arg(settings.zeroPercent));
    if (drops.row)
        verdict.reasons.append(
            QStringLiteral("有 %1 行的库存将减少超过 %2,最多的是%3:%4 -> %5.")
                .arg(drops.count)
                .arg(settings.dropLimit)
                .arg(rowName(*drops.row), drops.row->before.trimmed(), drops.row->after.trimmed()));
    if (rises.row)
        verdict.reasons.append(
            QStringLiteral("有 %1 行的库存将增加超过 %2,最多的是%3:%4 -> %5.")
                .arg(rises.count)
                .arg(settings.riseLimit)
                .arg(rowName(*rises.row), rises.row->before.trimmed(), rises.row->after.trimmed()));
    if (exceedsShare(grown, considered, settings.jumpPercent, settings.minimumRows))
        verdict.reasons.append(
            QStringLiteral("%1 个勾选行中有 %2 个的库存将增至原来的 %3 倍或以上,超过设定的 %4%.")
                .arg(considered)
                .arg(grown)
                .arg(factor)
                .arg(settings.jumpPercent));
    if (exceedsShare(shrunk, considered, settings.jumpPercent, settings.minimumRows))
        verdict.reasons.append(
            QStringLiteral("%1 个勾选行中有 %2 个的库存将降至原来的 1/%3 或以下,超过设定的 %4%.")
                .arg(considered)
                .arg(shrunk)
                .arg(factor)
                .arg(settings.jumpPercent));
    // A reference of 0 or a negative latest skips this rule. Example: reference 1000,
    // sourcePercent 50, latest 400 gives 40000 < 50000, so sourceShrank is set for noteDecision.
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

BrakeVerdict evaluatePrices(const SyncBrakeSettings &settings, const QList<BrakeRow> &rows)
{
    BrakeVerdict verdict;
    verdict.run = QStringLiteral("价格上传");
    if (!settings.enabled)
        return verdict;
    qint64 considered = 0;
    qint64 changedMuch = 0;
    Worst low; // by how far below the floor, in hundredths of a percent
    for (const BrakeRow &row : rows) {
        const std::optional<Money> after = Money::parse(row.after.trimmed());
        if (!after)
            continue;
        ++considered;
        const qint64 before = Money::parse(row.before.trimmed()).value_or(Money()).cents();
        const qint64 now = after->cents();
        // A new price of 0 or below counts as the full 10000 (100 %) below, whatever the before.
        if (now <= 0) {
            low.note(row, 10000);
        } else if (before > 0 && now * 100 < before * settings.priceFloorPercent) {
            // Example: before 1000 cents, now 300, floor 50: 30000 < 50000, so the measure is
            // 10000 − 3000 = 7000, that is 70.00 % below.
            low.note(row, 10000 - now * 10000 / before);
        }
        // Only rows with a positive before price can count; with a 10 % limit, 1000 → 1101 trips
        // (10100 > 10000) but 1000 → 1100 does not.
        if (before > 0 && qAbs(now - before) * 100 > before * settings.priceChangePercent)
            ++changedMuch;
    }
    if (low.row)
        verdict.reasons.append(
            QStringLiteral("有 %1 行的新价格低于现价的 %2% 或为0,最低的是%3:%4 -> %5.")
                .arg(low.count)
                .arg(settings.priceFloorPercent)
                .arg(rowName(*low.row), low.row->before.trimmed(), low.row->after.trimmed()));
    if (exceedsShare(changedMuch, considered, settings.priceRowsPercent, settings.minimumRows))
        verdict.reasons.append(
            QStringLiteral("%1 个勾选行中有 %2 个的价格变化超过 %3%,超过设定的 %4%.")
                .arg(considered)
                .arg(changedMuch)
                .arg(settings.priceChangePercent)
                .arg(settings.priceRowsPercent));
    return verdict;
}

BrakeVerdict evaluateDelisting(const SyncBrakeSettings &settings, int delisted, int onSale)
{
    BrakeVerdict verdict;
    verdict.run = QStringLiteral("商品下架");
    if (settings.enabled &&
        exceedsShare(delisted, onSale, settings.delistPercent, settings.minimumRows))
        verdict.reasons.append(QStringLiteral("本次将下架 %1 个宝贝,在售的共 %2 个,超过设定的 %3%.")
                                   .arg(delisted)
                                   .arg(onSale)
                                   .arg(settings.delistPercent));
    return verdict;
}

QList<BrakeRow> checkedRows(const UploadRows &rows, StockMode mode)
{
    QList<BrakeRow> found;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (!rows.isChecked(row))
            continue;
        // The shop's quantity is the before and the source quantity the after.
        BrakeRow line{rows.numIid(row).trimmed(), rows.skuId(row).trimmed(),
                      rows.targetQuantity(row), rows.sourceQuantity(row)};
        // Incremental mode adds the source quantity to the shop's.
        if (mode == StockMode::Incremental) {
            const std::optional<qint64> added = wholeNumber(line.after);
            // Example: before 5 and source 3 give after 8; a source that is not a whole number
            // leaves after empty, so evaluate skips the row.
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
    // Returns before the rows or the source counts are read when the brake is off.
    if (!settings.enabled)
        return {};
    return evaluate(settings, checkedRows(rows, mode), SourceSkuCounts::read(db));
}

BrakeVerdict checkPrices(QSqlDatabase db, const UploadRows &rows)
{
    QList<BrakeRow> found;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.isChecked(row))
            found.append({rows.numIid(row).trimmed(), rows.skuId(row).trimmed(),
                          rows.targetPrice(row), rows.sourcePrice(row)});
    }
    return evaluatePrices(SyncBrakeSettings::load(db), found);
}

BrakeVerdict checkDelisting(QSqlDatabase db, const UploadRows &rows, const QString &account)
{
    QSet<QString> items;
    for (int row = 0; row < rows.rowCount(); ++row) {
        // Keyed by account and item id, so the SKU rows of one item count once; only rows the list
        // shows as on sale count.
        if (rows.isChecked(row) && rows.targetStatus(row) == QStringLiteral("销售中"))
            items.insert(rows.account(row) + u'\n' + rows.numIid(row).trimmed());
    }
    QSqlQuery onSale(db);
    onSale.prepare(QStringLiteral("select count(distinct num_iid) from TB_Object where UserID=? "
                                  "and trim(approve_status)='onsale'"));
    onSale.addBindValue(account);
    // A query that fails or returns no row counts 0 items on sale.
    const int listed = onSale.exec() && onSale.next() ? onSale.value(0).toInt() : 0;
    return evaluateDelisting(SyncBrakeSettings::load(db), int(items.size()), listed);
}

void noteDecision(QSqlDatabase db, const BrakeVerdict &verdict, bool wentAhead)
{
    // Only a verdict that tripped the source-shrink rule is recorded; the latest count is held
    // when the run did not go ahead.
    if (verdict.sourceShrank)
        SourceSkuCounts::setLatestHeld(db, !wentAhead);
}

} // namespace SyncBrake
