/*
 * Implements the config, items, download, export and import commands over the data folder that
 * CliContext supplies. Each execute() answers --help first, and most word and option checks come
 * before context.data() is asked for the folder. Usage errors return CliUsage through usageError;
 * other failures print to the error stream and return CliFailed. Jobs that finish asynchronously,
 * the item page fetch and the downloads, are driven by a local QEventLoop that the job's end
 * signal quits.
 */
#include "cli/Commands.h"

#include "api/DebugLog.h"
#include "api/ErrorReply.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "session/CredentialCheck.h"
#include "session/CredentialStore.h"
#include "session/DataModule.h"
#include "session/ReadBatch.h"
#include "session/SessionSetup.h"
#include "cli/CommandHints.h"
#include "cli/NearestWord.h"
#include "cli/CliContext.h"
#include "cli/JobProgress.h"
#include "cli/CompareCommand.h"
#include "cli/ConfigSettings.h"
#include "cli/SandboxAddresses.h"
#include "cli/SecretInput.h"
#include "cli/JsonOutput.h"
#include "cli/ExportFile.h"
#include "cli/ItemsFromShop.h"
#include "cli/SessionCommand.h"
#include "cli/NotifyCommand.h"
#include "cli/StockWriteConfig.h"
#include "cli/TerminalText.h"
#include "sandbox/SandboxServer.h"
#include "source/ConfiguredItems.h"
#include "source/ItemDetailsFetch.h"
#include "source/ItemUrlList.h"
#include "source/MerchantCodeImport.h"
#include "source/SourceDownloadJob.h"
#include "source/SourceListData.h"
#include "target/CustomListImport.h"
#include "target/ComparisonCriteria.h"
#include "target/ComparisonExport.h"
#include "target/ComparisonModel.h"
#include "target/CustomListTable.h"
#include "target/TargetDownloadJob.h"
#include "target/TargetDataViewer.h"
#include "target/StoredSessionKey.h"
#include "store/TextHelpers.h"

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QSqlQuery>
#include <QUrl>

namespace {

// Any --help or -h among the arguments shows the usage and succeeds. This holds after a
// sub-command, and also where the word would be an option's value.
bool wantsHelp(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
}

// Takes "--name VALUE" out of `arguments`; `missingValue` tells a flag given without value.
QString takeValue(QStringList &arguments, const QString &name, bool *missingValue)
{
    // Only the first occurrence is taken. The next word is taken as the value even when it starts
    // with "--", so "--group --shop X" yields the group "--shop" and leaves "X". The flag is only
    // ever set to true, so a caller starts it false and checks it after each call that shares it.
    const qsizetype at = arguments.indexOf(name);
    if (at < 0)
        return {};
    if (at + 1 >= arguments.size()) {
        *missingValue = true;
        arguments.removeAt(at);
        return {};
    }
    const QString value = arguments.at(at + 1);
    arguments.remove(at, 2);
    return value;
}

// -1 for an unknown side name.
int sideOf(const QString &name)
{
    // 0 and 1 are the side numbers handed to ConfiguredItems and the other side-taking calls, and
    // the import messages map them back to source and target.
    if (name == QLatin1String("source"))
        return 0;
    if (name == QLatin1String("target"))
        return 1;
    return -1;
}

std::optional<CustomListImport::List> customListOf(const QString &name)
{
    if (name == QLatin1String("price"))
        return CustomListImport::List::Price;
    if (name == QLatin1String("stock"))
        return CustomListImport::List::Stock;
    return std::nullopt;
}

// The marketplace gateway is reached over HTTPS; plain HTTP only on this machine (the sandbox).
bool isAcceptableGateway(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // A host name that is not an IP address gives a null QHostAddress, which is not loopback, so
    // only the literal "localhost" is accepted by name.
    const QHostAddress address(url.host());
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || address.isLoopback());
}

