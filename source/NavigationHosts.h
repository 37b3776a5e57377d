#pragma once

#include <QStringList>

class AppConfig;
class QUrl;

// The hosts whose pages the embedded browser may open as its document: the marketplace's
// item, login, container and authorisation hosts as the settings name them, and every name
// under its shop domains. While this run or the settings point at the sandbox, these are the
// sandbox's, so nothing else is reached.
class NavigationHosts final
{
public:
    NavigationHosts() = default;
    NavigationHosts(QStringList hosts, QStringList domains);
    static NavigationHosts fromConfig(const AppConfig &config);

    // Only http and https addresses of the hosts, and "about:blank".
    bool allows(const QUrl &url) const;

private:
    QStringList m_hosts;   // exact host names, lower case
    QStringList m_domains; // a domain and every name under it, lower case
};
