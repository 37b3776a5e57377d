/*
 * Parses a command's declared options out of its argument list. parse() walks the table in order:
 * it removes every occurrence of each flag and the first occurrence of each value option, and
 * records the names given, the values and the value options that lack a value. Later occurrences
 * of a value option stay in rest.
 */
#include "cli/CommandOptions.h"

#include <algorithm>

namespace CommandOptions {

namespace {

// A word that starts with "--" is the next option, never a value.
bool isValueWord(const QString &word)
{
    return !word.startsWith(QLatin1String("--"));
}

// Only the first word that matches the option, bare or joined, is consumed. For "--side" followed
// by "--json", only "--side" is removed and the option is marked missing, which leaves "--json"
// for a later option of the table.
void takeValue(QStringList &arguments, const Option &option, QStringList &given,
               QStringList &missing, QHash<QString, QString> &values)
{
    const QString joined = option.name + u'=';
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString &word = arguments.at(at);
        if (option.kind == Kind::ValueOrJoined && word.startsWith(joined)) {
            given.append(option.name);
            const QString value = word.mid(joined.size());
            // "--data-dir=" counts as both given and missing, and it still stores an empty value.
            if (value.isEmpty())
                missing.append(option.name);
            values.insert(option.name, value);
            arguments.removeAt(at);
            return;
        }
        if (word != option.name)
            continue;
        given.append(option.name);
        if (at + 1 >= arguments.size() || !isValueWord(arguments.at(at + 1))) {
            missing.append(option.name);
            arguments.removeAt(at);
            return;
        }
        values.insert(option.name, arguments.at(at + 1));
        arguments.remove(at, 2);
        return;
    }
}

} // namespace

Parsed parse(const QStringList &arguments, const QList<Option> &table)
{
    Parsed parsed;
    parsed.rest = arguments;
    for (const Option &option : table) {
        if (option.kind == Kind::Flag) {
            if (parsed.rest.removeAll(option.name) > 0)
                parsed.m_given.append(option.name);
            continue;
        }
        takeValue(parsed.rest, option, parsed.m_given, parsed.m_missing, parsed.m_values);
    }
    return parsed;
}

bool isHelp(const QString &argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

bool wantsHelp(const QStringList &arguments)
{
    return std::any_of(arguments.cbegin(), arguments.cend(), isHelp);
}

} // namespace CommandOptions
