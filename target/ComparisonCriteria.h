#pragma once

#include "source/SourceListQuery.h"
#include "store/Formulas.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// What the comparison list shows: the association mode, the display choice, the search, the
// stock update mode and the formulas, as the target page's controls set them.

// The eight radio buttons above the comparison list, in the order the bar shows them.
enum class ComparisonDisplay {
    All,               // "显示所有"
    QuantityDiffers,   // "仅显示有库存差异的宝贝" (incremental: not uploaded yet)
    QuantitySame,      // "仅显示无库存差异宝贝" (incremental: uploaded)
    SourcePriceHigher, // "仅显示源价大于目标价"
    SourcePriceLower,  // "仅显示源价小于目标价"
    PriceList,         // "使用自定义商品价格列表"
    StockList,         // "使用自定义商品库存列表"
    NotInStockList,    // "仅显不在商品库存列表宝贝"
    Count
};

// The entries of the secondary drop-downs of the price list and the stock list.
enum class ListDifference { All, Differs, Same, Count };

// Stock update mode (parameter 9998): the whole quantity, or the increment since the last upload.
enum class StockMode { Full, Incremental };

struct ComparisonCriteria
{
    int mode = 0; // association mode, 0..9
    ComparisonDisplay display = ComparisonDisplay::QuantityDiffers;
    ListDifference priceListDifference = ListDifference::All;
    ListDifference stockListDifference = ListDifference::All;
    bool uniqueOnly = false;          // "不显示不是唯一关联值的宝贝"
    bool ignoreCheck = false;         // "忽略关联值检查"
    bool groupWithoutOuterId = false; // the uniqueness pre-check groups without the merchant code
    // The keyword, trimmed by the caller. Field search: the chosen column must match the whole
    // keyword; otherwise it is looked for inside the listed columns. The user's own % and _ act
    // as wildcards.
    QString keyword;
    bool fieldSearch = false;
    SourceListQuery::SearchField field = SourceListQuery::SearchField::ArticleNumber;
    StockMode stockMode = StockMode::Full;
    Formulas::Settings formulas;
    // The current account; a name holding "," is read as a list of names.
    QString account;

    // The custom price or stock list is the comparison source: the formulas do not apply.
    bool usesCustomList() const
    {
        return display == ComparisonDisplay::PriceList || display == ComparisonDisplay::StockList;
    }
    QStringList accounts() const { return account.split(QLatin1Char(',')); }
};

namespace ComparisonCriteriaText {
// The radio button's caption; two of them read differently in incremental mode.
QString displayCaption(ComparisonDisplay display, StockMode stockMode = StockMode::Full);
QString displayHint(ComparisonDisplay display);
// The entries of the secondary drop-down of `list` (PriceList or StockList).
QString listDifferenceCaption(ComparisonDisplay list, ListDifference entry);
} // namespace ComparisonCriteriaText

// The stored choices of the target page (parameters 9999, 9998 and 200).
namespace ComparisonParameters {
// Association mode (9999): 0 when missing or out of range.
int loadMode(QSqlDatabase db, QString *error = nullptr);
bool storeMode(QSqlDatabase db, int mode, QString *error = nullptr);
// Stock update mode (9998): "1" is incremental, anything else full.
StockMode loadStockMode(QSqlDatabase db, QString *error = nullptr);
bool storeStockMode(QSqlDatabase db, StockMode mode, QString *error = nullptr);
// "不显示不是唯一关联值的宝贝" (200): "1" or "0".
bool loadUniqueOnly(QSqlDatabase db, QString *error = nullptr);
bool storeUniqueOnly(QSqlDatabase db, bool uniqueOnly, QString *error = nullptr);
} // namespace ComparisonParameters
