/*
 * Finds source and target SKU groups that would pair under an association mode if their codes were
 * written alike, and rewrites the source side to the target's spelling. readSide reads one table
 * into a Side, grouping rows into Clusters by a pairing key (Latin lower case, no trailing spaces)
 * and indexing each cluster by a looser key that also ignores width, spaces and separators in code
 * columns. find reads both sides, then reports each source cluster without an exact target match
 * whose loose key meets a target cluster that no source cluster matches exactly. fix takes those
 * NearMiss records and writes the target spelling inside one transaction.
 */
#include "tools/MatchHealth.h"

#include "store/AssociationModes.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace MatchHealth {

namespace {

// The join columns compared loosely; any other join column must match by its pairing key alone.
// fix prepares one row update per entry.
const QStringList kCodeColumns{u"outer_id"_s, u"outer_id_sku"_s, u"oldcode"_s};
constexpr unsigned kAll = Width | Spaces | Separators;
// Separates the per-column parts of a composite key, so the column boundaries stay part of the
// key.
const QChar kFieldBreak = QChar(0x1f);

// The pairing's own key of one value: Latin letters in lower case, trailing spaces dropped
// (the database's lower() and rtrim() touch nothing else).
QString pairingKey(const QString &value)
{
    QString key = value;
    qsizetype end = key.size();
    // Only U+0020 counts as a trailing space and only A-Z is lowered: "AB-1  " becomes "ab-1",
    // while a full-width letter keeps its case.
    while (end > 0 && key.at(end - 1) == u' ')
        --end;
    key.truncate(end);
    for (QChar &c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return key;
}

// The pairing key with the chosen differences ignored on top.
QString looseKey(const QString &value, unsigned ignored)
{
    QString folded;
    folded.reserve(value.size());
    for (QChar c : value) {
        // Width folds U+3000 to a space and U+FF01..U+FF5E down by 0xFEE0 to U+0021..U+007E, so
        // full-width "Ａ" becomes "A". This runs first, so the space and separator tests below also
        // catch full-width spaces, dashes and underscores.
        if (ignored & Width) {
            if (c.unicode() == 0x3000)
                c = u' ';
            else if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
                c = QChar(c.unicode() - 0xFEE0);
        }
        if ((ignored & Spaces) && c == u' ')
            continue;
        if ((ignored & Separators) && (c == u'-' || c == u'_'))
            continue;
        folded.append(c);
    }
    // Case and trailing spaces are handled last: with all flags set, "ＡＢ-1 2" gives "ab12".
    return pairingKey(folded);
}

// Example: "AB-12" against "AB 12". Ignoring Width and Spaces leaves "ab-12" against "ab12", which
// gives Separators. Ignoring Width and Separators leaves "ab12" against "ab 12", which gives
// Spaces. Ignoring Spaces and Separators gives "ab12" on both sides, so there is no Width. The
// result is Spaces|Separators.
unsigned differencesOf(const QString &a, const QString &b)
{
    unsigned found = 0;
    for (unsigned one : {Width, Spaces, Separators}) {
        // A difference counts when ignoring all the others still leaves the codes apart.
        if (looseKey(a, kAll & ~one) != looseKey(b, kAll & ~one))
            found |= one;
    }
    return found;
}

// The SKUs of one side that share a pairing key.
struct Cluster
{
    QStringList values; // the join columns' values of the first row, as stored
    // The loose keys of all join columns, joined by kFieldBreak; this is the cluster's bucket in
    // Side::byLooseKey.
    QString looseKey;
    QStringList items;
    // Membership test for items, which keeps their order in items.
    QSet<QString> itemSet;
    // Row keys from the query's first column, one per row, in query order; skus is always
    // rows.size().
    QList<qint64> rows;
    int skus = 0;
    // Set when every code column is empty after loose folding; such a cluster gathers no rows or
    // items.
    bool skipped = false;
};

struct Side
{
    QHash<QString, Cluster> clusters; // by pairing key
    QStringList order;                // pairing keys in first-seen order
    // Maps a loose key to the pairing keys of the non-skipped clusters sharing it, in first-seen
    // order.
    QHash<QString, QStringList> byLooseKey;
};

// Expects sql to select the row key, the item ID, then the join columns in joinColumns order, with
// isCode parallel to joinColumns. Rows fold into side as they stream. On a failed exec, error
// takes the engine's text and side is left untouched.
bool readSide(QSqlDatabase db, const QString &sql, const QVariantList &binds,
              const QStringList &joinColumns, const QList<bool> &isCode, Side *side, QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &bind : binds)
        query.addBindValue(bind);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    const int first = 2; // row key and item ID come first
    const qsizetype columns = joinColumns.size();
    QString key;
    while (query.next()) {
        key.clear();
        for (int i = 0; i < columns; ++i) {
            if (i > 0)
                key += kFieldBreak;
            // Only pairingKey per column here: rows whose codes differ in width, spaces or
            // separators land in separate clusters, which is what find compares.
            key += pairingKey(query.value(first + i).toString());
        }
        auto it = side->clusters.find(key);
        if (it == side->clusters.end()) {
            // The loose key once per distinct key: SKUs of one item repeat their codes.
            Cluster cluster;
            QStringList loose;
            bool anyCode = false;
            for (int i = 0; i < columns; ++i) {
                const QString value = query.value(first + i).toString();
                cluster.values.append(value);
                // Non-code columns keep their pairing key even inside the loose key, so they must
                // still match exactly.
                loose.append(isCode.at(i) ? looseKey(value, kAll) : pairingKey(value));
                anyCode = anyCode || (isCode.at(i) && !loose.last().isEmpty());
            }
            // Nothing to fix where there is no code; such keys stay in the map, unlisted.
            cluster.skipped = !anyCode;
            cluster.looseKey = loose.join(kFieldBreak);
            it = side->clusters.insert(key, cluster);
            if (!cluster.skipped) {
                side->order.append(key);
                side->byLooseKey[it->looseKey].append(key);
            }
        }
        if (it->skipped)
            continue;
        const QString item = query.value(1).toString();
        // Empty item IDs are not listed; each item is listed once, in row order.
        if (!item.isEmpty() && !it->itemSet.contains(item)) {
            it->itemSet.insert(item);
            it->items.append(item);
        }
        it->rows.append(query.value(0).toLongLong());
        ++it->skus;
    }
    return true;
}

// Joins the stored spellings of the code columns only, taken from the cluster's first row, for
// example "AB-1 / X2".
QString codesOf(const Cluster &cluster, const QList<bool> &isCode)
{
    QStringList codes;
    for (int i = 0; i < cluster.values.size(); ++i) {
        if (isCode.at(i))
            codes.append(cluster.values.at(i));
    }
    return codes.join(u" / "_s);
}

// Only code columns whose pairing keys differ are listed. Non-code columns already agree, because
// they went into the loose key by their pairing key. sourceValues and targetValues come from each
// cluster's first row.
NearMiss nearMiss(const Cluster &source, const Cluster &target, const QStringList &joinColumns,
                  const QList<bool> &isCode)
{
    NearMiss miss;
    miss.sourceCode = codesOf(source, isCode);
    miss.targetCode = codesOf(target, isCode);
    miss.sourceItems = source.items;
    miss.targetItems = target.items;
    miss.sourceSkus = source.skus;
    miss.targetSkus = target.skus;
    miss.sourceRows = source.rows;
    for (int i = 0; i < joinColumns.size(); ++i) {
        const QString &a = source.values.at(i);
        const QString &b = target.values.at(i);
        if (!isCode.at(i) || pairingKey(a) == pairingKey(b))
            continue;
        miss.differences |= differencesOf(a, b);
        miss.columns.append(joinColumns.at(i));
        miss.sourceValues.append(a);
        miss.targetValues.append(b);
    }
    return miss;
}

// Binds by position and replaces the previous call's values, so one prepared query serves every
// call. affected gets numRowsAffected when asked for.
bool exec(QSqlQuery &query, const QVariantList &binds, QString *error, int *affected = nullptr)
{
    for (int i = 0; i < binds.size(); ++i)
        query.bindValue(i, binds.at(i));
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    if (affected)
        *affected = query.numRowsAffected();
    return true;
}

// Drops trailing U+0020 only and keeps letter case, so fix writes the target's own spelling minus
// what pairing ignores anyway.
QString withoutTrailingSpaces(const QString &value)
{
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1) == u' ')
        --end;
    return value.left(end);
}

} // namespace

