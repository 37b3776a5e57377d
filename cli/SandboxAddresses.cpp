/*
 * Points the settings' marketplace addresses and credential pair 1 at a sandbox, either as
 * overrides for this run or written to the settings file, and takes them back out again. `apply`
 * derives every address from one base URL, and `restoreMarketplace` resets the same `kPageKeys`
 * plus the pair, so the key list and the table in `apply` must stay in step. `pagesInFile` and
 * `rememberAccount` look only at the file's values through `onThisMachine`, so an override for
 * this run never makes a page count as local.
 */
#include "cli/SandboxAddresses.h"

#include "sandbox/SandboxServer.h"
#include "session/SessionSetup.h"
#include "store/AppConfig.h"

#include <QList>
#include <QPair>
#include <QUrl>

namespace SandboxAddresses {

namespace {
// What `apply` writes besides the gateway.
constexpr AppConfig::Key kPageKeys[] = {
    AppConfig::Key::ContainerHost,  AppConfig::Key::LoginHost,      AppConfig::Key::TowerLookupHost,
    AppConfig::Key::MarketHost,     AppConfig::Key::MallItemHost,   AppConfig::Key::ShopDomain,
    AppConfig::Key::MallShopDomain, AppConfig::Key::ServiceBaseUrl,
};

bool onThisMachine(const QString &address)
{
    // Shop domains are written without a scheme.
    return SessionSetup::isLocalAddress(QUrl(
        address.contains(QStringLiteral("://")) ? address : QStringLiteral("http://") + address));
}
} // namespace

bool pagesInFile(const AppConfig &config)
{
    // Stops at the first page key whose file value is local; the gateway is not among these keys,
    // so a local gateway alone gives false.
    for (const AppConfig::Key key : kPageKeys) {
        if (onThisMachine(config.fileValue(key)))
            return true;
    }
    return false;
}

void restoreMarketplace(AppConfig &config, bool gatewayToo)
{
    // Each reset is made in memory and written by the single `sync` at the end.
    for (const AppConfig::Key key : kPageKeys)
        config.resetValue(key);
    config.resetValue(AppConfig::Key::Pair1AppKey);
    config.resetValue(AppConfig::Key::Pair1AppSecret);
    config.resetValue(AppConfig::Key::SandboxAccounts);
    // Without `gatewayToo` the gateway keeps whatever the file holds, sandbox or not.
    if (gatewayToo)
        config.resetValue(AppConfig::Key::GatewayUrl);
    config.sync();
}

void rememberAccount(AppConfig &config, const QString &account)
{
    // The file's login host decides, not an override: an account added under a run-only sandbox is
    // not remembered.
    if (!onThisMachine(config.fileValue(AppConfig::Key::LoginHost)))
        return;
    // The accounts are kept as one newline-separated value; an empty value gives an empty list.
    QStringList accounts =
        config.fileValue(AppConfig::Key::SandboxAccounts).split(u'\n', Qt::SkipEmptyParts);
    // An account already remembered leaves the file untouched, with no `sync`.
    if (accounts.contains(account))
        return;
    accounts.append(account);
    config.setValue(AppConfig::Key::SandboxAccounts, accounts.join(u'\n'));
    config.sync();
}

void apply(AppConfig &config, const SandboxServer &sandbox, Keep keep)
{
    apply(config, sandbox.baseUrl(), sandbox.demoAppKey(), sandbox.demoAppSecret(), keep);
}

void apply(AppConfig &config, const QString &baseUrl, const QString &appKey,
           const QString &appSecret, Keep keep)
{
    // Shop pages live under *.localhost names; the port belongs to the domain, since a shop
    // address is cut right after it.
    const QString port = QString::number(QUrl(baseUrl).port());
    const QList<QPair<AppConfig::Key, QString>> values{
        {AppConfig::Key::GatewayUrl, baseUrl + QStringLiteral("/router/rest")},
        {AppConfig::Key::ContainerHost, baseUrl},
        {AppConfig::Key::LoginHost, baseUrl},
        {AppConfig::Key::TowerLookupHost, baseUrl},
        {AppConfig::Key::MarketHost, baseUrl},
        {AppConfig::Key::MallItemHost, baseUrl},
        {AppConfig::Key::ShopDomain, QStringLiteral("shop.localhost:") + port},
        {AppConfig::Key::MallShopDomain, QStringLiteral("mall.localhost:") + port},
        {AppConfig::Key::ServiceBaseUrl, baseUrl + u'/'},
        {AppConfig::Key::Pair1AppKey, appKey},
        {AppConfig::Key::Pair1AppSecret, appSecret},
    };
    for (const auto &[key, value] : values) {
        if (keep == Keep::InFile)
            config.setValue(key, value);
        else
            config.setOverride(key, value);
    }
    // Overrides live only in memory, so only `InFile` writes the file.
    if (keep == Keep::InFile)
        config.sync();
}

} // namespace SandboxAddresses
