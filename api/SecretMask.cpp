/*
 * Masks secrets in two passes: each listed secret, as is and percent-encoded, is replaced
 * literally, then a pattern blanks the values of session-like parameters.
 */
#include "api/SecretMask.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace SecretMask {

namespace {
// Shorter values would mask ordinary text ("1", "abc") and are no secrets worth hiding.
constexpr qsizetype kMinSecretLength = 4;
} // namespace

QString apply(const QString &text, const QStringList &secrets)
{
    QString masked = text;
    for (const QString &secret : secrets) {
        if (secret.size() < kMinSecretLength)
            continue;
        masked.replace(secret, kMask.toString());
        // A secret with characters such as "+" or "/" appears encoded in a form body.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
        if (encoded != secret)
            masked.replace(encoded, kMask.toString());
    }
    // The lookbehind keeps names like "my_session=" from matching; the value needs one or more
    // characters, so an empty value is left showing.
    static const QRegularExpression parameter(
        u"(?<![A-Za-z0-9_])(session|top_session|app_secret|access_token|refresh_token)="
        u"[^&\\s\"'<]+"_s);
    masked.replace(parameter, u"\\1="_s + kMask.toString());
    return masked;
}

} // namespace SecretMask
