#include "api/RequestBuilder.h"

#include "api/RequestSigning.h"
#include "session/SessionSettings.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMarketUtcOffsetSeconds = 8 * 3600;

// Percent-encoding as public clients send form values: a raw "&", "=", "+" or "%" in a value
// (a search keyword, say) would otherwise end the value or change it on the gateway.
QByteArray formEncoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

} // namespace

QString ApiRequest::echoLine(QChar separator) const
{
    return url + separator + QString::fromUtf8(body);
}

RequestBuilder::RequestBuilder(Clock clock)
    : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] {
            return QDateTime::currentDateTimeUtc();
        };
}

QString RequestBuilder::marketTimestamp(const QDateTime &instant)
{
    return instant.toOffsetFromUtc(kMarketUtcOffsetSeconds).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

ApiRequest RequestBuilder::build(const SessionSettings &settings, const ApiCall &call) const
{
    ApiParameters parameters{
        {u"app_key"_s, settings.AppKey},
        {u"format"_s, u"xml"_s},
        {u"method"_s, ApiMethods::name(call.method)},
        {u"sign_method"_s, u"md5"_s},
        {u"timestamp"_s, marketTimestamp(m_clock())},
        {u"v"_s, u"2.0"_s},
    };
    if (!settings.SessionKey.isEmpty() ||
        ApiMethods::sessionRule(call.method) == SessionRule::Always) {
        parameters.append({u"session"_s, settings.SessionKey});
    }
    const QString fields = ApiMethods::fields(call.method);
    if (!fields.isEmpty())
        parameters.append({u"fields"_s, fields});
    parameters.append(call.parameters);
    RequestSigning::sortByName(parameters);

    ApiRequest request;
    request.url = settings.ApiUrl;
    request.referer = settings.ApiReferer;
    request.signature = RequestSigning::sign(parameters, settings.AppSecret);

    QByteArray body;
    for (const ApiParameter &parameter : std::as_const(parameters)) {
        body += formEncoded(parameter.name);
        body += '=';
        body += formEncoded(parameter.value);
        body += '&';
    }
    body += "sign=";
    body += request.signature.toLatin1();
    // The relay's own fields come after the signature and are not signed; the suffix is
    // already URL-encoded where it needs to be.
    if (settings.UseTower)
        body += settings.TowerSuffix.toUtf8();
    request.body = body;
    request.signedParameters = std::move(parameters);
    return request;
}
