#pragma once

#include <QJsonArray>
#include <QJsonObject>

class CliContext;

// `--json`: the command's whole result as one JSON document on standard output, for scripts.
// Texts go in as they are stored; JSON's escaping keeps control characters off the terminal.
namespace JsonOutput {

// Takes "--json" out of the arguments; true when it was there.
bool take(QStringList &arguments);

void print(CliContext &context, const QJsonObject &object);
void print(CliContext &context, const QJsonArray &array);

} // namespace JsonOutput
