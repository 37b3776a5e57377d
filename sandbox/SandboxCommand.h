#pragma once

#include <QStringList>

// `stocksync sandbox [--port N] [--seed FILE]`: serves the sandbox marketplace on 127.0.0.1
// until SIGINT or SIGTERM. `arguments` are those after "sandbox". Needs a QCoreApplication
// (no display). When listening it prints exactly one line to stdout:
//   sandbox listening on http://127.0.0.1:PORT app_key=KEY app_secret=SECRET
// Returns 0 after a clean stop, 1 when the seed or the port fails, 2 for bad usage.
int runSandboxCommand(const QStringList &arguments);
