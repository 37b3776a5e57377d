#pragma once

#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// A plain GET that waits for its answer while the window keeps painting.
namespace HttpGet {

constexpr int kDefaultReadTimeoutMs = 3500;
// However the server trickles, a fetch ends within this time.
constexpr int kDefaultDeadlineMs = 20000;
// A page, a lookup or a tips file is far below this; a larger body is refused unread.
constexpr qint64 kDefaultMaxBytes = 8 * 1024 * 1024;

struct Limits
{
    int readTimeoutMs = kDefaultReadTimeoutMs; // no byte for this long ends the fetch
    int deadlineMs = kDefaultDeadlineMs;       // the whole fetch, redirects included
    qint64 maxBytes = kDefaultMaxBytes;        // the body, as announced or as received
};

struct Reply
{
    enum class Failure {
        None,
        Network,  // no connection, an HTTP error status, an idle time-out
        Deadline, // the whole fetch took longer than its deadline
        TooLarge, // the body is larger than the limit
    };
    Failure failure = Failure::None;
    QString text;  // the body as text when ok
    QString error; // why it failed, with the address on a second line

    bool ok() const { return failure == Failure::None; }
};

// Requests the complete address, following redirects that do not go from HTTPS to HTTP.
// Never throws. `manager` may be null: a private one is used then.
Reply get(const QString &url, QNetworkAccessManager *manager = nullptr, const Limits &limits = {});

// The session setup's fetch of the address lookup: the text of a GET of `url` with an empty
// query ("?") appended, nothing when it fails.
std::function<std::optional<QString>(const QString &url)> lookupFetch();

// A reply body as text: GBK when the content type says so, UTF-8 otherwise.
QString bodyText(const QByteArray &body, const QString &contentType);

// Returns after `ms` milliseconds, handling events all the while.
void wait(int ms);

} // namespace HttpGet
