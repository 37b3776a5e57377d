/*
 * Parses the compare options into ComparisonCriteria, builds the current account's comparison list
 * without writing anything, then prints it as tab-separated lines or as JSON, followed by its
 * totals, and can also write the list's export file. execute checks each option word against the
 * choice tables. buildList then adds the account, the stored association mode, the stock mode, the
 * unique-only choice and the formulas before the list is built. listLines and listJson both take
 * their columns from kPrinted. ComparisonConfig checks and stores the four comparison keys of
 * `config set`.
 */
#include "cli/CommandOptions.h"
#include "cli/CompareCommand.h"

#include "cli/CommandHints.h"
#include "cli/CliContext.h"
#include "cli/ExportFile.h"
#include "cli/JsonOutput.h"
#include "cli/ReadOnlyList.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "store/Formulas.h"
#include "store/TextHelpers.h"
#include "target/ComparisonExport.h"
#include "target/ComparisonModel.h"

#include <iterator>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Pairs a command-line word with the integer of the enum value it selects; choiceOf searches
// tables of these.
struct Choice
{
    const char *name;
    int value;
};

using Field = SourceListQuery::SearchField;

// Words for --show. execute uses "diff" when --show is absent.
const Choice kShows[] = {
    {"all", int(ComparisonDisplay::All)},
    {"diff", int(ComparisonDisplay::QuantityDiffers)},
    {"same", int(ComparisonDisplay::QuantitySame)},
    {"higher", int(ComparisonDisplay::SourcePriceHigher)},
    {"lower", int(ComparisonDisplay::SourcePriceLower)},
    {"price-list", int(ComparisonDisplay::PriceList)},
    {"stock-list", int(ComparisonDisplay::StockList)},
    {"not-in-stock-list", int(ComparisonDisplay::NotInStockList)},
};
// Words for --list. One entry sets both the price list's and the stock list's difference filter.
const Choice kLists[] = {
    {"all", int(ListDifference::All)},
    {"diff", int(ListDifference::Differs)},
    {"same", int(ListDifference::Same)},
};
// The keyword field list's entries; "sku-id" is the entry that searches the SKU IDs.
const Choice kFields[] = {
    {"title", int(Field::Title)},
    {"outer-id", int(Field::OuterId)},
    {"color", int(Field::Color)},
    {"sku", int(Field::Sku)},
    {"sku-id", int(Field::SkuMerchantCode)},
    {"num-iid", int(Field::ItemId)},
    {"oldcode", int(Field::ArticleNumber)},
};

// Linear, exact and case-sensitive match against the table; an unknown word returns -1, and
// callers test for a negative result to report a usage error.
template <size_t N> int choiceOf(const Choice (&choices)[N], const QString &name)
{
    for (const Choice &choice : choices) {
        if (name == QLatin1String(choice.name))
            return choice.value;
    }
    return -1;
}

// The list columns the command prints, in order, before the check mark.
const int kPrinted[] = {
    ComparisonModel::Account,   ComparisonModel::Title, ComparisonModel::OuterId,
    ComparisonModel::Color,     ComparisonModel::Sku,   ComparisonModel::Num,
    ComparisonModel::SourceNum, ComparisonModel::Price, ComparisonModel::SourcePrice,
    ComparisonModel::NumIid,    ComparisonModel::SkuId,
};

// The names of the same columns in the --json output.
const char *const kJsonNames[] = {"account",   "title", "outerId",     "color",  "sku",  "num",
                                  "sourceNum", "price", "sourcePrice", "numIid", "skuId"};
// Keeps the two tables the same length, so listJson can pair each name with its column by index.
static_assert(std::size(kJsonNames) == std::size(kPrinted));

// A decimal with at most two decimals, as the formula fields display it ("1.5" -> "1.50").
QString twoDecimals(const QString &text)
{
    // Accepts at most nine integer digits and at most two decimals, so "1.", ".5", "1.234" and the
    // empty string are rejected; the empty result is how callers detect the rejection, and the
    // match is what lets Money::parse be dereferenced.
    static const QRegularExpression pattern(u"^[+-]?[0-9]{1,9}(\\.[0-9]{1,2})?$"_s);
    if (!pattern.match(text).hasMatch())
        return {};
    const qint64 cents = Money::parse(text)->cents();
    // The sign is added separately because integer division loses it for small values: -50 cents
    // gives -50 / 100 = 0. Here the magnitude 50 prints as "0.50", and the prefix makes it
    // "-0.50". For "-1.5": 150 gives "1" + "." + "50", so the result is "-1.50".
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return (cents < 0 ? u"-"_s : QString()) + QString::number(magnitude / 100) + u'.' +
           QString::number(magnitude % 100).rightJustified(2, u'0');
}

