/*
 * Serves the source list over TB_Source. Totals are read through single-value count queries and
 * formatted into the bar's texts. The last download time comes from parameter 1. Deletion removes
 * key chunks inside one transaction; clearing empties the table. Export content is built from a
 * SourceListModel, either one already shown or one loaded fresh for the command line.
 */
#include "source/SourceListData.h"

#include "source/SourceListModel.h"
#include "store/ParameterStore.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace SourceListData {

namespace {

// Reads the first column of the first row. On failure `result` is untouched, and `error` is set
// only when it is given.
bool count(QSqlDatabase db, const QString &sql, qint64 *result, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    *result = query.value(0).toLongLong();
    return true;
}

// Statements stay well below the engine's limit of bound values.
constexpr qsizetype kKeysPerStatement = 500;

} // namespace

// Stops at the first failing query; fields already read keep their values, and priceSum is set
// only when all three succeed. coalesce makes the sum 0 on an empty table.
bool readTotals(QSqlDatabase db, Totals *totals, QString *error)
{
    qint64 cents = 0;
    if (!count(db, u"select count(*) from TB_Source"_s, &totals->all, error) ||
        !count(db, u"select count(*) from TB_Source where outer_id<>''"_s, &totals->withCode,
               error) ||
        !count(db,
               u"select coalesce(sum("_s + Money::sqlCents(u"price"_s) + u"),0) from TB_Source"_s,
               &cents, error))
        return false;
    totals->priceSum = Money::fromCents(cents);
    return true;
}

QString totalsText(const Totals &totals)
{
    // Example: all 10, withCode 7 gives " 共 10 项,其中有商家编码 7 项,无商家编码 3 项".
    return u" 共 "_s + QString::number(totals.all) + u" 项,其中有商家编码 "_s +
           QString::number(totals.withCode) + u" 项,"_s + u"无商家编码 "_s +
           QString::number(totals.all - totals.withCode) + u" 项"_s;
}

QString shownText(qint64 rows)
{
    return u" 当前显示共 "_s + QString::number(rows) + u" 项"_s;
}

QString lastDownloadTime(QSqlDatabase db)
{
    return ParameterStore(db).read(1);
}

QString totalsUpdateLabel(const QString &lastDownload)
{
    return u"更新时间:"_s + lastDownload;
}

QString listUpdateLabel(const QString &lastDownload)
{
    return u"源宝贝库存更新时间:"_s + lastDownload;
}

// An empty list returns true without opening a transaction. Example: 1200 keys run as statements
// of 500, 500 and 200 in one transaction, and any failure rolls all of them back.
bool deleteRows(QSqlDatabase db, const QList<qint64> &uniqids, QString *error)
{
    if (uniqids.isEmpty())
        return true;
    db.transaction();
    for (qsizetype start = 0; start < uniqids.size(); start += kKeysPerStatement) {
        const QList<qint64> keys = uniqids.mid(start, kKeysPerStatement);
        // One placeholder per key. Example: 3 keys give "?,?,?".
        QStringList marks(keys.size(), u"?"_s);
        QSqlQuery query(db);
        query.prepare(u"Delete From TB_Source where Uniqid in ("_s + marks.join(u',') + u')');
        for (const qint64 key : keys)
            query.addBindValue(key);
        if (!query.exec()) {
            if (error)
                *error = query.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// A single statement with no explicit transaction; the error text is returned only when `error` is
// given.
bool clearAll(QSqlDatabase db, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(u"delete from tb_source"_s)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

ListContent exportContent(const SourceListModel &model, const QList<int> &rows)
{
    ListContent content;
    // Captions run over every column index, so hidden columns are exported too.
    for (int column = 0; column < SourceListModel::ColumnCount; ++column)
        content.header.append(SourceListModel::caption(column));
    content.rows.reserve(rows.size());
    for (const int row : rows)
        content.rows.append(model.rowTexts(row));
    return content;
}

SourceListQuery::Criteria everyRow()
{
    SourceListQuery::Criteria criteria;
    criteria.filter = SourceListQuery::Filter::All;
    return criteria;
}

bool loadExportContent(QSqlDatabase db, ListContent *content, QString *error,
                       const SourceListQuery::Criteria &criteria)
{
    // A separate model loaded just for the export, so the list on screen is not touched; rows are
    // taken in the model's own order, 0 to n-1.
    SourceListModel model;
    if (!model.load(db, criteria, error))
        return false;
    QList<int> rows(model.rowCount());
    for (int row = 0; row < rows.size(); ++row)
        rows[row] = row;
    *content = exportContent(model, rows);
    return true;
}

} // namespace SourceListData