// Every marketplace address of the data folder's settings file at the sandbox found at
// `url`, and the built-in pair 1 as its demo application, which the credentials then use.
int pointAtSandbox(const QUrl &url, DataModule &data, CliContext &context)
{
    const QString baseUrl = url.adjusted(QUrl::RemovePath).toString();
    const SandboxServer seed; // not listening: the demo seed's application, for its pair
    SandboxAddresses::apply(data.config(), baseUrl, seed.demoAppKey(), seed.demoAppSecret(),
                            SandboxAddresses::Keep::InFile);
    // The stored credential record is loaded whole and saved back, so only two fields change: the
    // custom flag is switched off and key choice 0 is selected, which the message reports as
    // built-in pair 1.
    CredentialStore store(data.db(), data.cipher());
    CredentialRecord record = store.load();
    record.custom = false;
    record.selectKey = 0;
    QString error;
    if (!store.save(record, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    context.err() << QStringLiteral("gateway, item pages, shop pages and login now at %1; "
                                    "credentials: built-in pair 1 (the sandbox's demo "
                                    "application)")
                         .arg(baseUrl)
                  << Qt::endl;
    return CliOk;
}

} // namespace

int Command::usageError(CliContext &context, const QString &problem) const
{
    context.err() << "stocksync " << name() << ": " << TerminalText::lines(problem) << Qt::endl
                  << usage();
    context.err().flush();
    return CliUsage;
}

// ---- config ---------------------------------------------------------------------------

QString ConfigCommand::usage() const
{
    // Each key family contributes its own usage lines after the fixed ones, so a key added to a
    // family shows up here without changing this text.
    return QStringLiteral(
               "usage: stocksync [--data-dir DIR] config show [--json]\n"
               "       stocksync [--data-dir DIR] config set gateway URL   (https://HOST/"
               "router/rest)\n"
               "       stocksync [--data-dir DIR] config set sandbox URL   (the "
               "addresses of a running `stocksync sandbox`)\n"
               "       stocksync [--data-dir DIR] config reset hosts   (the marketplace's own "
               "addresses again, after `config set sandbox`)\n"
               "       stocksync [--data-dir DIR] config set appkey KEY   "
               "(a custom App Key)\n"
               "       stocksync [--data-dir DIR] config set secret   "
               "(the App Secret is read from standard input)\n") +
           ComparisonConfig::usageLines() + StockWriteConfig::usageLines() +
           ConfigSettings::usageLines() + NotifyConfig::usageLines();
}

int ConfigCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (wantsHelp(arguments)) {
        context.out() << usage();
        return CliOk;
    }
    // 'show' gets the words after it. A bare 'config' falls through to the usage error below, with
    // an empty first word.
    if (arguments.value(0) == QLatin1String("show"))
        return show(arguments.mid(1), context);
    if (arguments.value(0) == QLatin1String("reset")) {
        // 'reset' accepts exactly the single word 'hosts' after it.
        if (arguments.mid(1) != QStringList{QStringLiteral("hosts")})
            return usageError(context, QStringLiteral("expected 'reset hosts'"));
        DataModule *data = context.data();
        if (!data)
            return CliFailed;
        SandboxAddresses::restoreMarketplace(data->config(), true);
        context.err() << QStringLiteral("the gateway, the login, item, shop and tower pages and "
                                        "the built-in credentials are the marketplace's again")
                      << Qt::endl;
        return CliOk;
    }
    // 'config set' alone gets "expected 'set KEY VALUE'". Any other wrong first word, such as
    // 'sett', gets the nearest-word message built from show, set and reset.
    if (arguments.value(0) != QLatin1String("set") || arguments.size() < 2)
        return usageError(
            context, arguments.size() == 1 && arguments.first() == QLatin1String("set")
                         ? QStringLiteral("expected 'set KEY VALUE'")
                         : NearestWord::expected(arguments.value(0),
                                                 {QStringLiteral("show"), QStringLiteral("set"),
                                                  QStringLiteral("reset")}));
    // The key families are asked in this order, and the first one that claims the key handles it.
    // Each family takes exactly one value. A CliUsage status comes back with a problem text and is
    // reprinted together with the usage; any other status is returned unchanged.
    const QString key = arguments.at(1);
    if (ConfigSettings::isKey(key)) {
        if (arguments.size() != 3)
            return usageError(context, QStringLiteral("expected one value"));
        QString problem;
        const int status = ConfigSettings::set(key, arguments.at(2), context, &problem);
        return status == CliUsage ? usageError(context, problem) : status;
    }
    if (ComparisonConfig::isKey(key)) {
        if (arguments.size() != 3)
            return usageError(context, QStringLiteral("expected one value"));
        QString problem;
        const int status = ComparisonConfig::set(key, arguments.at(2), context, &problem);
        return status == CliUsage ? usageError(context, problem) : status;
    }
    if (NotifyConfig::isKey(key)) {
        if (arguments.size() != 3)
            return usageError(context, QStringLiteral("expected one value"));
        QString problem;
        const int status = NotifyConfig::set(key, arguments.at(2), context, &problem);
        return status == CliUsage ? usageError(context, problem) : status;
    }
    if (StockWriteConfig::isKey(key)) {
        if (arguments.size() != 3)
            return usageError(context, QStringLiteral("expected one value"));
        QString problem;
        const int status = StockWriteConfig::set(key, arguments.at(2), context, &problem);
        return status == CliUsage ? usageError(context, problem) : status;
    }
    // The secret is not given on the command line: 'config set secret' has exactly two words, and
    // the value is read from standard input below. This count check runs before the name check, so
    // 'config set bogus' reports "expected one value" instead of an unknown setting.
    const bool takesValue = key != QLatin1String("secret");
    if (arguments.size() != (takesValue ? 3 : 2))
        return usageError(context, takesValue
                                       ? QStringLiteral("expected one value")
                                       : QStringLiteral("the secret is read from standard input"));
    if (key != QLatin1String("gateway") && key != QLatin1String("appkey") &&
        key != QLatin1String("secret") && key != QLatin1String("sandbox"))
        return usageError(context, QStringLiteral("unknown setting '%1'").arg(key));

    // Addresses are checked before the data folder is opened.
    QUrl url;
    if (key == QLatin1String("gateway")) {
        // StrictMode leaves a malformed address invalid, so isAcceptableGateway rejects it.
        url = QUrl(arguments.at(2), QUrl::StrictMode);
        if (!isAcceptableGateway(url))
            return usageError(context, QStringLiteral("网关地址必须是 https:// 地址(本机沙箱可用 "
                                                      "http://127.0.0.1)."));
    } else if (key == QLatin1String("sandbox")) {
        url = QUrl(arguments.at(2), QUrl::StrictMode);
        if (!isAcceptableGateway(url) || url.scheme() != QLatin1String("http") || url.port() <= 0 ||
            !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery())
            return usageError(context, QStringLiteral("the sandbox is http://127.0.0.1:PORT, as "
                                                      "`stocksync sandbox` prints it"));
    }

    // A null data folder fails the command without any usage text; this code prints no message of
    // its own for it.
    DataModule *data = context.data();
    if (!data)
        return CliFailed;

    if (key == QLatin1String("gateway")) {
        // The usual path, when only the server was given.
        if (url.path().isEmpty() || url.path() == QLatin1String("/")) {
            url.setPath(QStringLiteral("/router/rest"));
            context.err() << QStringLiteral("the gateway has no path; using ") << url.toString()
                          << Qt::endl;
        }
        // sync() writes the gateway out before the sandbox pages are checked, so the new gateway
        // is stored even when no page needs restoring.
        data->config().setValue(AppConfig::Key::GatewayUrl, url.toString());
        data->config().sync();
        // Leaving the sandbox: its pages must not keep receiving logins.
        if (!SessionSetup::isLocalAddress(url) && SandboxAddresses::pagesInFile(data->config())) {
            SandboxAddresses::restoreMarketplace(data->config(), false);
            context.err() << QStringLiteral("the login, item, shop and tower pages pointed at "
                                            "this machine; they are the marketplace's again")
                          << Qt::endl;
        }
        return CliOk;
    }
    if (key == QLatin1String("sandbox"))
        return pointAtSandbox(url, *data, context);

    // appkey and secret share one load, change and save of the stored credential record, so every
    // other field keeps its value.
    CredentialStore store(data->db(), data->cipher());
    CredentialRecord record = store.load();
    if (key == QLatin1String("appkey")) {
        // The key is trimmed before it is checked and stored. Storing it also marks the record as
        // custom, while a new secret leaves that flag as it was.
        const QString appKey = Text::trimmed(arguments.at(2));
        const auto problem = checkCredentialInput(true, appKey, QStringLiteral("-"));
        if (problem) {
            context.err() << TerminalText::lines(problem->message) << Qt::endl;
            return CliFailed;
        }
        record.appKey = appKey;
        record.custom = true;
    } else {
        // SecretInput reads one line from the context. Surrounding blanks are trimmed, and an
        // empty line stores nothing and fails.
        const QString secret = Text::trimmed(SecretInput::readLine(context));
        if (secret.isEmpty()) {
            context.err() << QStringLiteral("请输入淘宝 App Secret 值.") << Qt::endl;
            return CliFailed;
        }
        record.appSecret = secret;
    }
    QString error;
    if (!store.save(record, &error)) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    return CliOk;
}

