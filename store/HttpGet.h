#pragma once

#include <QString>

class QNetworkAccessManager;

// A plain GET that waits for its answer while the window keeps handling events.
namespace HttpGet {

constexpr int kDefaultReadTimeoutMs = 3500;

// Requests url + "?" + query (the "?" even for an empty query), following redirects. Returns
// the reply body as text; a failure never throws and gives "error2:" + the error message +
// a line break + the URL. `manager` may be null: a private one is used then.
QString fetch(const QString &url, const QString &query, QNetworkAccessManager *manager = nullptr,
              int readTimeoutMs = kDefaultReadTimeoutMs);

// The same for a complete address, without the added "?".
QString fetchUrl(const QString &url, QNetworkAccessManager *manager = nullptr,
                 int readTimeoutMs = kDefaultReadTimeoutMs);

bool isError(const QString &answer);

// A reply body as text: GBK when the content type says so, UTF-8 otherwise.
QString bodyText(const QByteArray &body, const QString &contentType);

// Returns after `ms` milliseconds, handling events all the while.
void wait(int ms);

} // namespace HttpGet
