#pragma once

#include <functional>

#include <QString>

// The sandbox marketplace listens on the same loopback port at every start from one data
// folder, so item addresses saved while trying it keep pointing at it.
namespace SandboxPort {

// The settings file key that remembers the port.
QString settingsKey();

// Tries `listen` (port → the port listened on, 0 on failure) on the port remembered in the
// INI file `iniPath`, then on a free one (port 0), and remembers the port that worked.
// Returns 0 when neither worked.
quint16 listenOnRememberedPort(const QString &iniPath,
                               const std::function<quint16(quint16 port)> &listen);

} // namespace SandboxPort
