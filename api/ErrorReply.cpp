/*
 * Classifies the marketplace's error replies by substring and regular-expression tests on the raw
 * text, and builds the messages shown for them. code() underlies the session, account-wide and
 * clock checks: isItemRefusal builds on isAccountWide, which builds on isSessionError. code() and
 * banSeconds first require "<error_response>", so a good reply gives 0 or -1 even if it quotes
 * such text.
 */
#include "api/ErrorReply.h"

#include "store/TextHelpers.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace ErrorReply {

bool isErrorReply(const QString &replyText)
{
    return replyText.contains(u"<error_response>");
}

QString errorText(const QString &replyText)
{
    // Absent tags give empty fields, so a reply without any of them yields ",,".
    return Text::between(replyText, u"<msg>"_s, u"</msg>"_s) + u',' +
           Text::between(replyText, u"<sub_code>"_s, u"</sub_code>"_s) + u',' +
           Text::between(replyText, u"<sub_msg>"_s, u"</sub_msg>"_s);
}

bool isTransient(const QString &replyText)
{
    return replyText.contains(u"isp.") || replyText.contains(u"Invalid method") ||
           replyText.contains(u"Limited");
}

int code(const QString &replyText)
{
    // A reply without a <code> match gives an empty capture, which toInt turns into 0.
    static const QRegularExpression pattern(u"<code>\\s*(\\d+)\\s*</code>"_s);
    if (!isErrorReply(replyText))
        return 0;
    return pattern.match(replyText).captured(1).toInt();
}

bool isSessionError(const QString &replyText)
{
    const int value = code(replyText);
    // Codes 26, 27 and 53 count whatever the sub code says; other codes count only when nonzero
    // and the sub code mentions "session" or "authoriz" in any case.
    if (value == 26 || value == 27 || value == 53)
        return true;
    const QString subCode = Text::between(replyText, u"<sub_code>"_s, u"</sub_code>"_s);
    return value != 0 && (subCode.contains(u"session"_s, Qt::CaseInsensitive) ||
                          subCode.contains(u"authoriz"_s, Qt::CaseInsensitive));
}

bool isAccountWide(const QString &replyText)
{
    // Code 0 is never account-wide, even if the text says "Limited", unlike isTransient. A code of
    // 29, say, falls in the 24 to 32 range and returns true.
    const int value = code(replyText);
    if (value == 0)
        return false;
    // 7: call limit; 24 to 32: signature, session, app key, timestamp, version.
    return value == 7 || (value >= 24 && value <= 32) || isSessionError(replyText) ||
           replyText.contains(u"accesscontrol."_s) || replyText.contains(u"Limited"_s);
}

bool isItemRefusal(const QString &replyText)
{
    // Trimmed first, so " isv.x" still starts with "isv."; an account-wide code takes precedence
    // over such a sub code.
    const QString subCode = Text::between(replyText, u"<sub_code>"_s, u"</sub_code>"_s).trimmed();
    return !isAccountWide(replyText) && subCode.startsWith(u"isv."_s);
}

int banSeconds(const QString &replyText)
{
    // "This ban will last for 12 more seconds" gives 12; a non-error reply or a missing phrase
    // gives -1.
    static const QRegularExpression pattern(u"ban will last for\\s*(\\d+)\\s*more second"_s);
    if (!isErrorReply(replyText))
        return -1;
    const QRegularExpressionMatch match = pattern.match(replyText);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString limitedMessage(const QDateTime &until)
{
    // Only hours, minutes and seconds of the local time are shown, not the date.
    return u"接口调用受限,将于 "_s + until.toLocalTime().toString(u"HH:mm:ss"_s) + u" 解除"_s;
}

QString clockNote(const QString &replyText, const QString &sentTimestamp)
{
    if (code(replyText) != 31)
        return {};
    // The local time is read when the note is built, not when the request was sent.
    return u"淘宝拒绝了请求的时间戳:本机时钟不准.本机时间 "_s +
           QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) +
           u",发送的淘宝时间(GMT+8) "_s + sentTimestamp + u",请校准电脑时钟."_s;
}

QString messagePrefix(PipelineKind kind, const QString &replyText)
{
    const QString reason = u".\r\n错误原因: "_s;
    switch (kind) {
    case PipelineKind::SourceDownload:
    case PipelineKind::TargetDownload:
    case PipelineKind::ShopItemList:
        return u"下载失败"_s + reason;
    case PipelineKind::StockUpload:
        return u"上传库存失败"_s + reason;
    case PipelineKind::Delisting:
        return u"商品下架失败"_s + reason;
    case PipelineKind::Listing:
        return u"商品上架失败"_s + reason;
    // The special wording is only for a price upload that was refused for insufficient session
    // permissions.
    case PipelineKind::PriceUpload:
        // A price change needs a session with the extra price scope; say how to get one.
        if (replyText.contains(u"Insufficient session permissions"))
            return u"商品更新价格失败,更改价格需要淘宝进行短授权，请重新获取短授权"_s + reason;
        return u"商品更新价格失败"_s + reason;
    }
    Q_UNREACHABLE();
}

QString transportFailureMessage()
{
    return u"由于淘宝服务器原因,调用淘宝接口失败,请稍候重试."_s;
}

QString notApiReplyMessage(const QString &gatewayUrl, const QString &page)
{
    return u"网关地址 "_s + gatewayUrl + u" 的回复不是淘宝接口的回复("_s + page +
           u"),请检查网关地址."_s;
}

} // namespace ErrorReply
