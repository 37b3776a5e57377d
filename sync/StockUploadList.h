#pragma once

#include "target/ComparisonCriteria.h"

#include <QSqlDatabase>
#include <QString>

// The comparison list a sync plan's stock upload works on where no window shows one: the
// stored association mode, stock update mode, unique-only choice and formulas of `account`,
// with only the rows whose quantity differs ("仅显示有库存差异的宝贝").
namespace StockUploadList {

ComparisonCriteria criteria(QSqlDatabase db, const QString &account);

} // namespace StockUploadList
