/*
 * Appends to a message shared with the windows one arrowed line for each hint whose text the
 * message contains, giving the matching command-line command. noAccount runs the no-account
 * message through the same table.
 */
#include "cli/CommandHints.h"

using namespace Qt::StringLiterals;

namespace CommandHints {

namespace {

struct Hint
{
    const char16_t *names; // a text the message holds
    const char16_t *command;
};

const Hint kHints[] = {
    {u"<配置源下载源>", u"stocksync items add --side source URL..."},
    {u"<配置目标店铺下载源>", u"stocksync items add --side target URL..."},
    {u"关联值自动检查工具", u"stocksync check uniqueness"},
    {u"请选择登录帐号", u"stocksync account use NAME   (stocksync account list shows the names; "
                        u"stocksync account add NAME adds one)"},
    {u"请检查网关地址", u"stocksync config set gateway https://HOST/router/rest   (a running "
                        u"sandbox: stocksync config set sandbox http://127.0.0.1:PORT)"},
    {u"使用简易sku(尺码)", u"stocksync config set simple-sku off, then stocksync download target"},
};

} // namespace

QString withCommands(const QString &message)
{
    QString text = message;
    // Every matching hint is appended, in table order, so a message that names two hints gets two
    // lines. Matching always tests the original message, never the command lines already appended.
    for (const Hint &hint : kHints) {
        if (message.contains(QStringView(hint.names)))
            text += u"\n  -> "_s + QStringView(hint.command).toString();
    }
    return text;
}

QString noAccount()
{
    return withCommands(u"请选择登录帐号."_s);
}

} // namespace CommandHints
