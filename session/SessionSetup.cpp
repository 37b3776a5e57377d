#include "session/SessionSetup.h"

#include "store/AppConfig.h"
#include "store/HttpGet.h"
#include "store/TextHelpers.h"

#include <QHostAddress>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace SessionSetup {

void applyCredentials(const CredentialRecord &record, const AppConfig &config,
                      SessionSettings &settings)
{
    if (record.custom) {
        settings.AppKey = record.appKey;
        settings.AppSecret = Text::trimmed(record.appSecret);
    } else if (record.selectKey == 0) {
        settings.AppKey = config.value(AppConfig::Key::Pair1AppKey);
        settings.AppSecret = config.value(AppConfig::Key::Pair1AppSecret);
    } else if (record.selectKey == 1) {
        settings.AppKey = config.value(AppConfig::Key::Pair2AppKey);
        settings.AppSecret = config.value(AppConfig::Key::Pair2AppSecret);
    } else {
        settings.AppKey.clear();
        settings.AppSecret.clear();
    }
    settings.UseTower = record.useTower;
    settings.RetryEnabled = record.retry;
    settings.TowerAddress = record.towerAddress;
}

void resolveTowerAddress(const AppConfig &config, const Fetch &fetch, SessionSettings &settings)
{
    if (settings.TowerAddress != config.value(AppConfig::Key::TowerLookupAddress))
        return;
    const QString answer =
        fetch(config.value(AppConfig::Key::TowerLookupHost) + QStringLiteral("/remoteip.htm"));
    if (HttpGet::isError(answer)) {
        settings.TowerAddress = config.value(AppConfig::Key::TowerFallbackAddress);
        return;
    }
    const QString address = Text::trimmed(
        Text::between(answer, QStringLiteral("<remoteip>"), QStringLiteral("</remoteip>")));
    if (!address.isEmpty())
        settings.TowerAddress = address;
}

bool isLocalAddress(const QUrl &url)
{
    return url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
}

void applyEndpoints(const AppConfig &config, SessionSettings &settings)
{
    if (settings.UseTower) {
        settings.ApiUrl = u"http://"_s + settings.TowerAddress + u"/openapi/getdata.aspx"_s;
        settings.ApiReferer = u"http://"_s + settings.TowerAddress;
        return;
    }
    QUrl gateway(config.value(AppConfig::Key::GatewayUrl));
    // The gateway carries the session key: plain HTTP only to this machine (the sandbox).
    if (!isLocalAddress(gateway) && gateway.scheme() == QLatin1String("http"))
        gateway.setScheme(QStringLiteral("https"));
    settings.ApiUrl = gateway.toString();
    settings.ApiReferer = gateway
                              .adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                        QUrl::RemoveFragment | QUrl::StripTrailingSlash)
                              .toString();
}

void applyStored(const CredentialRecord &record, const AppConfig &config, const Fetch &fetch,
                 SessionSettings &settings)
{
    applyCredentials(record, config, settings);
    resolveTowerAddress(config, fetch, settings);
    applyEndpoints(config, settings);
}

Fetch plainFetch()
{
    return [](const QString &url) {
        return HttpGet::fetch(url, QString());
    };
}

void applyContainerUrl(const AppConfig &config, SessionSettings &settings)
{
    settings.ContainerUrl = config.value(AppConfig::Key::ContainerHost) +
                            QStringLiteral("/container?appkey=") + settings.AppKey;
}

QString windowCaption(const QString &productTitle, const QString &versionText)
{
    return productTitle + QStringLiteral(" V") + versionText.left(3);
}

} // namespace SessionSetup