QString differenceText(unsigned differences)
{
    QStringList texts;
    if (differences & Width)
        texts.append(u"全角/半角"_s);
    if (differences & Spaces)
        texts.append(u"空格"_s);
    if (differences & Separators)
        texts.append(u"分隔符(-/_)"_s);
    return texts.join(u'+');
}

QStringList listCaptions()
{
    return {u"序号"_s,   u"源编码"_s,   u"目标编码"_s, u"差异"_s,
            u"源宝贝"_s, u"目标宝贝"_s, u"源SKU数"_s,  u"目标SKU数"_s};
}

// Seven texts, matching listCaptions from its second caption on.
QStringList listTexts(const NearMiss &miss)
{
    return {miss.sourceCode,
            miss.targetCode,
            differenceText(miss.differences),
            miss.sourceItems.join(u','),
            miss.targetItems.join(u','),
            QString::number(miss.sourceSkus),
            QString::number(miss.targetSkus)};
}

QStringList codeColumns(int mode)
{
    QStringList columns;
    for (const QString &column : AssociationModes::joinColumns(mode)) {
        if (kCodeColumns.contains(column))
            columns.append(column);
    }
    return columns;
}

// Reads both sides whole, ordered by Uniqid, so first-seen order and each cluster's first-row
// spelling follow row keys. On a read failure, found stays cleared.
bool find(QSqlDatabase db, int mode, const QString &account, QList<NearMiss> *found, QString *error)
{
    found->clear();
    const QStringList joinColumns = AssociationModes::joinColumns(mode);
    QList<bool> isCode;
    for (const QString &column : joinColumns)
        isCode.append(kCodeColumns.contains(column));
    // The column names come from our own mode table, never from outside.
    const QString columns = joinColumns.join(u',');
    Side source;
    Side target;
    if (!readSide(db,
                  u"select Uniqid, num_iid, "_s + columns + u" from TB_Source order by Uniqid"_s,
                  {}, joinColumns, isCode, &source, error) ||
        !readSide(db,
                  u"select Uniqid, num_iid, "_s + columns +
                      u" from TB_Object where UserID=? order by Uniqid"_s,
                  {account}, joinColumns, isCode, &target, error))
        return false;

    // A source cluster yields one NearMiss per target cluster in its loose bucket, so one source
    // code can appear several times.
    for (const QString &sourceKey : std::as_const(source.order)) {
        if (target.clusters.contains(sourceKey))
            continue; // pairs already
        const Cluster &sourceCluster = source.clusters[sourceKey];
        const auto near = target.byLooseKey.constFind(sourceCluster.looseKey);
        if (near == target.byLooseKey.cend())
            continue;
        for (const QString &targetKey : *near) {
            // A target key that some source cluster already pairs with exactly is not offered
            // again.
            if (!source.clusters.contains(targetKey))
                found->append(
                    nearMiss(sourceCluster, target.clusters[targetKey], joinColumns, isCode));
        }
    }
    // The sort is stable, so equal source codes keep the source's first-seen order and their
    // targets' order.
    std::stable_sort(found->begin(), found->end(), [](const NearMiss &a, const NearMiss &b) {
        return a.sourceCode < b.sourceCode;
    });
    return true;
}

