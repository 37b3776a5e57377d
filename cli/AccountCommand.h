#pragma once

#include "cli/Command.h"

// `account add NAME [--remark TEXT]` (the password from standard input), `account list [--json]`,
// `account remove NAME` and `account use NAME`.
class AccountCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("account"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;

private:
    int add(const QString &name, const QString &remark, CliContext &context);
    int list(bool json, CliContext &context);
    int remove(const QString &name, CliContext &context);
    int use(const QString &name, CliContext &context);
};
