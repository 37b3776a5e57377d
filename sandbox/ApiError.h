#pragma once

#include <QString>

// An error reply of the marketplace API: code and message, with an optional sub code
// ("isp." service faults the caller may retry, "isv." mistakes of the caller) and sub message.
struct ApiError
{
    int code = 0;
    QString msg;
    QString subCode;
    QString subMsg;
};

// The refusals the sandbox gives, with the marketplace's codes and texts.
namespace SandboxErrors {

ApiError appCallLimited(int seconds = 2);      // 7, "This ban will last for N more seconds"
ApiError serviceError();                       // 15, isp.
ApiError missingMethod();                      // 21
ApiError invalidMethod();                      // 22
ApiError missingSignature();                   // 24
ApiError invalidSignature();                   // 25
ApiError missingSession();                     // 26
ApiError invalidSession();                     // 27, invalid-sessionkey
ApiError missingAppKey();                      // 28
ApiError invalidAppKey();                      // 29, isv.appkey-not-exists
ApiError missingTimestamp();                   // 30
ApiError invalidTimestamp();                   // 31
ApiError missingVersion();                     // 32
ApiError missingArgument(const QString &name); // 40 "Missing required arguments:NAME"
ApiError invalidArgument(const QString &name); // 41 "Invalid arguments:NAME"
ApiError insufficientSessionPermissions();     // 42
ApiError business(const QString &subCode, const QString &subMsg); // 50, isv.
ApiError authorisationExpired(); // 53, the authorisation to be refreshed

// The error of a fault-injection kind: "isp", "limited", "invalid-session",
// "missing-arguments", "insufficient-permissions", "business", "invalid-signature",
// "invalid-method", "authorisation" (53), "item-not-exist". An unknown kind gives the "isp" error.
ApiError forKind(const QString &kind);
bool isKnownKind(const QString &kind);

} // namespace SandboxErrors
