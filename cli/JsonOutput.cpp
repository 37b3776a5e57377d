/*
 * Makes "--json" a flag and writes a JSON object or array to the context's standard output as one
 * indented UTF-8 document, flushed at once.
 */
#include "cli/JsonOutput.h"

#include "cli/CliContext.h"

#include <QJsonDocument>

namespace JsonOutput {

namespace {
void printDocument(CliContext &context, const QJsonDocument &document)
{
    context.out() << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    context.out().flush();
}
} // namespace

bool take(QStringList &arguments)
{
    // Every "--json" is removed, so a repeated flag counts once and nothing of it is left for the
    // command's own parsing.
    return arguments.removeAll(QStringLiteral("--json")) > 0;
}

void print(CliContext &context, const QJsonObject &object)
{
    printDocument(context, QJsonDocument(object));
}

void print(CliContext &context, const QJsonArray &array)
{
    printDocument(context, QJsonDocument(array));
}

} // namespace JsonOutput
