/*
 * Performs a GET that looks blocking by running a local event loop that ignores user input, with
 * three independent stops: the transfer timeout for an idle link, a single-shot deadline timer,
 * and size checks on the announced and the received length. The first stop to fire records its
 * failure and aborts the reply, which finishes it and ends the loop. The reply is then classified
 * into text or an error carrying the address. lookupFetch and wait are built on the same loop.
 */
#include "api/HttpGet.h"

#include "store/Gbk.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace HttpGet {

Reply get(const QString &requestUrl, QNetworkAccessManager *manager, const Limits &limits)
{
    // Used only when the caller passes none; it lives in this frame.
    QNetworkAccessManager ownManager;
    QNetworkAccessManager *nam = manager ? manager : &ownManager;

    QNetworkRequest request{QUrl(requestUrl)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(limits.readTimeoutMs);
    QNetworkReply *reply = nam->get(request);
    Reply result;
    // Only the first failure is kept, so the abort's own network error does not overwrite TooLarge
    // or Deadline.
    const auto stop = [&result, reply](Reply::Failure failure) {
        if (result.failure == Reply::Failure::None)
            result.failure = failure;
        reply->abort();
    };
    // Refused as soon as the announced length or the bytes received pass the limit.
    const QMetaObject::Connection announced =
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&, reply] {
            // A missing Content-Length reads as 0 and never stops the fetch here; the progress
            // check below still bounds it.
            if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > limits.maxBytes)
                stop(Reply::Failure::TooLarge);
        });
    const QMetaObject::Connection received =
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 bytes, qint64) {
            if (bytes > limits.maxBytes)
                stop(Reply::Failure::TooLarge);
        });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] { stop(Reply::Failure::Deadline); });
    deadline.start(limits.deadlineMs);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply already finished would never emit `finished` again, and the loop would never quit.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The handlers refer to this frame.
    QObject::disconnect(announced);
    QObject::disconnect(received);
    reply->deleteLater();

    // The classification as Network applies only when no stop fired first, since an aborted reply
    // also reports an error.
    if (result.failure == Reply::Failure::None && reply->error() != QNetworkReply::NoError)
        result.failure = Reply::Failure::Network;
    switch (result.failure) {
    case Reply::Failure::None:
        result.text = bodyText(reply->readAll(),
                               reply->header(QNetworkRequest::ContentTypeHeader).toString());
        return result;
    case Reply::Failure::Network:
        result.error = reply->errorString();
        break;
    case Reply::Failure::Deadline:
        // With the default 20000 ms this reads "within 20 s".
        result.error = u"no complete answer within %1 s"_s.arg(limits.deadlineMs / 1000.0);
        break;
    case Reply::Failure::TooLarge:
        result.error = u"the answer is larger than %1 bytes"_s.arg(limits.maxBytes);
        break;
    }
    result.error += u"\r\n"_s + requestUrl;
    return result;
}

std::function<std::optional<QString>(const QString &url)> lookupFetch()
{
    return [](const QString &url) -> std::optional<QString> {
        Reply reply = get(url + u'?');
        if (!reply.ok())
            return std::nullopt;
        return reply.text;
    };
}

QString bodyText(const QByteArray &body, const QString &contentType)
{
    // Charset names are matched case-insensitively, and GB2312 is decoded as GBK. A missing
    // content type falls back to UTF-8.
    if (contentType.contains(u"gbk", Qt::CaseInsensitive) ||
        contentType.contains(u"gb2312", Qt::CaseInsensitive)) {
        return Gbk::toUnicode(body);
    }
    return QString::fromUtf8(body);
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // Unlike get, this loop does not exclude user input.
    loop.exec();
}

} // namespace HttpGet
