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

} // namespace SandboxAddresses
