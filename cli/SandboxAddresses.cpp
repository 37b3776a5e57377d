#include "cli/SandboxAddresses.h"

#include "sandbox/SandboxServer.h"
#include "store/AppConfig.h"

#include <QList>
#include <QPair>
#include <QUrl>

namespace SandboxAddresses {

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
    if (keep == Keep::InFile)
        config.sync();
}

} // namespace SandboxAddresses
