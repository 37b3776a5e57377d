/*
 * Maps each Key to an INI entry name and a built-in default through a table indexed by the key's
 * position. Reading puts this run's overrides ahead of the file and the file ahead of the default,
 * and replaces malformed tower addresses with their defaults. Writing and resetting change the
 * file alone, never the overrides, so an override keeps winning for the rest of the run.
 */
#include "store/AppConfig.h"

namespace {
// Both members point at literals in the table below. An empty default yields an empty string,
// which some keys treat as "not set".
struct Entry
{
    const char *name;
    const char *defaultValue;
};

// The built-in credential pairs are the sandbox marketplace's demo applications: a new user
// can try everything locally; real credentials go in through the credential dialog.
constexpr Entry kEntries[] = {
    {"gateway/url", "https://eco.taobao.com/router/rest"},
    {"gateway/container", "https://container.open.taobao.com"},
    {"tower/lookupAddress", "tower.quillon.example.com"},
    {"tower/fallbackAddress", "203.0.113.80"},
    {"tower/lookupHost", "http://tower.quillon.example.com"},
    {"credentials/pair1AppKey", "21800001"},
    {"credentials/pair1AppSecret", "5f5c602be8d749222032b62b750166f6"},
    {"credentials/pair2AppKey", "21800002"},
    {"credentials/pair2AppSecret", "a4f496887fb0c0006b45e4cccde98991"},
    {"service/baseUrl", "http://www.quillon.example.com/"},
    {"service/webSite", "http://www.quillon.example.com"},
    {"links/openPlatform", "https://open.taobao.com"},
    {"links/towerService", "https://jst.open.taobao.com"},
    {"service/supportEmail", "support@quillon.example.com"},
    {"market/host", "https://item.taobao.com"},
    {"market/mallItemHost", "https://detail.tmall.com"},
    {"market/shopDomain", "taobao.com"},
    {"market/mallShopDomain", "tmall.com"},
    {"api/requestDeadlineSeconds", "60"},
    {"login/loginHost", "https://login.taobao.com"},
    {"login/openPlatformContainerHost", "https://container.api.taobao.com"},
    {"login/authorisationHost", "https://oauth.taobao.com"},
    {"upload/skuBatchLimit", "20"},
    {"upload/saleSafeWrites", "on"},
    {"api/limitWaitSeconds", "120"},
    {"tower/plainHttpAddress", ""},
    {"sandbox/accounts", ""},
    {"api/readBatch", ""},
};
// The table is read by position, so its rows must follow the Key order one for one. This check
// catches a row added or removed without a matching key, since Count is the last enumerator.
static_assert(std::size(kEntries) == size_t(AppConfig::Key::Count));
} // namespace

AppConfig::AppConfig(const QString &iniPath)
    : m_settings(iniPath, QSettings::IniFormat)
{
}

QString AppConfig::name(Key key)
{
    return QString::fromLatin1(kEntries[int(key)].name);
}

QString AppConfig::defaultValue(Key key)
{
    return QString::fromLatin1(kEntries[int(key)].defaultValue);
}

bool AppConfig::isHostAddress(const QString &text)
{
    // Only the first colon splits host from port, so "h:1:2" puts "1:2" in the port and fails its
    // digit test. A text starting with a colon, such as ":80", leaves an empty host and is
    // refused.
    const qsizetype colon = text.indexOf(u':');
    const QStringView host = QStringView(text).left(colon < 0 ? text.size() : colon);
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'.' || u == u'-';
        if (!allowed)
            return false;
    }
    if (colon < 0)
        return true;
    const QStringView port = QStringView(text).mid(colon + 1);
    // At most five digits are allowed before converting, so toInt cannot overflow. "0" and "70000"
    // still fail the range check below.
    if (port.isEmpty() || port.size() > 5)
        return false;
    for (const QChar c : port) {
        if (c < u'0' || c > u'9')
            return false;
    }
    const int number = port.toInt();
    return number >= 1 && number <= 65535;
}

QString AppConfig::value(Key key) const
{
    if (const auto it = m_overrides.constFind(key); it != m_overrides.constEnd())
        return *it;
    return fileValue(key);
}

QString AppConfig::fileValue(Key key) const
{
    // A key missing from the file yields its default, with no tower check needed for that path.
    const QString stored = m_settings.value(name(key), defaultValue(key)).toString();
    // A hand-edited tower address that is not a plain host[:port] is not used anywhere.
    if ((key == Key::TowerFallbackAddress || key == Key::TowerLookupAddress) &&
        !isHostAddress(stored))
        return defaultValue(key);
    // Values are returned as stored, untrimmed.
    return stored;
}

void AppConfig::setValue(Key key, const QString &value)
{
    // QSettings may hold the change in memory until sync() or destruction.
    m_settings.setValue(name(key), value);
}

void AppConfig::resetValue(Key key)
{
    // Removes only the file entry: an override set for this run still takes precedence in value().
    m_settings.remove(name(key));
}

void AppConfig::setOverride(Key key, const QString &value)
{
    // Replaces an earlier override of the same key; no member removes one.
    m_overrides.insert(key, value);
}
