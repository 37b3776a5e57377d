/*
 * Rewrites TB_Source_Stock as a whole with SQL built from the five text columns in kTextColumns.
 * mergeDuplicates folds equal rows together through the scratch table TB_Source_Stock_Tmp.
 * generateZeroRows inserts TB_Object SKUs whose association key the list lacks. Both group by
 * AssociationModes::keyOf over each text column, keep the minimum of each column per group, and
 * order by the group's lowest Uniqid, so each resulting row sits where the first member of its
 * group was.
 */
#include "target/CustomStockList.h"

#include "store/AssociationModes.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace CustomStockList {

namespace {

// This order fixes the column order of every insert and select built below; firstOfGroup and
// groupKeys both walk it, so their lists line up column for column.
const QStringList kTextColumns = {u"outer_id"_s, u"color"_s, u"sku"_s, u"outer_id_sku"_s,
                                  u"oldcode"_s};

// "min(a.outer_id),..." and "lower(rtrim(a.outer_id)),...": one row per group of equal texts.
QString firstOfGroup(const QString &prefix)
{
    QStringList parts;
    for (const QString &column : kTextColumns)
        parts.append(u"min("_s + prefix + column + u')');
    return parts.join(u',');
}

// One AssociationModes::keyOf expression per text column, joined by commas, for the group by
// clause; with prefix "a." it covers a.outer_id through a.oldcode.
QString groupKeys(const QString &prefix)
{
    QStringList parts;
    for (const QString &column : kTextColumns)
        parts.append(AssociationModes::keyOf(prefix + column));
    return parts.join(u',');
}

} // namespace

bool mergeDuplicates(QSqlDatabase db, QString *error)
{
    const QString columns = kTextColumns.join(u',');
    // Grouped rows go into the emptied scratch table and then replace the list; num is summed, so
    // two equal rows with 3 and 4 become one row with 7.
    const QStringList statements = {
        u"delete from TB_Source_Stock_Tmp"_s,
        u"insert into TB_Source_Stock_Tmp("_s + columns + u",num) select "_s +
            firstOfGroup(QString()) + u",sum(num) from TB_Source_Stock group by "_s +
            groupKeys(QString()) + u" order by min(Uniqid)"_s,
        u"delete from TB_Source_Stock"_s,
        u"insert into TB_Source_Stock("_s + columns + u",num) select "_s + columns +
            u",num from TB_Source_Stock_Tmp order by Uniqid"_s,
    };
    // All four statements and the final scratch delete share this transaction, so a failure
    // anywhere rolls the list back to its state before the merge.
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            if (error)
                *error = query.lastError().text();
            db.rollback();
            return false;
        }
    }
    // The scratch rows have served their purpose.
    if (query.exec(u"delete from TB_Source_Stock_Tmp"_s) && db.commit())
        return true;
    // Either the last delete or the commit failed; the query's error is preferred when it holds
    // one, otherwise the database's.
    if (error)
        *error = query.lastError().isValid() ? query.lastError().text() : db.lastError().text();
    db.rollback();
    return false;
}

int generateZeroRows(QSqlDatabase db, int mode, const QString &account, const QString &titleFilter,
                     QString *error, QString *sql)
{
    // num is not listed in the insert. Each distinct five-column combination among the account's
    // SKUs whose key is absent from the list becomes one row.
    QString statement = u"insert into TB_Source_Stock("_s + kTextColumns.join(u',') +
                        u") select "_s + firstOfGroup(u"a."_s) +
                        u" from TB_Object a where a.userid=? and "_s +
                        AssociationModes::key(mode, u"a."_s) + u" not in (select "_s +
                        AssociationModes::key(mode, u"b."_s) + u" from TB_Source_Stock b)"_s;
    // The title text is bound rather than spliced and wrapped in % on both sides, so it matches
    // anywhere in the title; % and _ inside it still act as wildcards.
    if (!titleFilter.isEmpty())
        statement += u" and a.title like '%'||?||'%'"_s;
    statement += u" group by "_s + groupKeys(u"a."_s) + u" order by min(a.Uniqid)"_s;
    if (sql)
        *sql = statement;
    QSqlQuery query(db);
    query.prepare(statement);
    // Bind order follows the placeholders: the account for userid first, then the title filter
    // only when its clause was appended.
    query.addBindValue(account);
    if (!titleFilter.isEmpty())
        query.addBindValue(titleFilter);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return -1;
    }
    // The count of inserted rows, which may be 0 when every key is already listed.
    return query.numRowsAffected();
}

} // namespace CustomStockList
