/*
 * Sets or clears the session key stored for the current account. `set` reads the key through
 * `SecretInput`, checks its shape, fills the session settings and makes one items-on-sale call
 * with the key to learn whose shop it belongs to. A refused key or one of another shop is not
 * stored; a key whose shop cannot be told is stored with a warning. `fillSession` ends with
 * `applyCurrentAccount`, so the account and its stored key are set after the credentials and
 * container page.
 */
#include "cli/SessionCommand.h"
#include "cli/CommandOptions.h"
#include "session/SimpleSkuMode.h"

#include "cli/CommandHints.h"
#include "cli/NearestWord.h"
#include "cli/CliContext.h"
#include "cli/SecretInput.h"
#include "cli/TerminalText.h"
#include "session/CredentialStore.h"
#include "session/DataModule.h"
#include "session/SessionSetup.h"
#include "store/ParameterStore.h"
#include "target/AccountChoice.h"
#include "target/StoredSessionKey.h"

#include "api/ApiTransport.h"
#include "api/HttpGet.h"
#include "api/ErrorReply.h"
#include "api/ReplyDocument.h"
#include "api/RequestBuilder.h"
#include "target/TargetItemReply.h"

#include <QEventLoop>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace {

// What one call with a new session key says about the shop it belongs to.
struct KeyShop
{
    // Only `Refused` and `OtherShop` stop a key from being kept; `Unknown` covers every case where
    // the answer could not be read.
    enum class Verdict { OwnShop, OtherShop, Refused, Unknown };
    Verdict verdict = Verdict::Unknown;
    QString detail; // the other shop's name, the refusal, or why the shop is not known
};

// One item on sale, read with the key: its seller names the key's shop. A shop is the part of
// an account name before ':' (a sub-account logs in for its shop), letter case aside.
KeyShop checkKeyShop(const SessionSettings &settings, const QString &key)
{
    // Without these no request can be signed, so no network call is made.
    if (settings.AppKey.isEmpty() || settings.AppSecret.isEmpty() || settings.ApiUrl.isEmpty())
        return {KeyShop::Verdict::Unknown, u"no App Key or gateway is set"_s};
    // A copy, so the caller's settings keep the stored key while the new one is tried.
    SessionSettings withKey = settings;
    withKey.SessionKey = key;
    // One item is enough: only its seller is read.
    const ApiCall call{ApiMethod::ItemsOnsaleGet, {{u"page_size"_s, u"1"_s}}};
    ApiTransport transport;
    QNetworkReply *reply = transport.post(RequestBuilder().build(withKey, call), 15000);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The connection is made before this check, so a reply that finishes in between still ends the
    // loop, and one already finished needs no loop at all.
    if (!reply->isFinished())
        loop.exec();
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return {KeyShop::Verdict::Unknown, reply->errorString()};
    const ReplyDocument::Reading reading =
        ReplyDocument::read(reply->readAll(), ApiMethods::responseElement(call.method));
    if (!reading.isGood())
        return {KeyShop::Verdict::Unknown, reading.problem};
    // A session error means the marketplace refused the key; any other error reply only leaves the
    // shop unknown.
    if (ErrorReply::isSessionError(reading.text))
        return {KeyShop::Verdict::Refused, ErrorReply::errorText(reading.text)};
    if (ErrorReply::isErrorReply(reading.text))
        return {KeyShop::Verdict::Unknown, ErrorReply::errorText(reading.text)};
    TargetItemReply::Content content;
    QString error;
    if (!TargetItemReply::read(reading.text, &content, &error))
        return {KeyShop::Verdict::Unknown, error};
    if (content.items.isEmpty())
        return {KeyShop::Verdict::Unknown, u"the shop has no item on sale"_s};
    // The first item's "nick" field names its seller.
    const QString nick = content.items.first().fields.value(u"nick").trimmed();
    if (nick.isEmpty())
        return {KeyShop::Verdict::Unknown, u"the reply names no seller"_s};
    // "ShopA:clerk" gives "ShopA", which matches a seller "shopa" since case is ignored.
    const QString shop = settings.CurrentAccount.section(u':', 0, 0).trimmed();
    if (nick.compare(shop, Qt::CaseInsensitive) == 0)
        return {KeyShop::Verdict::OwnShop, {}};
    return {KeyShop::Verdict::OtherShop, nick};
}

} // namespace

