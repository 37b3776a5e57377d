#pragma once

#include "session/ReadBatch.h"

#include <QHash>
#include <QString>

class AppConfig;
struct UploadLine;

// How the stock upload spends its calls: several SKUs of one item in one batch write, and in
// full mode whether a sale made since the comparison is kept (see saleSafeQuantity).
struct StockWriteOptions
{
    // SKUs the marketplace takes in one taobao.skus.quantity.update call.
    static constexpr int kMarketplaceSkuLimit = 20;

    // SKUs of one item written in one call, at most; 0 (or 1): one write per SKU.
    int skuBatchLimit = kMarketplaceSkuLimit;
    // Full mode only: a SKU sold since the comparison keeps the sale.
    bool saleSafe = true;
    // A write refused for its item alone (the item deleted, locked by a promotion, not the
    // account's) passes that item's rows over and the run goes on; off, it ends the run. The
    // command line and the sync plan always skip; the window when "跳过错误" is ticked.
    bool skipRefusedItems = false;
    // Item IDs per read of the shop's SKUs before the writes (`config set read-batch`); a read
    // of items without SKUs names ReadBatch::itemReadBatch of them.
    int readBatch = ReadBatch::kDefault;

    bool batches() const { return skuBatchLimit > 1; }

    // "upload/skuBatchLimit" ("off", "0" or a number, the marketplace's limit at most),
    // "upload/saleSafeWrites" ("on" / "off") and "api/readBatch" of the settings file.
    static StockWriteOptions fromConfig(const AppConfig &config);
    // "api/limitWaitSeconds": the longest call-limit ban a run waits out (`config set
    // limit-wait`); a whole number from 0, else the default of 120.
    static int limitWaitSeconds(const AppConfig &config);
    static constexpr int kDefaultLimitWaitSeconds = 120;
    // The limit "off" or a whole number from 0 stands for (above the marketplace's limit: that
    // limit); -1 for anything else.
    static int parseSkuBatchLimit(const QString &text);
};

namespace StockWriteRules {

// The quantity a full-mode write sets once the shop's quantity has been read just before it.
// `source` is the source quantity, `compared` the shop's quantity the comparison saw,
// `current` the shop's quantity read just now. Unchanged since the comparison (or sale-safe
// off): the source. Changed (a sale, or a cancelled order returning stock): the smaller of the
// source and current + source − compared, and never below 0. The smaller one is safe either way:
// when the supplier's count already dropped for the same orders (drop-shipping), the source is
// right and the sum would count the sale twice; when it did not, the sum keeps the sale.
qint64 saleSafeQuantity(qint64 source, qint64 compared, qint64 current, bool saleSafe = true);

// The quantities a reply holds: every <sku>'s quantity by sku_id, every <item>'s num by
// num_iid (the quantity writes, item.skus.get and items.seller.list.get all answer so).
class ReplyQuantities
{
public:
    static ReplyQuantities read(const QString &replyText);
    // The SKU's quantity, or the item's num for a line without SKU; empty when absent.
    QString of(const UploadLine &line) const;
    // The reply holds the item (with its num).
    bool namesItem(const QString &numIid) const { return m_items.contains(numIid); }
    // The reply was one whole XML document: a reply cut short holds only some of its values.
    bool isWhole() const { return m_whole; }

private:
    bool m_whole = false;
    QHash<QString, QString> m_skus;
    QHash<QString, QString> m_items;
};

// Whether a refused batch write is sent again SKU by SKU: yes for an unknown method (21, 22),
// a permission refusal, bad or too many arguments (40, 41: over the SKU limit) and a business
// refusal of one SKU (50 and the like, "isv."), so that the other SKUs still get written. No
// for service trouble and call limits ("isp.", 7: the batch is retried as it is) and for
// refusals of the signature, app key, timestamp or session (24 to 32: a single write would
// be refused alike).
bool batchRefusalFallsBack(const QString &replyText);

// The shop refused a quantity change as invalid (a result below zero among them): the
// quantity read before it no longer holds.
bool refusedBelowZero(const QString &replyText);

} // namespace StockWriteRules
