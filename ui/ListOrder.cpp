/*
 * Supplies the row tints and the sort that the long lists share. sortSlots reads each slot's text
 * once through textOf, then stable-sorts the slot indices with one three-way comparison, flipped
 * by direction.
 */
#include "ui/ListOrder.h"

#include "store/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace ListOrder {

QColor rowColour(int row)
{
    static const QColor kColours[6] = {QColor(240, 255, 240), QColor(255, 255, 240),
                                       QColor(255, 240, 240), QColor(240, 255, 255),
                                       QColor(240, 240, 255), QColor(255, 240, 255)};
    // The six tints repeat, so row 7 takes kColours[1], the same as row 1.
    return kColours[row % 6];
}

void sortSlots(std::vector<int> &order, int slotCount, const std::function<QString(int)> &textOf,
               bool numericCheck, Qt::SortOrder direction)
{
    // Keys are computed once per slot, not once per comparison.
    enum Kind : quint8 { Text, Number, Unconvertible };
    // Indexed by slot, so every entry of order must be below slotCount; slots not in order keep
    // empty keys.
    std::vector<QString> texts(slotCount);
    std::vector<QString> numbers(slotCount);
    std::vector<quint8> kinds(slotCount, Text);
    for (const int slot : order) {
        texts[slot] = textOf(slot);
        if (!numericCheck || !Text::isNumber(texts[slot]))
            continue;
        bool ok = false;
        const double value = texts[slot].toDouble(&ok);
        const double rounded = std::nearbyint(value); // ties to even, as the lists always did
        // The bound keeps the qint64 conversion below in range; a NaN also fails the test and
        // becomes Unconvertible.
        if (!ok || !(std::fabs(rounded) < 9.0e18)) {
            kinds[slot] = Unconvertible;
            continue;
        }
        kinds[slot] = Number;
        // For example, "7.5" rounds to 8 and becomes "0000000008", and "123" becomes "0000000123".
        numbers[slot] = QString::number(qint64(rounded)).rightJustified(10, u'0');
    }
    auto compare = [&](int a, int b) {
        if (kinds[a] != Text && kinds[b] != Text) {
            // A Number against an Unconvertible also counts as equal.
            if (kinds[a] == Unconvertible || kinds[b] == Unconvertible)
                return 0;
            return numbers[a].compare(numbers[b]);
        }
        // Reached whenever either cell is Text, so a number beside a non-number compares as text.
        return texts[a].compare(texts[b], Qt::CaseInsensitive);
    };
    // Descending flips the test rather than reversing the result, so equal keys keep their current
    // order in both directions.
    if (direction == Qt::AscendingOrder)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return compare(a, b) < 0; });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return compare(a, b) > 0; });
}

} // namespace ListOrder
