/*
 * Runs the `config` command: `show` lists every setting as text or JSON, `reset hosts` puts the
 * marketplace's addresses back, and `set KEY VALUE` first offers the key to the settings groups
 * that own their keys, then handles gateway, sandbox, appkey and secret itself. Address values are
 * parsed and checked before the data folder is opened through the context, so a bad value fails
 * without touching the folder. The gateway and sandbox keys write the data folder's config file.
 * The appkey, the secret and the sandbox key's credential choice go through the credential store,
 * which loads the whole record, changes some fields and saves it back.
 */
#include "cli/ConfigCommand.h"

#include "session/CredentialCheck.h"
#include "session/CredentialStore.h"
#include "session/DataModule.h"
#include "session/SessionSetup.h"
#include "cli/NearestWord.h"
#include "cli/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/CompareCommand.h"
#include "cli/ConfigSettings.h"
#include "cli/SandboxAddresses.h"
#include "cli/SecretInput.h"
#include "cli/JsonOutput.h"
#include "cli/NotifyCommand.h"
#include "cli/StockWriteConfig.h"
#include "cli/TerminalText.h"
#include "sandbox/SandboxServer.h"
#include "store/TextHelpers.h"

#include <QHostAddress>
#include <QUrl>

namespace {

// The marketplace gateway is reached over HTTPS; plain HTTP only on this machine (the sandbox).
bool isAcceptableGateway(const QUrl &url)
{
    // An unparsable URL or one without a host is refused outright, whatever its scheme.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QHostAddress address(url.host());
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || address.isLoopback());
}

