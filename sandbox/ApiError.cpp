/*
 * Builds each sandbox refusal as an ApiError of code, message, sub code and sub message, where
 * empty braces leave a sub field empty so the reply writer leaves that element out. forKind turns
 * a fault-injection kind name into one of these builders, and isKnownKind checks a name against
 * the same ten kinds. Nothing here can fail: every call returns a filled error.
 */
#include "sandbox/ApiError.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace SandboxErrors {

// The seconds go into the sub message only. With the header's default of 2, the "limited" kind
// reads "This ban will last for 2 more seconds".
ApiError appCallLimited(int seconds)
{
    return {7, u"App Call Limited"_s, u"accesscontrol.limited-by-app-api-access-count"_s,
            u"This ban will last for %1 more seconds"_s.arg(seconds)};
}

ApiError authorisationExpired()
{
    return {53, u"Authorization expired"_s, u"isv.authorization-expired"_s,
            u"授权已过期,请重新授权"_s};
}

ApiError serviceError()
{
    return {15, u"Remote service error"_s, u"isp.remote-service-error"_s, u"连接远程服务错误"_s};
}

ApiError missingMethod()
{
    return {21, u"Missing method"_s, {}, u"http传入的参数加入method字段"_s};
}

ApiError invalidMethod()
{
    return {22, u"Invalid method"_s, {}, {}};
}
ApiError missingSignature()
{
    return {24, u"Missing signature"_s, {}, {}};
}
ApiError invalidSignature()
{
    return {25, u"Invalid signature"_s, {}, {}};
}
ApiError missingSession()
{
    return {26, u"Missing session"_s, {}, {}};
}

ApiError invalidSession()
{
    return {27, u"Invalid session"_s, u"invalid-sessionkey"_s, u"SessionKey非法"_s};
}

ApiError missingAppKey()
{
    return {28, u"Missing app key"_s, {}, {}};
}

ApiError invalidAppKey()
{
    return {29, u"Invalid app Key"_s, u"isv.appkey-not-exists"_s, {}};
}

ApiError missingTimestamp()
{
    return {30, u"Missing timestamp"_s, {}, {}};
}
ApiError invalidTimestamp()
{
    return {31, u"Invalid timestamp"_s, {}, {}};
}
ApiError missingVersion()
{
    return {32, u"Missing version"_s, {}, {}};
}

// The name is appended right after the colon with no space, so missingArgument("num_iid") gives
// "Missing required arguments:num_iid".
ApiError missingArgument(const QString &name)
{
    return {40, u"Missing required arguments:"_s + name, {}, {}};
}

ApiError invalidArgument(const QString &name)
{
    return {41, u"Invalid arguments:"_s + name, {}, {}};
}

ApiError insufficientSessionPermissions()
{
    return {42, u"Insufficient session permissions"_s, {}, {}};
}

// Every business error shares code 50 and the service-error message; only the caller's sub code
// and sub message tell them apart.
ApiError business(const QString &subCode, const QString &subMsg)
{
    return {50, u"Remote service error"_s, subCode, subMsg};
}

// These are the nine names forKind tests explicitly, plus "isp", which forKind reaches only
// through its final fallback.
bool isKnownKind(const QString &kind)
{
    static const QStringList kinds{u"isp"_s,
                                   u"limited"_s,
                                   u"invalid-session"_s,
                                   u"missing-arguments"_s,
                                   u"insufficient-permissions"_s,
                                   u"business"_s,
                                   u"invalid-signature"_s,
                                   u"invalid-method"_s,
                                   u"authorisation"_s,
                                   u"item-not-exist"_s};
    return kinds.contains(kind);
}

// The names are compared exactly, in order. Any text not matched, including "isp", an empty string
// or an unknown kind, falls through to serviceError.
ApiError forKind(const QString &kind)
{
    if (kind == u"limited")
        return appCallLimited();
    if (kind == u"invalid-session")
        return invalidSession();
    if (kind == u"authorisation")
        return authorisationExpired();
    if (kind == u"item-not-exist")
        return business(u"isv.item-not-exist"_s, u"商品不存在"_s);
    // This kind always names num_iid as the missing argument.
    if (kind == u"missing-arguments")
        return missingArgument(u"num_iid"_s);
    if (kind == u"insufficient-permissions")
        return insufficientSessionPermissions();
    if (kind == u"business")
        return business(u"isv.invalid-parameter"_s, u"非法参数"_s);
    if (kind == u"invalid-signature")
        return invalidSignature();
    if (kind == u"invalid-method")
        return invalidMethod();
    return serviceError();
}

} // namespace SandboxErrors
