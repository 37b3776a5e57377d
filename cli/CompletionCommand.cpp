/*
 * Builds a bash completion script from the usage text of every command, and prints account names
 * for that script to read back. UsageTree pulls the synopsis lines out of each usage text and
 * splits their alternatives. It records, for each space-joined word path, the words that may
 * follow, the options and the positional placeholders, plus the value placeholder each option
 * takes. scriptFor turns that tree into one bash function whose case patterns match the typed
 * words against those paths and pick children, options or a placeholder action. printAccounts
 * opens the data folder's database read-only under a unique connection name and prints one account
 * name per line.
 */
#include "cli/CompletionCommand.h"

#include "cli/CliContext.h"
#include "cli/TerminalText.h"
#include "store/DataLocation.h"
#include "target/ShopAccounts.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// Where an account name is due; `account add` names a new one, so it is not here.
const char *const kAccountPlaces[] = {"account remove", "account use", "--account"};

// The options every command takes, and the program's own.
const char *const kCommonOptions = "--data-dir --quiet --help";
// The top level also offers --version and --sandbox; the generated script uses this only in its
// fallback depth-0 case, while every named path gets kCommonOptions.
const char *const kProgramOptions = "--data-dir --quiet --help --version --sandbox";

// One word of the typed command line: the program (empty path), a command, a sub-command, a
// key, and what may follow it.
struct Node
{
    // Words that may follow this path, each kept once in the order first seen.
    QStringList children;
    QStringList options;
    // Placeholders of the positional arguments after the path, in order (FILE, NAME, ...).
    QStringList arguments;
};

// A word or option that appears in several synopses is offered once, at the place it first
// appeared.
void appendUnique(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list.append(value);
}

// Lowercase words such as "tower" or "stock-mode" match; placeholders such as FILE or N fail, so
// they are treated as values the user types rather than words to complete.
bool isWord(const QString &text)
{
    static const QRegularExpression word(u"^[a-z][a-z0-9,-]*$"_s);
    return word.match(text).hasMatch();
}

// The usage lines of every command, read as a tree of what may be typed where.
class UsageTree
{
public:
    // All synopses of all commands go into one tree, so paths shared between them merge into the
    // same nodes.
    explicit UsageTree(const QStringList &usages)
    {
        for (const QString &usage : usages) {
            for (const QString &synopsis : synopses(usage))
                add(synopsis);
        }
    }

    const QMap<QString, Node> &nodes() const { return m_nodes; }
    // The value each option takes ("FILE", "source|target", ...); options without one are
    // not in it.
    const QMap<QString, QString> &optionValues() const { return m_optionValues; }

private:
    // The lines after "stocksync [--data-dir DIR]", a continuation line ("   [--list ...]")
    // joined to the line before it.
    static QStringList synopses(const QString &usage)
    {
        // The "usage:" prefix and the "[--data-dir DIR] " prefix are both optional, so the
        // indented second line of a usage text counts too; the capture is everything after them.
        static const QRegularExpression start(
            u"^(?:usage:)?\\s*stocksync (?:\\[--data-dir DIR\\] )?(.*)$"_s);
        static const QRegularExpression continued(u"^\\s+\\["_s);
        QStringList found;
        for (const QString &line : usage.split(u'\n')) {
            const QRegularExpressionMatch match = start.match(line);
            // Other lines, such as indented descriptions, are dropped; a continuation line before
            // any synopsis is ignored.
            if (match.hasMatch())
                found.append(match.captured(1));
            else if (!found.isEmpty() && continued.match(line).hasMatch())
                found.last() += u' ' + line.trimmed();
        }
        return found;
    }

