#pragma once

#include "target/ComparisonCriteria.h"

#include <QSqlDatabase>
#include <QString>

// The comparison list a sync plan's stock upload works on where no window shows one: the
// stored association mode, stock update mode, unique-only choice and formulas of `account`,
// with only the rows whose quantity differs ("仅显示有库存差异的宝贝").
namespace StockUploadList {

ComparisonCriteria criteria(QSqlDatabase db, const QString &account);

// Why a stock upload must not send the "源数量" of a list shown with `criteria`, empty when it
// may: with the custom price list, or the rows missing from the custom stock list, that
// column holds the own shop's quantity, and sending it would double the stock (incremental)
// or write old values over sales (full).
QString refusal(const ComparisonCriteria &criteria);

} // namespace StockUploadList
