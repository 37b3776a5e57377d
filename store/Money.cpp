/*
 * Converts between decimal text, database values and a signed count of cents, and works out price
 * formulas without floating point. splitDecimal takes text apart for both Money::parse and
 * parseFactor, and digitsValue turns the digit runs into integers whose length the callers bound.
 * Formula factors become 128-bit mantissas over a power of ten, so applyFormula brings them to one
 * scale and divides once with the chosen rounding. Parsing rounds half away from zero; formulas
 * round ties to even.
 */
#include "store/Money.h"

#include "store/TextHelpers.h"

#include <cmath>
#include <limits>

namespace {

// A decimal text taken apart: sign, the digits before and after the ".".
struct DecimalText
{
    bool negative = false;
    QString whole;
    QString fraction;
};

// Accepts ".5", "5." and "+5". Rejects ".", a second "." and a lone sign, because both digit runs
// are then empty. Example: " -12.50" gives negative, whole "12" and fraction "50".
std::optional<DecimalText> splitDecimal(const QString &text)
{
    const QString t = Text::trimmed(text);
    DecimalText d;
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+')) {
        d.negative = t.at(i) == u'-';
        ++i;
    }
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'.' && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            (point ? d.fraction : d.whole).append(c);
        } else {
            return std::nullopt;
        }
    }
    if (d.whole.isEmpty() && d.fraction.isEmpty())
        return std::nullopt;
    return d;
}

// Expects ASCII digits only, which splitDecimal guarantees. An empty run gives 0, as the whole
// part of ".5" needs.
qint64 digitsValue(const QString &digits)
{
    qint64 value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

using Wide = __int128;

// An exponent of zero or below gives 1; callers use at most 9.
Wide powerOfTen(int exponent)
{
    Wide value = 1;
    while (exponent-- > 0)
        value *= 10;
    return value;
}

// n / d for d > 0, the nearest whole number, ties to the even one.
Wide divideTiesToEven(Wide n, Wide d)
{
    const bool negative = n < 0;
    const Wide a = negative ? -n : n;
    Wide q = a / d;
    const Wide r = a % d;
    // Example: 125/10 gives q 12 and r 5, a tie with an even q, so 12; 135/10 gives 14. Working on
    // the magnitude makes -125/10 give -12.
    if (2 * r > d || (2 * r == d && (q % 2) != 0))
        ++q;
    return negative ? -q : q;
}

// A formula factor as mantissa and number of decimals.
struct Factor
{
    // The value is mantissa / 10^scale: "1.25" is 125 with scale 2.
    Wide mantissa = 0;
    int scale = 0;
};

constexpr int kMaxFactorDecimals = 9;
// Thirteen digits stay below 10^15 cents and below 10^22 as a factor mantissa, so both fit in
// qint64 and the 128-bit type.
constexpr int kMaxWholeDigits = 13;

std::optional<Factor> parseFactor(const QString &text)
{
    const auto d = splitDecimal(text);
    if (!d || d->whole.size() > kMaxWholeDigits || d->fraction.size() > kMaxFactorDecimals)
        return std::nullopt;
    Factor f;
    f.scale = int(d->fraction.size());
    // Example: "-0.05" gives whole "0" and fraction "05", so mantissa 5, then -5, with scale 2.
    f.mantissa = Wide(digitsValue(d->whole)) * powerOfTen(f.scale) + digitsValue(d->fraction);
    if (d->negative)
        f.mantissa = -f.mantissa;
    return f;
}

} // namespace

std::optional<Money> Money::parse(const QString &text)
{
    const auto d = splitDecimal(text);
    if (!d || d->whole.size() > kMaxWholeDigits)
        return std::nullopt;
    // Pads or cuts the fraction to two digits: "3" becomes "30". Only the third decimal is looked
    // at below, so "12.345" gives 1235 and "0.0049" gives 0. The sign is applied after rounding,
    // so "-0.005" gives -1.
    const QString cents = (d->fraction + QStringLiteral("00")).left(2);
    qint64 value = digitsValue(d->whole) * 100 + digitsValue(cents);
    // Half away from zero: the first digit beyond the cent decides.
    if (d->fraction.size() > 2 && d->fraction.at(2) >= u'5')
        ++value;
    return Money(d->negative ? -value : value);
}

Money Money::fromDatabase(const QVariant &value)
{
    if (value.isNull())
        return {};
    // The 9.0e18 bound keeps llround inside qint64. Infinity, NaN and larger values read as zero.
    const auto fromDouble = [](double number) {
        const double cents = number * 100;
        if (!std::isfinite(cents) || std::fabs(cents) > 9.0e18)
            return Money();
        return Money(std::llround(cents)); // half away from zero, as SQLite's round()
    };
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integer values are whole currency units.
        return Money(value.toLongLong() * 100);
    default:
        break;
    }
    const QString text = value.toString();
    if (const auto parsed = parse(text))
        return *parsed;
    bool ok = false;
    const double number = Text::trimmed(text).toDouble(&ok);
    return ok ? fromDouble(number) : Money();
}

QString Money::toText() const
{
    const bool negative = m_cents < 0;
    // Negating in unsigned arithmetic also handles the most negative qint64, whose magnitude does
    // not fit in qint64. Example: 1230 gives "12" then ".3"; 5 gives "0" then ".05".
    const quint64 magnitude = negative ? quint64(0) - quint64(m_cents) : quint64(m_cents);
    QString text = negative ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 100);
    const int cents = int(magnitude % 100);
    if (cents != 0) {
        text += u'.';
        text += QChar(u'0' + cents / 10);
        if (cents % 10 != 0)
            text += QChar(u'0' + cents % 10);
    }
    return text;
}

QString Money::sqlCents(const QString &column)
{
    // SQLite works out round(x*100) in floating point and casts it, so a stored 12.3 yields 1230.
    return QStringLiteral("cast(round(%1*100) as integer)").arg(column);
}

std::optional<Money> Money::applyFormula(Money price, const QString &multiplier,
                                         const QString &addend, Rounding rounding)
{
    const auto m = parseFactor(multiplier);
    const auto s = parseFactor(addend);
    if (!m || !s)
        return std::nullopt;
    // Everything in cents over 10^scale: price × M + S × 100.
    const int scale = std::max(m->scale, s->scale);
    // Example: price 1999, multiplier "1.5" (15, scale 1) and addend "0.25" (25, scale 2) give
    // scale 2 and numerator 1999·15·10 + 25·100 = 302350 over 100. Cents rounds the tie 3023.5 to
    // 3024; Whole rounds 30.235 to 30, so 3000; Cut also gives 3000.
    const Wide denominator = powerOfTen(scale);
    const Wide numerator = Wide(price.m_cents) * m->mantissa * powerOfTen(scale - m->scale) +
                           s->mantissa * 100 * powerOfTen(scale - s->scale);
    Wide cents = 0;
    switch (rounding) {
    case Rounding::Cents:
        cents = divideTiesToEven(numerator, denominator);
        break;
    case Rounding::Whole:
        cents = divideTiesToEven(numerator, denominator * 100) * 100;
        break;
    case Rounding::Cut:
        // Integer division truncates toward zero.
        cents = numerator / (denominator * 100) * 100;
        break;
    }
    if (cents < 0)
        return Money();
    if (cents > Wide(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return Money(qint64(cents));
}
