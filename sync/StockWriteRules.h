#pragma once

#include <QHash>
#include <QString>

class AppConfig;
struct UploadLine;

// How the stock upload spends its calls: several SKUs of one item in one batch write, and a
// re-read of the shop's quantities before a full write so that a sale made since the
// comparison is not overwritten.
struct StockWriteOptions
{
    // SKUs the marketplace takes in one taobao.skus.quantity.update call.
    static constexpr int kMarketplaceSkuLimit = 20;

    // SKUs of one item written in one call, at most; 0 (or 1): one write per SKU.
    int skuBatchLimit = kMarketplaceSkuLimit;
    // Full mode only: re-read the item's quantities before writing it (one read per item).
    bool saleSafe = true;

    bool batches() const { return skuBatchLimit > 1; }

    // "upload/skuBatchLimit" ("off", "0" or a number, the marketplace's limit at most) and
    // "upload/saleSafeWrites" ("on" / "off") of the settings file.
    static StockWriteOptions fromConfig(const AppConfig &config);
    // The limit "off" or a whole number from 0 stands for (above the marketplace's limit: that
    // limit); -1 for anything else.
    static int parseSkuBatchLimit(const QString &text);
};

namespace StockWriteRules {

// What a full-mode write of one SKU becomes once the shop's quantity has been read again just
// before writing.
struct SaleSafeWrite
{
    enum class Kind {
        Full,        // nothing was sold since the comparison (or the sales took it all): set it
        Incremental, // add `amount` to what the shop holds now, keeping the sales
        Nothing,     // the source did not change: the shop's value stands as it is
    };
    Kind kind = Kind::Full;
    qint64 amount = 0;   // the quantity sent
    qint64 expected = 0; // what the shop should hold afterwards
};

// `source` is the source quantity, `compared` the shop's quantity the comparison saw,
// `current` the shop's quantity read just now. When the shop changed since the comparison
// (a sale, or a cancelled order returning stock), the difference source − compared is sent
// as an increment: the shop ends at current + source − compared, that is the source less the
// units sold since. When that would go below zero, the SKU is set to 0.
SaleSafeWrite saleSafeWrite(qint64 source, qint64 compared, qint64 current);

// The quantities a reply holds: every <sku>'s quantity by sku_id, every <item>'s num by
// num_iid (the quantity writes, item.skus.get and items.seller.list.get all answer so).
class ReplyQuantities
{
public:
    static ReplyQuantities read(const QString &replyText);
    // The SKU's quantity, or the item's num for a line without SKU; empty when absent.
    QString of(const UploadLine &line) const;

private:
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

} // namespace StockWriteRules
