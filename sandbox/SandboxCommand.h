#pragma once

#include <functional>

#include <QStringList>

class SandboxServer;

// `stocksync sandbox [--port N] [--seed FILE]`: serves the sandbox marketplace on 127.0.0.1
// until SIGINT or SIGTERM. `arguments` are those after "sandbox". Needs a QCoreApplication
// (no display). When listening it prints exactly one line to stdout:
//   sandbox listening on http://127.0.0.1:PORT app_key=KEY app_secret=SECRET
// and on stderr what a newcomer needs to try it (the demo seller's account, password and
// session key, the supplier's shop address, the own shop) and the command that points the
// data folder `dataDir` at it (a placeholder when empty). Without --port,
// `listenWithoutPort` (when given) chooses the port, e.g. the one remembered for the data
// folder; it returns the port listened on, 0 on failure.
// Returns 0 after a clean stop, 1 when the seed or the port fails, 2 for bad usage.
int runSandboxCommand(const QStringList &arguments,
                      const std::function<quint16(SandboxServer &)> &listenWithoutPort = {},
                      const QString &dataDir = {});
