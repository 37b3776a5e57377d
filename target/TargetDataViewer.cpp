/*
 * Turns the viewer's criteria into one parameterised WHERE clause over TB_Object. It counts the
 * matching rows, then reads them ordered by merchant code, colour and size into display texts that
 * become the model's rows. load builds the rows aside and swaps them in with a model reset, so an
 * SQL failure leaves the list as it was, while a progress stop keeps the rows read so far.
 * Removing rows, icons and export then work only on the rows held in memory.
 */
#include "target/TargetDataViewer.h"

#include "ui/ListOrder.h"
#include "store/Money.h"
#include "store/TextHelpers.h"

#include <algorithm>

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Column names of the searchable fields, in the order of TargetDataViewer::Field.
const char *const kFieldColumns[] = {"title",        "outer_id", "color",  "sku",
                                     "outer_id_sku", "num_iid",  "oldcode"};

// The any-field search looks in these columns, in this order.
const char *const kKeywordColumns[] = {"title",   "outer_id", "color",       "sku",
                                       "num_iid", "oldcode",  "outer_id_sku"};

// The SQL text, starting with " where", and its bind values in placeholder order; prepared() binds
// them by position, so the two must stay aligned.
struct Where
{
    QString sql;
    QVariantList values;
};

Where whereOf(const TargetDataViewer::Criteria &criteria)
{
    Where where;
    // A comma-separated account text selects several accounts.
    const QStringList accounts = criteria.accounts.split(u',');
    // One placeholder per account, so "a,b" gives "UserId in (?,?)". An empty accounts text splits
    // into one empty name, so only rows with an empty UserId match.
    QStringList marks;
    for (const QString &account : accounts) {
        marks.append(u"?"_s);
        where.values.append(account);
    }
    where.sql = u" where 1=1 and UserId in ("_s + marks.join(u',') + u')';
    // The user's own % and _ act as wildcards; the field search adds none, so it matches the
    // whole keyword (an empty keyword finds the rows whose field is empty).
    if (criteria.fieldSearch) {
        where.sql +=
            u" and ("_s + QLatin1StringView(kFieldColumns[int(criteria.field)]) + u" like ?)"_s;
        where.values.append(criteria.keyword);
    } else if (!criteria.keyword.isEmpty()) {
        // Each of the seven columns gets its own bound copy of the keyword wrapped in %, so the
        // keyword "x1" binds "%x1%" seven times, once per OR term.
        QStringList terms;
        for (const char *column : kKeywordColumns) {
            terms.append(u"("_s + QLatin1StringView(column) + u" like ?)"_s);
            where.values.append(u'%' + criteria.keyword + u'%');
        }
        where.sql += u" and ("_s + terms.join(u" or "_s) + u')';
    }
    return where;
}

// Prepares, binds in order and executes; false on any failure, with the error left on the query.
// Forward-only suits rows that are read once, in sequence.
bool prepared(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

} // namespace

