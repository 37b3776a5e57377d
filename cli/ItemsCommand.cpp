/*
 * Handles `items`. execute reads the action and the required --side, then dispatches to
 * changeItems, list, importCodes, fetchDetails or add. Each of these reaches the data module only
 * after its arguments have passed their checks. Throughout, side 0 is source and side 1 is target,
 * as sideOf maps them. add chooses between three ways of adding: the current account's own shop
 * through ItemsFromShop::addOwnShop, a supplier's shop through addSupplierShop, or item addresses
 * through ItemUrlList. Counts and messages go to the error stream, while list writes its table or
 * JSON array on standard output.
 */
#include "cli/ItemsCommand.h"

#include "session/DataModule.h"
#include "cli/NearestWord.h"
#include "cli/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/JsonOutput.h"
#include "cli/ItemsFromShop.h"
#include "cli/TerminalText.h"
#include "source/ConfiguredItems.h"
#include "source/ItemDetailsFetch.h"
#include "source/ItemUrlList.h"
#include "source/MerchantCodeImport.h"
#include "store/TextHelpers.h"

#include <algorithm>
#include <optional>

#include <QEventLoop>

namespace {

// -1 for an unknown side name.
int sideOf(const QString &name)
{
    if (name == QLatin1String("source"))
        return 0;
    if (name == QLatin1String("target"))
        return 1;
    return -1;
}

} // namespace

QString ItemsCommand::usage() const
{
    return QStringLiteral(
        "usage: stocksync [--data-dir DIR] items add --side source|target [--group NAME] "
        "URL[,TITLE]...\n"
        "       stocksync [--data-dir DIR] items add --side source [--group NAME] --shop "
        "NAME|URL\n"
        "       stocksync [--data-dir DIR] items add --side target [--group NAME] --from-shop "
        "[--onsale|--inventory|--all]\n"
        "       stocksync [--data-dir DIR] items list --side source|target [--json]\n"
        "       stocksync [--data-dir DIR] items import-codes --side source|target FILE\n"
        "       stocksync [--data-dir DIR] items fetch-details --side source|target\n"
        "       stocksync [--data-dir DIR] items remove|check|uncheck --side source|target "
        "ITEM_ID...\n"
        "  Unchecked items are left out of the downloads; the lines of a removed item go at the\n"
        "  next download. import-codes: the file's codes go to the configured items with\n"
        "  those item IDs; run the side's download again for them to take effect.\n"
        "  fetch-details: loads the page of every configured item of the side and takes its\n"
        "  title and its 货号 into the item (the merchant code only where no code override\n"
        "  is set). Pages are fetched by plain HTTP, so no display is needed.\n"
        "  --shop: every item on sale of the supplier's shop, from its search pages (NAME is\n"
        "  the part before the marketplace's shop domain). --from-shop: the current account's\n"
        "  own items on sale (--onsale, the default), in the warehouse (--inventory) or both\n"
        "  (--all), through the API. Items the side holds already are skipped; each one added\n"
        "  is printed (added, ID, title).\n");
}

int ItemsCommand::execute(const QStringList &rawArguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    using enum CommandOptions::Kind;
    const QString action = rawArguments.value(0);
    const CommandOptions::Parsed options =
        CommandOptions::parse(rawArguments.mid(1), {{QStringLiteral("--side"), Value}});
    QStringList arguments = options.rest;
    const QString sideName = options.value(QStringLiteral("--side"));
    const bool marks = action == QLatin1String("remove") || action == QLatin1String("check") ||
                       action == QLatin1String("uncheck");
    if (action != QLatin1String("add") && action != QLatin1String("list") &&
        action != QLatin1String("import-codes") && action != QLatin1String("fetch-details") &&
        !marks)
        return usageError(context,
                          NearestWord::expected(
                              action, {QStringLiteral("add"), QStringLiteral("list"),
                                       QStringLiteral("import-codes"),
                                       QStringLiteral("fetch-details"), QStringLiteral("remove"),
                                       QStringLiteral("check"), QStringLiteral("uncheck")}));
    const int side = sideOf(sideName);
    // missingValue covers `--side` given with no value. An absent or unknown name makes sideOf
    // return -1, and both cases give the same message.
    if (options.missingValue(QStringLiteral("--side")) || side < 0)
        return usageError(context, QStringLiteral("--side must be 'source' or 'target'"));
    // For remove, check and uncheck, the remaining arguments are the item IDs.
    if (marks)
        return changeItems(action, arguments, side, context);
    if (action == QLatin1String("list")) {
        // JsonOutput::take removes the JSON flag from `arguments`, so anything still left
        // afterwards is unexpected.
        const bool json = JsonOutput::take(arguments);
        if (!arguments.isEmpty())
            return usageError(context, QStringLiteral("unexpected '%1'").arg(arguments.first()));
        return list(side, json, context);
    }
    if (action == QLatin1String("import-codes"))
        return importCodes(arguments, side, context);
    if (action == QLatin1String("fetch-details")) {
        if (!arguments.isEmpty())
            return usageError(context, QStringLiteral("unexpected '%1'").arg(arguments.first()));
        return fetchDetails(side, context);
    }
    return add(arguments, side, context);
}