// A whole number, as the quantity addend field displays it.
QString wholeNumber(const QString &text)
{
    // "+007" becomes "7" and "1.5" gives an empty string; nine digits always fit in an int.
    static const QRegularExpression pattern(u"^[+-]?[0-9]{1,9}$"_s);
    return pattern.match(text).hasMatch() ? QString::number(text.toInt()) : QString();
}

} // namespace

QString CompareCommand::usage() const
{
    return u"usage: stocksync [--data-dir DIR] compare\n"
           "           [--show "
           "all|diff|same|higher|lower|price-list|stock-list|not-in-stock-list]\n"
           "           [--list all|diff|same] [--unique-only] [--ignore-check]\n"
           "           [--search TEXT [--field NAME]] [--csv FILE [--utf8]] [--json]\n"
           "  Prints the current account's comparison list and its totals line. --show picks the\n"
           "  lines (default diff); --list filters the price or stock list's lines; --field\n"
           "  searches one field for the whole TEXT (% and _ are wildcards): title, outer-id,\n"
           "  color, sku, sku-id, num-iid or oldcode; without it TEXT is looked for in the title,\n"
           "  codes, colour, size and IDs. --csv also writes the list's export file (GBK; a\n"
           "  value GBK would damage makes it fail unless --utf8 asks for UTF-8 with quotes).\n"
           "  The association mode, stock update mode and formulas are the stored ones\n"
           "  (stocksync config set ...). --json prints {\"lines\": [...], \"totals\": TEXT}.\n"_s;
}

// One header line built from the captions in kPrinted order, plus the check-mark column, then one
// line per row. oneLine keeps each value on a single line so every row stays one tab-separated
// line, and the check mark is written as "1" or "0".
QStringList CompareCommand::listLines(const ComparisonModel &model)
{
    QStringList header;
    for (const int column : kPrinted)
        header.append(ComparisonModel::caption(column));
    header.append(u"勾选"_s);
    QStringList lines{header.join(u'\t')};
    // One extra slot for the header line.
    lines.reserve(model.rowCount() + 1);
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList fields;
        for (const int column : kPrinted)
            fields.append(TerminalText::oneLine(model.text(row, column)));
        fields.append(model.isChecked(row) ? u"1"_s : u"0"_s);
        lines.append(fields.join(u'\t'));
    }
    return lines;
}

// Values go in unchanged, without oneLine, because JSON escapes line breaks itself; the check mark
// becomes a boolean "checked".
QJsonArray CompareCommand::listJson(const ComparisonModel &model)
{
    QJsonArray lines;
    for (int row = 0; row < model.rowCount(); ++row) {
        QJsonObject line;
        for (size_t at = 0; at < std::size(kPrinted); ++at)
            line.insert(QLatin1String(kJsonNames[at]), model.text(row, kPrinted[at]));
        line.insert(u"checked"_s, model.isChecked(row));
        lines.append(line);
    }
    return lines;
}

