#pragma once

#include "session/CredentialStore.h"
#include "session/SessionSettings.h"

#include <functional>
#include <optional>

class AppConfig;
class QUrl;

// How the session settings follow from the stored credentials and the configured endpoints.
namespace SessionSetup {

// A plain GET (HttpGet::lookupFetch on the network floor): the page's text, or nothing when
// the fetch failed.
using Fetch = std::function<std::optional<QString>(const QString &url)>;

// Credentials: custom ones (the secret trimmed), else built-in pair 1 or 2 by `selectKey`
// (any other value leaves both empty); tower and retry options.
void applyCredentials(const CredentialRecord &record, const AppConfig &config,
                      SessionSettings &settings);

// When the tower address is the lookup address, asks the lookup page (over HTTPS unless it is
// on this machine) for the current one; a failed fetch, or an answer that is no HOST[:PORT]
// of at most 64 characters, gives the fallback address; a page without the markers keeps it.
void resolveTowerAddress(const AppConfig &config, const Fetch &fetch, SessionSettings &settings);

// Loopback addresses and names under "localhost" (the sandbox), where plain HTTP is fine.
bool isLocalAddress(const QUrl &url);

// A tower address as the settings take it: HOST or HOST:PORT, at most 64 characters.
bool isTowerAddress(const QString &address);

// Whether the user let the stored tower address carry the session key over plain HTTP: the
// settings file names exactly that address. A looked-up address never qualifies.
bool towerAllowsPlainHttp(const AppConfig &config, const QString &storedTowerAddress);

// "https://" + the tower address, or "http://" when it is on this machine or the user let it
// carry the session key unencrypted; empty when the address is no tower address.
QString towerOrigin(const SessionSettings &settings);

// Whether this run talks to a marketplace on this machine (the sandbox): nothing else is
// asked then.
bool isSandboxRun(const AppConfig &config);

// ApiUrl and ApiReferer for the gateway or the tower relay. A gateway configured with plain
// HTTP is reached over HTTPS unless it is on this machine; so is the tower, unless the user
// allowed plain HTTP for it. A tower address that is no HOST[:PORT] leaves both empty, so
// nothing is sent.
void applyEndpoints(const AppConfig &config, SessionSettings &settings);

// Credentials, the tower address and the endpoints from the stored settings: what start-up
// and the credential dialog's OK do.
void applyStored(const CredentialRecord &record, const AppConfig &config, const Fetch &fetch,
                 SessionSettings &settings);

// The authorisation container page for the current App Key.
void applyContainerUrl(const AppConfig &config, SessionSettings &settings);

// The caption suffix: " V" + the first three characters of the version text.
QString windowCaption(const QString &productTitle, const QString &versionText);

} // namespace SessionSetup
