#pragma once

#include <QString>

class AppConfig;
class SandboxServer;

// Points every marketplace address of the settings at the sandbox marketplace: the gateway,
// the login, container, item and shop pages, the tower look-up, and the built-in credential
// pair 1 (the seed's first application).
namespace SandboxAddresses {

enum class Keep {
    ThisRun, // overrides for this run; the settings file keeps the user's own values
    InFile,  // written to the settings file (a folder that belongs to the sandbox, as the demo's)
};

void apply(AppConfig &config, const SandboxServer &sandbox, Keep keep);
// The same for a sandbox found at `baseUrl` ("http://127.0.0.1:PORT"), whose first
// application has the given pair.
void apply(AppConfig &config, const QString &baseUrl, const QString &appKey,
           const QString &appSecret, Keep keep);

// Whether the settings file points a page address (login, container, item, shop, tower
// look-up, service) at this machine, as `config set sandbox` leaves it.
bool pagesInFile(const AppConfig &config);
// The way back: drops the addresses and the credential pair `apply` writes from the settings
// file, so the marketplace's own hold again; the gateway too when `gatewayToo`. The accounts
// remembered as the sandbox's are forgotten.
void restoreMarketplace(AppConfig &config, bool gatewayToo);
// Remembers an account added while the folder's login page is on this machine as one made
// for the sandbox: only such an account's password is filled into a page there.
void rememberAccount(AppConfig &config, const QString &account);

} // namespace SandboxAddresses
