/*
 * Applies the comparison's formulas and display rules to single lines and to lines that share one
 * target row. The transformed functions turn raw source values into a formula result or a reason.
 * judgeLine uses those results to decide listing, check and holds. judgePairings and settleChecks
 * then adjust a target row paired with several source rows, and isRed and the hold texts read the
 * stored outcome for display.
 */
#include "target/ComparisonLineRules.h"

#include "store/TextHelpers.h"
#include "target/ComparisonQuery.h"

#include <limits>

#include <QStringList>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace ComparisonLineRules {

Rules::Rules(const ComparisonCriteria &criteria)
    : display(criteria.display)
    , stockMode(criteria.stockMode)
    , formulas(criteria.formulas)
    , formulasApply(!criteria.usesCustomList())
    , filterAfterFormula(ComparisonQuery::filtersQuantityAfterFormula(criteria))
{
}

std::optional<qint32> transformedQuantity(const Rules &rules, const QString &source, QString *why)
{
    bool ok = false;
    // Parsed as 64-bit first, so a value outside qint32, e.g. 3000000000, is held rather than
    // wrapped.
    const qint64 raw = Text::trimmed(source).toLongLong(&ok);
    if (!ok || raw < std::numeric_limits<qint32>::min() ||
        raw > std::numeric_limits<qint32>::max()) {
        *why = u"源数量无法读取(%1),该行不上传库存"_s.arg(source);
        return std::nullopt;
    }
    const Formulas::QuantityFormula &formula = rules.formulas.quantity;
    if (!rules.formulasApply || !formula.enabled)
        return qint32(raw);
    if (const auto result =
            Formulas::quantity(int(raw), formula.multiplier, formula.addend, formula.rounding))
        return *result;
    *why = u"数量公式无法计算(%1 × %2 + %3),该行不上传库存"_s.arg(source, formula.multiplier,
                                                                  formula.addend);
    return std::nullopt;
}

std::optional<Money> transformedPrice(const Rules &rules, const QVariant &source, QString *why)
{
    const Money raw = Money::fromDatabase(source);
    const Formulas::PriceFormula &formula = rules.formulas.price;
    if (!rules.formulasApply || !formula.enabled)
        return raw;
    if (const auto result =
            Money::applyFormula(raw, formula.multiplier, formula.addend, formula.rounding))
        return *result;
    *why = u"价格公式无法计算(%1 × %2 + %3),该行不上传价格"_s.arg(raw.toText(), formula.multiplier,
                                                                  formula.addend);
    return std::nullopt;
}

LineVerdict judgeLine(const Rules &rules, const Line &line)
{
    // A source quantity that cannot be computed counts as differing.
    const bool quantityDiffers =
        !line.sourceQuantity || *line.sourceQuantity != line.targetQuantity;
    LineVerdict verdict;
    // In the differences view a line with 0 on both sides is never listed, whether or not
    // filtering happens after the formula.
    if (rules.display == ComparisonDisplay::QuantityDiffers && line.sourceQuantity &&
        *line.sourceQuantity == 0 && line.targetQuantity == 0)
        return verdict;
    // The differences view keeps only differing lines, and any other display keeps only agreeing
    // ones; e.g. source 5 against target 5 leaves the differences view.
    if (rules.filterAfterFormula &&
        quantityDiffers != (rules.display == ComparisonDisplay::QuantityDiffers))
        return verdict;
    verdict.listed = true;
    if (!line.sourceQuantity)
        verdict.holds |= QuantityUnknown;
    if (!line.sourcePrice)
        verdict.holds |= PriceUnknown;
    const bool priceList = rules.display == ComparisonDisplay::PriceList;
    // Incremental mode checks by the stored upload flag; otherwise the price list checks differing
    // prices and other displays differing quantities.
    if (rules.stockMode == StockMode::Incremental)
        verdict.checked = line.uploadFlag;
    else if (priceList)
        verdict.checked = line.sourcePrice != line.targetPrice;
    else
        verdict.checked = quantityDiffers;
    // A line held for the value its display uploads is unchecked, whatever was chosen above.
    if (verdict.holds & (priceList ? PriceUnknown : QuantityUnknown))
        verdict.checked = false;
    return verdict;
}

quint8 PairingVerdict::holds() const
{
    return quint8((quantities.isEmpty() ? 0 : QuantityConflict) |
                  (prices.isEmpty() ? 0 : PriceConflict));
}

PairingVerdict judgePairings(const QList<std::pair<QString, QString>> &values)
{
    QStringList quantities;
    QStringList prices;
    // Duplicates collapse in first-seen order; an empty price is not counted, while "?" counts as
    // one more distinct value.
    for (const auto &[quantity, price] : values) {
        if (!quantities.contains(quantity))
            quantities.append(quantity);
        if (!price.isEmpty() && !prices.contains(price))
            prices.append(price);
    }
    PairingVerdict verdict;
    // Two or more distinct values make a conflict: quantities 3, 3, 5 give "3 / 5", while 3, 3
    // leave it empty.
    if (quantities.size() > 1)
        verdict.quantities = quantities.join(u" / "_s);
    if (prices.size() > 1)
        verdict.prices = prices.join(u" / "_s);
    return verdict;
}

std::vector<bool> settleChecks(const std::vector<std::pair<quint8, bool>> &lines)
{
    std::vector<bool> checks;
    checks.reserve(lines.size());
    // Once one line stays checked, every later line is unchecked: (checked, checked, unchecked)
    // gives (true, false, false).
    bool oneChecked = false;
    for (const auto &[holds, checked] : lines) {
        // Held, or agreeing with a line already checked: the target row is sent once.
        const bool stays = checked && !(holds & QuantityConflict) && !oneChecked;
        checks.push_back(stays);
        oneChecked = oneChecked || stays;
    }
    return checks;
}

bool isRed(quint8 holds, StockMode stockMode, ComparisonDisplay display, bool checked,
           bool priceDiffers, bool quantityDiffers)
{
    if (holds & (QuantityHolds | PriceHolds))
        return true;
    if (stockMode == StockMode::Incremental)
        return checked;
    if (display == ComparisonDisplay::PriceList)
        return priceDiffers;
    return quantityDiffers;
}

QString quantityHoldText(quint8 holds, const QString &note, const QString &conflict)
{
    // An unknown value takes precedence over a conflict, so the slot's own note is shown.
    if (holds & QuantityUnknown)
        return note;
    if (holds & QuantityConflict)
        return u"该SKU关联了多个源SKU,源数量不一致(%1),未上传库存,请核对关联值"_s.arg(conflict);
    return {};
}

QString priceHoldText(quint8 holds, const QString &note, const QString &conflict)
{
    if (holds & PriceUnknown)
        return note;
    if (holds & PriceConflict)
        return u"该SKU关联了多个源SKU,源价格不一致(%1),未上传价格,请核对关联值"_s.arg(conflict);
    return {};
}

} // namespace ComparisonLineRules
