#pragma once

#include "cli/Command.h"

// `config show [--json]` and `config set KEY VALUE` (the secret from standard input).
class ConfigCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("config"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;

private:
    int show(const QStringList &arguments, CliContext &context);
};

// `items add --side source|target [--group NAME] URL[,TITLE]...`, `items list --side S [--json]`,
// `items import-codes --side S FILE` (the merchant-code file of the configuration window) and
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

// `download source` and `download target [--full|--simple] [--no-outer-id]`: the downloads,
// progress on standard error.
class DownloadCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("download"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};

// `export compare|target|price|stock|source FILE [--utf8]`: the comparison list, the current
// account's downloaded rows, a custom list or the source list, in their export layout.
class ExportCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("export"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};

// `import price|stock FILE [--append] [--no-header]`: a custom list's CSV file, as the
// list's import button reads it.
class ImportCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("import"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};
