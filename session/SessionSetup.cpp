/*
 * Turns a stored CredentialRecord and the AppConfig values into the API fields of SessionSettings.
 * applyStored runs three steps in order: credentials and tower options, then an optional lookup of
 * the tower address through the injected Fetch, then the endpoint URLs built from whichever
 * address is left. Each step reads what the step before wrote, so applyEndpoints called alone uses
 * whatever TowerAddress and TowerPlainHttp already hold. The address helpers decide where plain
 * HTTP is kept: only for hosts on this machine, or for a tower address that the settings file
 * names exactly.
 */
#include "session/SessionSetup.h"

#include "store/AppConfig.h"
#include "store/TextHelpers.h"

#include <QHostAddress>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace SessionSetup {

namespace {
// The tower address field of the credential dialog holds at most this many characters.
constexpr qsizetype kTowerAddressLength = 64;
} // namespace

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
    settings.TowerAddress = Text::trimmed(record.towerAddress);
    // Computed from the record's address before any lookup replaces TowerAddress, so a stored
    // lookup address gives false here and the looked-up address later inherits that false.
    settings.TowerPlainHttp = towerAllowsPlainHttp(config, record.towerAddress);
}

void resolveTowerAddress(const AppConfig &config, const Fetch &fetch, SessionSettings &settings)
{
    // The comparison is exact: only a TowerAddress equal to the configured lookup address triggers
    // a fetch, and any other address is left for applyEndpoints to check.
    if (settings.TowerAddress != config.value(AppConfig::Key::TowerLookupAddress))
        return;
    // The answer decides where the session key goes: it is asked over HTTPS.
    QUrl page(config.value(AppConfig::Key::TowerLookupHost) + QStringLiteral("/remoteip.htm"));
    if (!isLocalAddress(page) && page.scheme() == QLatin1String("http"))
        page.setScheme(QStringLiteral("https"));
    const std::optional<QString> text = fetch(page.toString());
    if (!text) {
        settings.TowerAddress = config.value(AppConfig::Key::TowerFallbackAddress);
        return;
    }
    const QString address = Text::trimmed(
        Text::between(*text, QStringLiteral("<remoteip>"), QStringLiteral("</remoteip>")));
    // No markers, or only blanks between them, leave TowerAddress as the lookup address itself;
    // applyEndpoints then builds the origin from it only if isTowerAddress accepts it.
    if (address.isEmpty())
        return;
    settings.TowerAddress =
        isTowerAddress(address) ? address : config.value(AppConfig::Key::TowerFallbackAddress);
}

bool isTowerAddress(const QString &address)
{
    // The length limit is checked first, so an overlong text never reaches the host parser.
    return address.size() <= kTowerAddressLength && AppConfig::isHostAddress(address);
}

bool towerAllowsPlainHttp(const AppConfig &config, const QString &storedTowerAddress)
{
    const QString allowed = Text::trimmed(config.value(AppConfig::Key::TowerPlainHttpAddress));
    const QString stored = Text::trimmed(storedTowerAddress);
    // An empty or blank setting never allows plain HTTP, even for a blank stored address.
    return !allowed.isEmpty() && allowed == stored &&
           stored != config.value(AppConfig::Key::TowerLookupAddress);
}

QString towerOrigin(const SessionSettings &settings)
{
    if (!isTowerAddress(settings.TowerAddress))
        return {};
    const bool plain =
        settings.TowerPlainHttp || isLocalAddress(QUrl(u"http://"_s + settings.TowerAddress));
    return (plain ? u"http://"_s : u"https://"_s) + settings.TowerAddress;
}

bool isSandboxRun(const AppConfig &config)
{
    return isLocalAddress(QUrl(config.value(AppConfig::Key::GatewayUrl)));
}

bool isLocalAddress(const QUrl &url)
{
    // Names under "localhost" never leave the machine (the sandbox's shops live there).
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) ||
           QHostAddress(host).isLoopback();
}

void applyEndpoints(const AppConfig &config, SessionSettings &settings)
{
    if (settings.UseTower) {
        const QString origin = towerOrigin(settings);
        // An empty origin leaves ApiUrl and ApiReferer empty instead of pointing at a path with no
        // host.
        settings.ApiUrl = origin.isEmpty() ? QString() : origin + u"/openapi/getdata.aspx"_s;
        settings.ApiReferer = origin;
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
    // The order matters: resolveTowerAddress compares the TowerAddress that applyCredentials just
    // wrote, and applyEndpoints reads the address the lookup left.
    applyCredentials(record, config, settings);
    resolveTowerAddress(config, fetch, settings);
    applyEndpoints(config, settings);
}

void applyContainerUrl(const AppConfig &config, SessionSettings &settings)
{
    // The App Key is read from the settings, so applyCredentials must already have run for the
    // chosen pair.
    settings.ContainerUrl = config.value(AppConfig::Key::ContainerHost) +
                            QStringLiteral("/container?appkey=") + settings.AppKey;
}

QString windowCaption(const QString &productTitle, const QString &versionText)
{
    // For example, "Tool" and "3.15.2" give "Tool V3.1".
    return productTitle + QStringLiteral(" V") + versionText.left(3);
}

} // namespace SessionSetup
