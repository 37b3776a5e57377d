/*
 * Declares the command-line `items` command. Its private helpers take the parsed arguments or ids,
 * a side number and the context, and return an int exit code, as execute does.
 */
#pragma once

#include "cli/Command.h"

// `items fetch-details --side S` (titles and article numbers from the item pages).
class ItemsCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("items"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;

private:
    int add(const QStringList &arguments, int side, CliContext &context);
    int list(int side, bool json, CliContext &context);
    int importCodes(const QStringList &arguments, int side, CliContext &context);
    int fetchDetails(int side, CliContext &context);
    int changeItems(const QString &action, const QStringList &ids, int side, CliContext &context);
};
