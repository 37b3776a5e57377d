#include "cli/SandboxAddresses.h"

#include "sandbox/SandboxServer.h"
#include "store/AppConfig.h"

#include <QList>
#include <QPair>

namespace SandboxAddresses {

void apply(AppConfig &config, const SandboxServer &sandbox, Keep keep)
{
    // Shop pages live under *.localhost names; the port belongs to the domain, since a shop
    // address is cut right after it.
    const QString port = QString::number(sandbox.port());
    const QList<QPair<AppConfig::Key, QString>> values{
        {AppConfig::Key::GatewayUrl, sandbox.gatewayUrl()},
        {AppConfig::Key::ContainerHost, sandbox.baseUrl()},
        {AppConfig::Key::LoginHost, sandbox.baseUrl()},
        {AppConfig::Key::TowerLookupHost, sandbox.baseUrl()},
        {AppConfig::Key::MarketHost, sandbox.baseUrl()},
        {AppConfig::Key::MallItemHost, sandbox.baseUrl()},
        {AppConfig::Key::ShopDomain, QStringLiteral("shop.localhost:") + port},
        {AppConfig::Key::MallShopDomain, QStringLiteral("mall.localhost:") + port},
        {AppConfig::Key::ServiceBaseUrl, sandbox.baseUrl() + u'/'},
        {AppConfig::Key::Pair1AppKey, sandbox.demoAppKey()},
        {AppConfig::Key::Pair1AppSecret, sandbox.demoAppSecret()},
    };
    for (const auto &[key, value] : values) {
        if (keep == Keep::InFile)
            config.setValue(key, value);
        else
            config.setOverride(key, value);
    }
    if (keep == Keep::InFile)
        config.sync();
}

} // namespace SandboxAddresses
