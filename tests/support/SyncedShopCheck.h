#pragma once

// Whether a stock upload left the sandbox's own shop as it should be: every SKU that pairs
// with a supplier SKU holds the supplier's quantity, every other SKU of the shop holds what it
// held before. The pairs are worked out here from the downloaded rows by the rule of the
// default association mode (merchant code ignoring Latin letter case and trailing spaces,
// colour, size; never an empty code), not by the program's comparison.
#include "sandbox/SandboxServer.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace SyncedShopCheck {

// Quantities of one shop: SKUs by SKU ID, items without SKUs by item ID (negated).
using Quantities = QHash<qint64, int>;

inline Quantities quantities(const SandboxServer &sandbox, const QString &nick)
{
    Quantities all;
    const SandboxShop *shop = sandbox.state().shop(nick);
    for (const SandboxItem &item : shop ? shop->items : QList<SandboxItem>{}) {
        if (item.skus.isEmpty())
            all.insert(-item.numIid, item.num);
        for (const SandboxSku &sku : item.skus)
            all.insert(sku.skuId, sku.quantity);
    }
    return all;
}

inline QString pairKey(const QSqlQuery &row)
{
    QString code = row.value(0).toString();
    while (code.endsWith(u' '))
        code.chop(1);
    if (code.isEmpty())
        return {};
    return code.toLower() + u'\x1f' + row.value(1).toString() + u'\x1f' + row.value(2).toString();
}

struct Outcome
{
    QStringList problems;
    int paired = 0;      // own SKUs with a supplier SKU
    int changed = 0;     // own SKUs whose quantity the upload changed
    QSet<QString> codes; // merchant codes (as the own shop has them) of the paired SKUs
};

// `before`: the own shop's quantities before the upload.
inline Outcome check(QSqlDatabase db, const SandboxServer &sandbox, const QString &ownShop,
                     const Quantities &before)
{
    Outcome outcome;
    QHash<QString, QSet<int>> source;
    QSqlQuery rows(db);
    rows.exec(QStringLiteral("select outer_id, color, sku, num from TB_Source"));
    while (rows.next()) {
        const QString key = pairKey(rows);
        if (!key.isEmpty())
            source[key].insert(rows.value(3).toInt());
    }
    QHash<qint64, QSet<int>> expected;
    rows.exec(QStringLiteral("select outer_id, color, sku, num_iid, sku_id from TB_Object"));
    while (rows.next()) {
        const QString key = pairKey(rows);
        if (key.isEmpty() || !source.contains(key))
            continue;
        const qint64 skuId = rows.value(4).toLongLong();
        expected.insert(skuId != 0 ? skuId : -rows.value(3).toLongLong(), source.value(key));
        outcome.codes.insert(rows.value(0).toString());
    }
    const Quantities after = quantities(sandbox, ownShop);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const int was = before.value(it.key());
        if (it.value() != was)
            ++outcome.changed;
        if (expected.contains(it.key())) {
            ++outcome.paired;
            if (!expected.value(it.key()).contains(it.value()))
                outcome.problems.append(QStringLiteral("paired %1 holds %2, the source has %3")
                                            .arg(it.key())
                                            .arg(it.value())
                                            .arg(expected.value(it.key()).values().first()));
        } else if (it.value() != was) {
            outcome.problems.append(QStringLiteral("unpaired %1 changed from %2 to %3")
                                        .arg(it.key())
                                        .arg(was)
                                        .arg(it.value()));
        }
    }
    return outcome;
}

// The journal's lines for one own item without SKUs: "old->new mode error" each.
inline QStringList itemJournal(QSqlDatabase db, qint64 numIid)
{
    QStringList lines;
    QSqlQuery rows(db);
    rows.prepare(QStringLiteral("select OldValue||'->'||NewValue||' '||Mode||' '||Error from "
                                "TB_SyncJournal where num_iid=? and sku_id='' order by rowid"));
    rows.addBindValue(QString::number(numIid));
    if (rows.exec()) {
        while (rows.next())
            lines.append(rows.value(0).toString().trimmed());
    }
    return lines;
}

} // namespace SyncedShopCheck
