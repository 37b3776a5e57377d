#pragma once

#include <QStringList>

class QUrl;

// The clipboard and browser half of the lists' copy commands (the layout is ListExport's).
namespace ListClipboard {

// Puts the values in the clipboard layout on the clipboard as plain text; leaves the
// clipboard unchanged when that text is empty. True when something was copied.
bool copy(const QStringList &values);

// Opens a web page in the system's browser; other schemes (programs, local files) are
// refused, since list values come from outside.
bool openWebPage(const QUrl &url);

} // namespace ListClipboard