// All updates share one transaction. On any failure it rolls back, result is zeroed and error
// holds the failing statement's or the commit's text.
bool fix(QSqlDatabase db, const QList<NearMiss> &nearMisses, FixResult *result, QString *error)
{
    *result = {};
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery override(db);
    override.prepare(u"update TB_URL set outer_id2=? where Tag=0 and num_iid=?"_s);
    QSqlQuery itemRows(db);
    itemRows.prepare(u"update TB_Source set outer_id=? where num_iid=?"_s);
    QHash<QString, QSqlQuery> rowUpdates;
    // Column names come from kCodeColumns, so every column find can report has a prepared update.
    for (const QString &column : kCodeColumns) {
        QSqlQuery update(db);
        update.prepare(u"update TB_Source set "_s + column + u"=? where Uniqid=?"_s);
        rowUpdates.insert(column, update);
    }

    bool ok = true;
    QSet<QString> overridden;
    for (const NearMiss &miss : nearMisses) {
        // Once a statement fails, ok short-circuits the remaining execs and the loops run out
        // without doing work.
        for (int i = 0; ok && i < miss.columns.size(); ++i) {
            const QString &column = miss.columns.at(i);
            const QString code = withoutTrailingSpaces(miss.targetValues.at(i));
            if (column == u"outer_id") {
                for (const QString &item : miss.sourceItems) {
                    if (overridden.contains(item))
                        continue; // one code per item: the first near miss decides
                    overridden.insert(item);
                    int affected = 0;
                    // The item's TB_URL row (Tag=0) and all of its TB_Source rows get the code.
                    // overrides counts only items whose TB_URL update touched a row.
                    ok = ok && exec(override, {code, item}, error, &affected) &&
                         exec(itemRows, {code, item}, error);
                    result->overrides += affected > 0 ? 1 : 0;
                }
            }
            // Every source row of the miss also gets the code by row key, outer_id included.
            for (qint64 row : miss.sourceRows) {
                ok = ok && exec(rowUpdates[column], {code, row}, error);
            }
            // skuRows counts per column and row: a miss differing in two non-merchant code columns
            // over 3 rows adds 6.
            if (column != u"outer_id")
                result->skuRows += static_cast<int>(miss.sourceRows.size());
        }
    }
    if (ok && db.commit())
        return true;
    // When ok is false, error already holds the failing statement's text; only a failed commit
    // needs the database's text.
    if (ok)
        *error = db.lastError().text();
    db.rollback();
    *result = {};
    return false;
}

} // namespace MatchHealth
