/*
 * Turns source quantity and price texts into displayed values by the stored formulas, and keeps
 * those formulas as semicolon-separated parameters 30 and 31 through ParameterStore. The quantity
 * path reuses the money formula by scaling a whole quantity to cents, so both share one exact
 * decimal rule. The apply functions fall back to the source text whenever a formula is off or
 * cannot be computed. load fills a Settings object field by field and stops at the first missing
 * parameter. store seeds each parameter with its default before writing it, all inside one
 * transaction.
 */
#include "store/Formulas.h"

#include "store/ParameterStore.h"
#include "store/TextHelpers.h"

#include <limits>

#include <QSqlError>

namespace Formulas {

namespace {

// These defaults are written when a parameter is first created: off, multiplier 1, addend 0, then
// the rounding flags. The descriptions name the fields in the same order, so the price default
// selects Cents rounding.
const QString kQuantityDefault = QStringLiteral("0;1;0;1;0");
const QString kQuantityDescription = QStringLiteral("源数量启用;乘数;加数;取整;抹零");
const QString kPriceDefault = QStringLiteral("0;1;0;1;0;0");
const QString kPriceDescription = QStringLiteral("源价格启用;乘数;加数;无;取整;抹零");

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Copies the read error into the optional out-parameter and reports Error, so each early return in
// load stays one line.
LoadOutcome failed(const QString &readError, QString *error)
{
    if (error)
        *error = readError;
    return LoadOutcome::Error;
}

// A missing field reads as empty, so a short stored text never indexes past the list; for example,
// "1;2" gives an empty addend.
QString field(const QStringList &fields, int index)
{
    return index < fields.size() ? fields.at(index) : QString();
}

} // namespace

std::optional<int> quantity(int sourceQuantity, const QString &multiplier, const QString &addend,
                            QuantityRounding rounding)
{
    // A whole quantity is a price of whole units: the exact price formula with whole-number
    // rounding (ties to even) or cut is exactly the quantity formula.
    const auto result = Money::applyFormula(
        Money::fromCents(qint64(sourceQuantity) * 100), multiplier, addend,
        rounding == QuantityRounding::Round ? Money::Rounding::Whole : Money::Rounding::Cut);
    // Whole and Cut rounding leave a multiple of 100 cents, so dividing by 100 is exact. For
    // example, 3 × 1.5 is 450 cents, which Round makes 400 (ties to even), giving 4.
    if (!result || result->cents() / 100 > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(result->cents() / 100);
}

QString applyQuantity(const QuantityFormula &formula, const QString &sourceQuantity)
{
    if (!formula.enabled)
        return sourceQuantity;
    bool ok = false;
    // The text is trimmed first, so " 12 " reads as 12. A non-number counts as 0, so with M 2 and
    // S 5 the text "abc" shows 5.
    const int q = Text::trimmed(sourceQuantity).toInt(&ok);
    const auto result = quantity(ok ? q : 0, formula.multiplier, formula.addend, formula.rounding);
    return result ? QString::number(*result) : sourceQuantity;
}

QString applyPrice(const PriceFormula &formula, const QString &sourcePrice)
{
    if (!formula.enabled)
        return sourcePrice;
    // fromDatabase parses the stored price text. If the formula cannot be computed, the source
    // text is shown unchanged.
    const auto result = Money::applyFormula(Money::fromDatabase(sourcePrice), formula.multiplier,
                                            formula.addend, formula.rounding);
    return result ? result->toText() : sourcePrice;
}

QString quantityRoundingCaption(QuantityRounding rounding)
{
    return rounding == QuantityRounding::Round ? QStringLiteral("取整(四舍五入)")
                                               : QStringLiteral("抹零");
}

QString priceRoundingCaption(Money::Rounding rounding)
{
    switch (rounding) {
    case Money::Rounding::Cents:
        return QStringLiteral("无");
    case Money::Rounding::Whole:
        return QStringLiteral("取整(四舍五入)");
    case Money::Rounding::Cut:
        return QStringLiteral("抹零");
    }
    return {};
}

QString quantityParameterText(const QuantityFormula &formula)
{
    // Writes five fields; the last two flags both come from the one rounding value, so Round ends
    // in "1;0" and Cut in "0;1".
    return QStringList{flag(formula.enabled), formula.multiplier, formula.addend,
                       flag(formula.rounding == QuantityRounding::Round),
                       flag(formula.rounding == QuantityRounding::Cut)}
        .join(u';');
}

QString priceParameterText(const PriceFormula &formula)
{
    // Writes six fields, where exactly one of the last three flags is 1, matching the one rounding
    // value.
    return QStringList{flag(formula.enabled),
                       formula.multiplier,
                       formula.addend,
                       flag(formula.rounding == Money::Rounding::Cents),
                       flag(formula.rounding == Money::Rounding::Whole),
                       flag(formula.rounding == Money::Rounding::Cut)}
        .join(u';');
}

LoadOutcome load(QSqlDatabase db, Settings *settings, QString *error)
{
    ParameterStore parameters(db);
    QString readError;
    // exists() leaves readError empty when the parameter is merely missing, so an empty text
    // separates absence from a read failure; the same holds for parameter 31.
    if (!parameters.exists(30, &readError))
        return readError.isEmpty() ? LoadOutcome::Nothing : failed(readError, error);
    const QStringList quantityFields = parameters.read(30, &readError).split(u';');
    if (!readError.isEmpty())
        return failed(readError, error);
    // The fifth field is not read: "round" unset means "cut".
    settings->quantity.enabled = field(quantityFields, 0) == u"1";
    settings->quantity.multiplier = field(quantityFields, 1);
    settings->quantity.addend = field(quantityFields, 2);
    // Only field 3 decides: anything but "1" there means Cut.
    settings->quantity.rounding =
        field(quantityFields, 3) == u"1" ? QuantityRounding::Round : QuantityRounding::Cut;

    if (!parameters.exists(31, &readError))
        return readError.isEmpty() ? LoadOutcome::QuantityOnly : failed(readError, error);
    const QStringList priceFields = parameters.read(31, &readError).split(u';');
    if (!readError.isEmpty())
        return failed(readError, error);
    settings->price.enabled = field(priceFields, 0) == u"1";
    settings->price.multiplier = field(priceFields, 1);
    settings->price.addend = field(priceFields, 2);
    // The flags are checked in field order, so Cents wins when several are set, and none set means
    // Cut.
    if (field(priceFields, 3) == u"1")
        settings->price.rounding = Money::Rounding::Cents;
    else if (field(priceFields, 4) == u"1")
        settings->price.rounding = Money::Rounding::Whole;
    else
        settings->price.rounding = Money::Rounding::Cut;
    // `error` is cleared only on full success; the partial outcomes leave it as it was.
    if (error)
        error->clear();
    return LoadOutcome::Complete;
}

bool store(QSqlDatabase db, const Settings &settings, QString *error)
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    ParameterStore parameters(db);
    // The && chain stops at the first failing step, which has already set `error`. Each seed runs
    // before its write, so a missing parameter is created with its default and description first.
    const bool ok = parameters.seed(30, kQuantityDefault, kQuantityDescription, error) &&
                    parameters.write(30, quantityParameterText(settings.quantity), error) &&
                    parameters.seed(31, kPriceDefault, kPriceDescription, error) &&
                    parameters.write(31, priceParameterText(settings.price), error);
    if (!ok) {
        // The rollback undoes any seed or write already made, so the two parameters are never left
        // with one formula new and the other old.
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        // A failed commit can leave the transaction open, so the rollback ends it before returning
        // false.
        db.rollback();
        return false;
    }
    return true;
}

} // namespace Formulas