int ConfigCommand::show(const QStringList &rawArguments, CliContext &context)
{
    QStringList arguments = rawArguments;
    // --json may stand anywhere. Any other word left over is a usage error, shown on one line.
    const bool json = JsonOutput::take(arguments);
    if (!arguments.isEmpty())
        return usageError(
            context,
            QStringLiteral("unexpected '%1'").arg(TerminalText::oneLine(arguments.first())));
    QList<ConfigSettings::Entry> entries;
    if (!ConfigSettings::read(context, &entries))
        return CliFailed;
    // JSON output uses each entry's value, while the text listing uses its text. A key repeated
    // among the entries keeps only its last value in the object.
    if (json) {
        QJsonObject object;
        for (const ConfigSettings::Entry &entry : std::as_const(entries))
            object.insert(entry.key, entry.value);
        JsonOutput::print(context, object);
        return CliOk;
    }
    for (const ConfigSettings::Entry &entry : std::as_const(entries))
        context.out() << entry.key << " = " << TerminalText::oneLine(entry.text) << '\n';
    context.out().flush();
    return CliOk;
}

// ---- items ----------------------------------------------------------------------------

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
    if (wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    QStringList arguments = rawArguments;
    // The action is always the first word. --side is then taken from anywhere in the rest, so
    // 'items list --json --side target' and 'items list --side target --json' mean the same.
    const QString action = arguments.isEmpty() ? QString() : arguments.takeFirst();
    bool missing = false;
    const QString sideName = takeValue(arguments, QStringLiteral("--side"), &missing);
    const bool marks = action == QLatin1String("remove") || action == QLatin1String("check") ||
                       action == QLatin1String("uncheck");
    // The action is checked before the side, so a mistyped action gets the nearest-word message
    // even when --side is missing or wrong.
    if (action != QLatin1String("add") && action != QLatin1String("list") &&
        action != QLatin1String("import-codes") && action != QLatin1String("fetch-details") &&
        !marks)
        return usageError(context,
                          NearestWord::expected(
                              action, {QStringLiteral("add"), QStringLiteral("list"),
                                       QStringLiteral("import-codes"),
                                       QStringLiteral("fetch-details"), QStringLiteral("remove"),
                                       QStringLiteral("check"), QStringLiteral("uncheck")}));
    // An absent --side leaves the name empty, and sideOf then gives -1. A --side with nothing
    // after it sets missing. Both cases get the same message.
    const int side = sideOf(sideName);
    if (missing || side < 0)
        return usageError(context, QStringLiteral("--side must be 'source' or 'target'"));
    // remove, check and uncheck treat every remaining word as an item ID.
    if (marks)
        return changeItems(action, arguments, side, context);
    if (action == QLatin1String("list")) {
        const bool json = JsonOutput::take(arguments);
        // Only list and fetch-details refuse leftover words here; import-codes and add check their
        // own words.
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
    // add receives whatever remains after the action and --side are taken out.
    return add(arguments, side, context);
}

// remove, check or uncheck the side's configured items with the given item IDs; an ID no
// item of the side has changes nothing and fails the command, after the others are done.
int ItemsCommand::changeItems(const QString &action, const QStringList &ids, int side,
                              CliContext &context)
{
    // Every ID is checked before the data folder is opened, so one bad word changes nothing. A
    // word that starts with '-' is reported as an option; any other non-number is reported as no
    // item ID.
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
    // Matching compares the trimmed stored ID with the given word. An ID held by several
    // configured items adds each of their rows, and an ID given twice adds its rows twice.
    const QList<ConfiguredItem> all = items.load({});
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
    bool ok = true;
    // When no row is found, nothing is written and ok stays true, so the count line reads 0
    // item(s) before the unknown IDs are listed.
    if (!rows.isEmpty()) {
        if (action == QLatin1String("remove")) {
            ok = items.remove(rows);
        } else {
            // check writes true and uncheck writes false for every matched row, all in one
            // saveChecks call.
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
    // For example, 'items remove --side source 101 999', where 101 is on two items, removes both
    // items, prints "remove: 2 item(s)", names 999 and exits with CliFailed.
    context.err() << QStringLiteral("%1: %2 item(s)").arg(action).arg(rows.size()) << Qt::endl;
    if (!unknown.isEmpty()) {
        context.err() << QStringLiteral("no configured item of this side has the ID: %1")
                             .arg(unknown.join(QStringLiteral(", ")))
                      << Qt::endl;
        return CliFailed;
    }
    return CliOk;
}

int ItemsCommand::fetchDetails(int side, CliContext &context)
{
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    // The side's items are read first, and a non-empty error fails the command before any page is
    // requested.
    QString error;
    const QList<ItemDetailsFetch::Item> items =
        ItemDetailsFetch::itemsOfSide(data->db(), side, &error);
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
                // On a terminal, '\r' returns to the start of the line and the flush shows it at
                // once, so each count overwrites the last one. Otherwise each count gets a line of
                // its own.
                if (inPlace)
                    context.err() << QStringLiteral("\r%1/%2").arg(at).arg(total) << Qt::flush;
                else
                    context.err() << QStringLiteral("%1/%2").arg(at).arg(total) << Qt::endl;
            });
    }
    // finished stores the summary by reference and ends the loop. The captured locals stay valid
    // because the loop runs inside this function.
    QObject::connect(&fetch, &ItemDetailsFetch::finished, &loop,
                     [&](const ItemDetailsFetch::Summary &done) {
                         summary = done;
                         loop.quit();
                     });
    fetch.start(items);
    // start() may end without leaving the fetch running. exec() is entered only while the fetch
    // runs, because a quit() emitted before exec() is lost once exec() starts.
    if (fetch.isRunning())
        loop.exec();
    // The newline ends the in-place count line. That line is drawn only on a terminal, without
    // --quiet, and when there was at least one item to count.
    if (!items.isEmpty() && inPlace && !context.quiet())
        context.err() << '\n';
    // A database error takes precedence over the counts and fails the command.
    if (!summary.databaseError.isEmpty()) {
        context.err() << TerminalText::lines(summary.databaseError) << Qt::endl;
        return CliFailed;
    }
    context.err() << QStringLiteral("item pages read: %1 (without 货号: %2), not loaded: %3")
                         .arg(summary.updated)
                         .arg(summary.withoutCode)
                         .arg(summary.failed)
                  << Qt::endl;
    // Pages that could not be loaded fail the command after the counts are printed; items read
    // without a 货号 do not.
    return summary.failed > 0 ? CliFailed : CliOk;
}

