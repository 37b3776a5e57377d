#pragma once

#include <functional>
#include <vector>

#include <QColor>
#include <QString>

// What the long lists (the source list, the comparison list) share in how they show and order
// their rows.
namespace ListOrder {

// Background of row i by i mod 6.
QColor rowColour(int row);

// Stable-sorts `order` (stored slots, each below `slotCount`) by the text of each slot's cell.
// With `numericCheck`, cells that both pass the number test compare as their value rounded to
// a whole number (ties to even) and written with at least 10 digits; a value too large to
// round is a conversion error and counts as equal. Other cells compare as text ignoring
// letter case.
void sortSlots(std::vector<int> &order, int slotCount, const std::function<QString(int)> &textOf,
               bool numericCheck, Qt::SortOrder direction);

} // namespace ListOrder
