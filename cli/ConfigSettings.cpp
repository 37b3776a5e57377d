/*
 * Lists the command-line settings and stores the `config set` keys that belong to the credentials,
 * the sync plan, the comparison options and the download modes. `read` loads each value through
 * its own store, stops at the first one that reports an error, and builds entries whose text is
 * the form `set` takes back and whose JSON value is typed. `set` runs in two phases. It first
 * validates every value that can be checked without the data folder. It then opens the folder and
 * changes only the one named setting, loading and saving the rest as they were.
 */
#include "cli/ConfigSettings.h"

#include "cli/CliContext.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/CredentialStore.h"
#include "session/ReadBatch.h"
#include "session/DataModule.h"
#include "session/SessionSetup.h"
#include "source/ItemLevelRows.h"
#include "store/Formulas.h"
#include "store/TextHelpers.h"
#include "sync/AlertSettings.h"
#include "sync/PlanAccounts.h"
#include "sync/StockWriteRules.h"
#include "sync/SyncPlanSettings.h"
#include "target/ComparisonCriteria.h"
#include "session/SimpleSkuMode.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace ConfigSettings {

namespace {

// These builders fill both forms of an entry: text repeats the string, onOff gives on or off with
// a JSON boolean, and number gives a decimal string with a JSON number.
Entry text(const QString &key, const QString &value)
{
    return {key, value, value};
}

Entry onOff(const QString &key, bool on)
{
    return {key, on ? u"on"_s : u"off"_s, on};
}

Entry number(const QString &key, int value)
{
    return {key, QString::number(value), value};
}

// Gives the formula as three words or as off; a multiplier of 1.5, an addend of 2 and Round give
// 1.5 2 round, and any other rounding gives cut.
QString quantityFormulaText(const Formulas::QuantityFormula &formula)
{
    if (!formula.enabled)
        return u"off"_s;
    return formula.multiplier + u' ' + formula.addend + u' ' +
           (formula.rounding == Formulas::QuantityRounding::Round ? u"round"_s : u"cut"_s);
}

QString priceFormulaText(const Formulas::PriceFormula &formula)
{
    if (!formula.enabled)
        return u"off"_s;
    // Cents rounding is shown as none, Whole as round, and any other rounding as cut.
    const QString rounding = formula.rounding == Money::Rounding::Cents   ? u"none"_s
                             : formula.rounding == Money::Rounding::Whole ? u"round"_s
                                                                          : u"cut"_s;
    return formula.multiplier + u' ' + formula.addend + u' ' + rounding;
}

// Download comes before upload, so both together give download,upload, the spelling `set` accepts.
QStringList planItems(const SyncPlanSettings &plan)
{
    QStringList items;
    if (plan.downloadSource)
        items.append(u"download"_s);
    if (plan.uploadStock)
        items.append(u"upload"_s);
    return items;
}

// "on" or "off"; anything else is a usage error.
std::optional<bool> onOffValue(const QString &value)
{
    if (value == u"on")
        return true;
    if (value == u"off")
        return false;
    return std::nullopt;
}

// The batch limit as `config set sku-batch-limit` takes it: "off" for one write per SKU.
Entry skuBatchLimit(const StockWriteOptions &writes)
{
    // When the writes are not batched, the JSON value is false rather than a number.
    if (!writes.batches())
        return {u"sku-batch-limit"_s, u"off"_s, false};
    return {u"sku-batch-limit"_s, QString::number(writes.skuBatchLimit), writes.skuBatchLimit};
}

// Plain HTTP to the tower puts the session key, which controls the shop's stock and prices,
// on the network unencrypted: the listing says so every time.
Entry towerPlainHttp(bool allowed)
{
    return {u"tower-plain-http"_s,
            allowed ? u"on (warning: the session key goes to this tower unencrypted)"_s : u"off"_s,
            allowed};
}

int failed(CliContext &context, const QString &error)
{
    context.err() << TerminalText::lines(error) << Qt::endl;
    return CliFailed;
}

} // namespace

