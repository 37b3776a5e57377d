/*
 * Reads the SKU read batch size from the configuration; any value that is not a whole number from
 * 1 to 40 gives 20.
 */
#include "session/ReadBatch.h"

#include "store/AppConfig.h"

namespace ReadBatch {

int fromConfig(const AppConfig &config)
{
    return parse(config.value(AppConfig::Key::ReadBatch)).value_or(kDefault);
}

std::optional<int> parse(const QString &text)
{
    bool ok = false;
    const int size = text.trimmed().toInt(&ok);
    if (!ok || size < kMinimum || size > kMaximum)
        return std::nullopt;
    return size;
}

} // namespace ReadBatch