void applyCurrentAccount(DataModule &data, SessionSettings &settings)
{
    // The option not to use alias properties is on unless it was switched off.
    AccountChoice(data.db(), settings).reload(SimpleSkuMode::load(data.db()));
    // With no current account the session key is cleared rather than left from before.
    settings.SessionKey =
        settings.CurrentAccount.isEmpty()
            ? QString()
            : StoredSessionKey(data.db(), data.cipher()).load(settings.CurrentAccount);
}

void fillSession(DataModule &data, SessionSettings &settings)
{
    CredentialStore credentials(data.db(), data.cipher());
    // The stored credentials are applied before the container page and the account, which build on
    // them.
    SessionSetup::applyStored(credentials.load(), data.config(), HttpGet::lookupFetch(), settings);
    SessionSetup::applyContainerUrl(data.config(), settings);
    applyCurrentAccount(data, settings);
}

QString SessionCommand::usage() const
{
    return u"usage: stocksync [--data-dir DIR] session set     "
           "(the current account's session key is read from standard input)\n"
           "       stocksync [--data-dir DIR] session clear\n"_s;
}

int SessionCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(arguments)) {
        context.out() << usage();
        return CliOk;
    }
    // Exactly one word, "set" or "clear"; anything else is answered with the nearest of the two.
    if (arguments.size() != 1 || (arguments.first() != u"set"_s && arguments.first() != u"clear"_s))
        return usageError(context,
                          NearestWord::expected(arguments.value(0), {u"set"_s, u"clear"_s}));
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    SessionSettings &settings = context.settings();
    // Loaded first so an empty current account is caught before any input is read.
    applyCurrentAccount(*data, settings);
    if (settings.CurrentAccount.isEmpty()) {
        context.err() << CommandHints::noAccount() << Qt::endl;
        return CliFailed;
    }
    StoredSessionKey keys(data->db(), data->cipher());
    QString error;
    bool ok = false;
    if (arguments.first() == u"set"_s) {
        // Never an argument: arguments are visible to every user of the machine.
        const QString key = SecretInput::readLine(context);
        // A key that is no key is refused, unsent and unkept, by the login's rule.
        if (!StoredSessionKey::isWellFormed(key.trimmed())) {
            // Empty input and a malformed key get different messages; neither is sent nor kept.
            context.err() << (key.trimmed().isEmpty()
                                  ? u"没有输入SessionKey."_s
                                  : u"This is no session key (1 to 256 letters, digits, '-', '_' "
                                    "or '.'); nothing was kept."_s)
                          << Qt::endl;
            return CliFailed;
        }
        // `checkKeyShop` needs the App Key, App Secret and gateway, which only `fillSession` puts
        // into the settings.
        fillSession(*data, settings);
        const KeyShop shop = checkKeyShop(settings, key.trimmed());
        if (shop.verdict == KeyShop::Verdict::Refused) {
            context.err() << "The marketplace refused this session key; nothing was kept: "
                          << TerminalText::oneLine(shop.detail) << Qt::endl;
            return CliFailed;
        }
        if (shop.verdict == KeyShop::Verdict::OtherShop) {
            context.err() << "This session key belongs to the shop '"
                          << TerminalText::oneLine(shop.detail) << "', not to the account '"
                          << TerminalText::oneLine(settings.CurrentAccount)
                          << "'; nothing was kept. Log in as the account's shop, or choose "
                             "its account with 'stocksync account use NAME'."
                          << Qt::endl;
            return CliFailed;
        }
        ok = keys.set(settings.CurrentAccount, key, &error);
        // The warning follows only a successful save.
        if (ok && shop.verdict == KeyShop::Verdict::Unknown)
            context.err() << "Kept, but the key's shop could not be checked ("
                          << TerminalText::oneLine(shop.detail)
                          << "): a key of another shop fails at the first download or upload."
                          << Qt::endl;
    } else {
        ok = keys.clear(settings.CurrentAccount, &error);
    }
    // Either branch's failure text ends here, with the command failing.
    if (!ok) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    return CliOk;
}
