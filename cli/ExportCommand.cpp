/*
 * Handles `export`. It checks for exactly one list name and one file, then builds a ListContent
 * from the chosen source: the comparison model built as the compare command builds it, a custom
 * price or stock table, the current account's downloaded target rows, or every source row. The
 * content is handed to ExportFile::write, which picks the encoding and writes the file. Any
 * failure before the write is printed on the error stream and returns CliFailed.
 */
#include "cli/ExportCommand.h"

#include "session/DataModule.h"
#include "cli/CommandHints.h"
#include "cli/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/CompareCommand.h"
#include "cli/ExportFile.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "source/SourceListData.h"
#include "cli/CustomListName.h"
#include "target/CustomListImport.h"
#include "target/ComparisonExport.h"
#include "target/ComparisonModel.h"
#include "target/CustomListTable.h"
#include "target/TargetDataViewer.h"
#include "store/TextHelpers.h"

#include <algorithm>
#include <optional>

QString ExportCommand::usage() const
{
    return QStringLiteral(
        "usage: stocksync [--data-dir DIR] export compare|target|price|stock|source FILE [--utf8]\n"
        "  compare: the comparison list (as 'stocksync compare' builds it, stored choices)\n"
        "  target:  the current account's downloaded rows (the viewer's list, no 200 limit)\n"
        "  price, stock: the custom price or stock list, in its import layout\n"
        "  source:  every downloaded source row\n"
        "  The file is GBK with CR LF and no quoting. When a value holds \",\", a line break\n"
        "  or a character GBK cannot hold, nothing is written and the command fails: --utf8\n"
        "  writes UTF-8 with a byte-order mark and standard CSV quoting instead.\n");
}

int ExportCommand::execute(const QStringList &rawArguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    // --utf8 is the only option recognized. The remaining positional arguments come back in
    // `rest`.
    const CommandOptions::Parsed options =
        CommandOptions::parse(rawArguments, {{QStringLiteral("--utf8")}});
    const QStringList &arguments = options.rest;
    const bool utf8 = options.has(QStringLiteral("--utf8"));
    const QString list = arguments.value(0);
    const std::optional<CustomListImport::List> customList = customListNamed(list);
    // price and stock are recognized through customListNamed. The other three names are compared
    // literally.
    const bool known = customList || list == QLatin1String("source") ||
                       list == QLatin1String("target") || list == QLatin1String("compare");
    // Exactly two positionals are needed, so `export compare out.csv extra` fails just like an
    // unknown list name does.
    if (arguments.size() != 2 || !known)
        return usageError(context,
                          QStringLiteral("expected 'compare|target|price|stock|source FILE'"));
    const QString path = arguments.at(1);
    ListContent content;
    QString error;
    bool ok = false;
    if (list == QLatin1String("compare")) {
        ComparisonModel model;
        // The comparison is built with no extra arguments, that is, with the stored choices, and
        // this branch does not fetch the data module itself.
        if (!CompareCommand::buildList(context, {}, &model))
            return CliFailed;
        content = ComparisonExport::content(model);
        ok = true;
    } else {
        DataModule *data = context.data();
        if (!data)
            return CliFailed;
        if (customList) {
            ok = CustomListTable::loadExportContent(data->db(), *customList, &content, &error);
        } else if (list == QLatin1String("target")) {
            SessionSettings &settings = context.settings();
            // The account is taken from the stored settings. If it is empty, no account has been
            // chosen, and the command prints a hint instead of exporting.
            applyCurrentAccount(*data, settings);
            if (settings.CurrentAccount.isEmpty()) {
                context.err() << CommandHints::noAccount() << Qt::endl;
                return CliFailed;
            }
            ok = TargetDataViewer::loadExportContent(data->db(), settings.CurrentAccount, &content,
                                                     &error);
        } else {
            ok = SourceListData::loadExportContent(data->db(), &content, &error);
        }
    }
    // The loaders report their failure in `error`, which is printed line by line.
    if (!ok) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // ExportFile returns the command's exit status, which is passed on unchanged.
    return ExportFile::write(context, path, content, utf8);
}
