#pragma once

#include "store/Money.h"

#include <optional>

#include <QString>

// The numbers of a SKU as the marketplace writes them in a reply, read strictly: a value that
// does not read gives nothing, and the SKU is skipped rather than written with a guess.
namespace SkuValues {

// A quantity: 1 to 10 digits, no sign, at most the largest int; blanks around it ignored.
std::optional<int> quantity(const QString &text);

// A price ("59.00"): never negative, never in exponent form.
std::optional<Money> price(const QString &text);

// A marketplace ID (a SKU's or an item's): a whole number of 1 to 20 digits, blanks around it
// ignored; the digits alone are returned.
std::optional<QString> id(const QString &text);

} // namespace SkuValues
