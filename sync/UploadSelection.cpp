/*
 * Sets the comparison list's check marks for an upload. chooseItems() first folds every row into
 * one Item per account and item id. It then checks rows that the choice names, rows whose item is
 * on sale with every supplier quantity at 0, and rows whose item is off sale with any quantity
 * above 0. It returns the named item ids it could not find. choosePriceDifferences() checks the
 * rows whose source price differs from the own price.
 */
#include "sync/UploadSelection.h"

#include "store/Money.h"
#include "target/ComparisonModel.h"

#include <optional>

#include <QHash>
#include <QSet>

namespace UploadSelection {

namespace {

std::optional<qint64> quantityOf(const ComparisonModel &model, int row)
{
    // A held quantity and a quantity that is not an integer both count as unknown.
    if (!model.quantityHold(row).isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = model.sourceQuantity(row).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// What the lines of one item show.
struct Item
{
    bool onSale = false;
    bool allZero = true; // every paired supplier SKU reads 0
    bool anyStock = false;
};

} // namespace

QStringList chooseItems(ComparisonModel &model, const ListingChoice &choice)
{
    QHash<QString, Item> items;
    for (int row = 0; row < model.rowCount(); ++row) {
        // The key joins the account and the trimmed item id with a newline, so the same item id
        // under two accounts stays two items.
        Item &item = items[model.account(row) + u'\n' + model.numIid(row).trimmed()];
        item.onSale = item.onSale || model.targetStatus(row) == QStringLiteral("销售中");
        const std::optional<qint64> quantity = quantityOf(model, row);
        // An unknown quantity on any row clears allZero, so such an item is never chosen as sold
        // out. anyStock needs only one known quantity above 0.
        item.allZero = item.allZero && quantity && *quantity == 0;
        item.anyStock = item.anyStock || (quantity && *quantity > 0);
    }
    const QSet<QString> named(choice.items.cbegin(), choice.items.cend());
    QSet<QString> found;
    QList<int> chosen;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString numIid = model.numIid(row).trimmed();
        const Item &item = items.value(model.account(row) + u'\n' + numIid);
        // A name matches on the item id alone, on the rows of every account.
        const bool byName = named.contains(numIid);
        if (byName)
            found.insert(numIid);
        if (byName || (choice.soldOut && item.onSale && item.allZero) ||
            (choice.backInStock && !item.onSale && item.anyStock))
            chosen.append(row);
    }
    // Example: choice items "1", "2", "1" with only "1" listed give missing ["2"]. Each named id
    // appears at most once, in the order of the choice.
    QStringList missing;
    for (const QString &numIid : choice.items) {
        if (!found.contains(numIid) && !missing.contains(numIid))
            missing.append(numIid);
    }
    model.setAllChecked(false);
    // Every mark is cleared first. If any named item is missing, no mark is set, so the caller
    // gets the missing list and an empty selection.
    if (missing.isEmpty())
        model.setRowsChecked(chosen, true);
    return missing;
}

void choosePriceDifferences(ComparisonModel &model)
{
    QList<int> chosen;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (!model.priceHold(row).isEmpty())
            continue;
        const std::optional<Money> source = Money::parse(model.sourcePrice(row).trimmed());
        const std::optional<Money> own = Money::parse(model.targetPrice(row).trimmed());
        // A row counts when its source price parses and its own price is either unparsable (empty,
        // for example) or a different amount. Held rows and rows with unparsable source prices are
        // skipped.
        if (source && (!own || *source != *own))
            chosen.append(row);
    }
    model.setAllChecked(false);
    model.setRowsChecked(chosen, true);
}

} // namespace UploadSelection
