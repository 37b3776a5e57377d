/*
 * Counts SKU rows per key on a source table and on the account's TB_Object rows, and lists one
 * key's SKUs on both sides. computeCounts fills the temp tables Tmp_Source and Tmp_Object with one
 * line per grouped key, then left-joins them one way or the other. details reads one key's rows
 * from both tables with a match key per row. itemLinks turns keys into item page links through
 * TB_URL. Keys are compared through AssociationModes::keyOf throughout, so grouping, joining and
 * lookup agree.
 */
#include "tools/SourceTargetStats.h"

#include "source/SourceListQuery.h"
#include "store/SchemaUpgrade.h"
#include "store/AssociationModes.h"
#include "tools/UniquenessCheck.h"
#include "ui/ListExport.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace SourceTargetStats {

namespace {

using Statement = SourceListQuery::Statement;

QString sourceTable(Source source)
{
    return source == Source::Shop ? u"TB_Source"_s : u"TB_Source_Stock"_s;
}

bool exec(QSqlQuery &query, const QString &sql, QString *error)
{
    if (query.exec(sql))
        return true;
    *error = query.lastError().text();
    return false;
}

// Drops and creates one scratch table, fills it with one line per key of `from` and indexes
// the key as the join compares it. The table is the connection's own (temp): statistics of
// another process cannot overwrite it between fill and read, and the shared file is not
// written.
bool fillScratch(QSqlDatabase db, const QString &scratch, const QString &key, const QString &from,
                 const QVariantList &values, QString *error)
{
    QSqlQuery query(db);
    // Groups by the keyOf expression of the key column, the same expression that the join and
    // details compare.
    const QString grouping = AssociationModes::keyOf(key);
    // With a single min() SQLite takes the key from the row holding the minimum: the first
    // stored spelling of the group.
    const Statement fill{u"insert into "_s + scratch +
                             u"(outer_id,num)\nselect k,n from (select "_s + key +
                             u" k,count(*) n,min(rowid) from "_s + from + u"\ngroup by "_s +
                             grouping + u" order by "_s + grouping + u')',
                         values};
    // The drop comes first, so a table left by the last computation is replaced, and the index is
    // built after the fill. Rows go in in grouping order, so rowid order is key order, which
    // computeCounts relies on. values binds any ? in from, such as the account in TB_Object's
    // where clause.
    return exec(query, u"drop table if exists temp."_s + scratch, error) &&
           exec(query,
                SchemaUpgrade::translate(u"Create Temp Table "_s + scratch +
                                         u"\n(outer_id nvarchar(128) not null default '',"
                                         "\n num int not null default 0\n)"_s),
                error) &&
           fill.run(query, error) &&
           exec(query,
                u"create index IX_"_s + scratch + u"_Key on "_s + scratch + u'(' +
                    AssociationModes::keyOf(u"outer_id"_s) + u')',
                error);
}

// A left join with no partner gives NULL, which is shown as an empty count so that differs() tells
// it apart from any number.
QString countText(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// Text that is equal for two SKUs exactly when the pairing would match their code, colour and
// size one by one.
QString matchKey(const QString &key)
{
    return AssociationModes::keyOf(key) + u"||char(1)||"_s + AssociationModes::keyOf(u"color"_s) +
           u"||char(1)||"_s + AssociationModes::keyOf(u"sku"_s);
}

// Fills details and matchKeys in step, one entry per row: the key, colour and SKU columns, then
// the match key.
bool readDetails(QSqlDatabase db, const Statement &statement, QList<Detail> *details,
                 QStringList *matchKeys, QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!statement.run(query, error))
        return false;
    while (query.next()) {
        details->append(
            {query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
        matchKeys->append(query.value(3).toString());
    }
    return true;
}

} // namespace

QString keyCaption(int mode)
{
    return UniquenessCheck::keyCaption(mode);
}

QString basisCaption(Basis basis, int mode)
{
    return (basis == Basis::BySource ? u"以源"_s : u"以目标"_s) + keyCaption(mode) + u"统计"_s;
}

QString sourceCaption(Source source)
{
    return source == Source::Shop ? u"源宝贝列表(对方店铺)"_s : u"自定义商品库存列表"_s;
}

// Both fills run in one transaction, so the two scratch tables are rebuilt together; the read runs
// after the commit.
bool computeCounts(QSqlDatabase db, const Options &options, QList<Count> *counts, QString *error)
{
    counts->clear();
    const QString key = UniquenessCheck::keyColumn(options.mode);
    db.transaction();
    const bool filled =
        fillScratch(db, u"Tmp_Source"_s, key, sourceTable(options.source), {}, error) &&
        fillScratch(db, u"Tmp_Object"_s, key, u"TB_Object where UserID=?"_s, {options.account},
                    error);
    if (!filled) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }

    const QString join =
        AssociationModes::keyOf(u"a.outer_id"_s) + u'=' + AssociationModes::keyOf(u"b.outer_id"_s);
    // BySource lists every source key with the target's count or an empty one, and ByTarget does
    // the reverse. rowid order is the driving table's key order.
    const QString sql = options.basis == Basis::BySource
                            ? u"select a.outer_id,a.num,b.num from Tmp_Source a\n"
                              "left join Tmp_Object b on "_s +
                                  join + u" order by a.rowid"_s
                            : u"select b.outer_id,a.num,b.num from Tmp_Object b\n"
                              "left join Tmp_Source a on "_s +
                                  join + u" order by b.rowid"_s;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!exec(query, sql, error))
        return false;
    while (query.next()) {
        Count count{query.value(0).toString(), countText(query.value(1)),
                    countText(query.value(2))};
        // Example: source 3 against an empty target differs and is kept; 2 against 2 is dropped
        // when only differences are asked for.
        if (!options.onlyDifferences || count.differs())
            counts->append(std::move(count));
    }
    return true;
}

