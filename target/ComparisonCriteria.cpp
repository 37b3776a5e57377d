/*
 * Supplies the captions and hints of the comparison list's display choices, and reads and writes
 * three stored choices of the target page through ParameterStore. Each load trims the stored text
 * and falls back to a default when it does not match. Each store writes the value as text and
 * reports failure through its return value and error.
 */
#include "target/ComparisonCriteria.h"

#include "store/ParameterStore.h"

namespace ComparisonCriteriaText {

QString displayCaption(ComparisonDisplay display, StockMode stockMode)
{
    const bool incremental = stockMode == StockMode::Incremental;
    switch (display) {
    case ComparisonDisplay::All:
        return QStringLiteral("显示所有");
    case ComparisonDisplay::QuantityDiffers:
        // In incremental mode the quantity filters mean uploaded or not, so only these two
        // captions change.
        return incremental ? QStringLiteral("仅显示未上传增量更新过宝贝")
                           : QStringLiteral("仅显示有库存差异的宝贝");
    case ComparisonDisplay::QuantitySame:
        return incremental ? QStringLiteral("仅显示已上传增量更新过的宝贝")
                           : QStringLiteral("仅显示无库存差异宝贝");
    case ComparisonDisplay::SourcePriceHigher:
        return QStringLiteral("仅显示源价大于目标价");
    case ComparisonDisplay::SourcePriceLower:
        return QStringLiteral("仅显示源价小于目标价");
    case ComparisonDisplay::PriceList:
        return QStringLiteral("使用自定义商品价格列表");
    case ComparisonDisplay::StockList:
        return QStringLiteral("使用自定义商品库存列表");
    case ComparisonDisplay::NotInStockList:
        return QStringLiteral("仅显不在商品库存列表宝贝");
    case ComparisonDisplay::Count:
        break;
    }
    // Count, or any value outside the enum, gives an empty caption.
    return {};
}

QString displayHint(ComparisonDisplay display)
{
    // Only five choices have a hint; the two price comparisons and NotInStockList get an empty
    // string.
    switch (display) {
    case ComparisonDisplay::All:
        return QStringLiteral("仅显示所有能够关联上的宝贝");
    case ComparisonDisplay::QuantityDiffers:
        return QStringLiteral("仅显示能够关联上并有库存差异的宝贝");
    case ComparisonDisplay::QuantitySame:
        return QStringLiteral("仅显示能够关联上并有没有库存差异的宝贝");
    case ComparisonDisplay::PriceList:
        return QStringLiteral("显示与使用自定义商品价格列表的数据关联上的宝贝");
    case ComparisonDisplay::StockList:
        return QStringLiteral("显示与使用自定义商品库存列表的数据关联上的宝贝");
    default:
        return {};
    }
}

QString listDifferenceCaption(ComparisonDisplay list, ListDifference entry)
{
    // Any list other than PriceList gets the stock wording.
    const bool price = list == ComparisonDisplay::PriceList;
    switch (entry) {
    case ListDifference::All:
        return QStringLiteral("显示所有");
    case ListDifference::Differs:
        return price ? QStringLiteral("仅显示有价格差异") : QStringLiteral("仅显示有库存差异");
    case ListDifference::Same:
        return price ? QStringLiteral("仅显示无价格差异") : QStringLiteral("仅显示无库存差异");
    case ListDifference::Count:
        break;
    }
    return {};
}

} // namespace ComparisonCriteriaText

namespace ComparisonParameters {

namespace {
constexpr int kMode = 9999;
constexpr int kStockMode = 9998;
constexpr int kUniqueOnly = 200;
} // namespace

int loadMode(QSqlDatabase db, QString *error)
{
    bool ok = false;
    const int mode = ParameterStore(db).read(kMode, error).trimmed().toInt(&ok);
    // The ten modes are 0..9: a stored " 7 " gives 7, while "12", "abc" or nothing gives 0.
    return ok && mode >= 0 && mode < 10 ? mode : 0;
}

bool storeMode(QSqlDatabase db, int mode, QString *error)
{
    return ParameterStore(db).write(kMode, QString::number(mode), error);
}

StockMode loadStockMode(QSqlDatabase db, QString *error)
{
    // Only "1" after trimming means incremental; an empty or any other value gives Full.
    return ParameterStore(db).read(kStockMode, error).trimmed() == u"1" ? StockMode::Incremental
                                                                        : StockMode::Full;
}

bool storeStockMode(QSqlDatabase db, StockMode mode, QString *error)
{
    return ParameterStore(db).write(
        kStockMode, mode == StockMode::Incremental ? QStringLiteral("1") : QStringLiteral("0"),
        error);
}

bool loadUniqueOnly(QSqlDatabase db, QString *error)
{
    return ParameterStore(db).read(kUniqueOnly, error).trimmed() == u"1";
}

bool storeUniqueOnly(QSqlDatabase db, bool uniqueOnly, QString *error)
{
    const QString value = uniqueOnly ? QStringLiteral("1") : QStringLiteral("0");
    // A command that only reads builds its list read-only: a one-off choice there (`compare
    // --unique-only`) is not kept for the uploads and the plan.
    if (db.connectOptions().contains(QStringLiteral("QSQLITE_OPEN_READONLY")))
        return true;
    // Unchanged: nothing written (a list built by a reading command writes nothing).
    ParameterStore store(db);
    // Compared without trimming, so a stored " 1" is rewritten as "1".
    if (store.read(kUniqueOnly) == value)
        return true;
    return store.write(kUniqueOnly, value, error);
}

} // namespace ComparisonParameters
