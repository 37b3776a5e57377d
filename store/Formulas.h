#pragma once

#include "store/Money.h"

#include <optional>

#include <QSqlDatabase>
#include <QString>

// The quantity and price formulas that turn a source value into the value the comparison list
// shows and the uploads send: value × M + S with a rounding rule, never below 0. The arithmetic
// is exact decimal arithmetic (no binary float), so 19.9 × 1.1 gives 21.89 and the ties of
// "round" are real ties (4.5 gives 4).
namespace Formulas {

// How the quantity formula ends: nearest integer with ties to even, or the fraction cut off
// toward zero.
enum class QuantityRounding { Round, Cut };

struct QuantityFormula
{
    bool enabled = false;
    // The multiplier and addend as their fields display them ("1.00", "0").
    QString multiplier = QStringLiteral("1.00");
    QString addend = QStringLiteral("0");
    QuantityRounding rounding = QuantityRounding::Round;

    bool operator==(const QuantityFormula &) const = default;
};

struct PriceFormula
{
    bool enabled = false;
    QString multiplier = QStringLiteral("1.00");
    QString addend = QStringLiteral("0.00");
    Money::Rounding rounding = Money::Rounding::Cents;

    bool operator==(const PriceFormula &) const = default;
};

struct Settings
{
    QuantityFormula quantity;
    PriceFormula price;

    bool anyEnabled() const { return quantity.enabled || price.enabled; }
    bool operator==(const Settings &) const = default;
};

// q × M + S for a whole source quantity, rounded as asked; a negative result is 0. Nothing
// when M or S is not a decimal text or the result does not fit a 32-bit integer.
std::optional<int> quantity(int sourceQuantity, const QString &multiplier, const QString &addend,
                            QuantityRounding rounding);

// The text the list shows for a source quantity text: unchanged while the formula is off;
// otherwise the formula's result. A text that is no whole number reads as 0, and a formula
// that cannot be computed leaves the text unchanged.
QString applyQuantity(const QuantityFormula &formula, const QString &sourceQuantity);
// The same for a source price text, written in its shortest decimal form ("12.5", "13", "0").
QString applyPrice(const PriceFormula &formula, const QString &sourcePrice);

// The texts the formula tab and the parameter store use.
QString quantityRoundingCaption(QuantityRounding rounding);
QString priceRoundingCaption(Money::Rounding rounding);

// The settings as kept in parameters 30 and 31 ("1;1.50;0;1;0", "0;1.00;0.00;1;0;0").
QString quantityParameterText(const QuantityFormula &formula);
QString priceParameterText(const PriceFormula &formula);

// What a load found.
enum class LoadOutcome {
    Nothing,      // parameter 30 is missing: nothing was loaded
    QuantityOnly, // parameter 31 is missing: the quantity formula was loaded
    Complete,     // both were loaded: the caller clears its changed flag
    Error         // the database could not be read (`error` says why)
};

// Reads parameters 30 and 31 into `settings`, stopping at the first missing one; what is not
// read stays as it was.
LoadOutcome load(QSqlDatabase db, Settings *settings, QString *error = nullptr);
// Writes both parameters (each created with its default first when missing), in one
// transaction. False with the engine's text in `error`.
bool store(QSqlDatabase db, const Settings &settings, QString *error = nullptr);

} // namespace Formulas
