#pragma once

#include "cli/Command.h"

// `notify test`: sends a test message to the alert receiver and says what it answered. The
// alert settings of `config set`: notify-url, notify-format, notify-on.
class NotifyCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("notify"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};

namespace NotifyConfig {
bool isKey(const QString &key);
QString usageLines();
// Stores one of them and returns the exit status; for a bad value CliUsage with the problem
// in `usageProblem`.
int set(const QString &key, const QString &value, CliContext &context, QString *usageProblem);
} // namespace NotifyConfig
