/*
 * Handles `import price|stock FILE`. It reads the two flags and the file's records, decides
 * whether the first record is a header, and refuses a file with no data line unless appending. It
 * then passes every record to CustomListImport in a single call and prints its done text. The
 * header decision must come before the data-line count, because the count skips the first record
 * only while it is still taken as a header.
 */
#include "cli/ImportCommand.h"

#include "session/DataModule.h"
#include "cli/NearestWord.h"
#include "cli/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/TerminalText.h"
#include "cli/CustomListName.h"
#include "target/CustomListImport.h"
#include "store/TextHelpers.h"

#include <algorithm>
#include <optional>

QString ImportCommand::usage() const
{
    return QStringLiteral(
        "usage: stocksync [--data-dir DIR] import price|stock FILE [--append] [--no-header]\n"
        "  price: 主商家编码,价格   stock: 主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量\n"
        "  UTF-8 (byte-order mark or not) or GBK; the list is replaced unless --append is given;\n"
        "  a file with a bad line changes nothing, nor does one without a data line. A first\n"
        "  line that holds data is imported as data (with a warning).\n");
}

int ImportCommand::execute(const QStringList &rawArguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    const CommandOptions::Parsed given = CommandOptions::parse(
        rawArguments, {{QStringLiteral("--append")}, {QStringLiteral("--no-header")}});
    const QStringList &arguments = given.rest;
    CustomListImport::Options options;
    options.append = given.has(QStringLiteral("--append"));
    options.hasHeader = !given.has(QStringLiteral("--no-header"));
    // parse leaves unrecognized options in `rest`, so any "--" word left over there is unknown.
    for (const QString &argument : std::as_const(arguments)) {
        if (argument.startsWith(QLatin1String("--")))
            return usageError(context, QStringLiteral("unknown option '%1'").arg(argument));
    }
    const std::optional<CustomListImport::List> list = customListNamed(arguments.value(0));
    // When the list name is right but the argument count is wrong, the message shows the expected
    // form. Otherwise it offers the nearest of "price" and "stock".
    if (arguments.size() != 2 || !list)
        return usageError(
            context, list ? QStringLiteral("expected 'price FILE' or 'stock FILE'")
                          : NearestWord::expected(arguments.value(0), {QStringLiteral("price"),
                                                                       QStringLiteral("stock")}));
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QList<QStringList> records;
    QString error;
    // A file that cannot be read or decoded stops the command before anything in the database is
    // touched.
    if (!CustomListImport::readRecords(arguments.at(1), &records, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // A first line that holds data is no header: it is imported, and the user is told.
    if (options.hasHeader && !records.isEmpty() &&
        CustomListImport::looksLikeData(*list, records.first())) {
        options.hasHeader = false;
        context.err() << QStringLiteral("warning: the file has no header line (%1); its first "
                                        "line was imported as data")
                             .arg(CustomListImport::templateLine(*list))
                      << Qt::endl;
    }
    // A file without a single data line would empty the list: that is never done silently.
    const qsizetype dataLines =
        std::count_if(records.cbegin() + (options.hasHeader && !records.isEmpty() ? 1 : 0),
                      records.cend(), [](const QStringList &record) {
                          return !(record.size() == 1 && record.first().trimmed().isEmpty());
                      });
    // With --append, an empty file adds nothing and is let through, since the list stays as it is
    // either way.
    if (dataLines == 0 && !options.append) {
        context.err() << QStringLiteral("the file holds no data line%1; the list was left as it "
                                        "is")
                             .arg(options.hasHeader ? QStringLiteral(" after its header")
                                                    : QString())
                      << Qt::endl;
        return CliFailed;
    }
    // Typing the command answers the window's question whether to import.
    const CustomListImport::Result result =
        CustomListImport::importRecords(data->db(), *list, records, options);
    if (!result.ok) {
        context.err() << TerminalText::lines(CustomListImport::failureText(result)) << Qt::endl;
        return CliFailed;
    }
    context.out() << CustomListImport::doneText(*list, result.imported) << Qt::endl;
    return CliOk;
}
