#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

class CliContext;

// The settings as `config show` lists them, and the keys of `config set` kept by the
// credential dialog, the sync plan dialog and the target page's options: builtin, tower,
// tower-address, retry, simple-sku, plan-minutes, plan-items, plan-accounts. Each is read and
// written through the class the windows use for it.
namespace ConfigSettings {

struct Entry
{
    QString key;
    QString text;     // as `config set KEY` takes it back
    QJsonValue value; // the same, typed, for --json
};

// Every setting the command line can set, in a fixed order. False after printing the problem
// on the error stream.
bool read(CliContext &context, QList<Entry> *entries);

bool isKey(const QString &key);
QString usageLines();
// Stores one of the keys above and returns the exit status; for a bad value CliUsage with the
// problem in `usageProblem`.
int set(const QString &key, const QString &value, CliContext &context, QString *usageProblem);

} // namespace ConfigSettings
