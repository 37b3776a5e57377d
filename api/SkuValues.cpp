/*
 * Parses SKU numbers strictly: each trims blanks, then needs a whole-string pattern match before
 * converting, so signs, exponents, inner blanks and empty text give nullopt.
 */
#include "api/SkuValues.h"

#include "store/TextHelpers.h"

#include <limits>

#include <QRegularExpression>

namespace SkuValues {

std::optional<int> quantity(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,10}$"));
    const QString trimmed = Text::trimmed(text);
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    const qlonglong value = trimmed.toLongLong();
    // Ten digits can pass int: 9999999999 is read as a long long and refused here, while
    // 2147483647 is returned.
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

std::optional<Money> price(const QString &text)
{
    // Up to 13 whole and 15 fraction digits: "59" and "59.00" match; ".5", "59." and "1e3" do not.
    static const QRegularExpression decimal(QStringLiteral("^\\d{1,13}(\\.\\d{1,15})?$"));
    const QString trimmed = Text::trimmed(text);
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    return Money::parse(trimmed);
}

std::optional<QString> id(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    const QString trimmed = Text::trimmed(text);
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

} // namespace SkuValues
