/*
 * Loads the custom price list, a code and a price per row, from TB_Source_Price. It can filter by
 * a keyword and can leave out codes already present for an account in TB_Object.
 */
#include "target/CustomPriceListModel.h"

#include "store/Money.h"
#include "store/AssociationModes.h"

#include <QVariant>

using namespace Qt::StringLiterals;

CustomPriceListModel::CustomPriceListModel(QObject *parent)
    : CustomListModel({u"序号"_s, u"主商家编码(或SKU商家编码)"_s, u"价格"_s}, {60, 180, 752},
                      parent)
{
}

bool CustomPriceListModel::load(QSqlDatabase db, const Filter &filter, QString *error,
                                const Progress &progress)
{
    // "where 1=1" lets each filter be appended with " and ". Both statements get this same clause
    // and the same values, keyword before account, in placeholder order.
    QString where = u" where 1=1"_s;
    QVariantList values;
    if (!filter.keyword.isEmpty()) {
        where += u" and outer_id like '%'||?||'%'"_s;
        values.append(filter.keyword);
    }
    if (filter.notInTarget) {
        // Codes compare as the pairing compares them: without letter case and trailing spaces.
        where += u" and "_s + AssociationModes::keyOf(u"outer_id"_s) + u" not in (select "_s +
                 AssociationModes::keyOf(u"a.outer_id"_s) +
                 u" from TB_Object a where a.userid=?)"_s;
        values.append(filter.account);
    }
    return loadRows(
        db, u"select count(*) from TB_Source_Price"_s + where,
        u"select outer_id,Price,Uniqid from TB_Source_Price"_s + where, values,
        [](int field, const QVariant &value) {
            // Field 1 is Price, shown as Money text; Uniqid follows the two fields as the select's
            // third column.
            return field == 1 ? Money::fromDatabase(value).toText() : value.toString();
        },
        error, progress);
}
