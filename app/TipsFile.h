#pragma once

#include <memory>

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

} // namespace TipsFile

// A background thread that waits 100 ms, fetches `url` (60 s read time-out) and, on success,
// rewrites the tips file with the reply as its only content. Errors are ignored, and so is an
// answer larger than kMaxBytes: it is dropped unread and the file keeps its content. Destroying
// the refresh aborts a fetch under way and waits for the thread, so the program can quit at
// any moment without pulling Qt's globals from under it.
class TipsRefresh final
{
public:
    TipsRefresh(const QString &url, const QString &path);
    ~TipsRefresh();
    TipsRefresh(const TipsRefresh &) = delete;
    TipsRefresh &operator=(const TipsRefresh &) = delete;

    bool isFinished() const;

    // A caption and its hover text; far more is no tips file.
    static constexpr qint64 kMaxBytes = 64 * 1024;

private:
    std::unique_ptr<QThread> m_thread;
};
