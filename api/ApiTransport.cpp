#include "api/ApiTransport.h"

#include "api/RequestBuilder.h"

#include <QIODevice>

#include <cstring>
#include <QNetworkReply>
#include <QUrl>

namespace {

// A request body that can be read once. Qt resends a POST by itself when the connection is
// reset before an answer byte, after rewinding its body; this one refuses to rewind once read,
// so the request fails instead of going out twice. (Not a QBuffer: Qt copies those.)
class OneShotBody final : public QIODevice
{
public:
    OneShotBody(const QByteArray &data, QObject *parent)
        : QIODevice(parent)
        , m_data(data)
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return m_data.size(); }
    bool reset() override { return pos() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_data.size() - pos());
        if (count <= 0)
            return -1;
        memcpy(data, m_data.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
};

} // namespace

ApiTransport::ApiTransport(QObject *parent)
    : QObject(parent)
{
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QByteArray ApiTransport::userAgent()
{
    // The gateway and the relay have always seen this agent from us; keep it.
    return QByteArrayLiteral("Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0; "
                             "SLCC2; .NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; "
                             "Media Center PC 6.0; .NET4.0C; Tablet PC 2.0)");
}

QNetworkRequest ApiTransport::networkRequest(const ApiRequest &request, int transferTimeoutMs)
{
    QNetworkRequest networkRequest{QUrl(request.url)};
    networkRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                             QByteArrayLiteral("application/x-www-form-urlencoded"));
    networkRequest.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    networkRequest.setRawHeader(QByteArrayLiteral("Referer"), request.referer.toUtf8());
    networkRequest.setTransferTimeout(transferTimeoutMs);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    return networkRequest;
}

QNetworkReply *ApiTransport::post(const ApiRequest &request, int transferTimeoutMs,
                                  Connection connection)
{
    QNetworkRequest networkRequest = ApiTransport::networkRequest(request, transferTimeoutMs);
    if (connection == Connection::Kept)
        return m_manager.post(networkRequest, request.body);

    // A manager of its own has no connection to reuse, and "close" keeps the server from
    // offering one for later; the manager goes with the reply.
    auto *manager = new QNetworkAccessManager(this);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    auto *body = new OneShotBody(request.body, manager);
    QNetworkReply *reply = manager->post(networkRequest, body);
    connect(reply, &QObject::destroyed, manager, &QObject::deleteLater);
    return reply;
}

QString ApiTransport::redirectFailure(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 300 || status > 399)
        return {};
    const QString location = QString::fromUtf8(reply.rawHeader(QByteArrayLiteral("Location")));
    return QStringLiteral("the server answered HTTP %1 with a redirect to \"%2\"; API requests "
                          "do not follow redirects")
        .arg(status)
        .arg(location);
}
