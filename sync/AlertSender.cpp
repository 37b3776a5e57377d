/*
 * Posts an alert as JSON to the receiver address in m_settings and reports the outcome through an
 * optional callback. One timer covers the whole exchange, and at most the first 4096 answer bytes
 * are kept. When the reply finishes, status, timeout and network error become an Answer, and a
 * failed delivery is logged with the masked address. m_pending counts unfinished posts, and idle
 * is emitted when it reaches zero.
 */
#include "sync/AlertSender.h"

#include "api/DebugLog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// This many bytes of the kept answer go into Answer::body, cut before UTF-8 decoding.
constexpr qsizetype kAnswerShown = 200;
// What is read of an answer at most.
constexpr qsizetype kAnswerRead = 4096;
} // namespace

AlertSender::AlertSender(DebugLog *log, QObject *parent)
    : QObject(parent)
    , m_log(log)
{
    // A receiver's redirect names a host nobody chose: the alert is not sent there.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QByteArray AlertSender::body(AlertSettings::Format format, const QString &event,
                             const QString &account, const QString &time, const QString &text)
{
    // With the account "shop1" the content reads "[stocksync] <time> (shop1)", then a line break
    // and the text; with no account the brackets are left out.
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
    // The masked form is made first because the error text and log lines below use it in place of
    // the full address.
    const QString masked = AlertSettings::masked(m_settings.url);
    // An unusable address sends nothing and leaves m_pending unchanged, so no idle follows this
    // call.
    if (!AlertSettings::isUsableUrl(m_settings.url)) {
        if (answered)
            answered({0, {}, u"no usable receiver address"_s});
        return;
    }
    QNetworkRequest request{QUrl(m_settings.url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const QString time = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    QNetworkReply *reply =
        m_network.post(request, body(m_settings.format, event, account, time, text));
    ++m_pending;
    // One deadline for the whole exchange: a receiver that sends a byte now and then does not
    // hold the sender longer than a silent one.
    auto timedOut = std::make_shared<bool>(false);
    // With the reply as context, the timer's call is dropped if the reply is gone first. The flags
    // live in shared pointers because the lambdas outlive send.
    QTimer::singleShot(m_timeoutMs, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    // Only the start of the answer is kept; an endless one is cut once that much came.
    auto start = std::make_shared<QByteArray>();
    auto enough = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, this, [reply, start, enough] {
        start->append(reply->read(kAnswerRead - start->size()));
        // The enough flag makes the cap abort only once and tells the finished handler not to read
        // more.
        if (start->size() >= kAnswerRead && !*enough) {
            *enough = true;
            reply->abort();
        }
    });
    const QString url = m_settings.url;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, url, masked, event, answered, timedOut, start, enough] {
                reply->deleteLater();
                Answer answer;
                // This is 0 when no HTTP status line arrived, as on a refused connection or a
                // timeout before the headers.
                answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (!*enough)
                    start->append(reply->read(kAnswerRead - start->size()));
                answer.body = QString::fromUtf8(start->left(kAnswerShown));
                // A timeout is checked before any status; a status from 300 to 399 is a redirect
                // that was not followed; any other status with a network error leaves error empty,
                // and the log line falls back to the status.
                if (*timedOut && answer.status == 0)
                    answer.error = u"no answer within %1 s"_s.arg(m_timeoutMs / 1000.0);
                else if (*timedOut)
                    answer.error =
                        u"the answer did not end within %1 s"_s.arg(m_timeoutMs / 1000.0);
                else if (answer.status >= 300 && answer.status < 400)
                    answer.error = u"the receiver answered HTTP %1 with a redirect; alerts do not "
                                   "follow redirects"_s.arg(answer.status);
                else if (reply->error() != QNetworkReply::NoError && answer.status == 0)
                    answer.error = reply->errorString().replace(url, masked);
                if (m_log && !answer.ok()) {
                    m_log->append(u"The %1 alert to %2 was not delivered: %3"_s.arg(
                        event, masked,
                        answer.error.isEmpty() ? u"HTTP %1"_s.arg(answer.status) : answer.error));
                }
                if (answered)
                    answered(answer);
                // This decrement pairs with the increment after post, so idle fires once every
                // started post has finished.
                if (--m_pending == 0)
                    emit idle();
            });
}
