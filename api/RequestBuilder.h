#pragma once

#include "api/ApiMethod.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

struct SessionSettings;

// A signed request ready to send: where to, the Referer and the form body.
struct ApiRequest
{
    QString url;
    QString referer;
    // The parameters as signed: common and own ones sorted by name, raw values, no `sign`.
    ApiParameters signedParameters;
    QString signature;
    // name=value pairs joined by "&" with the values form-encoded, then "&sign=", and the
    // tower suffix when the tower relay is in use. UTF-8.
    QByteArray body;

    // The debug-log line: url + separator + body ("?" for most jobs).
    QString echoLine(QChar separator = u'?') const;
};

// Builds the signed body of one API call from the session settings.
class RequestBuilder final
{
public:
    // The current instant; tests fix it. The zone of the returned time does not matter.
    using Clock = std::function<QDateTime()>;

    explicit RequestBuilder(Clock clock = {});

    ApiRequest build(const SessionSettings &settings, const ApiCall &call) const;

    // The gateway reads `timestamp` as its own local time (UTC+8) and refuses one that is
    // more than a few minutes off, so it is written in UTC+8 whatever the machine's zone.
    static QString marketTimestamp(const QDateTime &instant);

private:
    Clock m_clock;
};
