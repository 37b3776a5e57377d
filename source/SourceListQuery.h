#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QSqlQuery;

// Which downloaded source SKUs the source list shows: the code filter, the keyword search and
// the fixed order. The keyword is always a bound value; the user's own % and _ act as LIKE
// wildcards, as in the search box of every list.
namespace SourceListQuery {

// The filter radio buttons, in the order the filter bar shows them.
enum class Filter { All, WithCode, WithoutCode, MissingInTarget };

// The entries of the field combo of the field search, in the order the combo lists them.
enum class SearchField {
    Title,
    OuterId,
    Color,
    Sku,
    SkuMerchantCode, // the SKU ID or the SKU merchant code
    ItemId,
    ArticleNumber,
    Count
};

QString searchFieldCaption(SearchField field);

struct Criteria
{
    Filter filter = Filter::WithCode;
    QString keyword;
    // Field search: the chosen column must match the whole keyword (no wildcards added; the
    // user's own % and _ act as wildcards).
    // Otherwise a non-empty keyword is looked for inside the listed columns.
    bool fieldSearch = false;
    SearchField field = SearchField::ArticleNumber;
    // Association mode (0..9) used by Filter::MissingInTarget.
    int associationMode = 0;
};

// An SQL text with its positional values.
struct Statement
{
    QString sql;
    QVariantList values;

    // Prepares and runs the statement on `query`; false with the engine's text in `error`.
    bool run(QSqlQuery &query, QString *error) const;
};

// The columns the list reads, in this order.
enum ListColumn {
    Uniqid,
    Check,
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
    Nick,
    SkuProperties,
    OldCode,
    IsFenxiao,
    ListColumnCount
};

Statement select(const Criteria &criteria);
Statement count(const Criteria &criteria);

} // namespace SourceListQuery
