/*
 * Builds the SQL text and bound values behind the comparison list, each as a Statement whose
 * values follow the order of their placeholders in the text. select joins the account's target
 * rows (alias a, TB_Object) with the source table that pairedTable picks for the display choice
 * (alias b). It then appends its filters in a fixed order: unique values, accounts, display,
 * keyword, then quantity or price. uniqueValueFill must run on the same connection before a select
 * with the unique-values option, because that select reads the two temp key tables it fills.
 */
#include "target/ComparisonQuery.h"

#include "store/AssociationModes.h"

using namespace Qt::StringLiterals;

namespace ComparisonQuery {

namespace {

// Sixteen target columns in the order of ListColumn from Uniqid to IsFenxiao; select appends the
// three source columns after them, so reading a result by ListColumn index depends on this order.
const char *const kSelectedTargetColumns =
    "a.Uniqid,a.bCheck,a.UserID,a.title,a.outer_id,a.color,a.sku,a.num,a.price,a.outer_id_sku,"
    "a.num_iid,a.sku_id,a.approve_status,a.sku_properties,a.oldcode,a.is_fenxiao";

// The field search's columns, in the order of the field drop-down. "SKU商家编码" has always
// searched the SKU ID column of this list.
const char *const kFieldColumns[int(SourceListQuery::SearchField::Count)] = {
    "a.title", "a.outer_id", "a.color", "a.sku", "a.sku_id", "a.num_iid", "a.oldcode"};

// The columns of the contains-search, in the order they are tried.
const char *const kContainsColumns[] = {"a.title", "a.outer_id", "a.color",
                                        "a.sku",   "a.num_iid",  "a.sku_id"};

// "?,?,?" for the account names; the names go to `values`.
QString accountList(const ComparisonCriteria &criteria, QVariantList &values)
{
    // One "?" per account name, with the names appended to `values` in the same order. The caller
    // must call this at the point in its text where the list stands, after the placeholders before
    // it. Two accounts give "?,?".
    const QStringList names = criteria.accounts();
    QStringList marks;
    for (const QString &name : names) {
        marks.append(u"?"_s);
        values.append(name);
    }
    return marks.join(u',');
}

bool isFull(const ComparisonCriteria &criteria)
{
    return criteria.stockMode == StockMode::Full;
}

} // namespace

// The default branch covers every choice that compares with the downloaded source shop: All, the
// two quantity choices and the two price choices. The empty result for the rows missing from the
// stock list is what makes multiplePairings ask for nothing.
QString pairedTable(const ComparisonCriteria &criteria)
{
    switch (criteria.display) {
    case ComparisonDisplay::PriceList:
        return u"TB_Source_Price"_s;
    case ComparisonDisplay::StockList:
        return u"TB_Source_Stock"_s;
    case ComparisonDisplay::NotInStockList:
        return {};
    default:
        return u"TB_Source"_s;
    }
}

// The same three conditions decide, in ComparisonView::refresh, whether the loading caption
// mentions the check.
bool needsDuplicateCheck(const ComparisonCriteria &criteria)
{
    return criteria.display != ComparisonDisplay::PriceList && !criteria.ignoreCheck &&
           !criteria.uniqueOnly;
}

Statement duplicateCount(const ComparisonCriteria &criteria)
{
    // Without the merchant-code option, two rows with the same value but different merchant
    // codes are not duplicates.
    Statement statement = duplicatedValues(u"TB_Object"_s, criteria.mode,
                                           criteria.groupWithoutOuterId ? QString() : u"outer_id"_s,
                                           criteria.account, DuplicateLines::Counted);
    // Each duplicated group yields one "select 1" line, so counting the wrapped query gives the
    // number of duplicated values. Three values held twice each count 3, however many rows they
    // cover.
    statement.sql = u"select count(*) from ("_s + statement.sql + u')';
    return statement;
}

Statement duplicatedValues(const QString &table, int mode, const QString &groupColumn,
                           const std::optional<QString> &account, DuplicateLines lines)
{
    // With a group column, its own key form comes first in the grouping, so equal values under
    // different group values form separate groups.
    const QString key = AssociationModes::key(mode);
    const QString groups =
        groupColumn.isEmpty() ? key : AssociationModes::keyOf(groupColumn) + u',' + key;
    // With a single min() SQLite takes the other columns from the row holding the minimum:
    // the first stored spelling of the group.
    Statement statement;
    // The listed form keeps its four columns in fixed positions even without a group column, by
    // selecting '' in that column's place.
    statement.sql = lines == DuplicateLines::Counted
                        ? u"select 1 from "_s + table
                        : u"select "_s + (groupColumn.isEmpty() ? u"''"_s : groupColumn) + u',' +
                              AssociationModes::expression(mode) + u",count(*),min(rowid) from "_s +
                              table;
    if (account) {
        statement.sql += u"\nwhere UserID=?"_s;
        statement.values.append(*account);
    }
    statement.sql += u"\nGroup by "_s + groups + u"\nhaving count(*)>1"_s;
    return statement;
}

// On the price list the source side is grouped by the key of outer_id instead of the mode's key;
// the other lists use the mode's key.
QList<Statement> uniqueValueFill(const ComparisonCriteria &criteria)
{
    const QString key = AssociationModes::key(criteria.mode);
    QString sourceValues;
    switch (criteria.display) {
    case ComparisonDisplay::PriceList: {
        const QString code = AssociationModes::keyOf(u"outer_id"_s);
        sourceValues = u"select "_s + code + u" from TB_Source_Price Group by "_s + code;
        break;
    }
    case ComparisonDisplay::StockList:
        sourceValues = u"select "_s + key + u" from TB_Source_Stock Group by "_s + key;
        break;
    default:
        sourceValues = u"select "_s + key + u" from TB_Source Group by "_s + key;
        break;
    }
    // The order of the returned statements matters. The tables and indexes are created only when
    // absent, and each table is emptied before its refill, so values of an earlier list or account
    // do not linger.
    Statement targetFill;
    // Only the account's own target rows count on the target side; the source side counts every
    // row of its table.
    targetFill.sql = u"insert into TB_Object_Tmp(PKValue) select "_s + key +
                     u" from TB_Object where UserID=? Group by "_s + key + u" having count(*)>1"_s;
    targetFill.values.append(criteria.account);
    // The connection's own key tables (temp, shadowing the file's): a list built here writes
    // nothing to the shared file, and another process's list cannot refill them midway.
    return {
        {u"create temp table if not exists TB_Source_Tmp(PKValue nvarchar(128) not null "
         "default '')"_s,
         {}},
        {u"create index if not exists temp.IX_Source_Tmp_Own on TB_Source_Tmp(PKValue)"_s, {}},
        {u"create temp table if not exists TB_Object_Tmp(PKValue nvarchar(128) not null "
         "default '')"_s,
         {}},
        {u"create index if not exists temp.IX_Object_Tmp_Own on TB_Object_Tmp(PKValue)"_s, {}},
        {u"delete from TB_Source_Tmp"_s, {}},
        {u"insert into TB_Source_Tmp(PKValue) "_s + sourceValues + u" having count(*)>1"_s, {}},
        {u"delete from TB_Object_Tmp"_s, {}},
        targetFill,
    };
}

// Pairs from TB_Source carry the source price; pairs from the custom stock list carry '' instead.
// A missing source value reads as 0 through COALESCE.
std::optional<Statement> multiplePairings(const ComparisonCriteria &criteria)
{
    const QString table = pairedTable(criteria);
    if (criteria.uniqueOnly || table.isEmpty() || criteria.display == ComparisonDisplay::PriceList)
        return std::nullopt;
    const bool sourceShop = table == u"TB_Source"_s;
    const QString key = AssociationModes::key(criteria.mode);
    // A target row pairs twice only where the source holds its key twice: those few keys are
    // found first, so the join looks up only their target rows.
    Statement statement;
    // A target row whose key occurs n times in the source yields n result rows, one per pairing,
    // which is what lets the list compare a line with every source row of its target row.
    statement.sql = u"select a.Uniqid,COALESCE(b.num,0),"_s +
                    (sourceShop ? u"COALESCE(b.price,0)"_s : u"''"_s) +
                    u" from TB_Object a\ninner join "_s + table + u" b\non "_s +
                    AssociationModes::joinCondition(criteria.mode) + u"\nwhere +a.UserID in ("_s +
                    accountList(criteria, statement.values) + u")\nand "_s +
                    AssociationModes::key(criteria.mode, u"a."_s) + u" in (select "_s + key +
                    u" from "_s + table + u" group by "_s + key + u" having count(*)>1)"_s;
    return statement;
}

Statement anyDuplicateSourceKey(const ComparisonCriteria &criteria)
{
    const QString key = AssociationModes::key(criteria.mode);
    // "limit 1" stops at the first duplicated key, so the answer is one row or none however large
    // the table.
    return {u"select 1 from "_s + pairedTable(criteria) + u" group by "_s + key +
                u" having count(*)>1 limit 1"_s,
            {}};
}

// This holds only in full stock mode with the quantity formula on, and only for the two quantity
// choices. In incremental mode those choices filter on a.bcheck in SQL instead.
bool filtersQuantityAfterFormula(const ComparisonCriteria &criteria)
{
    return isFull(criteria) && criteria.formulas.quantity.enabled &&
           (criteria.display == ComparisonDisplay::QuantityDiffers ||
            criteria.display == ComparisonDisplay::QuantitySame);
}

Statement select(const ComparisonCriteria &criteria)
{
    const int mode = criteria.mode;
    Statement statement;
    QString &sql = statement.sql;
    QVariantList &values = statement.values;
    // The three appended columns depend on the display. TB_Source supplies the source status,
    // price and quantity. The price list supplies '', the source price and the target quantity.
    // The stock list supplies '', the target price and the source quantity. The rows missing from
    // the stock list supply '' and the target's own price and quantity.
    sql = u"select "_s + QLatin1String(kSelectedTargetColumns);
    switch (criteria.display) {
    case ComparisonDisplay::PriceList:
        sql += u",'',COALESCE(b.price,0),COALESCE(a.num,0) from TB_Object a\n"
               "inner join TB_Source_Price b\non "_s +
               AssociationModes::priceListCondition(mode);
        break;
    case ComparisonDisplay::StockList:
        sql += u",'',COALESCE(a.price,0),COALESCE(b.num,0) from TB_Object a\n"
               "inner join TB_Source_Stock b\non "_s +
               AssociationModes::joinCondition(mode);
        break;
    case ComparisonDisplay::NotInStockList:
        sql += u",'',COALESCE(a.price,0),COALESCE(a.num,0) from TB_Object a"_s;
        break;
    default:
        sql += u",b.approve_status,COALESCE(b.price,0),COALESCE(b.num,0) from TB_Object a\n"
               "inner join TB_Source b\non "_s +
               AssociationModes::joinCondition(mode);
        break;
    }
    // "1=1" lets each following filter begin with "and", whether or not an earlier one was added.
    sql += u"\nwhere 1=1"_s;

    // The unique-values filter has no effect on the price list and on the rows missing from
    // the stock list.
    if (criteria.uniqueOnly && criteria.display != ComparisonDisplay::PriceList &&
        criteria.display != ComparisonDisplay::NotInStockList) {
        // A pair is kept only when its source key is in neither temp key table and some target row
        // of the account holds it. The account bound here precedes the account list bound next,
        // matching their order in the text.
        const QString sourceKey = AssociationModes::key(mode, u"b."_s);
        sql += u"\nand "_s + sourceKey + u" not in (select PKValue from TB_Source_Tmp) and "_s +
               sourceKey +
               u" not in (select PKValue from TB_Object_Tmp) and exists (select 1 "
               "from TB_Object o where o.UserID=? and "_s +
               AssociationModes::key(mode, u"o."_s) + u'=' + sourceKey + u')';
        values.append(criteria.account);
    }

    // The unary plus keeps the key index of the unique-values filter out of this query, so
    // the list keeps the download order and walks the table once.
    sql += u"\nand +a.UserID in ("_s + accountList(criteria, values) + u')';

    // Only "differs" and "same" add a condition on the custom lists; any other list difference
    // keeps all pairs.
    switch (criteria.display) {
    case ComparisonDisplay::NotInStockList:
        sql += u"\nand "_s + AssociationModes::key(mode, u"a."_s) + u" not in (select "_s +
               AssociationModes::key(mode) + u" from TB_Source_Stock)"_s;
        break;
    case ComparisonDisplay::StockList:
        if (criteria.stockListDifference == ListDifference::Differs)
            sql += u"\nand a.num<>b.num"_s;
        else if (criteria.stockListDifference == ListDifference::Same)
            sql += u"\nand a.num=b.num"_s;
        break;
    case ComparisonDisplay::PriceList:
        if (criteria.priceListDifference == ListDifference::Differs)
            sql += u"\nand a.price<>b.price"_s;
        else if (criteria.priceListDifference == ListDifference::Same)
            sql += u"\nand a.price=b.price"_s;
        break;
    default:
        break;
    }

    if (criteria.fieldSearch) {
        const int index = int(criteria.field);
        // An index outside the column table falls back to the first column, the title.
        const char *column =
            kFieldColumns[index >= 0 && index < int(SourceListQuery::SearchField::Count) ? index
                                                                                         : 0];
        // An empty keyword binds as NULL: compare with '' so the field must be empty.
        sql += u"\n and ("_s + QLatin1String(column) + u" like coalesce(?,''))"_s;
        // The keyword is the whole pattern, so without wildcards of its own it must match the
        // field as a whole.
        values.append(criteria.keyword);
    } else if (!criteria.keyword.isEmpty()) {
        // Contains search: "abc" becomes "%abc%", bound once for each of the six columns, so a row
        // is kept when any of them contains it.
        const QString pattern = u'%' + criteria.keyword + u'%';
        QStringList parts;
        for (const char *column : kContainsColumns) {
            parts.append(u'(' + QLatin1String(column) + u" like ?)"_s);
            values.append(pattern);
        }
        sql += u"\n and ("_s + parts.join(u" or "_s) + u')';
    }

    // In incremental mode the two quantity choices filter on the a.bcheck flag and the price
    // choices add nothing. In full mode quantities and prices are compared in SQL, except where
    // filtersQuantityAfterFormula leaves the quantity test to the rows. "Source price higher"
    // keeps a.price<b.price.
    if (!isFull(criteria)) {
        if (criteria.display == ComparisonDisplay::QuantityDiffers)
            sql += u"\nand a.bcheck=1"_s;
        else if (criteria.display == ComparisonDisplay::QuantitySame)
            sql += u"\nand a.bcheck=0"_s;
    } else if (!filtersQuantityAfterFormula(criteria)) {
        switch (criteria.display) {
        case ComparisonDisplay::QuantityDiffers:
            sql += u"\nand a.num<>b.num"_s;
            break;
        case ComparisonDisplay::QuantitySame:
            sql += u"\nand a.num=b.num"_s;
            break;
        case ComparisonDisplay::SourcePriceHigher:
            sql += u"\nand a.price<b.price"_s;
            break;
        case ComparisonDisplay::SourcePriceLower:
            sql += u"\nand a.price>b.price"_s;
            break;
        default:
            break;
        }
    }
    return statement;
}

// Counts target rows with no join and no filter but the accounts, so it is cheap and only sizes
// the progress.
Statement targetRowCount(const ComparisonCriteria &criteria)
{
    Statement statement;
    statement.sql = u"select count(*) from TB_Object a where a.UserID in ("_s +
                    accountList(criteria, statement.values) + u')';
    return statement;
}

} // namespace ComparisonQuery