// Every loader shares `error`; readFailed prints it and stops the listing at the first non-empty
// one, so each later loader starts with it empty. The credential record is loaded without an error
// check.
bool read(CliContext &context, QList<Entry> *entries)
{
    DataModule *data = context.data();
    if (!data)
        return false;
    QSqlDatabase db = data->db();
    QString error;
    const auto readFailed = [&] {
        if (error.isEmpty())
            return false;
        context.err() << TerminalText::lines(error) << Qt::endl;
        return true;
    };
    const CredentialRecord credentials = CredentialStore(db, data->cipher()).load();
    const int mode = ComparisonParameters::loadMode(db, &error);
    if (readFailed())
        return false;
    const StockMode stockMode = ComparisonParameters::loadStockMode(db, &error);
    if (readFailed())
        return false;
    const bool uniqueOnly = ComparisonParameters::loadUniqueOnly(db, &error);
    if (readFailed())
        return false;
    Formulas::Settings formulas;
    // The formulas report failure both by outcome and by text, and either one stops the listing.
    if (Formulas::load(db, &formulas, &error) == Formulas::LoadOutcome::Error || readFailed())
        return false;
    const SyncPlanSettings plan = SyncPlanSettings::load(db, &error);
    if (readFailed())
        return false;
    const bool simpleSku = SimpleSkuMode::load(db, &error);
    if (readFailed())
        return false;
    const bool itemRows = ItemLevelRows::enabled(db, &error);
    if (readFailed())
        return false;
    const AlertSettings alerts = AlertSettings::load(db, data->cipher(), &error);
    if (readFailed())
        return false;
    const QString planAccounts = PlanAccounts::storedChoice(db, &error);
    if (readFailed())
        return false;
    SessionSettings &settings = context.settings();
    // The account entry below is read from settings only after this call.
    applyCurrentAccount(*data, settings);

    const StockWriteOptions writes = StockWriteOptions::fromConfig(data->config());
    // builtin is listed one-based, so a selectKey of 0 shows as 1, matching what `set builtin`
    // takes; the secret is listed only as stored or not stored, and an empty notify address is
    // JSON null.
    const QStringList items = planItems(plan);
    *entries = {
        text(u"gateway"_s, data->config().value(AppConfig::Key::GatewayUrl)),
        text(u"credentials"_s, credentials.custom ? u"custom"_s : u"built-in"_s),
        text(u"appkey"_s, Text::trimmed(credentials.appKey)),
        {u"secret"_s, credentials.appSecret.isEmpty() ? u"not stored"_s : u"stored"_s,
         !credentials.appSecret.isEmpty()},
        number(u"builtin"_s, credentials.selectKey + 1),
        onOff(u"tower"_s, credentials.useTower),
        text(u"tower-address"_s, Text::trimmed(credentials.towerAddress)),
        towerPlainHttp(
            SessionSetup::towerAllowsPlainHttp(data->config(), credentials.towerAddress)),
        onOff(u"retry"_s, credentials.retry),
        number(u"mode"_s, mode),
        text(u"stock-mode"_s, stockMode == StockMode::Incremental ? u"incremental"_s : u"full"_s),
        text(u"stock-formula"_s, quantityFormulaText(formulas.quantity)),
        text(u"price-formula"_s, priceFormulaText(formulas.price)),
        onOff(u"unique-only"_s, uniqueOnly),
        number(u"plan-minutes"_s, plan.minutes),
        {u"plan-items"_s, items.isEmpty() ? u"none"_s : items.join(u','),
         QJsonArray::fromStringList(items)},
        text(u"plan-accounts"_s, planAccounts.isEmpty() ? u"current"_s : planAccounts),
        onOff(u"plan-refresh-target"_s, plan.refreshTarget),
        text(u"account"_s, settings.CurrentAccount),
        onOff(u"simple-sku"_s, simpleSku),
        onOff(u"item-rows"_s, itemRows),
        skuBatchLimit(writes),
        onOff(u"sale-safe"_s, writes.saleSafe),
        number(u"limit-wait"_s, StockWriteOptions::limitWaitSeconds(data->config())),
        number(u"read-batch"_s, ReadBatch::fromConfig(data->config())),
        // The address often carries a token: only its scheme and host are shown.
        {u"notify-url"_s, alerts.url.isEmpty() ? u"none"_s : AlertSettings::masked(alerts.url),
         alerts.url.isEmpty() ? QJsonValue() : QJsonValue(AlertSettings::masked(alerts.url))},
        text(u"notify-format"_s, AlertSettings::formatKey(alerts.format)),
        text(u"notify-on"_s, AlertSettings::kindsText(alerts.kinds)),
    };
    return true;
}

