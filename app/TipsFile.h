#pragma once

#include <QString>

class QThread;

// The tips shown in the status bar: a GBK text file beside the executable whose first line
// is the scrolling caption and whose other lines, joined, are the hover text.
struct Tips
{
    QString caption;
    QString details; // "<BR>" turned into line breaks
};

namespace TipsFile {

// Empty tips when the file is missing or unreadable.
Tips read(const QString &path);

// Starts a background thread that waits 100 ms, fetches `url` (60 s read time-out) and, on
// success, rewrites the file with the reply as its only content. Errors are ignored. The
// thread deletes itself when done.
QThread *startRefresh(const QString &url, const QString &path);

} // namespace TipsFile
