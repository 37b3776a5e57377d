/*
 * Holds the ten pairing modes in one table and answers, by mode index, a mode's caption, the SQL
 * expression that concatenates its key columns, and its join condition between target row a and
 * source row b. The index is the comparison criteria's mode number 0..9, so the order of the table
 * rows is fixed.
 */
#include "target/AssociationModes.h"

namespace AssociationModes {

namespace {
struct Mode
{
    const char *caption;
    const char *expression;
    const char *join;
};

// Most joins add a test that a's key column is not '' so rows with an empty key are not paired;
// modes 2, 3, 4 and 9 have no such test.
const Mode kModes[kCount] = {
    {"主商家编码+颜色+SKU(尺码)", "outer_id||color||sku",
     "on a.outer_id=b.outer_id and a.color=b.color and a.sku=b.sku and a.outer_id<>''"},
    {"SKU商家编码", "outer_id_sku", "on a.outer_id_sku=b.outer_id_sku and a.outer_id_sku<>''"},
    {"主商家编码+颜色+SKU(尺码)+SKU商家编码", "outer_id||color||sku||outer_id_sku",
     "on a.outer_id=b.outer_id and a.color=b.color and a.sku=b.sku and "
     "a.outer_id_sku=b.outer_id_sku"},
    {"主商家编码+SKU商家编码", "outer_id||outer_id_sku",
     "on a.outer_id=b.outer_id and a.outer_id_sku=b.outer_id_sku"},
    {"主商家编码+颜色+SKU商家编码", "outer_id||outer_id_sku||color",
     "on a.outer_id=b.outer_id and a.outer_id_sku=b.outer_id_sku and a.color=b.color"},
    {"主商家编码+SKU(尺码)", "outer_id||sku",
     "on a.outer_id=b.outer_id and a.sku=b.sku and a.outer_id<>''"},
    {"货号+颜色+SKU(尺码)", "oldcode||color||sku",
     "on a.oldcode=b.oldcode and a.color=b.color and a.sku=b.sku and a.oldcode<>''"},
    {"货号+颜色", "oldcode||color", "on a.oldcode=b.oldcode and a.color=b.color and a.oldcode<>''"},
    {"货号+SKU(尺码)", "oldcode||sku", "on a.oldcode=b.oldcode and a.sku=b.sku and a.oldcode<>''"},
    {"主商家编码", "outer_id", "on a.outer_id=b.outer_id"},
};

const Mode &mode(int index)
{
    // An index out of range falls back to mode 0 instead of reading past the table.
    return kModes[index >= 0 && index < kCount ? index : 0];
}
} // namespace

QString caption(int index)
{
    return QString::fromUtf8(mode(index).caption);
}
QString expression(int index)
{
    return QString::fromUtf8(mode(index).expression);
}
QString joinCondition(int index)
{
    return QString::fromUtf8(mode(index).join);
}
bool usesArticleNumber(int index)
{
    // Indices 6 to 8 are the three oldcode rows of kModes; reordering the table would break this.
    return index >= 6 && index <= 8;
}

} // namespace AssociationModes