int ItemsCommand::importCodes(const QStringList &arguments, int side, CliContext &context)
{
    // Exactly one word that is not an option must remain. --side was already taken out, so any
    // other '--' word left here is refused.
    if (arguments.size() != 1 || arguments.first().startsWith(QLatin1String("--")))
        return usageError(context, QStringLiteral("expected one merchant-code file"));
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    // Typing the command answers the window's question whether to go on.
    QList<QStringList> lines;
    QString error;
    // This heading is prefixed to the importer's own error in the Failed case below.
    const QString failed = QStringLiteral("导入失败.\n原因:请检查导入文件格式是否正确.\n");
    // A file that cannot be read fails before anything is written, and so does a file that yields
    // no records.
    if (!MerchantCodeImport::readRecords(arguments.first(), &lines, &error)) {
        context.err() << TerminalText::lines(QStringLiteral("导入失败.\n") + error) << Qt::endl;
        return CliFailed;
    }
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
    // applyRecords runs only after every line has passed the whole-file check above.
    const MerchantCodeImport::Result result =
        MerchantCodeImport(data->db(), side).applyRecords(lines, {}, true);
    // headerless means the first line held data and was imported as data. It is only a warning and
    // does not change the exit code.
    if (result.headerless)
        context.err() << QStringLiteral("warning: the file has no header line (%1); its first "
                                        "line was imported as data")
                             .arg(MerchantCodeImport::templateHeader())
                      << Qt::endl;
    // Failed returns at once. Interrupted prints its line, still reaches the counts below and then
    // exits with CliFailed. Any other status counts as success.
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
    // The download hint appears only when at least one code was set, and it names the side's
    // download using the same 0/1 mapping as sideOf.
    if (result.codesSet > 0)
        context.err() << QStringLiteral("run `download %1` again for the codes to take effect")
                             .arg(side == 0 ? QStringLiteral("source") : QStringLiteral("target"))
                      << Qt::endl;
    return result.status == MerchantCodeImport::Result::Status::Interrupted ? CliFailed : CliOk;
}

