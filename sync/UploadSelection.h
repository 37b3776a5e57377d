#pragma once

#include <QString>
#include <QStringList>

class ComparisonModel;

// Check marks chosen by a rule instead of by hand, for the command line's uploads: the list is
// built with every pair ("显示所有") and these choose what is sent.
namespace UploadSelection {

// Which items a listing or delisting acts on. The rules and the named items add up.
struct ListingChoice
{
    // Items on sale whose every paired supplier SKU shows 0 ("源数量").
    bool soldOut = false;
    // Items off sale of which a paired supplier SKU shows stock again.
    bool backInStock = false;
    QStringList items; // item IDs (num_iid)

    bool isEmpty() const { return !soldOut && !backInStock && items.isEmpty(); }
};

// Checks every line of the chosen items and unchecks all others. A line whose source quantity
// is unknown (no whole number, or held) never makes an item sold out or back in stock. The
// named items that have no line in the list are returned; nothing is checked then.
QStringList chooseItems(ComparisonModel &model, const ListingChoice &choice);

// Checks the lines whose source price differs from the own price (and that are not held), and
// unchecks all others: the price upload from the source shop, as the price list checks its
// lines.
void choosePriceDifferences(ComparisonModel &model);

} // namespace UploadSelection
