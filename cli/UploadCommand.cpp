/*
 * Runs `upload stock|price|list|delist`. It parses the action and its options, confirms, loads the
 * session and builds the comparison list with criteria that depend on the action. It then selects
 * lines, wraps them in ComparisonUploadRows and builds the matching CheckedRowsJob. The brake
 * looks at the rows before anything is sent, and a dry run prints the job's dryRun and held lines,
 * then returns. A real run starts the job on a PipelineEngine and waits in a local event loop for
 * jobEnded, while the job's ended callback fills an optional UploadSummary. Only a completed run
 * with nothing held, failed, refused or of unknown outcome returns CliOk.
 */
#include "cli/UploadCommand.h"

#include "cli/CommandOptions.h"
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "cli/CommandHints.h"
#include "cli/NearestWord.h"
#include "cli/CliContext.h"
#include "cli/Confirmation.h"
#include "cli/JobProgress.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "store/Formulas.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/ListingJob.h"
#include "sync/PriceUploadJob.h"
#include "sync/RunSummary.h"
#include "sync/StockUploadJob.h"
#include "sync/StockUploadList.h"
#include "sync/SyncBrake.h"
#include "sync/UploadSelection.h"
#include "target/ComparisonModel.h"

#include <optional>

#include <QEventLoop>