int ItemsCommand::add(const QStringList &rawArguments, int side, CliContext &context)
{
    QStringList arguments = rawArguments;
    bool missing = false;
    // --group and --shop share the missing flag, which takeValue only ever sets, so the flag is
    // checked after each call. An absent --group leaves the name empty.
    const QString groupName = takeValue(arguments, QStringLiteral("--group"), &missing);
    if (missing)
        return usageError(context, QStringLiteral("--group needs a name"));
    const QString shop = takeValue(arguments, QStringLiteral("--shop"), &missing);
    if (missing)
        return usageError(context, QStringLiteral("--shop needs a shop's name or address"));
    // --from-shop is a flag, and every occurrence of it is removed.
    const bool fromShop = arguments.removeAll(QStringLiteral("--from-shop")) > 0;
    std::optional<ItemsFromShop::OwnLists> lists;
    // Each of the three list flags is removed wherever it stands. Two different ones are an error,
    // while a single flag repeated is removed in one go and accepted.
    for (const auto &[flag, value] :
         {std::pair{QStringLiteral("--onsale"), ItemsFromShop::OwnLists::OnSale},
          std::pair{QStringLiteral("--inventory"), ItemsFromShop::OwnLists::Inventory},
          std::pair{QStringLiteral("--all"), ItemsFromShop::OwnLists::All}}) {
        if (arguments.removeAll(flag) == 0)
            continue;
        if (lists)
            return usageError(context, QStringLiteral("--onsale, --inventory and --all exclude "
                                                      "each other"));
        lists = value;
    }
    // After every known option is taken, any word still starting with '--' is unknown. What
    // remains are item addresses.
    for (const QString &argument : std::as_const(arguments)) {
        if (argument.startsWith(QLatin1String("--")))
            return usageError(context, QStringLiteral("unknown option '%1'").arg(argument));
    }
    // --shop goes only with --side source and --from-shop only with --side target. A list flag
    // needs --from-shop, and a whole shop and item addresses exclude each other.
    if (!shop.isEmpty() && side != 0)
        return usageError(context, QStringLiteral("--shop adds the supplier's items: --side "
                                                  "source (the own shop: --from-shop)"));
    if (fromShop && side != 1)
        return usageError(context, QStringLiteral("--from-shop adds the own shop's items: "
                                                  "--side target (a supplier: --shop)"));
    if (lists && !fromShop)
        return usageError(context, QStringLiteral("--onsale, --inventory and --all go with "
                                                  "--from-shop"));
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
        // With --from-shop and no --group, the side's first group is used. An unknown group name,
        // or a side without groups, fails with the window's message.
        QString group = groupName;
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
        // Without a list flag, the items on sale are added.
        return ItemsFromShop::addOwnShop(lists.value_or(ItemsFromShop::OwnLists::OnSale), group,
                                         context, *data);
    }
    // Each address is corrected before the check, and the corrected lines are the ones checked and
    // stored.
    const ItemUrlList urls = ItemUrlList::fromConfig(data->config());
    QStringList lines;
    for (const QString &argument : std::as_const(arguments))
        lines.append(ItemUrlList::autoCorrect(argument));
    // The address check is skipped with --shop, where no addresses remain.
    QString invalid = shop.isEmpty() ? urls.invalidLinesWarning(lines) : QString();
    if (!invalid.isEmpty()) {
        // The window's text ends its example with a stray quote mark; a terminal shows it bare.
        invalid.replace(QStringLiteral("数字\"\r\n"), QStringLiteral("数字\r\n"));
        // The warning is shown through the context's prompter rather than the error stream, and it
        // fails the command.
        context.prompter().warning(invalid);
        return CliFailed;
    }

    ConfiguredItems items(data->db(), side);
    const QList<ItemGroup> groups = items.groups();
    // Without --group the first group is taken; with it, the group of that name. groupId 0 stands
    // for no group found, so a side without groups and an unknown name both fail.
    qint64 groupId = 0;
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
    if (!shop.isEmpty())
        return ItemsFromShop::addSupplierShop(shop, groupId, context, *data);
    QString error;
    // add returns how many lines it stored, or a negative count on error. The rest are reported as
    // skipped: for example, 5 addresses with 3 stored print 添加 3 项, 跳过已存在的 2 项.
    const int added = urls.add(data->db(), side, groupId, lines, {}, &error);
    if (added < 0) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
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
    if (json) {
        QJsonArray array;
        for (const ConfiguredItem &item : items.load({})) {
            // JSON keeps checked as a boolean and every text trimmed. outerId is the item's main
            // code as mainCode() gives it.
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
    // The header names the seven columns in the order of the fields below, separated by tabs like
    // them.
    context.out() << QStringLiteral(
        "勾选\t主商家编码\t宝贝数字ID\t宝贝名称\t宝贝链接地址(URL)\t宝贝状态\t卖家昵称\n");
    // One line per item, whatever its texts hold: a field can neither end the line nor
    // start another field.
    for (const ConfiguredItem &item : items.load({})) {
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
    context.out().flush();
    return CliOk;
}

// ---- download -------------------------------------------------------------------------

QString DownloadCommand::usage() const
{
    return QStringLiteral("usage: stocksync [--data-dir DIR] download source\n"
                          "       stocksync [--data-dir DIR] download target [--full|--simple] "
                          "[--no-outer-id]\n");
}

int DownloadCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (wantsHelp(arguments)) {
        context.out() << usage();
        return CliOk;
    }
    // The side is the first word. Only target takes options, and each of them is checked word by
    // word.
    const QString side = arguments.value(0);
    TargetDownloadJob::Options targetOptions;
    if (side == QLatin1String("target")) {
        for (const QString &flag : arguments.mid(1)) {
            if (flag == QLatin1String("--no-outer-id")) {
                targetOptions.noOuterId = true;
            } else if (flag == QLatin1String("--full") || flag == QLatin1String("--simple")) {
                const auto mode = flag == QLatin1String("--full") ? TargetDownloadJob::Mode::Full
                                                                  : TargetDownloadJob::Mode::Simple;
                // The same mode flag given twice is accepted, but --full together with --simple is
                // an error. Without either flag the mode is left unset in the options.
                if (targetOptions.mode && *targetOptions.mode != mode)
                    return usageError(context,
                                      QStringLiteral("--full and --simple exclude each other"));
                targetOptions.mode = mode;
            } else {
                return usageError(context, QStringLiteral("unknown option '%1'").arg(flag));
            }
        }
    } else if (arguments != QStringList{QStringLiteral("source")}) {
        // For 'download source --x', the scan skips the side word and reports the option; for
        // 'download --x', it starts at the first word. Anything else, including a missing or
        // mistyped side, gets the nearest-word message.
        for (const QString &argument : arguments.mid(side == QLatin1String("source") ? 1 : 0)) {
            if (argument.startsWith(u'-'))
                return usageError(context, QStringLiteral("unknown option '%1'").arg(argument));
        }
        return usageError(context, NearestWord::expected(
                                       side, {QStringLiteral("source"), QStringLiteral("target")}));
    }
    DataModule *data = context.data();
    if (!data)
        return CliFailed;

    SessionSettings &settings = context.settings();
    // fillSession fills the context's settings from the data folder before the log and the engine
    // are built on them. The target job takes settings.CurrentAccount from there.
    fillSession(*data, settings);
    JobPanels panels;
    DebugLog log(&settings);
    PipelineEngine engine(settings, panels, log, context.prompter());
    engine.setTiming(Timing::fromConfig(data->config()));
    // The progress reporter is connected before the job starts, and it watches the panel of the
    // side being downloaded.
    reportJobProgress(side == QLatin1String("target") ? panels.target() : panels.source(), log,
                      settings, &engine, context);

    // complete comes from the summary alone. When no summary arrives, it stays false and the
    // command fails.
    bool complete = false;
    std::unique_ptr<PipelineJob> job;
    std::optional<SourceDownloadSummary> sourceSummary;
    std::optional<TargetDownloadSummary> targetSummary;
    if (side == QLatin1String("target")) {
        targetOptions.readBatch = ReadBatch::fromConfig(data->config());
        TargetDownloadJob::Hooks hooks;
        // The hooks record the summary in locals captured by reference. These stay valid because
        // the job runs and ends inside this function's event loop.
        hooks.ended = [&](const TargetDownloadSummary &result) {
            targetSummary = result;
        };
        job = std::make_unique<TargetDownloadJob>(data->db(), settings.CurrentAccount,
                                                  context.prompter(), &log, targetOptions, hooks);
    } else {
        SourceDownloadJob::Hooks hooks;
        hooks.ended = [&](const SourceDownloadSummary &result) {
            sourceSummary = result;
        };
        auto source =
            std::make_unique<SourceDownloadJob>(data->db(), context.prompter(), &log, hooks);
        // The source job gets its read batch through a setter, while the target job gets it
        // through its options.
        source->setReadBatch(ReadBatch::fromConfig(data->config()));
        job = std::move(source);
    }
    // ended() may already be true once start() returns. exec() is skipped in that case, because a
    // quit() emitted before exec() is lost.
    const auto ended = [&] {
        return sourceSummary.has_value() || targetSummary.has_value();
    };
    // A job that the engine does not start fails the command without printing a summary.
    if (engine.start(std::move(job)) != PipelineEngine::StartResult::Started)
        return CliFailed;
    QEventLoop loop;
    QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
    if (!ended())
        loop.exec();
    if (sourceSummary) {
        const SourceDownloadSummary &summary = *sourceSummary;
        // The counts go to standard output. Items the source did not return are listed by their
        // IDs after their count.
        context.out() << "source rows written: " << summary.rows
                      << ", SKUs skipped: " << summary.skippedSkus
                      << ", item rows: " << summary.itemRows
                      << ", items not returned: " << summary.itemsWithoutSkus.size();
        if (!summary.itemsWithoutSkus.isEmpty())
            context.out() << " (" << summary.itemsWithoutSkus.join(u',') << ')';
        context.out() << (summary.replaced ? "" : ", nothing replaced") << Qt::endl;
        complete = summary.isComplete();
    } else if (targetSummary) {
        const TargetDownloadSummary &summary = *targetSummary;
        // The summary's fullMode reports the mode the job ran in, whether or not a flag chose it.
        context.out() << "target rows written: " << summary.rows << " ("
                      << (summary.fullMode ? "full" : "simple")
                      << " mode), SKUs skipped: " << summary.skippedSkus;
        // Other sellers' items are not written as rows; they are counted and listed by ID.
        if (!summary.otherSellerItems.isEmpty())
            context.out() << ", other sellers' items left out: " << summary.otherSellerItems.size()
                          << " (" << summary.otherSellerItems.join(u',') << ')';
        context.out() << (summary.replaced ? "" : ", nothing replaced") << Qt::endl;
        complete = summary.isComplete();
        // A key the marketplace refuses is of no further use: the next run must not send it.
        if (!complete && ErrorReply::isSessionError(engine.replyText()) &&
            StoredSessionKey(data->db(), data->cipher())
                .dropRefused(settings.CurrentAccount, settings.SessionKey))
            context.err() << StoredSessionKey::droppedText() << Qt::endl;
    }
    // Incomplete data must stop an unattended sync.
    return complete ? CliOk : CliFailed;
}

// ---- export ---------------------------------------------------------------------------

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
    if (wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    QStringList arguments = rawArguments;
    // --utf8 may stand anywhere, and it is removed before the list name and the path are read by
    // position.
    const bool utf8 = arguments.removeAll(QStringLiteral("--utf8")) > 0;
    const QString list = arguments.value(0);
    const std::optional<CustomListImport::List> customList = customListOf(list);
    const bool known = customList || list == QLatin1String("source") ||
                       list == QLatin1String("target") || list == QLatin1String("compare");
    // Exactly a list name and a path must remain: 'export stock out.csv --utf8' passes, while
    // 'export stock' fails.
    if (arguments.size() != 2 || !known)
        return usageError(context,
                          QStringLiteral("expected 'compare|target|price|stock|source FILE'"));
    const QString path = arguments.at(1);
    ListContent content;
    QString error;
    bool ok = false;
    if (list == QLatin1String("compare")) {
        // compare builds the list the way the compare command does, with no extra arguments, and
        // this branch does not ask context.data() for the folder itself.
        ComparisonModel model;
        if (!CompareCommand::buildList(context, {}, &model))
            return CliFailed;
        content = ComparisonExport::content(model);
        ok = true;
    } else {
        DataModule *data = context.data();
        if (!data)
            return CliFailed;
        // price and stock are read from the custom list tables; source is read from every
        // downloaded source row.
        if (customList) {
            ok = CustomListTable::loadExportContent(data->db(), *customList, &content, &error);
        } else if (list == QLatin1String("target")) {
            SessionSettings &settings = context.settings();
            // target needs a current account. applyCurrentAccount fills it into the settings, and
            // an empty one fails with the hint that names the commands that choose one.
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
    if (!ok) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    // ExportFile::write chooses the encoding according to --utf8 and returns the exit code itself.
    return ExportFile::write(context, path, content, utf8);
}

// ---- import ---------------------------------------------------------------------------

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
    if (wantsHelp(rawArguments)) {
        context.out() << usage();
        return CliOk;
    }
    QStringList arguments = rawArguments;
    CustomListImport::Options options;
    // Both flags may stand anywhere. hasHeader is true unless --no-header is given.
    options.append = arguments.removeAll(QStringLiteral("--append")) > 0;
    options.hasHeader = arguments.removeAll(QStringLiteral("--no-header")) == 0;
    for (const QString &argument : std::as_const(arguments)) {
        if (argument.startsWith(QLatin1String("--")))
            return usageError(context, QStringLiteral("unknown option '%1'").arg(argument));
    }
    const std::optional<CustomListImport::List> list = customListOf(arguments.value(0));
    // A known list name with the wrong count of words gets the plain 'expected' message; an
    // unknown name gets the nearest-word one.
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
    // The file is read whole before anything is written, and a read error fails with the
    // importer's text.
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
                          // A record made of one blank field is an empty line and does not count.
                          // For example, a header followed by two empty lines gives 0 data lines
                          // and fails; with --append, the same file is passed on to the import.
                          return !(record.size() == 1 && record.first().trimmed().isEmpty());
                      });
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
    // The import reports success or failure. failureText words a failure, and doneText words the
    // imported count on standard output.
    if (!result.ok) {
        context.err() << TerminalText::lines(CustomListImport::failureText(result)) << Qt::endl;
        return CliFailed;
    }
    context.out() << CustomListImport::doneText(*list, result.imported) << Qt::endl;
    return CliOk;
}