// remove, check or uncheck the side's configured items with the given item IDs; an ID no
// item of the side has changes nothing and fails the command, after the others are done.
int ItemsCommand::changeItems(const QString &action, const QStringList &ids, int side,
                              CliContext &context)
{
    // Every ID is checked before any change is made, so a single malformed ID leaves every item as
    // it was.
    for (const QString &id : ids) {
        if (id.startsWith(u'-'))
            return usageError(context, QStringLiteral("unknown option '%1'").arg(id));
        if (!Text::isNumber(id))
            return usageError(context, QStringLiteral("'%1' is no item ID").arg(id));
    }
    if (ids.isEmpty())
        return usageError(context, QStringLiteral("no item ID given"));
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    ConfiguredItems items(data->db(), side);
    QList<qint64> rows;
    QStringList unknown;
    const QList<ConfiguredItem> all = items.load({});
    // Each ID is matched against the trimmed item ID of every configured item of the side. An ID
    // held by two rows therefore changes both. For example, IDs [111, 999] with 111 in two groups
    // give two rows and leave 999 unknown.
    for (const QString &id : ids) {
        bool found = false;
        for (const ConfiguredItem &item : all) {
            if (Text::trimmed(item.numIid) == id) {
                rows.append(item.uniqid);
                found = true;
            }
        }
        if (!found)
            unknown.append(id);
    }
    // If no ID matched, nothing is stored, ok stays true, and the line below reports zero items
    // before the unknown IDs fail the command.
    bool ok = true;
    if (!rows.isEmpty()) {
        if (action == QLatin1String("remove")) {
            ok = items.remove(rows);
        } else {
            QList<QPair<qint64, bool>> checks;
            for (const qint64 row : std::as_const(rows))
                checks.append({row, action == QLatin1String("check")});
            ok = items.saveChecks(checks);
        }
    }
    if (!ok) {
        context.err() << TerminalText::lines(items.lastError()) << Qt::endl;
        return CliFailed;
    }
    // The count is of rows, not of IDs, so it can be larger than the number of IDs typed.
    context.err() << QStringLiteral("%1: %2 item(s)").arg(action).arg(rows.size()) << Qt::endl;
    if (!unknown.isEmpty()) {
        context.err() << QStringLiteral("no configured item of this side has the ID: %1")
                             .arg(unknown.join(QStringLiteral(", ")))
                      << Qt::endl;
        // The unknown IDs fail the command only after the known ones have been changed and
        // reported.
        return CliFailed;
    }
    return CliOk;
}

