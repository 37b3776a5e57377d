/*
 * Validates and stores the four call-saving settings of config set. set normalises the value,
 * checks it by the rules of its key, and only then opens the data folder, writes the canonical
 * form into the application config and syncs it. isKey lets a caller check that a key belongs here
 * before calling set, because set treats every key other than the first three as sale-safe.
 */
#include "cli/StockWriteConfig.h"

#include "cli/CliContext.h"
#include "session/DataModule.h"
#include "session/ReadBatch.h"
#include "store/AppConfig.h"
#include "sync/StockWriteRules.h"

using namespace Qt::StringLiterals;

namespace StockWriteConfig {

bool isKey(const QString &key)
{
    return key == u"sku-batch-limit" || key == u"sale-safe" || key == u"limit-wait" ||
           key == u"read-batch";
}

QString usageLines()
{
    return u"       stocksync [--data-dir DIR] config set sku-batch-limit off|N   (N up to 20)\n"
           "       stocksync [--data-dir DIR] config set sale-safe on|off\n"
           "       stocksync [--data-dir DIR] config set limit-wait SECONDS   (a call-limit "
           "ban waited out, default 120)\n"
           "       stocksync [--data-dir DIR] config set read-batch 1-40   (item IDs per SKU read "
           "of the\n         downloads, the reads before stock writes and undo; default 20)\n"_s;
}

int set(const QString &key, const QString &value, CliContext &context, QString *usageProblem)
{
    // Trimming and lowercasing first make " OFF " and "off" the same value.
    const QString text = value.trimmed().toLower();
    QString stored;
    if (key == u"sku-batch-limit") {
        const int limit = StockWriteOptions::parseSkuBatchLimit(text);
        // A negative result from parseSkuBatchLimit marks an unreadable value. A number above the
        // marketplace limit is refused too, so with the limit of 20 that the usage names, "25"
        // fails while "off" passes.
        if (limit < 0 ||
            (text != u"off" && text.toInt() > StockWriteOptions::kMarketplaceSkuLimit)) {
            *usageProblem = u"the SKU batch limit is off or a number from 0 to %1"_s.arg(
                StockWriteOptions::kMarketplaceSkuLimit);
            return CliUsage;
        }
        // "off" is stored as the word, and a number is stored as the parsed value rather than the
        // typed text.
        stored = text == u"off" ? text : QString::number(limit);
    } else if (key == u"read-batch") {
        const std::optional<int> size = ReadBatch::parse(text);
        if (!size) {
            *usageProblem = u"read-batch is a number of item IDs per read from %1 to %2"_s
                                .arg(ReadBatch::kMinimum)
                                .arg(ReadBatch::kMaximum);
            return CliUsage;
        }
        stored = QString::number(*size);
    } else if (key == u"limit-wait") {
        bool ok = false;
        // toInt fails on text with a unit such as "120s". Negative numbers are refused, but 0 is
        // accepted.
        const int seconds = text.toInt(&ok);
        if (!ok || seconds < 0) {
            *usageProblem = u"limit-wait is a number of seconds from 0"_s;
            return CliUsage;
        }
        stored = QString::number(seconds);
    } else {
        if (text != u"on" && text != u"off") {
            *usageProblem = u"sale-safe is on or off"_s;
            return CliUsage;
        }
        stored = text;
    }
    // The data folder is opened only after the value passes, so a bad value is reported without
    // needing it.
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    // Maps the key to its config entry, with SkuBatchLimit as the last choice, matching the first
    // branch above.
    data->config().setValue(key == u"sale-safe"    ? AppConfig::Key::SaleSafeWrites
                            : key == u"limit-wait" ? AppConfig::Key::LimitWaitSeconds
                            : key == u"read-batch" ? AppConfig::Key::ReadBatch
                                                   : AppConfig::Key::SkuBatchLimit,
                            stored);
    // Synced at once, so the new value is in the settings file when the command returns.
    data->config().sync();
    return CliOk;
}

} // namespace StockWriteConfig
