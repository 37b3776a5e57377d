#pragma once

#include "session/CredentialStore.h"
#include "session/SessionSettings.h"

#include <functional>

class AppConfig;
class QUrl;

// How the session settings follow from the stored credentials and the configured endpoints.
namespace SessionSetup {

// A plain GET as HttpGet::fetch does it: the answer, or "error2:..." on failure.
using Fetch = std::function<QString(const QString &url)>;

// Credentials: custom ones (the secret trimmed), else built-in pair 1 or 2 by `selectKey`
// (any other value leaves both empty); tower and retry options.
void applyCredentials(const CredentialRecord &record, const AppConfig &config,
                      SessionSettings &settings);

// When the tower address is the lookup address, asks the lookup page for the current one;
// a failed fetch gives the fallback address, a page without the markers keeps it.
void resolveTowerAddress(const AppConfig &config, const Fetch &fetch, SessionSettings &settings);

// Loopback addresses (the sandbox), where plain HTTP is fine.
bool isLocalAddress(const QUrl &url);

// ApiUrl and ApiReferer for the gateway or the tower relay. A gateway configured with plain
// HTTP is reached over HTTPS unless it is on this machine.
void applyEndpoints(const AppConfig &config, SessionSettings &settings);

// Credentials, the tower address and the endpoints from the stored settings: what start-up
// and the credential dialog's OK do.
void applyStored(const CredentialRecord &record, const AppConfig &config, const Fetch &fetch,
                 SessionSettings &settings);

// The plain GET of the address lookup.
Fetch plainFetch();

// The authorisation container page for the current App Key.
void applyContainerUrl(const AppConfig &config, SessionSettings &settings);

// The caption suffix: " V" + the first three characters of the version text.
QString windowCaption(const QString &productTitle, const QString &versionText);

} // namespace SessionSetup
