/*
 * Checks a received API call against the seeded state in a fixed order, and computes the
 * marketplace signature. verify first drops the tower relay's own fields when the call came
 * through the relay path. It then records the remaining parameters and the reply format in the
 * call, and checks method, app key, timestamp, version, signature and session, stopping at the
 * first failure with its matching error. signature sorts the parameters by name, joins names and
 * values, and hashes them with the application's secret; verify compares the result with the
 * received sign, ignoring case.
 */
#include "sandbox/SandboxRequestVerifier.h"

#include "sandbox/SandboxMethods.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// Allowed distance between the call's timestamp and the server clock, in either direction: 600
// seconds.
constexpr qint64 kTimestampToleranceSeconds = 10 * 60;
// The timestamp is read as wall-clock time at UTC+8, so a stamp of 12:00:00 names 04:00:00 UTC.
constexpr int kMarketplaceUtcOffsetSeconds = 8 * 3600;

// Returns the value of the first pair named `name`, so a repeated parameter counts by its first
// occurrence; *present tells an empty value apart from an absent one.
QString firstValue(const FormDecoding::Pairs &params, const QString &name, bool *present = nullptr)
{
    for (const auto &pair : params) {
        if (pair.first == name) {
            if (present)
                *present = true;
            return pair.second;
        }
    }
    if (present)
        *present = false;
    return {};
}

// Accepts only the exact form yyyy-MM-dd HH:mm:ss (19 characters, with a space at index 10) that
// lies within the tolerance of nowUtc.
bool timestampAcceptable(const QString &text, const QDateTime &nowUtc)
{
    // Date and time are read apart so that no local daylight-saving gap can make them invalid.
    if (text.size() != 19 || text.at(10) != u' ')
        return false;
    const QDate date = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s);
    const QTime time = QTime::fromString(text.mid(11), u"HH:mm:ss"_s);
    if (!date.isValid() || !time.isValid())
        return false;
    const QDateTime stamped(date, time, QTimeZone(kMarketplaceUtcOffsetSeconds));
    return qAbs(stamped.secsTo(nowUtc)) <= kTimestampToleranceSeconds;
}
} // namespace

SandboxRequestVerifier::SandboxRequestVerifier(const SandboxState &state)
    : m_state(state)
{
}

const QStringList &SandboxRequestVerifier::towerFields()
{
    static const QStringList fields{u"codeid"_s, u"qnversion"_s, u"t"_s};
    return fields;
}

QString SandboxRequestVerifier::signature(const FormDecoding::Pairs &params, const QString &secret,
                                          const QString &signMethod)
{
    FormDecoding::Pairs sorted;
    for (const auto &pair : params) {
        if (pair.first != u"sign")
            sorted.append(pair);
    }
    // The stable sort keeps repeated names in their arrival order, so the signed text is
    // deterministic; with b=2 and a=1 the text is "a1b2".
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QString text;
    for (const auto &pair : std::as_const(sorted))
        text += pair.first + pair.second;
    QByteArray digest;
    if (signMethod == u"hmac") {
        digest = QMessageAuthenticationCode::hash(text.toUtf8(), secret.toUtf8(),
                                                  QCryptographicHash::Md5);
    } else {
        // For md5 the secret is put on both ends of the text before hashing.
        digest =
            QCryptographicHash::hash((secret + text + secret).toUtf8(), QCryptographicHash::Md5);
    }
    return QString::fromLatin1(digest.toHex().toUpper());
}

bool SandboxRequestVerifier::verify(const FormDecoding::Pairs &received, bool towerPath,
                                    const QDateTime &nowUtc, SandboxCall *call,
                                    ApiError *error) const
{
    // Tower fields are removed before anything else, so they are neither signed nor passed on as
    // call parameters; on the gateway path they stay and count like any other parameter.
    FormDecoding::Pairs params;
    for (const auto &pair : received) {
        if (!towerPath || !towerFields().contains(pair.first))
            params.append(pair);
    }
    call->params = params;
    // Set before any check, so an error reply is written in the format the caller asked for;
    // anything but "json", in any letter case, means XML.
    call->format = firstValue(params, u"format"_s).compare(u"json", Qt::CaseInsensitive) == 0
                       ? ReplyFormat::Json
                       : ReplyFormat::Xml;
    auto refuse = [error](const ApiError &e) {
        *error = e;
        return false;
    };

    call->method = firstValue(params, u"method"_s);
    if (call->method.isEmpty())
        return refuse(SandboxErrors::missingMethod());
    const SandboxMethods::Spec *spec = SandboxMethods::find(call->method);
    if (!spec)
        return refuse(SandboxErrors::invalidMethod());

    const QString appKey = firstValue(params, u"app_key"_s);
    if (appKey.isEmpty())
        return refuse(SandboxErrors::missingAppKey());
    call->application = m_state.application(appKey);
    if (!call->application)
        return refuse(SandboxErrors::invalidAppKey());

    const QString timestamp = firstValue(params, u"timestamp"_s);
    if (timestamp.isEmpty())
        return refuse(SandboxErrors::missingTimestamp());
    if (!timestampAcceptable(timestamp, nowUtc))
        return refuse(SandboxErrors::invalidTimestamp());

    if (firstValue(params, u"v"_s).isEmpty())
        return refuse(SandboxErrors::missingVersion());

    const QString sign = firstValue(params, u"sign"_s);
    if (sign.isEmpty())
        return refuse(SandboxErrors::missingSignature());
    const QString signMethod = firstValue(params, u"sign_method"_s);
    // An unknown sign_method is refused without computing a digest, and an absent one means md5;
    // the comparison ignores case, so lower-case hex signatures pass.
    if ((signMethod != u"md5" && signMethod != u"hmac" && !signMethod.isEmpty()) ||
        sign.compare(signature(params, call->application->appSecret,
                               signMethod.isEmpty() ? u"md5"_s : signMethod),
                     Qt::CaseInsensitive) != 0)
        return refuse(SandboxErrors::invalidSignature());

    // A session key is checked even for methods that do not need one, so an unknown key is refused
    // either way.
    const QString sessionKey = firstValue(params, u"session"_s);
    call->session = sessionKey.isEmpty() ? nullptr : m_state.session(sessionKey);
    if (sessionKey.isEmpty() && spec->needsSession)
        return refuse(SandboxErrors::missingSession());
    if (!sessionKey.isEmpty() && !call->session)
        return refuse(SandboxErrors::invalidSession());
    return true;
}
