/*
 * Shows a remaining-quota text fetched from a URL as a clickable label. refresh drops any pending
 * request and starts one GET, and handleReply puts the answer into the text, or hides the box on a
 * failed request. Both outcomes emit refreshed.
 */
#include "app/QuotaBox.h"

#include "api/DebugLog.h"
#include "app/ServiceCommands.h"
#include "api/HttpGet.h"

#include <QMouseEvent>
#include <QNetworkReply>
#include <QUrl>

using namespace Qt::StringLiterals;

QuotaBox::QuotaBox(DebugLog *log, QWidget *parent)
    : QLabel(parent)
    , m_log(log)
{
    setObjectName(u"_PanelFlow"_s);
    // The answer comes from a server: it must never be read as markup.
    setTextFormat(Qt::PlainText);
    setStyleSheet(u"QLabel { color: red; background: rgb(255,251,225); "
                  "border: 1px solid red; padding: 2px; }"_s);
    setCursor(Qt::PointingHandCursor);
    hide();
}

QuotaBox::~QuotaBox()
{
    dropReply();
}

void QuotaBox::refresh(const QString &url)
{
    // Only one request is pending at a time, so an older answer can never overwrite a newer one.
    dropReply();
    if (url.isEmpty()) {
        hide();
        return;
    }
    setText(u"Loading..."_s);
    show();
    if (m_log && m_log->isVisible())
        m_log->append(url);
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kReadTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network.get(request);
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleReply(reply); });
    // Aborting once either the received bytes or the announced total pass kMaxBytes ends the reply
    // with an error, which handleReply treats as a failure.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes)
            reply->abort();
    });
}

void QuotaBox::handleReply(QNetworkReply *reply)
{
    reply->deleteLater();
    // A reply that is no longer the pending one is only deleted.
    if (reply != m_reply)
        return;
    m_reply.clear();
    if (reply->error() != QNetworkReply::NoError) {
        setText(ServiceCommands::quotaText(QString()));
        // The box is hidden on failure, but refreshed still fires so listeners learn the refresh
        // ended.
        hide();
        emit refreshed();
        return;
    }
    setText(ServiceCommands::quotaText(HttpGet::bodyText(
        reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString())));
    emit refreshed();
}

void QuotaBox::dropReply()
{
    if (QNetworkReply *reply = m_reply) {
        m_reply.clear();
        // Disconnecting before abort keeps the finished signal that abort raises from reaching
        // handleReply.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void QuotaBox::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // A click counts only when the left button is released inside the box.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
