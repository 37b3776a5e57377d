/*
 * Checks URLs against exact host names and domain suffixes. Both are taken from settings, which
 * may hold a bare host or a full address.
 */
#include "source/NavigationHosts.h"

#include "store/AppConfig.h"

#include <QUrl>

namespace {
QString hostOf(const QString &setting)
{
    // A bare host such as "shop.example.com" gets a scheme, so QUrl reads it as the host and not
    // as a path.
    const QString address =
        setting.contains(QStringLiteral("://")) ? setting : QStringLiteral("https://") + setting;
    return QUrl(address).host().toLower();
}
} // namespace

NavigationHosts::NavigationHosts(QStringList hosts, QStringList domains)
    : m_hosts(std::move(hosts))
    , m_domains(std::move(domains))
{
    // Empty entries from unset settings are dropped; an empty domain would otherwise match a URL
    // whose host is empty.
    m_hosts.removeAll(QString());
    m_domains.removeAll(QString());
}

NavigationHosts NavigationHosts::fromConfig(const AppConfig &config)
{
    QStringList hosts;
    for (const AppConfig::Key key :
         {AppConfig::Key::MarketHost, AppConfig::Key::MallItemHost, AppConfig::Key::LoginHost,
          AppConfig::Key::ContainerHost, AppConfig::Key::OpenPlatformContainerHost,
          AppConfig::Key::AuthorisationHost})
        hosts.append(hostOf(config.value(key)));
    return {hosts,
            {hostOf(config.value(AppConfig::Key::ShopDomain)),
             hostOf(config.value(AppConfig::Key::MallShopDomain))}};
}

bool NavigationHosts::allows(const QUrl &url) const
{
    if (url.toString() == QLatin1String("about:blank"))
        return true;
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (m_hosts.contains(host))
        return true;
    for (const QString &domain : m_domains) {
        // The dot stops "myexample.com" from matching the domain "example.com", while
        // "a.example.com" matches.
        if (host == domain || host.endsWith(u'.' + domain))
            return true;
    }
    return false;
}
