#pragma once

#include <compare>
#include <optional>

#include <QString>
#include <QVariant>

// A price in whole cents. Prices are parsed from decimal text and written as decimal text,
// never through a double, so no list, sum, export or request shows float noise or loses a
// cent. The database keeps its numeric Money columns: a value bound from here is stored as
// the number 12.3 (readable in any SQLite shell) and reads back as exactly 1230 cents.
//
// Rounding to the cent (a text with more decimals, a stored number between two cents) is
// half away from zero, the rule of SQLite's round(), so that sums taken in SQL through
// sqlCents() and sums taken here agree.
class Money final
{
public:
    // How a price formula ends: two decimals, a whole number (ties to even) or the fraction
    // cut off.
    enum class Rounding { Cents, Whole, Cut };

    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }

    // Decimal text: an optional sign, digits, an optional "." and more digits (at least one
    // digit in all, at most 13 before the "."); blanks around it are ignored. Anything else,
    // an exponent included, gives nothing.
    static std::optional<Money> parse(const QString &text);
    // A database value or a reply's price text: a number, a decimal text or NULL (zero).
    // Other number texts ("1e3") are rounded to the cent; any other text reads as zero.
    static Money fromDatabase(const QVariant &value);

    constexpr qint64 cents() const { return m_cents; }
    // The shortest form, at most two decimals: "12.3", "13", "0.05", "-1.5".
    QString toText() const;
    // The value to bind to a Money column.
    QVariant toDatabase() const { return toText(); }

    // SQL expression for a Money column in whole cents, e.g. for exact sums:
    // "sum(" + Money::sqlCents("price") + ")". `column` must be a fixed name of our own.
    static QString sqlCents(const QString &column);

    // price × multiplier + addend, exact, with the formula's rounding; a negative result is
    // 0. The multiplier and addend are the decimal texts the user typed (up to 9 decimals);
    // nothing when either is not a decimal number.
    static std::optional<Money> applyFormula(Money price, const QString &multiplier,
                                             const QString &addend, Rounding rounding);

    constexpr Money operator+(Money other) const { return Money(m_cents + other.m_cents); }
    constexpr Money operator-(Money other) const { return Money(m_cents - other.m_cents); }
    constexpr Money &operator+=(Money other)
    {
        m_cents += other.m_cents;
        return *this;
    }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 cents)
        : m_cents(cents)
    {
    }

    qint64 m_cents = 0;
};