// Every marketplace address of the data folder's settings file at the sandbox found at
// `url`, and the built-in pair 1 as its demo application, which the credentials then use.
int pointAtSandbox(const QUrl &url, DataModule &data, CliContext &context)
{
    // RemovePath keeps the scheme, host and port, so a sandbox given with a trailing slash yields
    // the bare base that every address is built from.
    const QString baseUrl = url.adjusted(QUrl::RemovePath).toString();
    const SandboxServer seed; // not listening: the demo seed's application, for its pair
    SandboxAddresses::apply(data.config(), baseUrl, seed.demoAppKey(), seed.demoAppSecret(),
                            SandboxAddresses::Keep::InFile);
    CredentialStore store(data.db(), data.cipher());
    CredentialRecord record = store.load();
    // Clearing the custom flag and selecting index 0 makes built-in pair 1 the choice, the index
    // `config show` prints as builtin 1; the stored App Key and secret stay in the record.
    record.custom = false;
    record.selectKey = 0;
    QString error;
    // The addresses are already written at this point, so a failed save leaves the folder pointing
    // at the sandbox with the old credential choice.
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

// The settings groups that `execute` hands keys to append their own usage lines after the
// command's own.
QString ConfigCommand::usage() const
{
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
    // Help is answered before anything else is parsed and needs no data folder.
    if (CommandOptions::wantsHelp(arguments)) {
        context.out() << usage();
        return CliOk;
    }
    if (arguments.value(0) == QLatin1String("show"))
        return show(arguments.mid(1), context);
    if (arguments.value(0) == QLatin1String("reset")) {
        // Exactly the one word hosts must follow; `reset` alone or with extra words is a usage
        // error.
        if (arguments.mid(1) != QStringList{QStringLiteral("hosts")})
            return usageError(context, QStringLiteral("expected 'reset hosts'"));
        DataModule *data = context.data();
        if (!data)
            return CliFailed;
        // Passing true here also brings back the built-in credentials, as the message says; the
        // gateway path below passes false.
        SandboxAddresses::restoreMarketplace(data->config(), true);
        context.err() << QStringLiteral("the gateway, the login, item, shop and tower pages and "
                                        "the built-in credentials are the marketplace's again")
                      << Qt::endl;
        return CliOk;
    }
    // A missing or unknown subcommand gets a suggestion from the nearest of show, set and reset,
    // while `set` with no key gets its own message; an empty argument list takes the suggestion
    // path with an empty word.
    if (arguments.value(0) != QLatin1String("set") || arguments.size() < 2)
        return usageError(
            context, arguments.size() == 1 && arguments.first() == QLatin1String("set")
                         ? QStringLiteral("expected 'set KEY VALUE'")
                         : NearestWord::expected(arguments.value(0),
                                                 {QStringLiteral("show"), QStringLiteral("set"),
                                                  QStringLiteral("reset")}));
    // The groups are asked in this order, and the first that claims the key handles it with
    // exactly one value; a CliUsage status from a group becomes a usage error carrying the group's
    // problem text, and any other status is returned as it is.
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
    // Only secret takes no value. The count is checked before the key is known, so `config set
    // foo` reports expected one value, and only `config set foo x` reaches the unknown-setting
    // error below.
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
        url = QUrl(arguments.at(2), QUrl::StrictMode);
        if (!isAcceptableGateway(url))
            return usageError(context, QStringLiteral("网关地址必须是 https:// 地址(本机沙箱可用 "
                                                      "http://127.0.0.1)."));
    } else if (key == QLatin1String("sandbox")) {
        url = QUrl(arguments.at(2), QUrl::StrictMode);
        // url.port() is -1 when no port is written, so the sandbox address must name its port
        // explicitly; a path other than / or any query is refused, because only the base is kept.
        if (!isAcceptableGateway(url) || url.scheme() != QLatin1String("http") || url.port() <= 0 ||
            !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery())
            return usageError(context, QStringLiteral("the sandbox is http://127.0.0.1:PORT, as "
                                                      "`stocksync sandbox` prints it"));
    }

    // The data folder is opened only now; a null module ends the command as failed without a
    // message here.
    DataModule *data = context.data();
    if (!data)
        return CliFailed;

    if (key == QLatin1String("gateway")) {
        // The usual path, when only the server was given.
        if (url.path().isEmpty() || url.path() == QLatin1String("/")) {
            // A gateway given as https with a host alone is stored with the path /router/rest
            // appended, and the completed address is printed.
            url.setPath(QStringLiteral("/router/rest"));
            context.err() << QStringLiteral("the gateway has no path; using ") << url.toString()
                          << Qt::endl;
        }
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

    // Loading first keeps every field the key does not name, so setting the App Key keeps the
    // stored secret and setting the secret keeps the key.
    CredentialStore store(data->db(), data->cipher());
    CredentialRecord record = store.load();
    if (key == QLatin1String("appkey")) {
        // The key is trimmed before it is checked and stored; the record is then marked custom,
        // the opposite of what `config set builtin` does.
        const QString appKey = Text::trimmed(arguments.at(2));
        const auto problem = checkCredentialInput(true, appKey, QStringLiteral("-"));
        if (problem) {
            context.err() << TerminalText::lines(problem->message) << Qt::endl;
            return CliFailed;
        }
        record.appKey = appKey;
        record.custom = true;
    } else {
        // The secret comes from standard input, never from the argument list, and setting it
        // leaves the custom flag as it was.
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

// Only --json is accepted: JsonOutput::take removes it from the copy, and any word left over is
// reported, flattened to one line.
int ConfigCommand::show(const QStringList &rawArguments, CliContext &context)
{
    QStringList arguments = rawArguments;
    const bool json = JsonOutput::take(arguments);
    if (!arguments.isEmpty())
        return usageError(
            context,
            QStringLiteral("unexpected '%1'").arg(TerminalText::oneLine(arguments.first())));
    QList<ConfigSettings::Entry> entries;
    if (!ConfigSettings::read(context, &entries))
        return CliFailed;
    // JSON uses each entry's typed value, while the text listing prints its text form, the form
    // `config set` takes back; both follow the fixed order from read.
    if (json) {
        QJsonObject object;
        for (const ConfigSettings::Entry &entry : std::as_const(entries))
            object.insert(entry.key, entry.value);
        JsonOutput::print(context, object);
        return CliOk;
    }
    for (const ConfigSettings::Entry &entry : std::as_const(entries))
        context.out() << entry.key << " = " << TerminalText::oneLine(entry.text) << '\n';
    // The lines end in plain newlines, so one flush sends the whole listing at the end.
    context.out().flush();
    return CliOk;
}
