#pragma once

#include <optional>

#include <QString>

// The refusals of the credential dialog's OK, checked on trimmed field texts.
struct CredentialProblem
{
    enum class Field { AppKey, AppSecret };
    Field field;
    QString message;
};

std::optional<CredentialProblem> checkCredentialInput(bool custom, const QString &appKey,
                                                      const QString &appSecret);
