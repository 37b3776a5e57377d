#include "api/RequestSigning.h"

#include <QCryptographicHash>

#include <algorithm>

namespace RequestSigning {

void sortByName(ApiParameters &parameters)
{
    // Names are ASCII, but compare the UTF-8 bytes so the order is the gateway's whatever
    // a caller passes.
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const ApiParameter &a, const ApiParameter &b) {
                         return a.name.toUtf8() < b.name.toUtf8();
                     });
}

QString signingText(const ApiParameters &sortedParameters, const QString &secret)
{
    QString text = secret;
    for (const ApiParameter &parameter : sortedParameters)
        text += parameter.name + parameter.value;
    text += secret;
    return text;
}

QString sign(const ApiParameters &sortedParameters, const QString &secret)
{
    const QByteArray digest = QCryptographicHash::hash(
        signingText(sortedParameters, secret).toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}

} // namespace RequestSigning