namespace {

enum class Action { Stock, Price, List, Delist };

// Any other word gives nullopt and a usage error with the nearest action suggested. That includes
// the empty string that arguments.value(0) returns when no argument is given.
std::optional<Action> actionOf(const QString &name)
{
    if (name == QLatin1String("stock"))
        return Action::Stock;
    if (name == QLatin1String("price"))
        return Action::Price;
    if (name == QLatin1String("list"))
        return Action::List;
    if (name == QLatin1String("delist"))
        return Action::Delist;
    return std::nullopt;
}

// Where `upload price` takes its prices from.
enum class PriceSource { PriceList, SourceShop };

// The list as the window shows it for this upload: the stored association mode, stock
// update mode, unique-only choice and formulas, with the upload's display choice.
ComparisonCriteria criteriaFor(Action action, DataModule &data, const QString &account,
                               PriceSource prices)
{
    // The association mode, stock mode, unique-only choice and formulas come from the database, so
    // the list matches the stored settings rather than any option of this command.
    ComparisonCriteria criteria;
    criteria.mode = ComparisonParameters::loadMode(data.db());
    criteria.stockMode = ComparisonParameters::loadStockMode(data.db());
    criteria.uniqueOnly = ComparisonParameters::loadUniqueOnly(data.db());
    Formulas::load(data.db(), &criteria.formulas);
    criteria.account = account;
    // A price upload from the price list shows only the lines whose price differs, and a stock
    // upload only the lines whose quantity differs. A price upload from the source shop, a listing
    // and a delisting show every pair, and UploadSelection picks the lines afterwards.
    if (action == Action::Price && prices == PriceSource::PriceList) {
        criteria.display = ComparisonDisplay::PriceList;
        criteria.priceListDifference = ListDifference::Differs;
    } else if (action == Action::Stock) {
        criteria.display = ComparisonDisplay::QuantityDiffers;
    } else {
        // Every pair with the source shop; the choice below checks the lines to send.
        criteria.display = ComparisonDisplay::All;
    }
    return criteria;
}

// A line of --dry-run: "old -> new", and for an incremental stock upload "old + change -> new"
// (the change alone would read like the new quantity).
QString changeText(Action action, StockMode mode, const UploadLine &line)
{
    const QString old = TerminalText::oneLine(line.oldValue);
    const QString sent = TerminalText::oneLine(line.newValue);
    // Only an incremental stock upload gets the signed form; every other upload prints plain "old
    // -> new".
    if (action != Action::Stock || mode != StockMode::Incremental)
        return old + QStringLiteral(" -> ") + sent;
    // newValue holds the change. Text that is not a number reads as 0. With old "10" and new "-3",
    // the line reads "10 - 3 -> " followed by newQuantity's result. The sign goes in the text and
    // the magnitude is printed, so the line never reads "+ -3".
    const qint64 change = line.newValue.trimmed().toLongLong();
    return old + (change < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ")) +
           QString::number(change < 0 ? -change : change) + QStringLiteral(" -> ") +
           StockUploadJob::newQuantity(mode, line.oldValue, line.newValue);
}

// The brake's look at a run: stocks, prices and delistings each have their rules.
BrakeVerdict brakeVerdict(Action action, DataModule &data, const UploadRows &rows,
                          const ComparisonCriteria &criteria)
{
    // Each action gets its own brake check. Delisting is checked per account, and stock uses the
    // stored stock mode.
    switch (action) {
    case Action::Stock:
        return SyncBrake::check(data.db(), rows, criteria.stockMode);
    case Action::Price:
        return SyncBrake::checkPrices(data.db(), rows);
    case Action::Delist:
        return SyncBrake::checkDelisting(data.db(), rows, criteria.account);
    // Listing has no brake check and falls through to a default-constructed verdict.
    case Action::List:
        break;
    }
    return {};
}

std::unique_ptr<CheckedRowsJob> jobFor(Action action, CheckedRowsJob::Context context,
                                       StockMode stockMode, StockWriteOptions writeOptions)
{
    // Each action maps to one job type. List and Delist share ListingJob and differ only in its
    // action argument.
    switch (action) {
    case Action::Stock:
        return std::make_unique<StockUploadJob>(std::move(context), stockMode, writeOptions);
    case Action::Price:
        return std::make_unique<PriceUploadJob>(std::move(context), false);
    case Action::List:
        return std::make_unique<ListingJob>(std::move(context), ListingJob::Action::List, false);
    case Action::Delist:
        return std::make_unique<ListingJob>(std::move(context), ListingJob::Action::Delist, false);
    }
    // The switch covers every Action, so control never reaches here.
    Q_UNREACHABLE();
}

} // namespace

QString UploadCommand::usage() const
{
    return QStringLiteral(
        "usage: stocksync [--data-dir DIR] upload stock|price|list|delist "
        "[--dry-run] [--yes] [--force]\n"
        "       upload price [--from price-list|source]\n"
        "       upload delist --sold-out | --item NUM_IID...\n"
        "       upload list --back-in-stock | --item NUM_IID...\n"
        "       (--force: an upload goes past the brake on mass changes;\n"
        "        --from source: the supplier's prices through the price formula;\n"
        "        --sold-out: items whose every paired supplier SKU is 0;\n"
        "        --back-in-stock: delisted items whose supplier has stock again;\n"
        "        --item: this item, the option repeated for more)\n");
}

int UploadCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(arguments)) {
        context.out() << usage();
        return CliOk;
    }
    // The first argument is the action; every later one is an option of it.
    const std::optional<Action> action = actionOf(arguments.value(0));
    if (!action)
        return usageError(
            context, NearestWord::expected(arguments.value(0),
                                           {QStringLiteral("stock"), QStringLiteral("price"),
                                            QStringLiteral("list"), QStringLiteral("delist")}));
    bool dryRun = false;
    bool assumeYes = false;
    bool force = false;
    PriceSource prices = PriceSource::PriceList;
    UploadSelection::ListingChoice listing;
    const bool listingAction = *action == Action::List || *action == Action::Delist;
    const QStringList options = arguments.mid(1);
    // An index loop, because --from and --item consume the next option with ++i. value() past the
    // end gives an empty string, so a trailing "--from" fails as neither value and a trailing
    // "--item" fails the number check. An option that belongs to another action, such as --from on
    // stock, falls through to "unknown option".
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QString &flag = options.at(i);
        if (flag == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (flag == QLatin1String("--yes")) {
            assumeYes = true;
        } else if (flag == QLatin1String("--force")) {
            force = true;
        } else if (flag == QLatin1String("--from") && *action == Action::Price) {
            const QString value = options.value(++i);
            if (value == QLatin1String("source"))
                prices = PriceSource::SourceShop;
            else if (value != QLatin1String("price-list"))
                return usageError(context, QStringLiteral("--from takes 'price-list' or 'source'"));
        } else if (flag == QLatin1String("--sold-out") && *action == Action::Delist) {
            listing.soldOut = true;
        } else if (flag == QLatin1String("--back-in-stock") && *action == Action::List) {
            listing.backInStock = true;
        } else if (flag == QLatin1String("--item") && listingAction) {
            const QString value = options.value(++i);
            bool number = false;
            // Only the parse result matters: the ID is kept as the text given, so "--item 123
            // --item 456" appends both.
            value.toULongLong(&number);
            if (!number)
                return usageError(context, QStringLiteral("--item takes an item ID (NUM_IID)"));
            listing.items.append(value);
        } else {
            return usageError(context, QStringLiteral("unknown option '%1'").arg(flag));
        }
    }
    // One --yes must never take the whole shop off sale: the items are named by a rule or by ID.
    if (listingAction && listing.isEmpty())
        return usageError(
            context, *action == Action::Delist
                         ? QStringLiteral("say which items: --sold-out or --item NUM_IID")
                         : QStringLiteral("say which items: --back-in-stock or --item NUM_IID"));
    // The confirmation comes before any data is loaded, and a dry run skips it.
    if (!dryRun && !Confirmation::mayProceed(
                       context, name(), QStringLiteral("this changes the own shop"), assumeYes))
        return CliFailed;
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    SessionSettings &settings = context.settings();
    fillSession(*data, settings);
    // Every upload, the dry run included, needs a current account, because the comparison list is
    // built for it.
    if (settings.CurrentAccount.isEmpty()) {
        context.err() << CommandHints::noAccount() << Qt::endl;
        return CliFailed;
    }
    // Without a key every call would be refused; nothing is sent.
    if (!dryRun && settings.SessionKey.isEmpty()) {
        // Only a real upload needs a key; a dry run goes on without one.
        context.err() << QStringLiteral("帐号 %1 没有会话密钥(SessionKey), 没有上传任何数据.\n"
                                        "  -> stocksync session set   (the key on standard "
                                        "input) or stocksync login")
                             .arg(settings.CurrentAccount)
                      << Qt::endl;
        return CliFailed;
    }

    ComparisonModel model;
    const ComparisonCriteria criteria =
        criteriaFor(*action, *data, settings.CurrentAccount, prices);
    // The refusal is computed for every action but stops only a stock upload.
    if (const QString refusal = StockUploadList::refusal(criteria);
        *action == Action::Stock && !refusal.isEmpty()) {
        context.err() << TerminalText::lines(refusal) << Qt::endl;
        return CliFailed;
    }
    if (const auto built = model.refresh(data->db(), criteria); !built.ok()) {
        context.err() << CommandHints::withCommands(TerminalText::lines(built.message)) << Qt::endl;
        return CliFailed;
    }
    // Any item named by --item that has no line in the list stops the whole upload, so nothing is
    // sent for the items that were found either.
    if (listingAction) {
        if (const QStringList missing = UploadSelection::chooseItems(model, listing);
            !missing.isEmpty()) {
            context.err() << "stocksync upload: no line of the comparison list for item "
                          << TerminalText::oneLine(missing.join(QStringLiteral(", ")))
                          << "; nothing sent" << Qt::endl;
            return CliFailed;
        }
    } else if (*action == Action::Price && prices == PriceSource::SourceShop) {
        UploadSelection::choosePriceDifferences(model);
    }
    // The job keeps pointers to rows, prompter and log, all locals of execute. They outlive the
    // job because the job runs and ends inside the event loop below.
    ComparisonUploadRows rows(model, data->db());
    ConfirmingPrompter prompter(context, assumeYes);
    DebugLog log(&settings);
    std::optional<UploadSummary> summary;
    CheckedRowsJob::Context jobContext;
    jobContext.db = data->db();
    jobContext.rows = &rows;
    jobContext.prompter = &prompter;
    jobContext.log = &log;
    // summary stays empty until the job reports its end. If it is still empty after the loop, the
    // job ended without one.
    jobContext.ended = [&summary](const UploadSummary &result) {
        summary = result;
    };
    StockWriteOptions writeOptions = StockWriteOptions::fromConfig(data->config());
    // One refused item must not keep every item after it from its stock.
    writeOptions.skipRefusedItems = true;
    std::unique_ptr<CheckedRowsJob> job =
        jobFor(*action, jobContext, criteria.stockMode, writeOptions);

    // The dry run calls this with a default-constructed summary.
    const auto printSummary = [&context](const UploadSummary &s) {
        context.out() << "sent: " << s.sent << ", succeeded: " << s.succeeded
                      << ", failed: " << s.failed << Qt::endl;
    };
    // Listing puts items on sale and never empties a shop; the other uploads pass the brake.
    if (const BrakeVerdict verdict = brakeVerdict(*action, *data, rows, criteria); verdict.held()) {
        context.err() << TerminalText::lines(verdict.text()) << Qt::endl;
        if (!dryRun)
            SyncBrake::noteDecision(data->db(), verdict, force);
        if (!dryRun && !force) {
            context.err() << "stocksync upload: held; look at the source, or send it anyway "
                             "with --force"
                          << Qt::endl;
            return CliFailed;
        }
    }
    // Lines whose value must not be sent are named, in the dry run too.
    const auto printHeld = [&context](const QList<UploadLine> &held) {
        for (const UploadLine &line : held)
            context.out() << TerminalText::oneLine(line.numIid) << '\t'
                          << TerminalText::oneLine(line.skuId) << '\t'
                          << TerminalText::oneLine(line.title) << '\t'
                          << TerminalText::oneLine(line.color) << '\t'
                          << TerminalText::oneLine(line.size) << '\t'
                          << TerminalText::oneLine(CheckedRowsJob::notSentText(line.held))
                          << Qt::endl;
    };
    if (dryRun) {
        // What a run would send, and nothing sent or journalled.
        for (const UploadLine &line : job->dryRun()) {
            context.out() << TerminalText::oneLine(line.numIid) << '\t'
                          << TerminalText::oneLine(line.skuId) << '\t'
                          << TerminalText::oneLine(line.title) << '\t'
                          << TerminalText::oneLine(line.color) << '\t'
                          << TerminalText::oneLine(line.size) << '\t'
                          << changeText(*action, criteria.stockMode, line) << Qt::endl;
        }
        printHeld(job->heldLines());
        printSummary({});
        return CliOk;
    }

    JobPanels panels;
    PipelineEngine engine(settings, panels, log, prompter);
    engine.setTiming(Timing::fromConfig(data->config()));
    engine.setBanWaitLimit(StockWriteOptions::limitWaitSeconds(data->config()));
    reportJobProgress(panels.target(), log, settings, &engine, context);

    // The job is moved into the engine; job must not be used after this.
    const PipelineEngine::StartResult started = engine.start(std::move(job));
    // If the job already ended inside start(), jobEnded has already fired and the loop would never
    // quit, so the loop runs only while summary is empty.
    if (started == PipelineEngine::StartResult::Started && !summary) {
        QEventLoop loop;
        QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!summary) // declined
        return CliFailed;
    printSummary(*summary);
    // Row by row from the journal: what was updated, and why a row failed.
    RunSummary rowSummary = RunSummary::fromJournal(data->db(), summary->runId);
    // Lines checked or held without a journal row were never reached, and the count is floored at
    // 0. For example, 10 checked, 2 held and 9 journal rows give 3 not reached.
    rowSummary.notReached = qMax(0, summary->checked + summary->held - int(rowSummary.rows.size()));
    context.out() << TerminalText::lines(rowSummary.text()) << Qt::endl;
    // A refused item is reported on its own line, and the return below then fails the run.
    for (const QString &refused : std::as_const(summary->refused))
        context.err() << "stocksync upload: refused by the marketplace, passed over: item "
                      << TerminalText::oneLine(refused) << Qt::endl;
    // An unknown outcome fails the run even when everything else succeeded, and the rows are named
    // so their quantities can be checked.
    if (!summary->unknown.isEmpty()) {
        // Never "done" for a write nobody can vouch for.
        context.err() << "stocksync upload: outcome unknown for " << summary->unknown.size()
                      << " SKU(s), check their quantity in the shop: "
                      << TerminalText::oneLine(summary->unknown.join(u' '))
                      << " (see 'journal --unresolved')" << Qt::endl;
        return CliFailed;
    }
    // A line left unsent for a reason of its own is no success.
    return summary->outcome == JobOutcome::Completed && summary->held == 0 &&
                   summary->failed == 0 && summary->refused.isEmpty()
               ? CliOk
               : CliFailed;
}
