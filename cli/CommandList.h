#pragma once

#include <QString>

// The overview `stocksync --help` prints: every command with one line, grouped in the order
// a user meets them.
namespace CommandList {

QString overview();

} // namespace CommandList
