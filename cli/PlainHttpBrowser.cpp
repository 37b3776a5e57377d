/*
 * Implements Browser with one plain GET per navigate through its own QNetworkAccessManager, and
 * keeps the URL, status and decoded body of the last finished reply. m_reply tracks the current
 * request, so the finish of a stopped or replaced reply is ignored. HTML requests and every
 * element operation answer on the next event-loop turn, and the element ones always answer false.
 */
#include "cli/PlainHttpBrowser.h"

#include "api/HttpGet.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

bool isLoopbackName(const QString &host)
{
    // The comparison ignores case, so "LocalHost" and "shop.localhost" both count.
    const QString lower = host.toLower();
    return lower == QLatin1String("localhost") || lower.endsWith(QLatin1String(".localhost"));
}

} // namespace

PlainHttpBrowser::PlainHttpBrowser(QObject *parent)
    : Browser(parent)
{
}

PlainHttpBrowser::~PlainHttpBrowser()
{
    stop();
}

void PlainHttpBrowser::navigate(const QUrl &url)
{
    stop();
    m_url = url;
    m_html.clear();
    m_status = 0;
    QUrl target = url;
    QByteArray host;
    if (isLoopbackName(url.host())) {
        host = url.host().toUtf8() + (url.port() > 0 ? ':' + QByteArray::number(url.port()) : "");
        target.setHost(QStringLiteral("127.0.0.1"));
    }
    QNetworkRequest request(target);
    // Redirects are followed only when they are not less safe, so an https page is not redirected
    // to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!host.isEmpty())
        request.setRawHeader("Host", host);
    request.setTransferTimeout(HttpGet::kDefaultReadTimeoutMs);
    QNetworkReply *reply = m_manager.get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleFinished(reply); });
    // A page comes whole or not at all: neither a trickle nor an endless body holds the run.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > HttpGet::kDefaultMaxBytes)
            reply->abort();
    });
    // An overall deadline on top of the transfer time-out; the reply is the timer's context, so
    // the timer goes away with the reply.
    QTimer::singleShot(HttpGet::kDefaultDeadlineMs, reply, [reply] { reply->abort(); });
}

void PlainHttpBrowser::handleFinished(QNetworkReply *reply)
{
    // Deleted later in every case, including replies that were stopped or replaced.
    reply->deleteLater();
    // A reply replaced by a newer navigate, or stopped, still finishes here, and its result must
    // not overwrite the current page.
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_html = HttpGet::bodyText(reply->readAll(),
                               reply->header(QNetworkRequest::ContentTypeHeader).toString());
    // The status and body are kept even when the reply has an error, so a failed page still hands
    // over whatever body arrived.
    emit documentCompleted(reply->error() == QNetworkReply::NoError);
}

void PlainHttpBrowser::stop()
{
    // The aborted reply still finishes, and is deleted there.
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->abort();
    }
}

void PlainHttpBrowser::requestDocumentHtml(std::function<void(const QString &)> receiver)
{
    // The HTML is delivered on a later turn, and m_html is read when the timer fires, not when it
    // is asked for.
    QTimer::singleShot(0, this, [this, receiver = std::move(receiver)] { receiver(m_html); });
}

void PlainHttpBrowser::requestBodyHtml(std::function<void(const QString &)> receiver)
{
    // No document is parsed, so the body is the whole text.
    requestDocumentHtml(std::move(receiver));
}

void PlainHttpBrowser::notFound(ElementResult done)
{
    QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
}

void PlainHttpBrowser::elementExists(const QString &, ElementResult done)
{
    notFound(std::move(done));
}

void PlainHttpBrowser::setElementValue(const QString &, const QString &, ElementResult done)
{
    notFound(std::move(done));
}

void PlainHttpBrowser::setElementAttribute(const QString &, const QString &, const QString &,
                                           ElementResult done)
{
    notFound(std::move(done));
}

void PlainHttpBrowser::clickElement(const QString &, ElementResult done)
{
    notFound(std::move(done));
}