int CompareCommand::execute(const QStringList &arguments, CliContext &context)
{
    // Tested before parsing, so help works whatever other arguments are given.
    if (arguments.contains(u"--help"_s) || arguments.contains(u"-h"_s)) {
        context.out() << usage();
        return CliOk;
    }
    using enum CommandOptions::Kind;
    const CommandOptions::Parsed options =
        CommandOptions::parse(arguments, {{u"--show"_s, Value},
                                          {u"--list"_s, Value},
                                          {u"--search"_s, Value},
                                          {u"--field"_s, Value},
                                          {u"--csv"_s, Value},
                                          {u"--unique-only"_s, Flag},
                                          {u"--ignore-check"_s, Flag},
                                          {u"--utf8"_s, Flag}});
    // Set when a value option such as --csv is the last argument and has no value.
    if (!options.firstMissing().isEmpty())
        return usageError(context, u"an option is missing its value"_s);
    QStringList rest = options.rest;
    const QString show = options.has(u"--show"_s) ? options.value(u"--show"_s) : u"diff"_s;
    const QString list = options.value(u"--list"_s);
    const QString keyword = options.value(u"--search"_s);
    const QString field = options.value(u"--field"_s);
    const QString csv = options.value(u"--csv"_s);
    const bool listGiven = options.has(u"--list"_s);
    const bool searchGiven = options.has(u"--search"_s);
    const bool fieldGiven = options.has(u"--field"_s);
    const bool csvGiven = options.has(u"--csv"_s);

    ComparisonCriteria criteria;
    criteria.uniqueOnly = options.has(u"--unique-only"_s);
    criteria.ignoreCheck = options.has(u"--ignore-check"_s);
    const bool utf8 = options.has(u"--utf8"_s);
    // Removes --json from rest. It must run before the empty-rest check, or --json would be
    // reported as an unknown argument.
    const bool json = JsonOutput::take(rest);
    // --utf8 only changes the export file's encoding, so it is refused without --csv.
    if (utf8 && !csvGiven)
        return usageError(context, u"--utf8 goes with --csv"_s);
    if (!rest.isEmpty())
        return usageError(context, u"unknown argument '%1'"_s.arg(rest.first()));
    const int display = choiceOf(kShows, show);
    if (display < 0)
        return usageError(context, u"unknown --show '%1'"_s.arg(show));
    criteria.display = ComparisonDisplay(display);
    if (listGiven) {
        const int entry = choiceOf(kLists, list);
        if (entry < 0)
            return usageError(context, u"unknown --list '%1'"_s.arg(list));
        // --list filters only the custom lists, so it needs a display that uses one (price-list or
        // stock-list).
        if (!criteria.usesCustomList())
            return usageError(context, u"--list goes with --show price-list or stock-list"_s);
        criteria.priceListDifference = criteria.stockListDifference = ListDifference(entry);
    }
    // --field narrows the search to one field and matches the whole text; without a keyword there
    // would be nothing to match.
    if (fieldGiven) {
        if (!searchGiven)
            return usageError(context, u"--field goes with --search"_s);
        const int entry = choiceOf(kFields, field);
        if (entry < 0)
            return usageError(context, u"unknown --field '%1'"_s.arg(field));
        criteria.fieldSearch = true;
        criteria.field = Field(entry);
    }
    // When --search is absent this is an empty keyword.
    criteria.keyword = Text::trimmed(keyword);

    ComparisonModel model;
    // buildList has already printed the reason on standard error.
    if (!buildList(context, criteria, &model))
        return CliFailed;
    if (json) {
        JsonOutput::print(
            context, QJsonObject{{u"lines"_s, listJson(model)}, {u"totals"_s, model.totalsText()}});
    } else {
        for (const QString &line : listLines(model))
            context.out() << line << '\n';
        context.out() << TerminalText::oneLine(model.totalsText()) << Qt::endl;
    }
    // The export runs after printing, so the list appears even if the file fails; the exit code
    // then comes from ExportFile::write.
    if (csvGiven)
        return ExportFile::write(context, csv, ComparisonExport::content(model), utf8);
    return CliOk;
}

// Takes the criteria by value, so the account, modes and formulas added here do not change the
// caller's copy.
bool CompareCommand::buildList(CliContext &context, ComparisonCriteria criteria,
                               ComparisonModel *model)
{
    DataModule *data = context.data();
    if (!data)
        return false;
    SessionSettings &settings = context.settings();
    // Must run before CurrentAccount is read; an empty account ends the command with the
    // no-account hint.
    applyCurrentAccount(*data, settings);
    if (settings.CurrentAccount.isEmpty()) {
        context.err() << CommandHints::noAccount() << Qt::endl;
        return false;
    }
    criteria.account = settings.CurrentAccount;
    QSqlDatabase db = data->db();
    QString error;
    criteria.mode = ComparisonParameters::loadMode(db, &error);
    criteria.stockMode = ComparisonParameters::loadStockMode(db, &error);
    // The stored choice, as the uploads and the plan build the list; --unique-only turns it on.
    criteria.uniqueOnly = criteria.uniqueOnly || ComparisonParameters::loadUniqueOnly(db, &error);
    // Only a formula load error stops the build; its message goes to standard error.
    if (Formulas::load(db, &criteria.formulas, &error) == Formulas::LoadOutcome::Error) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return false;
    }

    // Reads only: nothing the list's build runs can write the folder.
    const ComparisonModel::RefreshResult result = ReadOnlyList::build(*data, criteria, model);
    if (!result.ok()) {
        context.err() << CommandHints::withCommands(TerminalText::lines(result.message))
                      << Qt::endl;
        return false;
    }
    return true;
}

