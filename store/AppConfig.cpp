#include "store/AppConfig.h"

namespace {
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
    {"credentials/pair1AppSecret", "5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e"},
    {"credentials/pair2AppKey", "21800002"},
    {"credentials/pair2AppSecret", "a4c8e2f6b0d4a8c2e6f0b4d8a2c6e0f4"},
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
};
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

QString AppConfig::value(Key key) const
{
    if (const auto it = m_overrides.constFind(key); it != m_overrides.constEnd())
        return *it;
    return fileValue(key);
}

QString AppConfig::fileValue(Key key) const
{
    return m_settings.value(name(key), defaultValue(key)).toString();
}

void AppConfig::setValue(Key key, const QString &value)
{
    m_settings.setValue(name(key), value);
}

void AppConfig::setOverride(Key key, const QString &value)
{
    m_overrides.insert(key, value);
}