int ItemsCommand::fetchDetails(int side, CliContext &context)
{
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QString error;
    const QList<ItemDetailsFetch::Item> items =
        ItemDetailsFetch::itemsOfSide(data->db(), side, &error);
    // A non-empty error means the side's items could not be loaded, so no page is fetched.
    if (!error.isEmpty()) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // A plain GET: the browser engine needs a display and belongs to the windows.
    ItemDetailsFetch fetch(data->db(), ItemDetailsFetch::httpLoader());
    QEventLoop loop;
    ItemDetailsFetch::Summary summary;
    // The count in place on a terminal; one line a step in a log; nothing with --quiet.
    const bool inPlace = context.errorIsTerminal();
    if (!context.quiet()) {
        QObject::connect(
            &fetch, &ItemDetailsFetch::progress, &loop, [&context, inPlace](int at, int total) {
                if (inPlace)
                    context.err() << QStringLiteral("\r%1/%2").arg(at).arg(total) << Qt::flush;
                else
                    context.err() << QStringLiteral("%1/%2").arg(at).arg(total) << Qt::endl;
            });
    }
    // The finished handler is connected before start, so a summary emitted inside start is still
    // captured.
    QObject::connect(&fetch, &ItemDetailsFetch::finished, &loop,
                     [&](const ItemDetailsFetch::Summary &done) {
                         summary = done;
                         loop.quit();
                     });
    fetch.start(items);
    // When start has already finished, loop.quit ran before exec. Entering exec then would wait
    // forever, so it is skipped.
    if (fetch.isRunning())
        loop.exec();
    // This ends the line the in-place count was drawn on. With no items, no count was drawn, so no
    // newline is needed.
    if (!items.isEmpty() && inPlace && !context.quiet())
        context.err() << '\n';
    // A database error outranks the page counts and is printed instead of them.
    if (!summary.databaseError.isEmpty()) {
        context.err() << TerminalText::lines(summary.databaseError) << Qt::endl;
        return CliFailed;
    }
    context.err() << QStringLiteral("item pages read: %1 (without 货号: %2), not loaded: %3")
                         .arg(summary.updated)
                         .arg(summary.withoutCode)
                         .arg(summary.failed)
                  << Qt::endl;
    // A single page that could not be loaded fails the command, even though the other items were
    // updated.
    return summary.failed > 0 ? CliFailed : CliOk;
}

int ItemsCommand::importCodes(const QStringList &arguments, int side, CliContext &context)
{
    if (arguments.size() != 1 || arguments.first().startsWith(QLatin1String("--")))
        return usageError(context, QStringLiteral("expected one merchant-code file"));
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    // Typing the command answers the window's question whether to go on.
    QList<QStringList> lines;
    QString error;
    // This reason text is printed in front of the importer's own error when the import fails.
    const QString failed = QStringLiteral("导入失败.\n原因:请检查导入文件格式是否正确.\n");
    // A file that cannot be read is reported with the importer's own reason under the same failure
    // heading.
    if (!MerchantCodeImport::readRecords(arguments.first(), &lines, &error)) {
        context.err() << TerminalText::lines(QStringLiteral("导入失败.\n") + error) << Qt::endl;
        return CliFailed;
    }
    // No records at all is refused before any line check is done.
    if (lines.isEmpty()) {
        context.err() << QStringLiteral("没发现任何内容，请重新选择文件导入.(注：第一行为标题行.)")
                      << Qt::endl;
        return CliFailed;
    }
    // The whole file is checked first: a bad line anywhere changes nothing.
    if (const auto bad = MerchantCodeImport::findBadLine(lines, true)) {
        context.err() << QStringLiteral("导入被中断.\n原因:第 %1 行 数据非宝贝数字ID: \"%2\"\n"
                                        "nothing was imported; correct the line and import the "
                                        "file again")
                             .arg(bad->fileLine)
                             .arg(TerminalText::oneLine(bad->value))
                      << Qt::endl;
        return CliFailed;
    }
    const MerchantCodeImport::Result result =
        MerchantCodeImport(data->db(), side).applyRecords(lines, {}, true);
    // The importer decided for itself that the first line holds data. The user is warned, with the
    // expected header shown.
    if (result.headerless)
        context.err() << QStringLiteral("warning: the file has no header line (%1); its first "
                                        "line was imported as data")
                             .arg(MerchantCodeImport::templateHeader())
                      << Qt::endl;
    // Failed returns at once. Interrupted and every other status still go on to print the counts
    // below.
    switch (result.status) {
    case MerchantCodeImport::Result::Status::Failed:
        context.err() << TerminalText::lines(failed + result.error) << Qt::endl;
        return CliFailed;
    case MerchantCodeImport::Result::Status::Interrupted:
        // Not met after the whole-file check above; said plainly should it ever be.
        context.err()
            << QStringLiteral("导入被中断.\n原因:第 %1 行 数据非宝贝数字ID").arg(result.badFileLine)
            << Qt::endl;
        break;
    default:
        context.err() << QStringLiteral("完成导入，请确认") << Qt::endl;
        break;
    }
    // Codes apply to the configured items only and reach the lists through the next download.
    context.err() << QStringLiteral("lines read: %1, codes set: %2, unknown item IDs: %3 (only "
                                    "items configured with `items add --side %4` take codes)")
                         .arg(result.linesRead)
                         .arg(result.codesSet)
                         .arg(result.unknownIds)
                         .arg(side == 0 ? QStringLiteral("source") : QStringLiteral("target"))
                  << Qt::endl;
    // The reminder to download again appears only when at least one code was set.
    if (result.codesSet > 0)
        context.err() << QStringLiteral("run `download %1` again for the codes to take effect")
                             .arg(side == 0 ? QStringLiteral("source") : QStringLiteral("target"))
                      << Qt::endl;
    // Only Interrupted fails here, because Failed has already returned above.
    return result.status == MerchantCodeImport::Result::Status::Interrupted ? CliFailed : CliOk;
}

