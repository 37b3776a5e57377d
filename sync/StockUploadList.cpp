/*
 * Builds, from the account's stored settings, the comparison criteria a stock upload uses when no
 * window shows a list, and says when a list's display forbids a stock upload.
 */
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
    // Fixed to the quantity-difference display, so refusal of these criteria is always empty.
    criteria.display = ComparisonDisplay::QuantityDiffers;
    return criteria;
}

QString refusal(const ComparisonCriteria &criteria)
{
    if (criteria.display != ComparisonDisplay::PriceList &&
        criteria.display != ComparisonDisplay::NotInStockList)
        return {};
    return QStringLiteral(
               "当前列表“%1”的源数量是本店铺自己的库存,不是源店铺的库存,不能上传库存.\r\n"
               "请改选与源店铺或自定义商品库存列表比较的显示方式后再上传.")
        .arg(ComparisonCriteriaText::displayCaption(criteria.display, criteria.stockMode));
}

} // namespace StockUploadList
