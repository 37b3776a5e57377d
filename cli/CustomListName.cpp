/*
 * Maps exactly the words price and stock to their list, case-sensitively; any other word gives
 * nothing.
 */
#include "cli/CustomListName.h"

std::optional<CustomListImport::List> customListNamed(const QString &name)
{
    if (name == QLatin1String("price"))
        return CustomListImport::List::Price;
    if (name == QLatin1String("stock"))
        return CustomListImport::List::Stock;
    return std::nullopt;
}
