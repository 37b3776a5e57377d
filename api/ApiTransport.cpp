#include "api/ApiTransport.h"

#include "api/RequestBuilder.h"

#include <QNetworkReply>
#include <QUrl>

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

QNetworkReply *ApiTransport::post(const ApiRequest &request, int transferTimeoutMs)
{
    return m_manager.post(networkRequest(request, transferTimeoutMs), request.body);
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
