#pragma once

#include "store/Money.h"
#include "target/ComparisonCriteria.h"

#include <optional>
#include <utility>
#include <vector>

#include <QList>
#include <QString>

// The rules that decide, line by line, what the comparison list does with a pair of a target
// SKU and a source SKU: whether it is listed, whether it is checked for the uploads, whether its
// source value is held (must not be sent) and why, and whether it is drawn red. The uploads'
// safety rests on these rules, so they take plain values and return a verdict; the list's
// storage and its database reads stay in ComparisonModel.
namespace ComparisonLineRules {

// Why a line's source value must not be sent: a formula that cannot be computed (or a source
// value that cannot be read), or a target row paired with source rows that disagree.
enum Hold : quint8 {
    QuantityUnknown = 1,
    PriceUnknown = 2,
    QuantityConflict = 4,
    PriceConflict = 8,
    QuantityHolds = QuantityUnknown | QuantityConflict,
    PriceHolds = PriceUnknown | PriceConflict,
};

// What of the criteria the rules read, decided once per refresh.
struct Rules
{
    explicit Rules(const ComparisonCriteria &criteria);

    ComparisonDisplay display;
    StockMode stockMode;
    Formulas::Settings formulas;
    // With a custom list its values are shown unchanged.
    bool formulasApply;
    // The quantity filters compare the transformed quantity (not SQL's own rounding).
    bool filterAfterFormula;
};

// The source quantity after the quantity formula, or nothing with the reason in `why`.
std::optional<qint32> transformedQuantity(const Rules &rules, const QString &source, QString *why);
// The source price (a database value) after the price formula, or nothing with the reason.
std::optional<Money> transformedPrice(const Rules &rules, const QVariant &source, QString *why);

// One pair as read, its source values already transformed.
struct Line
{
    qint32 targetQuantity = 0;
    std::optional<qint32> sourceQuantity; // nothing: cannot be computed
    Money targetPrice;
    std::optional<Money> sourcePrice; // nothing: cannot be computed
    bool uploadFlag = false;          // incremental mode: not uploaded yet
};

struct LineVerdict
{
    bool listed = false;
    bool checked = false;
    quint8 holds = 0;
};

// Whether the line is listed, checked and held. A value that cannot be computed is never
// replaced by the raw one: its line is held and never checked for that value's upload.
LineVerdict judgeLine(const Rules &rules, const Line &line);

// The disagreeing source values of a target row paired with several source rows, each as
// "3 / 5", empty where they agree. `values` are the pairs' transformed quantities and prices
// ("?" for one that cannot be computed, an empty price for none).
struct PairingVerdict
{
    QString quantities;
    QString prices;
    quint8 holds() const;
};
PairingVerdict judgePairings(const QList<std::pair<QString, QString>> &values);

// The check marks of the lines of one target row paired with several source rows, in list
// order (`lines`: each line's holds and its check by its own rules): a line whose quantity is
// held is unchecked, and of the agreeing lines only the first checked one stays checked, so the
// target row is sent once.
std::vector<bool> settleChecks(const std::vector<std::pair<quint8, bool>> &lines);

// Whether the line is drawn red: held, or (by the display) its values differ, or in
// incremental mode checked.
bool isRed(quint8 holds, StockMode stockMode, ComparisonDisplay display, bool checked,
           bool priceDiffers, bool quantityDiffers);

// The tool tip's and the uploads' reason for a held quantity or price; empty when not held.
// `note` is the reason a value cannot be computed, `conflict` the disagreeing values.
QString quantityHoldText(quint8 holds, const QString &note, const QString &conflict);
QString priceHoldText(quint8 holds, const QString &note, const QString &conflict);

} // namespace ComparisonLineRules