    void add(QString synopsis)
    {
        // A remark in parentheses ends the synopsis; a quoted value is one placeholder.
        const qsizetype remark = synopsis.indexOf(u" ("_s);
        // "completion bash   (the bash completion script...)" is cut to "completion bash   "; the
        // trailing spaces vanish later because tokens() skips empty parts.
        if (remark >= 0)
            synopsis.truncate(remark);
        // Without this, a quoted value containing spaces would split into several tokens.
        synopsis.replace(QRegularExpression(u"\"[^\"]*\""_s), u"TEXT"_s);
        // Only " | " with spaces separates whole alternatives; a bare "|" inside a token, as in
        // "on|off", stays and means word alternatives.
        const QStringList parts = synopsis.split(u" | "_s);
        const QStringList first = tokens(parts.first());
        addTokens({}, first);
        // "config set tower on|off | tower-address HOST" : an alternative takes the place of
        // as many words at the end of the first part as it has.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QStringList alternative = tokens(parts.at(i));
            // "config set tower on|off" has 4 positionals and "tower-address HOST" has 2, so keep
            // = 2 and the alternative is added under "config set". The floor of 1 keeps at least
            // the command word when the alternative is as long as the first part.
            const qsizetype keep =
                std::max<qsizetype>(1, positionalCount(first) - positionalCount(alternative));
            QStringList prefix;
            for (const QString &token : first) {
                if (prefix.size() == keep)
                    break;
                // Options are not path words, so they never enter the prefix.
                if (!token.startsWith(u"--"))
                    prefix.append(token);
            }
            addTokens(prefix, alternative);
        }
    }

    static QStringList tokens(QString part)
    {
        // Dropping the brackets treats optional parts like required ones: "[--list ...]" becomes
        // "--list" and "...".
        part.remove(u'[').remove(u']');
        return part.split(u' ', Qt::SkipEmptyParts);
    }

    // Counts words that are neither an option nor the token right after one. "compare --csv FILE
    // --utf8" gives 1: "--csv" and "--utf8" set the flag, and FILE is skipped as the value of
    // "--csv".
    qsizetype positionalCount(const QStringList &tokens) const
    {
        qsizetype count = 0;
        bool optionValue = false;
        for (const QString &token : tokens) {
            if (token.startsWith(u"--")) {
                optionValue = true;
                continue;
            }
            if (!optionValue)
                ++count;
            optionValue = false;
        }
        return count;
    }

    // `prefix`: the words before these tokens (alternatives as "a|b").
    void addTokens(const QStringList &prefix, const QStringList &tokens)
    {
        // Every word path reached so far. It starts as the root path alone and multiplies when a
        // token has alternatives.
        QList<QStringList> paths{QStringList{}};
        bool onPath = true;
        // Each alternative becomes a child of every current path. From "account", the token
        // "remove|use" leads to both "account remove" and "account use".
        const auto step = [&](const QString &token) {
            QList<QStringList> deeper;
            for (const QStringList &path : std::as_const(paths)) {
                for (const QString &word : token.split(u'|')) {
                    appendUnique(m_nodes[path.join(u' ')].children, word);
                    deeper.append(path + QStringList{word});
                }
            }
            paths = deeper;
        };
        for (const QString &token : prefix)
            step(token);
        QStringList pendingOptions;
        for (const QString &token : tokens) {
            // An option belongs to every path reached so far, including each branch of an earlier
            // alternative.
            if (token.startsWith(u"--")) {
                pendingOptions = token.split(u'|');
                for (const QStringList &path : std::as_const(paths)) {
                    for (const QString &option : std::as_const(pendingOptions))
                        appendUnique(m_nodes[path.join(u' ')].options, option);
                }
                continue;
            }
            // A non-option token right after an option is that option's value placeholder. Across
            // all commands, the first value seen for an option name wins.
            if (!pendingOptions.isEmpty()) {
                for (const QString &option : std::as_const(pendingOptions)) {
                    if (!m_optionValues.contains(option))
                        m_optionValues.insert(option, token);
                }
                pendingOptions.clear();
                continue;
            }
            const QStringList alternatives = token.split(u'|');
            const bool allWords = std::all_of(alternatives.cbegin(), alternatives.cend(), isWord);
            // Once a non-word token has been seen, later tokens are no longer steps along the
            // path.
            if (onPath && allWords) {
                step(token);
                continue;
            }
            // "off|N": the words complete, the rest is a value typed by the user.
            onPath = false;
            // "off|N" makes "off" a child of each current path and appends the whole token as an
            // argument placeholder; valueAction later completes only its word part.
            for (const QStringList &path : std::as_const(paths)) {
                Node &node = m_nodes[path.join(u' ')];
                for (const QString &word : alternatives) {
                    if (isWord(word))
                        appendUnique(node.children, word);
                }
                node.arguments.append(token);
            }
        }
        // A command without sub-commands still has a node of its own.
        for (const QStringList &path : std::as_const(paths))
            m_nodes[path.join(u' ')];
    }

    // Keyed by the path's words joined with spaces; the empty key is the program itself, created
    // by the first step().
    QMap<QString, Node> m_nodes;
    // One entry per option name, shared by every command that takes it.
    QMap<QString, QString> m_optionValues;
};

// `place` is either a word path or an option name; both are compared against the same fixed list.
bool isAccountPlace(const QString &place)
{
    for (const char *known : kAccountPlaces) {
        if (place == QLatin1String(known))
            return true;
    }
    return false;
}

