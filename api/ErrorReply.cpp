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
    return Text::between(replyText, u"<msg>"_s, u"</msg>"_s) + u',' +
           Text::between(replyText, u"<sub_code>"_s, u"</sub_code>"_s) + u',' +
           Text::between(replyText, u"<sub_msg>"_s, u"</sub_msg>"_s);
}

bool isTransient(const QString &replyText)
{
    return replyText.contains(u"isp.") || replyText.contains(u"Invalid method") ||
           replyText.contains(u"Limited");
}

bool isSessionError(const QString &replyText)
{
    static const QRegularExpression code(u"<code>\\s*(\\d+)\\s*</code>"_s);
    if (!isErrorReply(replyText))
        return false;
    const QString value = code.match(replyText).captured(1);
    return value == u"26" || value == u"27";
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