int ItemsCommand::add(const QStringList &rawArguments, int side, CliContext &context)
{
    using enum CommandOptions::Kind;
    // The remaining arguments are parsed again with add's own options. Anything left in `rest` is
    // an item address, or an unknown option caught below.
    const CommandOptions::Parsed options =
        CommandOptions::parse(rawArguments, {{QStringLiteral("--group"), Value},
                                             {QStringLiteral("--shop"), Value},
                                             {QStringLiteral("--from-shop"), Flag},
                                             {QStringLiteral("--onsale"), Flag},
                                             {QStringLiteral("--inventory"), Flag},
                                             {QStringLiteral("--all"), Flag}});
    const QStringList &arguments = options.rest;
    const QString groupName = options.value(QStringLiteral("--group"));
    if (options.missingValue(QStringLiteral("--group")))
        return usageError(context, QStringLiteral("--group needs a name"));
    const QString shop = options.value(QStringLiteral("--shop"));
    if (options.missingValue(QStringLiteral("--shop")))
        return usageError(context, QStringLiteral("--shop needs a shop's name or address"));
    const bool fromShop = options.has(QStringLiteral("--from-shop"));
    std::optional<ItemsFromShop::OwnLists> lists;
    // At most one of the three flags may be given. If none is given, `lists` stays empty and the
    // on-sale list is used later.
    for (const auto &[flag, value] :
         {std::pair{QStringLiteral("--onsale"), ItemsFromShop::OwnLists::OnSale},
          std::pair{QStringLiteral("--inventory"), ItemsFromShop::OwnLists::Inventory},
          std::pair{QStringLiteral("--all"), ItemsFromShop::OwnLists::All}}) {
        if (!options.has(flag))
            continue;
        if (lists)
            return usageError(context, QStringLiteral("--onsale, --inventory and --all exclude "
                                                      "each other"));
        lists = value;
    }
    for (const QString &argument : std::as_const(arguments)) {
        if (argument.startsWith(QLatin1String("--")))
            return usageError(context, QStringLiteral("unknown option '%1'").arg(argument));
    }
    // --shop only fits the source side and --from-shop only fits the target side. Each message
    // names the option the other side uses.
    if (!shop.isEmpty() && side != 0)
        return usageError(context, QStringLiteral("--shop adds the supplier's items: --side "
                                                  "source (the own shop: --from-shop)"));
    if (fromShop && side != 1)
        return usageError(context, QStringLiteral("--from-shop adds the own shop's items: "
                                                  "--side target (a supplier: --shop)"));
    if (lists && !fromShop)
        return usageError(context, QStringLiteral("--onsale, --inventory and --all go with "
                                                  "--from-shop"));
    // A shop-wide add takes no addresses, and an address add needs at least one address.
    const bool wholeShop = !shop.isEmpty() || fromShop;
    if (wholeShop && !arguments.isEmpty())
        return usageError(context, QStringLiteral("give item addresses or a shop, not both"));
    if (!wholeShop && arguments.isEmpty())
        return usageError(context, QStringLiteral("no item address given"));

    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    if (fromShop) {
        const QList<ItemGroup> groups = ConfiguredItems(data->db(), side).groups();
        QString group = groupName;
        // Without --group, the side's first group is used. If the side has no groups, `group`
        // stays empty, and the check below then reports that no group exists.
        if (group.isEmpty() && !groups.isEmpty())
            group = groups.first().name;
        if (std::none_of(groups.cbegin(), groups.cend(),
                         [&group](const ItemGroup &g) { return g.name == group; })) {
            context.err() << TerminalText::lines(group.isEmpty()
                                                     ? QStringLiteral("这一边还没有分组.")
                                                     : QStringLiteral("没有这个组: ") + group)
                          << Qt::endl;
            return CliFailed;
        }
        // The own shop's items are added by group name. The other two ways of adding resolve the
        // group to its id further down.
        return ItemsFromShop::addOwnShop(lists.value_or(ItemsFromShop::OwnLists::OnSale), group,
                                         context, *data);
    }
    const ItemUrlList urls = ItemUrlList::fromConfig(data->config());
    QStringList lines;
    // Each address is corrected before the check, so the check and the add both see the same
    // corrected lines.
    for (const QString &argument : std::as_const(arguments))
        lines.append(ItemUrlList::autoCorrect(argument));
    // Addresses are checked only when no shop is given. With --shop, `lines` is empty anyway.
    QString invalid = shop.isEmpty() ? urls.invalidLinesWarning(lines) : QString();
    if (!invalid.isEmpty()) {
        // The window's text ends its example with a stray quote mark; a terminal shows it bare.
        invalid.replace(QStringLiteral("数字\"\r\n"), QStringLiteral("数字\r\n"));
        // The warning goes through the prompter, as the window shows it, and nothing is added.
        context.prompter().warning(invalid);
        return CliFailed;
    }

    ConfiguredItems items(data->db(), side);
    const QList<ItemGroup> groups = items.groups();
    qint64 groupId = 0;
    // An empty group name takes the first group. Otherwise the group with that exact name is used.
    // A groupId of 0 stands for no matching group.
    for (const ItemGroup &group : groups) {
        if (groupName.isEmpty() || group.name == groupName) {
            groupId = group.uniqid;
            break;
        }
    }
    if (groupId == 0) {
        context.err() << TerminalText::lines(groupName.isEmpty()
                                                 ? QStringLiteral("这一边还没有分组.")
                                                 : QStringLiteral("没有这个组: ") + groupName)
                      << Qt::endl;
        return CliFailed;
    }
    // The supplier's shop is read only after the group is known, so a missing group fails before
    // any page is fetched.
    if (!shop.isEmpty())
        return ItemsFromShop::addSupplierShop(shop, groupId, context, *data);
    QString error;
    // add returns the number of new rows, or a negative value with `error` set.
    const int added = urls.add(data->db(), side, groupId, lines, {}, &error);
    if (added < 0) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // The lines that were not added were already held by the side. For example, 5 addresses with 3
    // added report 2 skipped.
    context.err()
        << QStringLiteral("添加 %1 项, 跳过已存在的 %2 项.").arg(added).arg(lines.size() - added)
        << Qt::endl;
    return CliOk;
}

