#pragma once

#include <QString>

// The ways a target SKU is paired with a source SKU: each mode concatenates some of the
// merchant code, colour, size, SKU merchant code and article number.
namespace AssociationModes {

constexpr int kCount = 10;

QString caption(int mode);
// The columns concatenated as text, for grouping and lookups ("outer_id||color||sku").
QString expression(int mode);
// The column-by-column join of target row a with source row b.
QString joinCondition(int mode);
// The three article-number modes use oldcode as their key column.
bool usesArticleNumber(int mode);

} // namespace AssociationModes
