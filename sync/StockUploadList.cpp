#include "sync/StockUploadList.h"

#include "store/Formulas.h"

namespace StockUploadList {

ComparisonCriteria criteria(QSqlDatabase db, const QString &account)
{
    ComparisonCriteria criteria;
    criteria.mode = ComparisonParameters::loadMode(db);
    criteria.stockMode = ComparisonParameters::loadStockMode(db);
    criteria.uniqueOnly = ComparisonParameters::loadUniqueOnly(db);
    Formulas::load(db, &criteria.formulas);
    criteria.account = account;
    criteria.display = ComparisonDisplay::QuantityDiffers;
    return criteria;
}

} // namespace StockUploadList
