/*
 * Checks the credential dialog's input: with the built-in credentials nothing is checked, and with
 * custom ones the App Key must be present and pass Text::isNumber and the App Secret must be
 * present. The first failing field is returned with its message.
 */
#include "session/CredentialCheck.h"

#include "store/TextHelpers.h"

std::optional<CredentialProblem> checkCredentialInput(bool custom, const QString &appKey,
                                                      const QString &appSecret)
{
    if (!custom)
        return std::nullopt;
    using Field = CredentialProblem::Field;
    if (appKey.isEmpty())
        return CredentialProblem{Field::AppKey, QStringLiteral("请输入淘宝 App Key 值.")};
    if (!Text::isNumber(appKey))
        return CredentialProblem{Field::AppKey, QStringLiteral("输入的 App Key 值,格式不正确.")};
    if (appSecret.isEmpty())
        return CredentialProblem{Field::AppSecret, QStringLiteral("请输入淘宝 App Secret 值.")};
    return std::nullopt;
}
