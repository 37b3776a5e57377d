#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The ways a target SKU is paired with a source SKU: each mode concatenates some of the
// merchant code, colour, size, SKU merchant code and article number.
//
// Pairing compares texts ignoring Latin letter case and trailing spaces: stored codes rely on
// "AB-1" pairing with "ab-1 ". Every join, grouping and lookup of association values goes
// through the key texts below, so they all agree, and the pairing indexes make those keys
// fast to look up.
namespace AssociationModes {

constexpr int kCount = 10;

QString caption(int mode);
// The columns concatenated as text, as stored ("outer_id||color||sku").
QString expression(int mode);
// The columns the join compares one by one, in order.
QStringList joinColumns(int mode);
// The three article-number modes use oldcode as their key column.
bool usesArticleNumber(int mode);

// The comparison key of one text: "lower(rtrim(x))".
QString keyOf(const QString &sqlText);
// The association value as a comparison key, its columns prefixed ("a." gives
// "lower(rtrim(a.outer_id))||char(31)||lower(rtrim(a.color))||..."); for grouping, uniqueness
// and lookups. Two rows have equal keys exactly when the join pairs them (the empty-code guard
// aside), so the duplicate checks see every pair the join makes.
QString key(int mode, const QString &prefix = {});
// The join of target row a with source row b, column by column, with the mode's guard
// against empty codes (modes 2, 3, 4 and 9 have none).
QString joinCondition(int mode);
// The custom price list's single code column b.outer_id against the target's value.
QString priceListCondition(int mode);

// Creates, when missing, the index that lets the pairing of `mode` look rows of `table` up
// by key (TB_Source, TB_Source_Stock; TB_Source_Price ignores the mode). A table rebuilt by
// a download loses it and gets it back at the next pairing.
bool ensurePairingIndex(QSqlDatabase db, const QString &table, int mode, QString *error);

// Creates, when missing, the index on the whole key of `mode` (after UserID for TB_Object),
// so that grouping the rows by key walks the index in order instead of sorting.
bool ensureKeyIndex(QSqlDatabase db, const QString &table, int mode, QString *error);
// Whether `db` holds those indexes already: a connection that may not write (a command that
// only reads) has a writer create them first.
bool hasPairingIndex(QSqlDatabase db, const QString &table, int mode);
bool hasKeyIndex(QSqlDatabase db, const QString &table, int mode);
// Drops those key indexes of `table`: a download writing all of an account's rows is faster
// without them, and the next filter that needs one builds it again.
bool dropKeyIndexes(QSqlDatabase db, const QString &table, QString *error);

} // namespace AssociationModes
