/*
 * Implements the `journal` command. It prints the sync journal, filtered by run, account or item,
 * as tab-separated text or JSON, or writes it to a CSV file. It can also list or clear the marks
 * of stock writes whose outcome is unknown. execute parses the two mark options first and handles
 * them on their own; only when neither is present does it parse the filters from the remaining
 * arguments.
 */
#include "cli/JournalCommand.h"

#include "cli/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/ExportFile.h"
#include "cli/JsonOutput.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "store/WriteLock.h"
#include "sync/InFlightWrites.h"
#include "sync/SyncJournalCsv.h"
#include "sync/SyncJournalModel.h"

#include <utility>

namespace {

// One JSON object per entry; the field is written as its key from fieldKey.
QJsonObject journalJson(const SyncJournalEntry &entry)
{
    return {{QStringLiteral("time"), entry.time},
            {QStringLiteral("run"), entry.runId},
            {QStringLiteral("account"), entry.account},
            {QStringLiteral("numIid"), entry.numIid},
            {QStringLiteral("skuId"), entry.skuId},
            {QStringLiteral("title"), entry.title},
            {QStringLiteral("color"), entry.color},
            {QStringLiteral("sku"), entry.sku},
            {QStringLiteral("field"), SyncJournal::fieldKey(entry.field)},
            {QStringLiteral("old"), entry.oldValue},
            {QStringLiteral("new"), entry.newValue},
            {QStringLiteral("mode"), entry.mode},
            {QStringLiteral("error"), entry.error}};
}

// With no data module it fails without a message of its own. The "after if taken" column is before
// plus change: before 10 and change -3 gives 7. Non-negative changes get a leading "+", as in
// "+5".
int printUnresolved(CliContext &context)
{
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QList<InFlightWrites::Mark> marks;
    if (QString error; !InFlightWrites::all(data->db(), &marks, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    if (marks.isEmpty()) {
        context.out() << "no stock write with an unknown outcome" << Qt::endl;
        return CliOk;
    }
    context.out() << "num_iid\tsku_id\tbefore\tchange\tafter if taken\trun" << '\n';
    for (const InFlightWrites::Mark &mark : std::as_const(marks)) {
        context.out() << TerminalText::oneLine(mark.numIid) << '\t'
                      << TerminalText::oneLine(mark.skuId) << '\t' << mark.oldQuantity << '\t'
                      << (mark.increment >= 0 ? "+" : "") << mark.increment << '\t'
                      << mark.oldQuantity + mark.increment << '\t'
                      << TerminalText::oneLine(mark.runId) << '\n';
    }
    context.out() << marks.size()
                  << " unknown; check these quantities in the shop, then clear each with "
                     "'journal --clear NUM_IID:SKU_ID'"
                  << Qt::endl;
    return CliOk;
}

// `target`: "NUM_IID" (every SKU of the item) or "NUM_IID:SKU_ID".
int clearUnresolved(CliContext &context, const QString &target)
{
    // "123:456" gives numIid "123" and skuId "456". "123" has no colon, so left(-1) keeps the
    // whole string, the SKU stays empty and every SKU of the item is cleared.
    const qsizetype colon = target.indexOf(u':');
    const QString numIid = target.left(colon).trimmed();
    const QString skuId = colon < 0 ? QString() : target.mid(colon + 1).trimmed();
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QString error;
    // A running upload reads and writes these marks: it finishes first.
    const WriteLock lock = WriteLock::take(QStringLiteral("journal --clear"), &error);
    if (!lock.isHeld()) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // A negative count is an error. Zero matched marks is reported as a failure, with a hint to
    // list them.
    const int count = InFlightWrites::clear(data->db(), numIid, skuId, colon < 0, &error);
    if (count < 0) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    if (count == 0) {
        context.err() << "stocksync journal: no unknown write of '" << TerminalText::oneLine(target)
                      << "' (see 'journal --unresolved')" << Qt::endl;
        return CliFailed;
    }
    context.out() << "cleared: " << count << Qt::endl;
    return CliOk;
}

} // namespace

QString JournalCommand::usage() const
{
    return QStringLiteral("usage: stocksync [--data-dir DIR] journal [--run ID] [--account NAME] "
                          "[--item ID] [--csv FILE [--utf8] | --json]\n"
                          "       stocksync [--data-dir DIR] journal --unresolved\n"
                          "       stocksync [--data-dir DIR] journal --clear NUM_IID[:SKU_ID]\n"
                          "  --csv writes GBK; a value GBK would damage makes it fail unless "
                          "--utf8 asks for UTF-8 with quotes.\n"
                          "  --unresolved lists the stock writes whose outcome is unknown (each is "
                          "read back before the next write to its SKU); --clear drops the mark of "
                          "one after you checked its quantity in the shop.\n");
}

// Help is checked before any parsing, so `--help` wins over every other option.
int JournalCommand::execute(const QStringList &rawArguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    using enum CommandOptions::Kind;
    // The marks of unknown outcomes go alone; the list's filters are read after them.
    const CommandOptions::Parsed marks = CommandOptions::parse(
        rawArguments, {{QStringLiteral("--unresolved"), Flag}, {QStringLiteral("--clear"), Value}});
    const bool unresolved = marks.has(QStringLiteral("--unresolved"));
    const QString cleared = marks.value(QStringLiteral("--clear"));
    if (unresolved || !cleared.isEmpty()) {
        // Any other argument, or both options together, is a usage error.
        if (marks.missingValue(QStringLiteral("--clear")) || !marks.rest.isEmpty() ||
            (unresolved && !cleared.isEmpty()))
            return usageError(context, QStringLiteral("--unresolved and --clear go alone"));
        // "--clear :5" leaves nothing before the colon and is rejected.
        if (!unresolved && cleared.section(u':', 0, 0).trimmed().isEmpty())
            return usageError(context, QStringLiteral("--clear takes NUM_IID or NUM_IID:SKU_ID"));
        return unresolved ? printUnresolved(context) : clearUnresolved(context, cleared);
    }
    SyncJournal::Filter filter;
    const CommandOptions::Parsed options =
        CommandOptions::parse(marks.rest, {{QStringLiteral("--run"), Value},
                                           {QStringLiteral("--account"), Value},
                                           {QStringLiteral("--item"), Value},
                                           {QStringLiteral("--csv"), Value},
                                           {QStringLiteral("--utf8"), Flag}});
    // The filters are read from the arguments the first pass left over.
    QStringList arguments = options.rest;
    filter.runId = options.value(QStringLiteral("--run"));
    filter.account = options.value(QStringLiteral("--account"));
    filter.numIid = options.value(QStringLiteral("--item"));
    const QString csvPath = options.value(QStringLiteral("--csv"));
    const bool utf8 = options.has(QStringLiteral("--utf8"));
    // --json is taken out of the leftover arguments, so it does not count as unexpected below.
    const bool json = JsonOutput::take(arguments);
    // A bare `--clear` without a value never enters the mark branch, because its value is empty.
    // It is caught here instead.
    if (marks.missingValue(QStringLiteral("--clear")) || !options.firstMissing().isEmpty())
        return usageError(context, QStringLiteral("an option is missing its value"));
    if (utf8 && csvPath.isEmpty())
        return usageError(context, QStringLiteral("--utf8 goes with --csv"));
    if (json && !csvPath.isEmpty())
        return usageError(context, QStringLiteral("--json and --csv exclude each other"));
    // Only the first leftover argument is named.
    if (!arguments.isEmpty())
        return usageError(
            context,
            QStringLiteral("unexpected '%1'").arg(TerminalText::oneLine(arguments.first())));
    DataModule *data = context.data();
    if (!data)
        return CliFailed;

    QString error;
    // The CSV path and the JSON path cannot both apply, because the check above rejects --json
    // with --csv.
    if (!csvPath.isEmpty()) {
        ListContent content;
        if (!SyncJournalCsv::loadContent(data->db(), filter, &content, &error)) {
            context.err() << TerminalText::lines(error) << Qt::endl;
            return CliFailed;
        }
        // The exit code is the export's; `utf8` chooses UTF-8 instead of GBK.
        return ExportFile::write(context, csvPath, content, utf8);
    }
    if (json) {
        QList<SyncJournalEntry> entries;
        if (!SyncJournal::read(data->db(), filter, &entries, &error)) {
            context.err() << TerminalText::lines(error) << Qt::endl;
            return CliFailed;
        }
        QJsonArray array;
        for (const SyncJournalEntry &entry : std::as_const(entries))
            array.append(journalJson(entry));
        JsonOutput::print(context, array);
        return CliOk;
    }
    SyncJournalModel model;
    if (!model.load(data->db(), filter, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // Each field is made single-line, so one journal row stays one tab-separated output line.
    const auto printLine = [&context](const QStringList &fields) {
        QStringList shown;
        for (const QString &field : fields)
            shown.append(TerminalText::oneLine(field));
        context.out() << shown.join(u'\t') << '\n';
    };
    printLine(SyncJournalModel::captions());
    for (int row = 0; row < model.rowCount(); ++row)
        printLine(model.rowTexts(row));
    // Rows end with '\n' rather than endl, so the output is flushed once at the end.
    context.out().flush();
    return CliOk;
}