bool details(QSqlDatabase db, const Options &options, const QString &key, QList<Detail> *source,
             QList<Detail> *target, QString *error)
{
    source->clear();
    target->clear();
    const QString column = UniquenessCheck::keyColumn(options.mode);
    // Selects the key column's stored spelling per row, then colour, SKU and the match key.
    const QString select =
        u"select "_s + column + u",color,sku,"_s + matchKey(column) + u" from "_s;
    // Both sides of the comparison go through keyOf, so any spelling of a group that computeCounts
    // found brings back all of the group's rows.
    const QString where =
        u"\nwhere "_s + AssociationModes::keyOf(column) + u'=' + AssociationModes::keyOf(u"?"_s);
    QStringList targetKeys;
    QStringList sourceKeys;
    // Target first, so its match keys are at hand when the source rows are marked.
    if (!readDetails(
            db, {select + u"TB_Object"_s + where + u"\nand UserID=?"_s, {key, options.account}},
            target, &targetKeys, error) ||
        !readDetails(db, {select + sourceTable(options.source) + where, {key}}, source, &sourceKeys,
                     error))
        return false;
    // A source row is unmatched when no target row has the same match key; target rows are never
    // marked.
    for (qsizetype i = 0; i < source->size(); ++i)
        (*source)[i].unmatched = !targetKeys.contains(sourceKeys.at(i));
    return true;
}

bool itemLinks(QSqlDatabase db, const QStringList &keys, const QString &marketHost,
               QStringList *links, QString *error)
{
    links->clear();
    // Bound values in chunks well below the engine's limit of variables.
    constexpr qsizetype kChunk = 500;
    for (qsizetype at = 0; at < keys.size(); at += kChunk) {
        const QStringList chunk = keys.mid(at, kChunk);
        // Keys always compare against TB_URL's outer_id under keyOf, even when the mode's key
        // column is another one.
        Statement statement{u"select num_iid from TB_URL where Tag=0 and "_s +
                                AssociationModes::keyOf(u"outer_id"_s) + u" in ("_s,
                            {}};
        QStringList marks;
        for (const QString &key : chunk) {
            marks.append(AssociationModes::keyOf(u"?"_s));
            statement.values.append(key);
        }
        // One keyOf(?) per key in the chunk, bound in the same order.
        statement.sql += marks.join(u',') + u')';
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!statement.run(query, error))
            return false;
        while (query.next())
            links->append(ListExport::itemPageUrl(marketHost, query.value(0).toString().trimmed()));
    }
    return true;
}

} // namespace SourceTargetStats
