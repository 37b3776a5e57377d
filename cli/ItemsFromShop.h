#pragma once

#include <QString>

class CliContext;
class DataModule;

// `items add` from a whole shop, as the configuration window's item tools add them: the
// supplier shop's items on sale from its search pages, and the own shop's items from the
// marketplace's item lists. Items the side already holds are skipped; each added item is
// printed on standard output ("added<TAB>ID<TAB>TITLE"), the counts on standard error.
// Each returns a CliExit value.
namespace ItemsFromShop {

// The own shop's lists to read.
enum class OwnLists { OnSale, Inventory, All };

// `shop` is a shop's address, or the name before the marketplace's shop domain.
int addSupplierShop(const QString &shop, qint64 groupId, CliContext &context, DataModule &data);

// The current account's shop, through the API; the items go into the side's group `groupId`.
int addOwnShop(OwnLists lists, const QString &groupName, CliContext &context, DataModule &data);

} // namespace ItemsFromShop
