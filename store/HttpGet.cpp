/*
 * Performs GETs that return their body directly by running a local event loop until the reply
 * finishes. fetch appends the query and hands off to fetchUrl. fetchUrl either decodes the body by
 * its content type through bodyText or returns an "error2:" text that isError recognises. wait
 * runs a loop of its own until a timer ends it.
 */
#include "store/HttpGet.h"

#include "store/Gbk.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace HttpGet {

QString fetch(const QString &url, const QString &query, QNetworkAccessManager *manager,
              int readTimeoutMs)
{
    return fetchUrl(url + u'?' + query, manager, readTimeoutMs);
}

QString fetchUrl(const QString &requestUrl, QNetworkAccessManager *manager, int readTimeoutMs)
{
    // This manager is created on every call but used only when the caller passes none.
    QNetworkAccessManager ownManager;
    QNetworkAccessManager *nam = manager ? manager : &ownManager;

    QNetworkRequest request{QUrl(requestUrl)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // The request is cancelled when no data moves for this many milliseconds, and it then ends as
    // an error.
    request.setTransferTimeout(readTimeoutMs);
    QNetworkReply *reply = nam->get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // User input is held back while waiting, so a click cannot start another request meanwhile;
    // other events, timers included, still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // deleteLater only queues the deletion, so the reply can still be read below.
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError)
        return QStringLiteral("error2:") + reply->errorString() + u"\r\n"_s + requestUrl;
    return bodyText(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString());
}

QString bodyText(const QByteArray &body, const QString &contentType)
{
    // "text/html; charset=GBK" or a type naming gb2312 decodes as GBK; any other type, or none,
    // decodes as UTF-8.
    if (contentType.contains(u"gbk", Qt::CaseInsensitive) ||
        contentType.contains(u"gb2312", Qt::CaseInsensitive)) {
        return Gbk::toUnicode(body);
    }
    return QString::fromUtf8(body);
}

bool isError(const QString &answer)
{
    return answer.startsWith(u"error2:");
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace HttpGet
