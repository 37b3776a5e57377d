#pragma once

#include "sandbox/SandboxState.h"

#include <QByteArray>
#include <QString>

// Reads a sandbox seed (the JSON format described in sandbox/README.md) into a state.
// Returns false and sets *error (naming the offending entry) when the seed is not valid;
// the state is then left untouched.
namespace SeedReader {

bool read(const QByteArray &json, SandboxState *state, QString *error);

} // namespace SeedReader
