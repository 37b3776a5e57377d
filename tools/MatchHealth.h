#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Source and target SKUs that would pair under the current association mode if their codes
// (merchant code, SKU merchant code, article number) were written the same way: they differ
// only in full-width against half-width characters, in leading or inner spaces, or in a dash,
// an underscore or no separator. Letter case and trailing spaces are not reported: pairing
// ignores them already. Colour and size must pair as they are.
//
// All rows are read once and keyed in hash maps, so 100,000 rows a side take one pass each.
namespace MatchHealth {

// Ways two codes may differ; a near miss can combine several.
enum Difference : unsigned {
    Width = 1,      // full-width against half-width characters
    Spaces = 2,     // leading or inner spaces
    Separators = 4, // dash, underscore or no separator
};

struct NearMiss
{
    // The codes of the mode's key columns, as stored, joined by " / " when there are several.
    QString sourceCode;
    QString targetCode;
    unsigned differences = 0;
    QStringList sourceItems; // item IDs (num_iid), in row order, each once
    QStringList targetItems;
    int sourceSkus = 0;
    int targetSkus = 0;

    // The mode's code columns with a difference, in the mode's order ("outer_id", …).
    QStringList columns;
    // For the fix: the first source and target spelling of each of `columns`.
    QStringList sourceValues;
    QStringList targetValues;
    QList<qint64> sourceRows; // TB_Source row keys
};

// "全角/半角", "空格", "分隔符(-/_)", joined by "+".
QString differenceText(unsigned differences);

// The report as a list: column captions (a running number first) and one near miss's texts.
QStringList listCaptions();
QStringList listTexts(const NearMiss &nearMiss);

// The code columns of `mode` that the report compares loosely.
QStringList codeColumns(int mode);

// The near misses between all source rows and the account's target rows, ordered by the
// source code. False with the engine's text in `error`.
bool find(QSqlDatabase db, int mode, const QString &account, QList<NearMiss> *found,
          QString *error);

struct FixResult
{
    int overrides = 0; // configured source items given a merchant code override
    int skuRows = 0;   // downloaded source rows whose SKU code or article number was rewritten
};

// Makes each near miss pair by giving the source side the target's spelling (the own shop's
// codes are the reference). A merchant code becomes the source item's code override, kept
// across downloads, and is written into its downloaded rows at once. SKU merchant codes and
// article numbers have no override: they are rewritten in the downloaded source rows only, so
// the next source download brings the shop's spelling back. One transaction.
bool fix(QSqlDatabase db, const QList<NearMiss> &nearMisses, FixResult *result, QString *error);

} // namespace MatchHealth
