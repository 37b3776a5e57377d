#pragma once

#include "store/Money.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Items without SKUs (single-variant products): the SKU read returns nothing for them, so the
// downloads read them as items, 20 a call, and write one row each with empty colour, size and
// SKU ID, the item's quantity and price. Kept apart from the SKU reading on purpose: the two
// replies have nothing in common but the item ID.
namespace ItemLevelRows {

constexpr int kBatchSize = 20;

// The setting "item-rows": on unless it says "0".
bool enabled(QSqlDatabase db, QString *error = nullptr);
// Creates the setting with its description when missing, then stores "1" or "0".
bool store(QSqlDatabase db, bool on, QString *error = nullptr);

// `ids` in batches of up to 20.
QList<QStringList> batchesOf(const QStringList &ids);

struct Item
{
    QString numIid;
    QString title;
    QString outerId;
    QString approveStatus;
    int num = 0;
    Money price;
};

struct Reply
{
    QList<Item> items;      // items asked for, readable
    QStringList unreadable; // "num_iid: reason" of items asked for that cannot be written
    QStringList foreign;    // IDs of items in the reply that were not asked for
};

// The <item> elements of an items.list.get reply. False, with the reason, when the text is
// not one whole, well-formed XML document whose document element is a response.
bool read(const QString &text, const QSet<QString> &asked, Reply *reply, QString *error);

} // namespace ItemLevelRows
