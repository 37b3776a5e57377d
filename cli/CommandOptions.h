#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The options of a command declared as data, and the one parser every command reads them
// with. A command lists its options in a table; parse() takes them out of the arguments and
// leaves the rest (sub-commands, files, IDs, and words no option claims) for the command,
// which words its own errors as before.
namespace CommandOptions {

enum class Kind {
    Flag,          // "--utf8": present or not, however often given
    Value,         // "--side VALUE"
    ValueOrJoined, // "--data-dir VALUE" or "--data-dir=VALUE"
};

struct Option
{
    QString name;
    Kind kind = Kind::Flag;
};

struct Parsed
{
    // The arguments without the options of the table, in their order.
    QStringList rest;

    bool has(const QString &name) const { return m_given.contains(name); }
    // The value of a value option; empty when it was not given or had no value.
    QString value(const QString &name) const { return m_values.value(name); }
    // A value option given without a value: last on the line, or followed by another
    // "--option" (never taken as a value).
    bool missingValue(const QString &name) const { return m_missing.contains(name); }
    // The first option of the table given without its value; empty when none.
    QString firstMissing() const { return m_missing.value(0); }

private:
    friend Parsed parse(const QStringList &arguments, const QList<Option> &table);
    QStringList m_given;
    QStringList m_missing;
    QHash<QString, QString> m_values;
};

// Takes each option of `table` out of `arguments`, in the table's order: a flag every time it
// appears, a value option its first occurrence with the word after it.
Parsed parse(const QStringList &arguments, const QList<Option> &table);

// "--help" or "-h".
bool isHelp(const QString &argument);
// --help or -h anywhere among the arguments.
bool wantsHelp(const QStringList &arguments);

} // namespace CommandOptions
