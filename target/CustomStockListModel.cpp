/*
 * Loads TB_Source_Stock into the shared CustomListModel grid. load builds one where clause that
 * both the count query and the row query use, so the counted total and the rows read always follow
 * the same filter. The constructor passes seven headers and seven widths.
 */
#include "target/CustomStockListModel.h"

#include "store/AssociationModes.h"

#include <QVariant>

using namespace Qt::StringLiterals;

CustomStockListModel::CustomStockListModel(QObject *parent)
    : CustomListModel({u"序号"_s, u"主商家编码"_s, u"颜色"_s, u"SKU(尺码)"_s, u"SKU商家编码"_s,
                       u"货号"_s, u"数量"_s},
                      {60, 150, 150, 150, 150, 80, 252}, parent)
{
}

bool CustomStockListModel::load(QSqlDatabase db, const Filter &filter, QString *error,
                                const Progress &progress)
{
    // "1=1" lets every later condition start with "and", whichever of them apply.
    QString where = u" where 1=1"_s;
    QVariantList values;
    if (!filter.keyword.isEmpty()) {
        where += u" and (b.outer_id like ? or b.color like ? or b.sku like ?"
                 " or b.outer_id_sku like ?)"_s;
        const QString pattern = u'%' + filter.keyword + u'%';
        // One bound pattern per like placeholder: four, for outer_id, color, sku and outer_id_sku;
        // oldcode is not searched.
        for (int i = 0; i < 4; ++i)
            values.append(pattern);
    }
    // The compared expression depends on the association mode, so the same row can pass or fail
    // this filter after the mode changes.
    if (filter.notInTarget) {
        where += u" and "_s + AssociationModes::key(filter.associationMode, u"b."_s) +
                 u" not in (select "_s + AssociationModes::key(filter.associationMode, u"a."_s) +
                 u" from TB_Object a)"_s;
    }
    // Every value, num and Uniqid included, is handed to loadRows as text.
    return loadRows(
        db, u"select count(*) from TB_Source_Stock b"_s + where,
        u"select b.outer_id,b.color,b.sku,b.outer_id_sku,b.oldcode,b.num,b.Uniqid"
        " from TB_Source_Stock b"_s +
            where,
        values, [](int, const QVariant &value) { return value.toString(); }, error, progress);
}