int ItemsCommand::list(int side, bool json, CliContext &context)
{
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    ConfiguredItems items(data->db(), side);
    // The JSON form holds the same seven values as the table below, with "checked" as a boolean
    // instead of 1 or 0.
    if (json) {
        QJsonArray array;
        for (const ConfiguredItem &item : items.load({})) {
            array.append(QJsonObject{{QStringLiteral("checked"), item.checked},
                                     {QStringLiteral("outerId"), item.mainCode()},
                                     {QStringLiteral("numIid"), Text::trimmed(item.numIid)},
                                     {QStringLiteral("title"), Text::trimmed(item.title)},
                                     {QStringLiteral("url"), Text::trimmed(item.detailUrl)},
                                     {QStringLiteral("status"), Text::trimmed(item.approveStatus)},
                                     {QStringLiteral("nick"), Text::trimmed(item.nick)}});
        }
        JsonOutput::print(context, array);
        return CliOk;
    }
    context.out() << QStringLiteral(
        "勾选\t主商家编码\t宝贝数字ID\t宝贝名称\t宝贝链接地址(URL)\t宝贝状态\t卖家昵称\n");
    // One line per item, whatever its texts hold: a field can neither end the line nor
    // start another field.
    for (const ConfiguredItem &item : items.load({})) {
        // mainCode() is used as it is, while the other texts are trimmed.
        const QStringList fields{item.checked ? QStringLiteral("1") : QStringLiteral("0"),
                                 item.mainCode(),
                                 Text::trimmed(item.numIid),
                                 Text::trimmed(item.title),
                                 Text::trimmed(item.detailUrl),
                                 Text::trimmed(item.approveStatus),
                                 Text::trimmed(item.nick)};
        QStringList shown;
        for (const QString &field : fields)
            shown.append(TerminalText::oneLine(field));
        context.out() << shown.join(u'\t') << '\n';
    }
    // The lines end in '\n' rather than endl, so the stream is flushed once after the last line.
    context.out().flush();
    return CliOk;
}
