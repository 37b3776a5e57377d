#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <QVariant>

// Settings the program keeps outside the database: hosts, endpoints, the built-in
// credential pairs and the API request deadline. One INI file beside the database; every
// key has its default here.
class AppConfig final
{
public:
    enum class Key {
        GatewayUrl,    // marketplace REST gateway, "/router/rest" included
        ContainerHost, // authorisation container page host (scheme included)
        TowerLookupAddress,
        TowerFallbackAddress,
        TowerLookupHost, // host of the address-lookup page "/remoteip.htm"
        Pair1AppKey,
        Pair1AppSecret,
        Pair2AppKey,
        Pair2AppSecret,
        ServiceBaseUrl, // base URL of the maker's service pages (tips), ends in "/"
        WebSite,        // the maker's web site (help lives under "/helpFerrow")
        OpenPlatformSite,
        TowerServiceSite,
        SupportEmail,
        MarketHost,                // item pages and shop pages, scheme included
        MallItemHost,              // the mall's item pages, scheme included
        ShopDomain,                // domain under which ordinary shops have their addresses
        MallShopDomain,            // the same for mall shops
        ApiRequestDeadlineSeconds, // an API request gets its whole reply within this time
        LoginHost,                 // host of the member login page, scheme included
        OpenPlatformContainerHost, // the two further hosts whose "/container" pages the login
        AuthorisationHost,         // recognises, scheme included
        SkuBatchLimit,             // SKUs of one item per stock write; "off" or 0: one per SKU
        SaleSafeWrites,   // "on": a full stock write keeps a sale made since the comparison
        LimitWaitSeconds, // a call-limit ban up to this long is waited out (command line, plan)
        TowerPlainHttpAddress, // the one tower address the user let carry the session key over
                               // plain HTTP; empty: every tower is reached over HTTPS
        SandboxAccounts, // accounts added while the login page was on this machine, one a line
        ReadBatch,       // item IDs per SKU read (`config set read-batch`); empty: ReadBatch's
                         // default
        Count
    };

    explicit AppConfig(const QString &iniPath);

    QString value(Key key) const;
    // The value of the settings file (or the default), whatever this run overrides.
    QString fileValue(Key key) const;
    void setValue(Key key, const QString &value);
    // A value for this run only, never written to the file (the sandbox's addresses).
    void setOverride(Key key, const QString &value);
    // Drops the key from the settings file: its default holds again.
    void resetValue(Key key);
    static QString name(Key key);
    static QString defaultValue(Key key);
    // "host" or "host:port": ASCII letters, digits, dots and hyphens, port 1 to 65535. The
    // tower addresses must look like this, as they end up in URLs and in a column default.
    static bool isHostAddress(const QString &text);
    QString filePath() const { return m_settings.fileName(); }
    void sync() { m_settings.sync(); }

private:
    mutable QSettings m_settings;
    QHash<Key, QString> m_overrides;
};
