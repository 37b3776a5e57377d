/*
 * Runs the duplicated-values statement once on the source table and once on the target table,
 * keyed by the mode's key column, and collects each result row as a key, a value and a count.
 */
#include "tools/UniquenessCheck.h"

#include "store/AssociationModes.h"
#include "target/ComparisonQuery.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace UniquenessCheck {

namespace {

bool read(QSqlDatabase db, const ComparisonQuery::Statement &statement, QList<Line> *lines,
          QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!statement.run(query, error))
        return false;
    // Result columns are read by position: 0 is the key, 1 the value and 2 the count.
    while (query.next())
        lines->append(
            {query.value(0).toString(), query.value(1).toString(), query.value(2).toInt()});
    return true;
}

} // namespace

QString keyCaption(int mode)
{
    return AssociationModes::usesArticleNumber(mode) ? u"货号"_s : u"主商家编码"_s;
}

QString targetCopyCaption(int mode)
{
    // For example, a 货号 mode gives "复制货号(&C)    ".
    return u"复制"_s + keyCaption(mode) + u"(&C)    "_s;
}

QString keyColumn(int mode)
{
    return AssociationModes::usesArticleNumber(mode) ? u"oldcode"_s : u"outer_id"_s;
}

bool run(QSqlDatabase db, int mode, const QString &account, Result *result, QString *error)
{
    *result = {};
    const QString column = keyColumn(mode);
    // The source table is not split by account: every source row counts.
    return read(db,
                ComparisonQuery::duplicatedValues(u"TB_Source"_s, mode, column, std::nullopt,
                                                  ComparisonQuery::DuplicateLines::Listed),
                &result->source, error) &&
           read(db,
                ComparisonQuery::duplicatedValues(u"TB_Object"_s, mode, column, account,
                                                  ComparisonQuery::DuplicateLines::Listed),
                &result->target, error);
}

} // namespace UniquenessCheck
