#pragma once

#include "cli/Command.h"

#include <QJsonArray>

class ComparisonModel;
struct ComparisonCriteria;

// `compare [--show ...] [--list ...] [--unique-only] [--ignore-check] [--search TEXT
// [--field NAME]] [--csv FILE [--utf8]] [--json]`: the comparison list of the current account, as
// the target page shows it with the stored association mode, stock update mode and formulas.
class CompareCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("compare"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;

    // The printed lines of the list: a header, then one tab-separated line per list line.
    static QStringList listLines(const ComparisonModel &model);
    // The same lines for --json: one object per line, its columns by name.
    static QJsonArray listJson(const ComparisonModel &model);
    // Builds the list of the current account with the stored association mode, stock update
    // mode and formulas; false after printing the problem.
    static bool buildList(CliContext &context, ComparisonCriteria criteria, ComparisonModel *model);
};

// The comparison settings of `config set`: mode, stock-mode, stock-formula, price-formula.
namespace ComparisonConfig {
bool isKey(const QString &key);
QString usageLines();
// Sets one of them and returns the exit status; for a bad value CliUsage with the problem in
// `usageProblem`, for the caller's usage message.
int set(const QString &key, const QString &value, CliContext &context, QString *usageProblem);
} // namespace ComparisonConfig