namespace ComparisonConfig {

// Tells the config command which keys belong to the comparison settings.
bool isKey(const QString &key)
{
    return key == u"mode" || key == u"stock-mode" || key == u"stock-formula" ||
           key == u"price-formula";
}

QString usageLines()
{
    return u"       stocksync [--data-dir DIR] config set mode 0-9\n"
           "       stocksync [--data-dir DIR] config set stock-mode full|incremental\n"
           "       stocksync [--data-dir DIR] config set stock-formula off|\"M S round|cut\"   "
           "(e.g. \"1.5 0 round\")\n"
           "       stocksync [--data-dir DIR] config set price-formula off|\"M S none|round|cut\"\n"_s;
}

// Returns CliUsage with the text in usageProblem for a bad value, CliFailed after printing a
// storage error, or CliOk. The mode and stock-mode values are checked before the data folder is
// opened.
int set(const QString &key, const QString &value, CliContext &context, QString *usageProblem)
{
    const auto refuse = [usageProblem](const QString &problem) {
        *usageProblem = problem;
        return int(CliUsage);
    };
    const QString text = Text::trimmed(value);
    bool ok = false;
    if (key == u"mode") {
        const int mode = text.toInt(&ok);
        if (!ok || mode < 0 || mode > 9)
            return refuse(u"the mode is a number from 0 to 9"_s);
    } else if (key == u"stock-mode") {
        if (text != u"full" && text != u"incremental")
            return refuse(u"the stock mode is full or incremental"_s);
    }

    Formulas::Settings formulas;
    if (key == u"stock-formula" || key == u"price-formula") {
        const bool quantity = key == u"stock-formula";
        // Empty parts are skipped, so repeated spaces between the three fields are accepted; "off"
        // must be the only word.
        const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
        const bool off = parts == QStringList{u"off"_s};
        const QString multiplier = off ? QString() : twoDecimals(parts.value(0));
        const QString addend =
            off ? QString()
                : (quantity ? wholeNumber(parts.value(1)) : twoDecimals(parts.value(1)));
        const QString rounding = parts.value(2);
        const bool roundingOk =
            quantity ? (rounding == u"round" || rounding == u"cut")
                     : (rounding == u"none" || rounding == u"round" || rounding == u"cut");
        // For "1.5 0 round" as stock-formula there are three parts, the multiplier becomes "1.50",
        // the addend "0" and the rounding is round, so it is accepted. "1.5 0.5 round" is refused
        // because wholeNumber rejects "0.5".
        if (!off && (parts.size() != 3 || multiplier.isEmpty() || addend.isEmpty() || !roundingOk))
            return refuse(quantity ? u"expected off or \"M S round|cut\" (S a whole number)"_s
                                   : u"expected off or \"M S none|round|cut\""_s);
        DataModule *data = context.data();
        if (!data)
            return CliFailed;
        QString error;
        // The stored formulas are loaded first so the formula not being set is written back
        // unchanged.
        if (Formulas::load(data->db(), &formulas, &error) == Formulas::LoadOutcome::Error) {
            context.err() << TerminalText::lines(error) << Qt::endl;
            return CliFailed;
        }
        if (quantity) {
            // Turning a formula off clears only its enabled flag, so the stored multiplier, addend
            // and rounding are kept.
            formulas.quantity.enabled = !off;
            if (!off)
                formulas.quantity = {true, multiplier, addend,
                                     rounding == u"round" ? Formulas::QuantityRounding::Round
                                                          : Formulas::QuantityRounding::Cut};
        } else {
            formulas.price.enabled = !off;
            // The price rounding words map as none to Cents, round to Whole and cut to Cut.
            if (!off)
                formulas.price = {true, multiplier, addend,
                                  rounding == u"none"    ? Money::Rounding::Cents
                                  : rounding == u"round" ? Money::Rounding::Whole
                                                         : Money::Rounding::Cut};
        }
        if (!Formulas::store(data->db(), formulas, &error)) {
            context.err() << TerminalText::lines(error) << Qt::endl;
            return CliFailed;
        }
        return CliOk;
    }

    // Only non-formula keys reach this point: mode stores its integer, and any other key stores
    // the stock mode.
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QString error;
    const bool stored =
        key == u"mode"
            ? ComparisonParameters::storeMode(data->db(), text.toInt(), &error)
            : ComparisonParameters::storeStockMode(
                  data->db(), text == u"incremental" ? StockMode::Incremental : StockMode::Full,
                  &error);
    if (!stored) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    return CliOk;
}

} // namespace ComparisonConfig
