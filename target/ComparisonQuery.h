#pragma once

#include "source/SourceListQuery.h"
#include "target/ComparisonCriteria.h"

#include <optional>

#include <QList>

// The statements behind the comparison list. Every outside value (account names, keyword) is
// bound; the association values compare as keys (no Latin letter case, no trailing spaces),
// like every pairing of the program.
namespace ComparisonQuery {

using Statement = SourceListQuery::Statement;

// The columns the list reads, in this order.
enum ListColumn {
    Uniqid,
    Check,
    UserId,
    Title,
    OuterId,
    Color,
    Sku,
    Num,
    Price,
    OuterIdSku,
    NumIid,
    SkuId,
    ApproveStatus,
    SkuProperties,
    OldCode,
    IsFenxiao,
    SourceApproveStatus,
    SourcePrice,
    SourceNum,
    ListColumnCount
};

// Association values that may occur more than once among the account's target rows before
// the list refuses to show.
constexpr int kToleratedDuplicates = 10;

// The table the pairing reads (TB_Source, TB_Source_Stock or TB_Source_Price), empty when the
// list pairs nothing.
QString pairedTable(const ComparisonCriteria &criteria);

// Whether the uniqueness pre-check runs, and its statement: the number of association values
// that occur more than once among the account's target rows.
bool needsDuplicateCheck(const ComparisonCriteria &criteria);
Statement duplicateCount(const ComparisonCriteria &criteria);

// The association values of `mode` that occur more than once in `table` (with `account`, only
// that account's rows), grouped by `groupColumn` and the value as keys (no `groupColumn`: by
// the value alone). Listed, each line holds the group's first stored spelling of `groupColumn`
// and of the value, then the count; otherwise the lines hold nothing but are cheap to count.
// The pre-check above counts these lines; the uniqueness check lists them.
enum class DuplicateLines { Counted, Listed };
Statement duplicatedValues(const QString &table, int mode, const QString &groupColumn,
                           const std::optional<QString> &account, DuplicateLines lines);

// The statements that fill TB_Source_Tmp and TB_Object_Tmp for "不显示不是唯一关联值的宝贝":
// the values that occur more than once on each side. A shop holds few of them, so the fill
// writes a handful of rows where the values that occur once would be all of them; the list
// then keeps a pair whose value is in neither table and occurs in the account's target rows.
// That selects exactly the pairs whose value occurs once on each side.
QList<Statement> uniqueValueFill(const ComparisonCriteria &criteria);

// The target rows of the account that pair with more than one source row, one result row per
// pair: the target row's key, the source quantity and the source price (empty from the
// custom stock list). Whatever the display choice shows, so that a line is judged against
// every source row its target row pairs with. Nothing to ask for the price list, the rows
// missing from the stock list and the unique-values filter: `std::nullopt`.
std::optional<Statement> multiplePairings(const ComparisonCriteria &criteria);
// One row when the table multiplePairings reads holds a key more than once: without one, no
// target row can pair twice and the join is not needed.
Statement anyDuplicateSourceKey(const ComparisonCriteria &criteria);

// The list's rows.
Statement select(const ComparisonCriteria &criteria);
// The account's target rows: the expected line count the progress shows (pairs may be
// filtered out, or a target row may pair twice, so the last line may pass it).
Statement targetRowCount(const ComparisonCriteria &criteria);

// With the quantity formula on, the quantity difference filters compare the transformed
// quantity, so they run on the rows after the formula instead of in SQL.
bool filtersQuantityAfterFormula(const ComparisonCriteria &criteria);

} // namespace ComparisonQuery