TargetDataViewer::TargetDataViewer(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString TargetDataViewer::caption(int column)
{
    static const QStringList captions{
        u"淘宝会员号"_s, u"宝贝名称"_s,  u"主商家编码"_s,  u"颜色"_s,       u"SKU(尺码)"_s,
        u"数量"_s,       u"价格"_s,      u"SKU商家编码"_s, u"商品数字ID"_s, u"SKUID"_s,
        u"状态"_s,       u"sku属性值"_s, u"货号"_s};
    return captions.value(column);
}

int TargetDataViewer::columnWidth(int column)
{
    // In Column order: 0 hides the column, 1 keeps the ID columns one pixel wide, and -1 leaves
    // the width to the caller.
    static const int widths[ColumnCount] = {100, 250, 90, 140, 130, 40, -1, 90, 1, 1, -1, 0, 62};
    return column >= 0 && column < ColumnCount ? widths[column] : -1;
}

QStringList TargetDataViewer::fieldCaptions()
{
    return {u"宝贝名称"_s,    u"主商家编码"_s, u"颜色"_s, u"SKU(尺码)"_s,
            u"SKU商家编码"_s, u"商品数字ID"_s, u"货号"_s};
}

QStringList TargetDataViewer::copyCaptions()
{
    return {u"复制宝贝名称"_s, u"复制主商家编码"_s, u"复制颜色"_s,        u"复制SKU(尺码)"_s,
            u"复制数量"_s,     u"复制价格"_s,       u"复制SKU商家编码"_s, u"复制商品数字ID"_s,
            u"复制SKUID"_s,    u"复制货号"_s};
}

QList<int> TargetDataViewer::copyColumns()
{
    return {Title, OuterId, Color, Sku, Num, Price, OuterIdSku, NumIid, SkuId, OldCode};
}

bool TargetDataViewer::load(QSqlDatabase db, const Criteria &criteria, QString *error,
                            const Progress &progress)
{
    const Where where = whereOf(criteria);
    QSqlQuery count(db);
    QSqlQuery select(db);
    // The 200-row limit is the query's: the rest would only be read to be thrown away.
    const QString limit =
        criteria.first200 ? u" limit "_s + QString::number(kFirstRows) : QString();
    // The count uses the same WHERE and values as the select but ignores the limit, so with the
    // limit on, `matching` can exceed the rows actually read.
    if (!prepared(count, u"select count(*) from TB_Object"_s + where.sql, where.values) ||
        !count.next() ||
        !prepared(select,
                  u"select userid, title, outer_id, color, sku, num, price, outer_id_sku, "
                  "num_iid, sku_id, approve_status, sku_properties, oldcode, Uniqid, is_fenxiao "
                  "from TB_Object"_s +
                      where.sql + u" order by outer_id,color,sku"_s + limit,
                  where.values)) {
        // The count's error is used when it is set; otherwise the failure lay in the select's
        // prepare or execution.
        if (error)
            *error =
                count.lastError().isValid() ? count.lastError().text() : select.lastError().text();
        return false;
    }
    const int matching = count.value(0).toInt();
    std::vector<Row> rows;
    // Reserves for the rows expected: 350 matches with the limit on reserve 200.
    rows.reserve(size_t(criteria.first200 ? std::min(matching, kFirstRows) : matching));
    while (select.next()) {
        // The row number passed is 1-based, for the row about to be added. A false return stops
        // reading, and load still succeeds with the rows read so far.
        if (progress && !progress(int(rows.size()) + 1, matching))
            break;
        Row row;
        row.texts.reserve(ColumnCount);
        // Select positions 0 to 12 line up with Column, which is why userid comes first and the
        // two extra columns follow the last shown one.
        for (int column = 0; column < ColumnCount; ++column) {
            const QVariant value = select.value(column);
            // Price goes through Money for display. Status shows on-sale only for "onsale" after
            // trimming; any other value shows as off the shelf.
            if (column == Price)
                row.texts.append(Money::fromDatabase(value).toText());
            else if (column == Status)
                row.texts.append(Text::trimmed(value.toString()) == u"onsale"_s ? u"销售中"_s
                                                                                : u"已下架"_s);
            else
                row.texts.append(value.toString());
        }
        // Uniqid and is_fenxiao sit at select positions 13 and 14, just past the shown columns.
        row.uniqid = select.value(ColumnCount).toLongLong();
        row.fenxiao = select.value(ColumnCount + 1).toInt();
        rows.push_back(std::move(row));
    }
    // An error raised while stepping through rows discards the partial rows; the previous list
    // stays.
    if (select.lastError().isValid()) {
        if (error)
            *error = select.lastError().text();
        return false;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return true;
}

void TargetDataViewer::removeListRows(QList<int> rows)
{
    // Removing from the highest index down keeps the lower indices valid, and duplicates are
    // dropped so no row is removed twice: {2,5,2} becomes {5,2}.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        // Indices outside the current list are skipped.
        if (row < 0 || row >= rowCount())
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    // Backgrounds follow the row index.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::BackgroundRole});
}

int TargetDataViewer::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TargetDataViewer::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TargetDataViewer::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row past the end yields no data.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.texts.value(index.column());
    case Qt::BackgroundRole:
        return ListOrder::rowColour(index.row());
    // The first column shows a check box the viewer does not use, and the row's image.
    case Qt::CheckStateRole:
        return index.column() == Account ? QVariant(Qt::Unchecked) : QVariant();
    case Qt::DecorationRole:
        // Only marks 0 and 1 choose an icon, and only once setMarkIcons has supplied a non-null
        // one; any other mark shows no image.
        if (index.column() == Account && row.fenxiao >= 0 && row.fenxiao < 2 &&
            !m_icons[row.fenxiao].isNull())
            return m_icons[row.fenxiao];
        return {};
    // The database key that deletion passes on to the table.
    case UniqidRole:
        return row.uniqid;
    case FenxiaoRole:
        return row.fenxiao;
    default:
        return {};
    }
}

QVariant TargetDataViewer::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return caption(section);
    return {};
}

QString TargetDataViewer::text(int row, int column) const
{
    // An out-of-range row, or a column past the row's texts, gives an empty string.
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].texts.value(column) : QString();
}

qint64 TargetDataViewer::uniqid(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].uniqid : 0;
}

void TargetDataViewer::setMarkIcons(const QIcon &ordinary, const QIcon &distribution)
{
    m_icons[0] = ordinary;
    m_icons[1] = distribution;
    // Only the Account column carries images, so only its cells are signalled.
    if (!m_rows.empty())
        emit dataChanged(index(0, Account), index(rowCount() - 1, Account), {Qt::DecorationRole});
}

ListContent TargetDataViewer::exportContent(const QList<int> &rows) const
{
    ListContent content;
    for (int column = 0; column < ColumnCount; ++column)
        content.header.append(caption(column));
    content.rows.reserve(rows.size());
    // Row indices are used unchecked here, so callers pass indices below rowCount().
    for (const int row : rows)
        content.rows.append(m_rows[size_t(row)].texts);
    return content;
}

ListContent TargetDataViewer::exportContent() const
{
    // Exports every row by building the index list 0..rowCount()-1.
    QList<int> rows(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        rows[row] = row;
    return exportContent(rows);
}

bool TargetDataViewer::loadExportContent(QSqlDatabase db, const QString &accounts,
                                         ListContent *content, QString *error)
{
    // A temporary model with no progress callback, an empty keyword and no limit reads every
    // matching row, in the viewer's order and with its display texts.
    TargetDataViewer viewer;
    Criteria criteria;
    criteria.accounts = accounts;
    criteria.first200 = false;
    if (!viewer.load(db, criteria, error))
        return false;
    *content = viewer.exportContent();
    return true;
}
