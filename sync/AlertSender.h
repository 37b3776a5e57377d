#pragma once

#include "sync/AlertSettings.h"

#include <functional>

#include <QNetworkAccessManager>
#include <QObject>

class DebugLog;

// Posts alerts to the receiver address in the background. A message whose exchange is not over
// within a few seconds is given up and logged, a redirect is not followed and only the start of
// an answer is read: notifying never fails or slows the sync, whatever the receiver does.
class AlertSender final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlertSender)

public:
    static constexpr int kTimeoutMs = 5000;

    struct Answer
    {
        int status = 0; // the HTTP status, 0 when none came
        QString body;   // the start of the receiver's answer
        QString error;  // transport failure or time-out, empty when an answer came
        bool ok() const { return error.isEmpty() && status >= 200 && status < 300; }
    };

    // `log` may be null.
    explicit AlertSender(DebugLog *log, QObject *parent = nullptr);

    void setSettings(const AlertSettings &settings) { m_settings = settings; }
    const AlertSettings &settings() const { return m_settings; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // The message body for the settings' format.
    static QByteArray body(AlertSettings::Format format, const QString &event,
                           const QString &account, const QString &time, const QString &text);

    // Sends one message; `answered` (optional) hears how it went. Returns at once.
    void send(const QString &event, const QString &account, const QString &text,
              std::function<void(const Answer &)> answered = {});
    // Messages on their way.
    int pending() const { return m_pending; }

signals:
    void idle();

private:
    QNetworkAccessManager m_network;
    DebugLog *m_log;
    AlertSettings m_settings;
    int m_timeoutMs = kTimeoutMs;
    int m_pending = 0;
};
