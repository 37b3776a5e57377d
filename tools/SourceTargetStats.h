#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Per merchant code (or 货号 in the three 货号 association modes) the number of SKU rows on the
// source side and on the current account's target side, and a code's SKUs on both sides. Codes
// group and pair as the comparison list pairs them (no Latin letter case, no trailing spaces);
// a line shows the first stored spelling. The counts go through the scratch tables Tmp_Source
// and Tmp_Object, made again at every computation and left in place afterwards.
namespace SourceTargetStats {

enum class Source { Shop, StockList }; // TB_Source or TB_Source_Stock
enum class Basis { BySource, ByTarget };

struct Options
{
    int mode = 0; // association mode; picks the key column
    QString account;
    Source source = Source::Shop;
    Basis basis = Basis::BySource;
    bool onlyDifferences = false;
};

struct Count
{
    QString key;
    QString sourceCount; // empty when the side has no row with the key
    QString targetCount;
    bool differs() const { return sourceCount != targetCount; }
};

struct Detail
{
    QString key;
    QString color;
    QString sku;
    bool unmatched = false; // a source SKU without a target SKU of the same code, colour and size
};

// Captions that follow the key column.
QString keyCaption(int mode);
QString basisCaption(Basis basis, int mode);
QString sourceCaption(Source source);

// Refills the scratch tables and reads the pairs in key order; false with the engine's text.
bool computeCounts(QSqlDatabase db, const Options &options, QList<Count> *counts, QString *error);

// The SKUs of `key` on both sides.
bool details(QSqlDatabase db, const Options &options, const QString &key, QList<Detail> *source,
             QList<Detail> *target, QString *error);

// The item page links of the item URLs stored for `keys` (matched against their merchant
// code whatever the key column), on the market at `marketHost`.
bool itemLinks(QSqlDatabase db, const QStringList &keys, const QString &marketHost,
               QStringList *links, QString *error);

} // namespace SourceTargetStats
