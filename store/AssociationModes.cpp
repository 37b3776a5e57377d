#include "store/AssociationModes.h"

#include <QSqlError>
#include <QSqlQuery>

namespace AssociationModes {

namespace {
struct Mode
{
    const char *caption;
    const char *columns; // concatenated in this order
    const char *join;    // compared one by one in this order
    const char *guard;   // a column that must not be empty, or nothing
};

const Mode kModes[kCount] = {
    {"主商家编码+颜色+SKU(尺码)", "outer_id,color,sku", "outer_id,color,sku", "outer_id"},
    {"SKU商家编码", "outer_id_sku", "outer_id_sku", "outer_id_sku"},
    {"主商家编码+颜色+SKU(尺码)+SKU商家编码", "outer_id,color,sku,outer_id_sku",
     "outer_id,color,sku,outer_id_sku", nullptr},
    {"主商家编码+SKU商家编码", "outer_id,outer_id_sku", "outer_id,outer_id_sku", nullptr},
    {"主商家编码+颜色+SKU商家编码", "outer_id,outer_id_sku,color", "outer_id,outer_id_sku,color",
     nullptr},
    {"主商家编码+SKU(尺码)", "outer_id,sku", "outer_id,sku", "outer_id"},
    {"货号+颜色+SKU(尺码)", "oldcode,color,sku", "oldcode,color,sku", "oldcode"},
    {"货号+颜色", "oldcode,color", "oldcode,color", "oldcode"},
    {"货号+SKU(尺码)", "oldcode,sku", "oldcode,sku", "oldcode"},
    {"主商家编码", "outer_id", "outer_id", nullptr},
};

const Mode &mode(int index)
{
    return kModes[index >= 0 && index < kCount ? index : 0];
}

QStringList split(const char *columns)
{
    return QString::fromLatin1(columns).split(u',');
}

QString prefixed(const QStringList &columns, const QString &prefix, const QString &separator)
{
    QStringList out;
    for (const QString &column : columns)
        out.append(prefix + column);
    return out.join(separator);
}
// The names and tables are our own fixed texts, never user input.
bool createIndex(QSqlDatabase db, const QString &name, const QString &table, const QString &columns,
                 QString *error)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + name + QStringLiteral(" ON ") +
                   table + u'(' + columns + u')'))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}
} // namespace

QString caption(int index)
{
    return QString::fromUtf8(mode(index).caption);
}

QString expression(int index)
{
    return prefixed(split(mode(index).columns), {}, QStringLiteral("||"));
}

QStringList joinColumns(int index)
{
    return split(mode(index).join);
}

bool usesArticleNumber(int index)
{
    return index >= 6 && index <= 8;
}

QString keyOf(const QString &sqlText)
{
    return QStringLiteral("lower(rtrim(") + sqlText + QStringLiteral("))");
}

QString key(int index, const QString &prefix)
{
    // Each column is trimmed and folded on its own, as the join compares them, and a unit
    // separator keeps "K1"+"0" apart from "K10"+"": equal keys are exactly the rows that pair.
    QStringList keys;
    for (const QString &column : split(mode(index).columns))
        keys.append(keyOf(prefix + column));
    return keys.join(QStringLiteral("||char(31)||"));
}

QString joinCondition(int index)
{
    QStringList parts;
    for (const QString &column : joinColumns(index))
        parts.append(keyOf(QStringLiteral("a.") + column) + u'=' +
                     keyOf(QStringLiteral("b.") + column));
    if (const char *guard = mode(index).guard)
        parts.append(QStringLiteral("rtrim(a.") + QLatin1String(guard) + QStringLiteral(")<>''"));
    return parts.join(QStringLiteral(" and "));
}

QString priceListCondition(int index)
{
    // The list holds one code for the whole value: it compares with the columns joined.
    return keyOf(QStringLiteral("b.outer_id")) + u'=' +
           keyOf(prefixed(split(mode(index).columns), QStringLiteral("a."), QStringLiteral("||")));
}

namespace {

// The pairing index of `table` for mode `index`: its name and its key expressions.
QString pairingIndex(const QString &table, int index, QString *keysOut)
{
    const bool priceList = table.compare(u"TB_Source_Price", Qt::CaseInsensitive) == 0;
    const QStringList columns =
        priceList ? QStringList{QStringLiteral("outer_id")} : joinColumns(index);
    QStringList keys;
    for (const QString &column : columns)
        keys.append(keyOf(column));
    *keysOut = keys.join(u',');
    return QStringLiteral("IX_Pair_") + table + u'_' + columns.join(u'_');
}

// The key index of `table` for mode `index`: its name and its columns.
QString keyIndex(const QString &table, int index, QString *columnsOut)
{
    const bool perAccount = table.compare(u"TB_Object", Qt::CaseInsensitive) == 0;
    *columnsOut = (perAccount ? QStringLiteral("UserID,") : QString()) + key(index);
    // "k_" names the per-column key; an index of an older key is dropped with the others.
    return QStringLiteral("IX_Key_") + table + QStringLiteral("_k_") +
           split(mode(index).columns).join(u'_');
}

bool hasIndex(QSqlDatabase db, const QString &name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select 1 from sqlite_master where type='index' and name=?"));
    query.addBindValue(name);
    return query.exec() && query.next();
}

// A connection opened read-only (the commands that only read) cannot make an index: its list
// is read without the missing one, only slower.
bool isReadOnly(const QSqlDatabase &db)
{
    return db.connectOptions().contains(QStringLiteral("QSQLITE_OPEN_READONLY"));
}

} // namespace

bool ensurePairingIndex(QSqlDatabase db, const QString &table, int index, QString *error)
{
    if (isReadOnly(db))
        return true;
    QString keys;
    const QString name = pairingIndex(table, index, &keys);
    return createIndex(db, name, table, keys, error);
}

bool ensureKeyIndex(QSqlDatabase db, const QString &table, int index, QString *error)
{
    if (isReadOnly(db))
        return true;
    QString columns;
    const QString name = keyIndex(table, index, &columns);
    return createIndex(db, name, table, columns, error);
}

bool hasPairingIndex(QSqlDatabase db, const QString &table, int index)
{
    QString keys;
    return hasIndex(db, pairingIndex(table, index, &keys));
}

bool hasKeyIndex(QSqlDatabase db, const QString &table, int index)
{
    QString columns;
    return hasIndex(db, keyIndex(table, index, &columns));
}

bool dropKeyIndexes(QSqlDatabase db, const QString &table, QString *error)
{
    QSqlQuery names(db);
    names.prepare(QStringLiteral("select name from sqlite_master where type='index' and "
                                 "tbl_name=? and name like 'IX\\_Key\\_%' escape '\\'"));
    names.addBindValue(table);
    QStringList found;
    bool ok = names.exec();
    while (ok && names.next())
        found.append(names.value(0).toString());
    QSqlQuery drop(db);
    for (const QString &name : std::as_const(found))
        ok = ok && drop.exec(QStringLiteral("drop index if exists \"") + name + u'"');
    if (!ok && error)
        *error = (drop.lastError().isValid() ? drop : names).lastError().text();
    return ok;
}

} // namespace AssociationModes