// What completes a value or argument of this placeholder: a shell action, or empty.
QString valueAction(const QString &place, const QString &placeholder)
{
    // Account places use the script's own function, which asks the program for the names.
    if (isAccountPlace(place))
        return u"_stocksync_accounts"_s;
    if (placeholder == u"FILE")
        return u"COMPREPLY=($(compgen -f -- \"$cur\"))"_s;
    if (placeholder == u"DIR")
        return u"COMPREPLY=($(compgen -d -- \"$cur\"))"_s;
    // Any other placeholder completes only its word alternatives: "on|off" gives compgen -W "on
    // off", while HOST or N gives nothing.
    QStringList words;
    for (const QString &word : placeholder.split(u'|')) {
        if (isWord(word))
            words.append(word);
    }
    if (!words.isEmpty())
        return u"COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))"_s.arg(words.join(u' '));
    return {};
}

// The emitted function first collects the typed non-option words, skipping option values. It then
// completes the value of the previous option if there is one. Otherwise it matches the words
// against the paths.
QString scriptFor(const UsageTree &tree)
{
    QString script;
    script +=
        QStringLiteral(R"bash(# bash completion for stocksync, made by `stocksync completion bash`.
# Account names come from the data folder of the command line being typed.

# A name as the shell reads it back: its special characters escaped, its own letters kept.
_stocksync_quote() {
    local text=$1 quoted= c i
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        case $c in
            [\ \	\\\'\"\$\`\!\&\;\|\<\>\(\)\{\}\*\?\#\~\[\]]) quoted+=\\$c ;;
            *) quoted+=$c ;;
        esac
    done
    printf '%s' "$quoted"
}

_stocksync_accounts() {
    local name
    COMPREPLY=()
    while IFS= read -r name; do
        [[ $name == "$cur"* ]] && COMPREPLY+=("$(_stocksync_quote "$name")")
    done < <("$program" ${dir:+--data-dir "$dir"} completion accounts 2>/dev/null)
}

_stocksync() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local program=${COMP_WORDS[0]} dir= i word
    [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
    local -a words=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --data-dir)
                # The shell splits "--data-dir=DIR" at the equals sign.
                [[ ${COMP_WORDS[i+1]} == = ]] && ((i++))
                dir=${COMP_WORDS[i+1]}; ((i++)) ;;
            --data-dir=*) dir=${word#--data-dir=} ;;
)bash");
    // A word after one of these options is skipped, so "--csv out.csv" does not count as a path
    // word. --data-dir is handled earlier because its value also sets `dir`.
    QStringList withValue = tree.optionValues().keys();
    withValue.removeAll(u"--data-dir"_s);
    if (!withValue.isEmpty())
        script += u"            %1) ((i++)) ;;\n"_s.arg(withValue.join(u'|'));
    script += u"            -*) ;;\n"
              "            *) words+=(\"$word\") ;;\n"
              "        esac\n"
              "    done\n"
              "    [[ $dir == \"~/\"* ]] && dir=$HOME/${dir#\"~/\"}\n"
              "    COMPREPLY=()\n"
              "    case $prev in\n"
              "        --data-dir) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"_s;
    // When the previous word is an option that takes a value, only that value is completed. ":"
    // does nothing for a value with no action, yet still returns before the path completion below.
    for (auto option = tree.optionValues().cbegin(); option != tree.optionValues().cend();
         ++option) {
        if (option.key() == u"--data-dir")
            continue;
        const QString action = valueAction(option.key(), option.value());
        script +=
            u"        %1) %2; return ;;\n"_s.arg(option.key(), action.isEmpty() ? u":"_s : action);
    }
    script += u"    esac\n"
              "    local depth children options arguments\n"
              "    case \" ${words[*]} \" in\n"_s;
    // Deeper paths first: the first pattern that matches is the longest typed path.
    QStringList paths = tree.nodes().keys();
    // QMap keys come sorted, and the stable sort keeps that alphabetical order among paths of
    // equal depth. " account use "* must come before " account "*, since both match " account use
    // shop ".
    std::stable_sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return a.count(u' ') > b.count(u' ');
    });
    for (const QString &path : std::as_const(paths)) {
        // The root path is handled by the fallback "*)" arm emitted after this loop.
        if (path.isEmpty())
            continue;
        const Node &node = tree.nodes().value(path);
        QStringList arguments;
        // A placeholder without an action becomes "-". It keeps its position in the placeholders
        // array but matches no arm of the final case.
        for (const QString &placeholder : node.arguments) {
            if (isAccountPlace(path))
                arguments.append(u"ACCOUNT"_s);
            else
                arguments.append(valueAction(path, placeholder).isEmpty() ? u"-"_s : placeholder);
        }
        // depth is the path's word count, so rest is how many words have been typed past it. For
        // "config set" depth is 2, and typing "config set tower" gives rest = 1, which looks up
        // placeholders[1].
        script += u"        \" %1 \"*) depth=%2 children=\"%3\" options=\"%4 %5\" "
                  "arguments=\"%6\" ;;\n"_s.arg(path)
                      .arg(path.count(u' ') + 1)
                      .arg(node.children.join(u' '), node.options.join(u' '),
                           QLatin1String(kCommonOptions), arguments.join(u' '));
    }
    // The root's children are the command names.
    const Node top = tree.nodes().value(QString());
    script += u"        *) depth=0 children=\"%1\" options=\"%2\" arguments= ;;\n"
              "    esac\n"_s.arg(top.children.join(u' '), QLatin1String(kProgramOptions));
    // In bash, a word starting with "-" completes options. With no words past the matched path,
    // children are offered. Otherwise the placeholder at index rest chooses the action.
    script += u"    if [[ $cur == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
              "        return\n"
              "    fi\n"
              "    local rest=$((${#words[@]} - depth))\n"
              "    if ((rest == 0)) && [[ -n $children ]]; then\n"
              "        COMPREPLY=($(compgen -W \"$children\" -- \"$cur\"))\n"
              "        return\n"
              "    fi\n"
              "    local -a placeholders=($arguments)\n"
              "    case ${placeholders[rest]:-} in\n"_s;
    // The placeholder names that complete, and how.
    QMap<QString, QString> actions;
    // Outside account places, the action depends only on the placeholder, so one case arm per
    // placeholder name serves every node.
    for (auto node = tree.nodes().cbegin(); node != tree.nodes().cend(); ++node) {
        for (const QString &placeholder : node->arguments) {
            const QString action = valueAction(node.key(), placeholder);
            if (!action.isEmpty() && !isAccountPlace(node.key()))
                actions.insert(placeholder, action);
        }
    }
    // This matches the "ACCOUNT" entries written into the arguments lists above.
    script += u"        ACCOUNT) _stocksync_accounts ;;\n"_s;
    for (auto action = actions.cbegin(); action != actions.cend(); ++action)
        script += u"        \"%1\") %2 ;;\n"_s.arg(action.key(), action.value());
    script += u"    esac\n"
              "}\n"
              "complete -F _stocksync stocksync\n"_s;
    return script;
}

} // namespace

