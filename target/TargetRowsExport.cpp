/*
 * Reads the downloaded own-shop rows of some accounts into string lists, in the 13-column order of
 * header(). exportCsv writes them as a CSV through ListCopyExport. load selects the columns in
 * header order and turns price and listing state into display text. exportCsv puts the header in
 * front of those rows and prefixes any write failure with the path.
 */
#include "target/TargetRowsExport.h"

#include "source/ListCopyExport.h"
#include "store/Money.h"
#include "store/TextHelpers.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace TargetRowsExport {

QStringList header()
{
    return {u"淘宝会员号"_s, u"宝贝名称"_s,  u"主商家编码"_s,  u"颜色"_s,       u"SKU(尺码)"_s,
            u"数量"_s,       u"价格"_s,      u"SKU商家编码"_s, u"商品数字ID"_s, u"SKUID"_s,
            u"状态"_s,       u"sku属性值"_s, u"货号"_s};
}

bool load(QSqlDatabase db, const QString &accounts, QList<QStringList> *rows, QString *error)
{
    // Each name gets its own "?" and is bound, not spliced into the SQL: "a,b" gives "UserID in
    // (?,?)". An empty string still yields one name, the empty one.
    const QStringList names = accounts.split(u',');
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks.append(u"?"_s);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(u"select userid, title, outer_id, color, sku, num, price, outer_id_sku, "
                  "num_iid, sku_id, approve_status, sku_properties, oldcode from TB_Object "
                  "where UserID in (%1) order by outer_id, color, sku"_s.arg(marks.join(u',')));
    for (const QString &name : names)
        query.addBindValue(name);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        QStringList row;
        // Column indexes follow the select list. Column 6 (price) goes through Money for its text.
        // Column 10 (approve_status) becomes the on-sale label only for a trimmed "onsale";
        // anything else, empty included, becomes the off-shelf label.
        for (int column = 0; column < 13; ++column) {
            if (column == 6)
                row.append(Money::fromDatabase(query.value(column)).toText());
            else if (column == 10)
                row.append(Text::trimmed(query.value(column).toString()) == u"onsale"_s
                               ? u"销售中"_s
                               : u"已下架"_s);
            else
                row.append(query.value(column).toString());
        }
        rows->append(row);
    }
    return true;
}

bool exportCsv(QSqlDatabase db, const QString &accounts, const QString &path, QString *error)
{
    QList<QStringList> rows;
    if (!load(db, accounts, &rows, error))
        return false;
    QString reason;
    if (ListCopyExport::writeFile(path, ListCopyExport::csv(header(), true, rows), &reason))
        return true;
    *error = path + u": "_s + reason;
    return false;
}

} // namespace TargetRowsExport