// `set` below has a branch for each of these twelve keys.
bool isKey(const QString &key)
{
    return key == u"builtin" || key == u"tower" || key == u"tower-address" ||
           key == u"tower-plain-http" || key == u"retry" || key == u"simple-sku" ||
           key == u"item-rows" || key == u"unique-only" || key == u"plan-minutes" ||
           key == u"plan-items" || key == u"plan-accounts" || key == u"plan-refresh-target";
}

QString usageLines()
{
    return u"       stocksync [--data-dir DIR] config set builtin 1|2   (the built-in App Key "
           u"pair)\n"
           "       stocksync [--data-dir DIR] config set tower on|off | tower-address HOST[:PORT]\n"
           "       stocksync [--data-dir DIR] config set tower-plain-http on|off   (on: the\n"
           "         session key goes to the tower address now set over plain HTTP, readable\n"
           "         on the way; off, the default: over HTTPS)\n"
           "       stocksync [--data-dir DIR] config set retry on|off | simple-sku on|off\n"
           "         (simple-sku on: the own shop's download reads the SKUs alone, without the\n"
           "         货号 the 货号 association modes need; off: the full download)\n"
           "       stocksync [--data-dir DIR] config set unique-only on|off   (leave out lines\n"
           "         whose association value is not unique, as compare --unique-only)\n"
           "       stocksync [--data-dir DIR] config set item-rows on|off   (items without SKUs "
           "as one row)\n"
           "       stocksync [--data-dir DIR] config set plan-minutes 2-99999\n"
           "       stocksync [--data-dir DIR] config set plan-items download,upload|download|"
           "upload|none\n"
           "       stocksync [--data-dir DIR] config set plan-accounts NAME,NAME|all|current\n"
           "       stocksync [--data-dir DIR] config set plan-refresh-target on|off   (on: each\n"
           "         plan upload first reads the own shop's quantities of its paired items, in\n"
           "         the upload's batched reads, to see sales and edits since the last target\n"
           "         download; off, the default: no extra calls)\n"_s;
}