// The usage texts are fetched only when the script is asked for.
CompletionCommand::CompletionCommand(std::function<QStringList()> usages)
    : m_usages(std::move(usages))
{
}

QString CompletionCommand::usage() const
{
    return u"usage: stocksync completion bash   (the bash completion script, on standard output)\n"
           "       stocksync [--data-dir DIR] completion accounts   (the account names, one a "
           "line)\n"
           "  The script completes commands, sub-commands, options, files and the account\n"
           "  names of the data folder. The package installs it; by hand, save it as\n"
           "  ~/.local/share/bash-completion/completions/stocksync\n"_s;
}

int CompletionCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (arguments == QStringList{u"bash"_s}) {
        // This command's own usage is added, so "completion bash" and "completion accounts" also
        // complete.
        context.out() << bashScript(m_usages() + QStringList{usage()});
        return CliOk;
    }
    // Only these exact one-word argument lists are accepted; anything else, including extra words,
    // is a usage error.
    if (arguments == QStringList{u"accounts"_s})
        return printAccounts(context);
    return usageError(context, arguments.isEmpty()
                                   ? u"expected 'bash' or 'accounts'"_s
                                   : u"unexpected '%1'"_s.arg(arguments.join(u' ')));
}

QString CompletionCommand::bashScript(const QStringList &usages)
{
    return scriptFor(UsageTree(usages));
}

// Read-only and quiet: it runs at every Tab press, so a missing or locked folder just
// completes nothing, and nothing is created or upgraded.
int CompletionCommand::printAccounts(CliContext &context) const
{
    // The folder comes from the --data-dir option.
    const QString database =
        DataLocation::databasePath(DataLocation::resolve(context.dataDirOption()));
    // With no database file, nothing is printed and the exit status is still success.
    if (!QFileInfo(database).isFile())
        return CliOk;
    // The unique name keeps this connection apart from any other in the process and lets it be
    // removed afterwards.
    const QString connection = u"completion-"_s + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The scope ends before removeDatabase below, so no QSqlDatabase handle to the connection
        // is still alive when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(database);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (db.open()) {
            // One name per line, matching the script's `read -r` loop.
            for (const QString &name : ShopAccounts::names(db))
                context.out() << TerminalText::oneLine(name) << '\n';
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return CliOk;
}
