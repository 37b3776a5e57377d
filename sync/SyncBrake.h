#pragma once

#include "source/SourceSkuCounts.h"
#include "sync/SyncBrakeSettings.h"
#include "target/ComparisonCriteria.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class UploadRows;

// One checked row of a stock upload as the brake sees it: the shop's quantity and the one
// the run would set. `after` text that is not a whole number (a source cell that could not be
// read) is left out of every rule: it is never taken for a zero.
struct BrakeRow
{
    QString numIid;
    QString skuId;
    QString before;
    QString after;
};

// Why the brake holds a run; empty reasons: the run may go.
struct BrakeVerdict
{
    // What was held, for the first line of the text: "库存上传", "价格上传", "商品下架".
    QString run = QStringLiteral("库存上传");
    QStringList reasons;
    // The source-count rule is among the reasons: the latest count is then not taken as the
    // reference of the next download.
    bool sourceShrank = false;

    bool held() const { return !reasons.isEmpty(); }
    // The reasons after a line that says the upload was held, one per line.
    QString text() const;
};

// The brake on mass changes: before a stock upload, hold it when more than a share of the
// checked rows would go to zero, when one row would drop or rise by more than a limit, when
// more than a share of the rows would grow or shrink by a factor, or when the latest source
// download returned far fewer SKUs than the one before. Rows absent from the source never
// reach the comparison list (it pairs by an inner join), and unreadable source quantities are
// left out, so neither counts as a zero. Before a price upload, hold it when a new price falls
// below a share of the current one (or to 0), or when many rows change price by much; before
// a delisting, when it takes off more than a share of the items on sale.
namespace SyncBrake {

BrakeVerdict evaluate(const SyncBrakeSettings &settings, const QList<BrakeRow> &rows,
                      const SourceSkuCounts::Counts &counts);
// `rows`: before and after are the current and the new price.
BrakeVerdict evaluatePrices(const SyncBrakeSettings &settings, const QList<BrakeRow> &rows);
// `delisted` of the `onSale` items on sale would be taken off sale.
BrakeVerdict evaluateDelisting(const SyncBrakeSettings &settings, int delisted, int onSale);

// The checked rows of the list as a run in `mode` would set them.
QList<BrakeRow> checkedRows(const UploadRows &rows, StockMode mode);

// The stored settings and counts over the checked rows; no verdict when the brake is off.
BrakeVerdict check(QSqlDatabase db, const UploadRows &rows, StockMode mode);
// The checked rows' prices.
BrakeVerdict checkPrices(QSqlDatabase db, const UploadRows &rows);
// The checked rows' items on sale against the items of `account` on sale in TB_Object.
BrakeVerdict checkDelisting(QSqlDatabase db, const UploadRows &rows, const QString &account);

// What the caller did with a held verdict: a run held on a short source keeps that count
// from becoming the reference; a run let through (--force, "continue") accepts it.
void noteDecision(QSqlDatabase db, const BrakeVerdict &verdict, bool wentAhead);

} // namespace SyncBrake
