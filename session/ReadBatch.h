#pragma once

#include <optional>

#include <QString>

class AppConfig;

// How many item IDs one read of SKUs (taobao.item.skus.get) names: `config set read-batch N`.
// The downloads, the reads before stock writes and undo send their reads in batches of this
// size. The marketplace takes 40 IDs per SKU read; the reads of items with their fields
// (taobao.items.seller.list.get, taobao.items.list.get) take 20 at most, so those stay at
// itemReadBatch.
namespace ReadBatch {

inline constexpr int kDefault = 20;
inline constexpr int kMinimum = 1;
inline constexpr int kMaximum = 40;
// The most IDs a read of items with their fields may name.
inline constexpr int kItemReadLimit = 20;

// The stored size, or the default when none, or none in range, is stored.
int fromConfig(const AppConfig &config);
// The size `text` names when it is a whole number from kMinimum to kMaximum.
std::optional<int> parse(const QString &text);
// The batch of a read of items with their fields for a SKU read batch of `skuReadBatch`.
inline int itemReadBatch(int skuReadBatch)
{
    return skuReadBatch < kItemReadLimit ? skuReadBatch : kItemReadLimit;
}

} // namespace ReadBatch
