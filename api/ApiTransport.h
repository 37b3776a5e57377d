#pragma once

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>

struct ApiRequest;
class QNetworkReply;

// Sends signed API requests as form POSTs. One per pipeline engine; the engine replaces it
// after a transport failure so that no broken connection is reused. Redirects are never
// followed: the signed form goes to the configured address or nowhere.
class ApiTransport final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApiTransport)

public:
    explicit ApiTransport(QObject *parent = nullptr);

    // Kept: the request may go over a connection kept alive from an earlier one. Qt then
    // resends it by itself when that connection is reset before an answer byte arrives, so a
    // write that must never be executed twice goes Alone: on a connection of its own, closed
    // after its answer.
    enum class Connection { Kept, Alone };

    // Starts the POST and returns at once. The reply is owned by this transport until the
    // caller, in its `finished` handler, calls deleteLater() on it.
    QNetworkReply *post(const ApiRequest &request, int transferTimeoutMs,
                        Connection connection = Connection::Kept);

    // The HTTP request for `request`: URL, Referer, user agent, form content type, time-out.
    static QNetworkRequest networkRequest(const ApiRequest &request, int transferTimeoutMs);
    static QByteArray userAgent();

    // For a reply that answered with a redirect (3xx): a text naming the status and the
    // address it pointed to. Empty for any other reply.
    static QString redirectFailure(const QNetworkReply &reply);

private:
    QNetworkAccessManager m_manager;
};
