/*
 * Runs the check command's three reports. execute checks the subcommand and its options, collects
 * them in a Request, opens the data folder, applies the current account and loads the stored
 * association mode, then calls uniqueness, stats or match. Each report takes its rows from the
 * database, fills ToolListModel lists, prints them tab-separated through print and, when --csv is
 * given, writes the same content through ExportFile. match goes on to MatchHealth::fix only with
 * --fix, after printing and exporting. Failures from the underlying checks go to the error stream
 * as CliFailed.
 */
#include "cli/CheckCommand.h"

#include "cli/CommandOptions.h"
#include "cli/CommandHints.h"
#include "cli/NearestWord.h"
#include "cli/CliContext.h"
#include "cli/ExportFile.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "store/AssociationModes.h"
#include "target/ComparisonCriteria.h"
#include "tools/SourceTargetStats.h"
#include "tools/MatchHealth.h"
#include "tools/ToolListModel.h"
#include "tools/UniquenessCheck.h"

using namespace Qt::StringLiterals;

namespace {

// Holds one run's choices. csvGiven records that --csv was present apart from its value, stats is
// filled only for stats, and fix only for match.
struct Request
{
    // The export file path, used only when csvGiven is set.
    QString csv;
    bool csvGiven = false;
    bool utf8 = false;
    SourceTargetStats::Options stats;
    bool fix = false;
};

// The header captions are fixed texts and are printed as they are. Row fields come from stored
// data, so each one goes through TerminalText::oneLine before the tab join.
void print(QTextStream &out, const ListContent &content)
{
    out << content.header.join(u'\t') << '\n';
    for (const QStringList &row : content.rows) {
        QStringList fields;
        for (const QString &field : row)
            fields.append(TerminalText::oneLine(field));
        out << fields.join(u'\t') << '\n';
    }
}

// Each duplicate becomes a key, value and count row. Its flag is false, whereas stats sets the
// same member from differs(), so these lines are never marked.
QList<ToolListModel::Line> uniquenessLines(const QList<UniquenessCheck::Line> &found)
{
    QList<ToolListModel::Line> lines;
    for (const UniquenessCheck::Line &line : found)
        lines.append({{line.key, line.value, QString::number(line.count)}, false});
    return lines;
}

int uniqueness(const Request &request, int mode, const QString &account, DataModule &data,
               CliContext &context)
{
    UniquenessCheck::Result result;
    QString error;
    // run fills both sides at once: result.source and result.target.
    if (!UniquenessCheck::run(data.db(), mode, account, &result, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    const QStringList captions{u"序号"_s, UniquenessCheck::keyCaption(mode), u"唯一值"_s,
                               u"个数"_s};
    ToolListModel source(captions);
    source.setLines(uniquenessLines(result.source));
    ToolListModel target(captions);
    target.setLines(uniquenessLines(result.target));
    QTextStream &out = context.out();
    out << u"当前唯一值设置:"_s << AssociationModes::caption(mode) << '\n';
    out << u"以下是源宝贝关联值不唯一的宝贝,为了保证同步的准确性，请维护它."_s << '\n';
    print(out, source.content());
    out << u"以下是目标宝贝关联值不唯一的宝贝,为了保证同步的准确性，请维护它."_s << '\n';
    print(out, target.content());
    out.flush();
    // Without --csv the report ends once both lists are printed.
    if (!request.csvGiven)
        return CliOk;
    // One file: each line says which list it belongs to.
    ListContent both{QStringList{u"列表"_s} + captions, {}};
    // Source rows come first, then target rows, each prefixed by its side. The header gained a 列表
    // column above, so header and rows keep the same width.
    for (const auto &[side, list] : {std::pair{u"源"_s, &source}, std::pair{u"目标"_s, &target}}) {
        for (const QStringList &row : list->content().rows)
            both.rows.append(QStringList{side} + row);
    }
    // ExportFile::write gives the exit status directly, so a failed write is the command's
    // failure.
    return ExportFile::write(context, request.csv, both, request.utf8);
}

int stats(const Request &request, DataModule &data, CliContext &context)
{
    QList<SourceTargetStats::Count> counts;
    QString error;
    // One Count per key, under the basis, source and difference filter that execute put in
    // request.stats.
    if (!SourceTargetStats::computeCounts(data.db(), request.stats, &counts, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    ToolListModel list(
        {u"NO"_s, SourceTargetStats::keyCaption(request.stats.mode), u"源:个数"_s, u"目标:个数"_s});
    QList<ToolListModel::Line> lines;
    for (const SourceTargetStats::Count &count : counts)
        lines.append({{count.key, count.sourceCount, count.targetCount}, count.differs()});
    list.setLines(std::move(lines));
    print(context.out(), list.content());
    context.out().flush();
    if (request.csvGiven)
        return ExportFile::write(context, request.csv, list.content(), request.utf8);
    return CliOk;
}

QList<ToolListModel::Line> matchLines(const QList<MatchHealth::NearMiss> &found)
{
    QList<ToolListModel::Line> lines;
    for (const MatchHealth::NearMiss &miss : found)
        lines.append({MatchHealth::listTexts(miss), false});
    return lines;
}

int match(const Request &request, int mode, const QString &account, DataModule &data,
          CliContext &context)
{
    QList<MatchHealth::NearMiss> found;
    QString error;
    if (!MatchHealth::find(data.db(), mode, account, &found, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    ToolListModel list(MatchHealth::listCaptions());
    list.setLines(matchLines(found));
    QTextStream &out = context.out();
    out << u"当前唯一值设置:"_s << AssociationModes::caption(mode) << '\n';
    print(out, list.content());
    out.flush();
    // A failed export returns before --fix, so a file that could not be written leaves the data
    // unchanged.
    if (request.csvGiven) {
        if (const int written =
                ExportFile::write(context, request.csv, list.content(), request.utf8);
            written != CliOk)
            return written;
    }
    // Without --fix, match only reads.
    if (!request.fix)
        return CliOk;
    MatchHealth::FixResult fixed;
    // fix works on the same found list that was printed and exported, so what is changed is what
    // the user saw.
    if (!MatchHealth::fix(data.db(), found, &fixed, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // The summary goes to the error stream, so standard output holds only the list.
    context.err() << u"fixed: %1 merchant code overrides written, %2 downloaded source rows "
                     "rewritten"_s.arg(fixed.overrides)
                         .arg(fixed.skuRows)
                  << Qt::endl;
    return CliOk;
}

} // namespace

QString CheckCommand::usage() const
{
    return u"usage: stocksync [--data-dir DIR] check uniqueness [--csv FILE [--utf8]]\n"
           "       stocksync [--data-dir DIR] check stats [--by-target] [--only-diff] "
           "[--stock-list] [--csv FILE [--utf8]]\n"
           "       stocksync [--data-dir DIR] check match [--csv FILE [--utf8]] [--fix]\n"
           "  uniqueness: the association values of the stored mode that occur more than once,\n"
           "  among the source rows and among the current account's target rows (number, key,\n"
           "  value, count). --csv writes both lists to one file, the first column naming the\n"
           "  list (源 or 目标).\n"
           "  stats: per merchant code (货号 in the 货号 modes) the number of source and target\n"
           "  SKUs, by the source's codes or --by-target; --only-diff keeps the codes whose\n"
           "  counts differ; --stock-list counts the custom stock list instead of the source\n"
           "  shop. --csv writes the list's export file.\n"
           "  match: source and target SKUs that do not pair only because their codes differ in\n"
           "  full-width and half-width characters, leading or inner spaces, or a dash, an\n"
           "  underscore or no separator (source code, target code, difference, items, SKU\n"
           "  counts). --fix gives the source side the own shop's spelling: a merchant code\n"
           "  becomes the source item's code override; SKU codes and article numbers are\n"
           "  rewritten in the downloaded source rows (until the next source download).\n"
           "  --csv writes the list's export file.\n"
           "  Files are in code page 936; a value that would not fit makes it fail unless\n"
           "  --utf8 asks for UTF-8 with a byte-order mark and quotes.\n"_s;
}

int CheckCommand::execute(const QStringList &arguments, CliContext &context)
{
    // A help word anywhere prints the usage before the subcommand is checked.
    if (CommandOptions::wantsHelp(arguments)) {
        context.out() << usage();
        return CliOk;
    }
    QStringList rest = arguments;
    if (rest.isEmpty())
        return usageError(context, u"check what: uniqueness, stats or match"_s);
    const QString what = rest.takeFirst();
    // Any other word fails, and NearestWord adds the closest of the three to the message.
    if (what != u"uniqueness" && what != u"stats" && what != u"match")
        return usageError(
            context, u"unknown check '%1'; "_s.arg(what) +
                         NearestWord::expected(what, {u"uniqueness"_s, u"stats"_s, u"match"_s}));
    using enum CommandOptions::Kind;
    // The table grows per subcommand, so `check stats --fix` leaves --fix unrecognized in
    // options.rest, which is rejected below.
    QList<CommandOptions::Option> table{{u"--csv"_s, Value}, {u"--utf8"_s, Flag}};
    if (what == u"stats")
        table += {{u"--by-target"_s, Flag}, {u"--only-diff"_s, Flag}, {u"--stock-list"_s, Flag}};
    if (what == u"match")
        table += {{u"--fix"_s, Flag}};
    const CommandOptions::Parsed options = CommandOptions::parse(rest, table);
    // `check uniqueness --csv` with no file fails here, before anything is opened.
    if (options.missingValue(u"--csv"_s))
        return usageError(context, u"--csv is missing its file"_s);
    Request request;
    request.csv = options.value(u"--csv"_s);
    request.csvGiven = options.has(u"--csv"_s);
    request.utf8 = options.has(u"--utf8"_s);
    // --utf8 only shapes the export file, so on its own it is a usage error.
    if (request.utf8 && !request.csvGiven)
        return usageError(context, u"--utf8 goes with --csv"_s);
    if (what == u"stats") {
        using namespace SourceTargetStats;
        // With no flags, stats counts by the source's codes and from the source shop, and keeps
        // every code.
        request.stats.basis = options.has(u"--by-target"_s) ? Basis::ByTarget : Basis::BySource;
        request.stats.onlyDifferences = options.has(u"--only-diff"_s);
        request.stats.source = options.has(u"--stock-list"_s) ? Source::StockList : Source::Shop;
    }
    if (what == u"match")
        request.fix = options.has(u"--fix"_s);
    // Checked after every option is read, so a stray word or an option of another subcommand stops
    // the run before the data folder opens.
    if (!options.rest.isEmpty())
        return usageError(context, u"unknown argument '%1'"_s.arg(options.rest.first()));

    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    SessionSettings &settings = context.settings();
    applyCurrentAccount(*data, settings);
    // Every report is for the current account, so an empty one after applyCurrentAccount ends the
    // run with the hint to choose one.
    if (settings.CurrentAccount.isEmpty()) {
        context.err() << CommandHints::noAccount() << Qt::endl;
        return CliFailed;
    }
    QString error;
    // loadMode reports failure through error rather than its result, so error is what gets tested.
    const int mode = ComparisonParameters::loadMode(data->db(), &error);
    if (!error.isEmpty()) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    if (what == u"uniqueness")
        return uniqueness(request, mode, settings.CurrentAccount, *data, context);
    if (what == u"match")
        return match(request, mode, settings.CurrentAccount, *data, context);
    // stats takes the mode and account inside its options, while uniqueness and match get them as
    // arguments.
    request.stats.mode = mode;
    request.stats.account = settings.CurrentAccount;
    return stats(request, *data, context);
}