// refuse records the problem and returns CliUsage, which the caller turns into a usage error;
// store failures print their error and return CliFailed instead.
int set(const QString &key, const QString &rawValue, CliContext &context, QString *usageProblem)
{
    const auto refuse = [usageProblem](const QString &problem) {
        *usageProblem = problem;
        return int(CliUsage);
    };
    // Values are trimmed, so on with blanks around it is accepted.
    const QString value = Text::trimmed(rawValue);
    // Every value is checked before the data folder is opened.
    std::optional<bool> on;
    // on, count and planItemsValue carry the parsed value from the checks into the storing phase,
    // each filled only for its own keys.
    int count = 0;
    SyncPlanSettings planItemsValue;
    // Only the exact strings 1 and 2 pass, so 01 or 3 is refused.
    if (key == u"builtin") {
        if (value != u"1" && value != u"2")
            return refuse(u"the built-in pair is 1 or 2"_s);
    } else if (key == u"tower" || key == u"retry" || key == u"simple-sku" || key == u"item-rows" ||
               key == u"unique-only" || key == u"tower-plain-http" ||
               key == u"plan-refresh-target") {
        on = onOffValue(value);
        if (!on)
            return refuse(u"%1 is on or off"_s.arg(key));
    } else if (key == u"tower-address") {
        if (!SessionSetup::isTowerAddress(value))
            return refuse(u"the tower address is HOST or HOST:PORT (port 1 to 65535)"_s);
    } else if (key == u"plan-minutes") {
        bool ok = false;
        // Text that is not a number and numbers outside the plan's bounds both get the same
        // message naming the bounds.
        count = value.toInt(&ok);
        if (!ok || count < SyncPlanSettings::kMinimumMinutes ||
            count > SyncPlanSettings::kMaximumMinutes)
            return refuse(u"the plan interval is a number of minutes from %1 to %2"_s
                              .arg(SyncPlanSettings::kMinimumMinutes)
                              .arg(SyncPlanSettings::kMaximumMinutes));
    } else if (key == u"plan-items") {
        // Each word must be download or upload and appear once: download,upload gives known 2 for
        // 2 words and passes; download,download gives known 1 for 2 words and is refused, as are
        // none,upload and an empty value, which splits into one empty word with known 0. none
        // alone clears both items.
        const QStringList items = value.split(u',');
        const bool none = items == QStringList{u"none"_s};
        planItemsValue.downloadSource = !none && items.contains(u"download"_s);
        planItemsValue.uploadStock = !none && items.contains(u"upload"_s);
        const int known = int(planItemsValue.downloadSource) + int(planItemsValue.uploadStock);
        if (!none && (known == 0 || known != items.size()))
            return refuse(u"the plan items are download,upload, download, upload or none"_s);
    }

    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QSqlDatabase db = data->db();
    QString error;
    // These three keys each have a store of their own; *on is set because their values passed the
    // on/off check above.
    if (key == u"simple-sku")
        return SimpleSkuMode::store(db, *on, &error) ? int(CliOk) : failed(context, error);
    if (key == u"item-rows")
        return ItemLevelRows::store(db, *on, &error) ? int(CliOk) : failed(context, error);
    if (key == u"unique-only")
        return ComparisonParameters::storeUniqueOnly(db, *on, &error) ? int(CliOk)
                                                                      : failed(context, error);
    // The names can only be checked against the data folder's accounts, so this key is validated
    // only now.
    if (key == u"plan-accounts") {
        // current, in any case, is stored as an empty string, which read lists as current again;
        // the null QString is turned into an empty non-null one before storing.
        const bool current = value.compare(u"current"_s, Qt::CaseInsensitive) == 0;
        if (value.isEmpty())
            return refuse(u"plan-accounts is account names joined by ',', all or current"_s);
        PlanAccounts chosen(db, data->cipher());
        // A rejected name becomes a usage error, its message flattened to one line.
        if (!current && !chosen.choose(value, {}, &error))
            return refuse(TerminalText::oneLine(error));
        // Names as the accounts have them; "all" stays "all", so that accounts added later
        // are in the plan too.
        const QString kept = current ? QString()
                             : value.compare(u"all"_s, Qt::CaseInsensitive) == 0
                                 ? u"all"_s
                                 : chosen.names().join(u',');
        return PlanAccounts::storeChoice(db, kept.isNull() ? u""_s : kept, &error)
                   ? int(CliOk)
                   : failed(context, error);
    }
    if (key == u"plan-minutes" || key == u"plan-items" || key == u"plan-refresh-target") {
        // The plan is loaded whole and only the named field is changed, so setting plan-minutes
        // keeps the items and the refresh flag.
        SyncPlanSettings plan = SyncPlanSettings::load(db, &error);
        if (!error.isEmpty())
            return failed(context, error);
        if (key == u"plan-minutes") {
            plan.minutes = count;
        } else if (key == u"plan-refresh-target") {
            plan.refreshTarget = *on;
        } else {
            plan.downloadSource = planItemsValue.downloadSource;
            plan.uploadStock = planItemsValue.uploadStock;
        }
        return plan.store(db, &error) ? int(CliOk) : failed(context, error);
    }
    // Only builtin, tower, retry, tower-address and tower-plain-http get this far.
    CredentialStore store(db, data->cipher());
    CredentialRecord record = store.load();
    if (key == u"tower-plain-http") {
        // The permission names the one address it is given for; another address set later
        // goes over HTTPS again.
        const QString address = Text::trimmed(record.towerAddress);
        // Turning it on needs a well-formed stored tower address that is not the looked-up one;
        // turning it off always succeeds and clears the stored permission.
        if (*on && (!SessionSetup::isTowerAddress(address) ||
                    address == data->config().value(AppConfig::Key::TowerLookupAddress)))
            return refuse(u"plain HTTP is allowed for a tower address set with "
                          "`config set tower-address`, not for a looked-up one"_s);
        // The permission lives in the config file, not in the credential record, which is loaded
        // but not saved for this key.
        data->config().setValue(AppConfig::Key::TowerPlainHttpAddress, *on ? address : QString());
        data->config().sync();
        if (*on)
            context.err() << "warning: the session key now goes to " << address
                          << " unencrypted; anyone on the way can read it" << Qt::endl;
        return CliOk;
    }
    if (key == u"builtin") {
        // Choosing a built-in pair is choosing it over a custom App Key, as in the dialog.
        record.custom = false;
        // The one-based choice is stored zero-based: 2 becomes selectKey 1.
        record.selectKey = value.toInt() - 1;
    } else if (key == u"tower") {
        record.useTower = *on;
    } else if (key == u"retry") {
        record.retry = *on;
    } else {
        // The only key left here is tower-address, already checked by isTowerAddress and stored
        // trimmed.
        record.towerAddress = value;
    }
    return store.save(record, &error) ? int(CliOk) : failed(context, error);
}

} // namespace ConfigSettings
