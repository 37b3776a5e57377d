#include "sync/AlertSender.h"

#include "api/DebugLog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype kAnswerShown = 200;
}

AlertSender::AlertSender(DebugLog *log, QObject *parent)
    : QObject(parent)
    , m_log(log)
{
}

QByteArray AlertSender::body(AlertSettings::Format format, const QString &event,
                             const QString &account, const QString &time, const QString &text)
{
    if (format == AlertSettings::Format::Robot) {
        // The plain text message of work-chat group robots: the whole alert in one text.
        const QString content = u"[stocksync] %1 %2\n%3"_s.arg(
            time, account.isEmpty() ? QString() : u"(%1)"_s.arg(account), text);
        return QJsonDocument(QJsonObject{{u"msgtype"_s, u"text"_s},
                                         {u"text"_s, QJsonObject{{u"content"_s, content}}}})
            .toJson(QJsonDocument::Compact);
    }
    return QJsonDocument(QJsonObject{{u"event"_s, event},
                                     {u"account"_s, account},
                                     {u"time"_s, time},
                                     {u"text"_s, text}})
        .toJson(QJsonDocument::Compact);
}

void AlertSender::send(const QString &event, const QString &account, const QString &text,
                       std::function<void(const Answer &)> answered)
{
    const QString masked = AlertSettings::masked(m_settings.url);
    if (!AlertSettings::isUsableUrl(m_settings.url)) {
        if (answered)
            answered({0, {}, u"no usable receiver address"_s});
        return;
    }
    QNetworkRequest request{QUrl(m_settings.url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    request.setTransferTimeout(m_timeoutMs);
    const QString time = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    QNetworkReply *reply =
        m_network.post(request, body(m_settings.format, event, account, time, text));
    ++m_pending;
    const QString url = m_settings.url;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, masked, event, answered] {
        reply->deleteLater();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = QString::fromUtf8(reply->read(kAnswerShown));
        if (reply->error() != QNetworkReply::NoError && answer.status == 0)
            answer.error = reply->error() == QNetworkReply::OperationCanceledError
                               ? u"no answer within %1 s"_s.arg(m_timeoutMs / 1000.0)
                               : reply->errorString().replace(url, masked);
        if (m_log && !answer.ok()) {
            m_log->append(u"The %1 alert to %2 was not delivered: %3"_s.arg(
                event, masked,
                answer.error.isEmpty() ? u"HTTP %1"_s.arg(answer.status) : answer.error));
        }
        if (answered)
            answered(answer);
        if (--m_pending == 0)
            emit idle();
    });
}
