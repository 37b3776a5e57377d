#pragma once

#include <QString>

class CliContext;

// The call-saving settings of `config set`: sku-batch-limit, sale-safe, limit-wait and
// read-batch.
namespace StockWriteConfig {
bool isKey(const QString &key);
QString usageLines();
// Sets one of them in the settings file and returns the exit status; for a bad value
// CliUsage with the problem in `usageProblem`.
int set(const QString &key, const QString &value, CliContext &context, QString *usageProblem);
} // namespace StockWriteConfig
