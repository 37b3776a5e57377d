/*
 * Serves the sandbox's browser pages: the authorization container, member login, item pages, a
 * remote-ip echo, a call-allowance counter and per-shop search listings. handle routes each
 * request by its Host header and decoded path to one private page method. The pages share the
 * SandboxState reference and the m_towerCalls counts kept by countTowerCall. The authorization
 * flow needs an order: login sets the sandbox_member cookie and clears the check and consent
 * cookies, the container then asks for the phone check and the consent in turn, and only after
 * both does it append a session to the state.
 */
#include "sandbox/SandboxPages.h"

#include "store/Gbk.h"

#include <QDateTime>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// getflow.asp counts down from this number, so a codeid with 3 counted calls reports 99997.
constexpr int kMonthlyAllowance = 100000;
// Items on one search page; it is also the divisor for the page count.
constexpr int kSearchPageSize = 20;
// The login and check forms accept only these fixed codes, and each form prints its code on the
// page so a client can read it.
const QString kPictureCode = u"8888"_s;
const QString kPhoneCode = u"666666"_s;

// Returns the value of the first pair with exactly this name, case-sensitive; a missing parameter
// and an empty one both give an empty string.
QString value(const FormDecoding::Pairs &params, const QString &name)
{
    for (const auto &pair : params) {
        if (pair.first == name)
            return pair.second;
    }
    return {};
}

QString escapeHtml(const QString &text)
{
    return text.toHtmlEscaped();
}

// Splits the Cookie header on ';' and takes the first piece whose trimmed name matches; eq > 0
// skips pieces with no name. The value is percent-decoded to undo setCookie, so "a=1;
// sandbox_member=bob" gives "bob".
QString cookie(const SandboxHttpRequest &request, const QString &name)
{
    const QString header = QString::fromUtf8(request.header("cookie"));
    for (const QString &piece : header.split(u';')) {
        const qsizetype eq = piece.indexOf(u'=');
        if (eq > 0 && piece.left(eq).trimmed() == name)
            return FormDecoding::decodeComponent(piece.mid(eq + 1).trimmed().toUtf8());
    }
    return {};
}

SandboxHttpResponse html(const QString &body, int status = 200)
{
    SandboxHttpResponse response;
    response.status = status;
    response.contentType = "text/html;charset=UTF-8";
    response.body = body.toUtf8();
    return response;
}

// Each cookie gets Path=/ so one set on /member/login.jhtml is also sent to /container; without it
// the browser would limit the cookie to /member.
SandboxHttpResponse redirect(const QString &location, const QList<QByteArray> &cookies = {})
{
    SandboxHttpResponse response = html(u"<html><body>moved</body></html>"_s, 302);
    response.extraHeaders.append({"Location", location.toUtf8()});
    for (const QByteArray &c : cookies)
        response.extraHeaders.append({"Set-Cookie", c + "; Path=/"});
    return response;
}

// The value is percent-encoded so a ';' in a member name cannot split the header. An empty value
// gives "name=", which cookie() reads as empty; login uses this to clear a flag.
QByteArray setCookie(const QString &name, const QString &value)
{
    return name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
}

SandboxHttpResponse notFound()
{
    return html(u"<html><body><h1>404 Not Found</h1></body></html>"_s, 404);
}

// "host:port" as the browser asked for it; the port alone when the host is a shop's.
QString hostAndPort(const SandboxHttpRequest &request)
{
    const QString host = QString::fromUtf8(request.header("host"));
    const qsizetype colon = host.lastIndexOf(u':');
    return u"127.0.0.1"_s + (colon >= 0 ? host.mid(colon) : QString());
}

// Shop search keywords arrive URL-encoded from GBK bytes.
QString gbkQueryValue(const QByteArray &rawQuery, const QByteArray &name)
{
    // Works on the raw query bytes so the percent-decoded bytes go through Gbk. '+' becomes a
    // space before percent decoding, so an encoded %2B stays a plus. The literal "null" counts as
    // no keyword.
    for (const QByteArray &piece : rawQuery.split('&')) {
        if (piece.startsWith(name + '=')) {
            QByteArray encoded = piece.mid(name.size() + 1);
            encoded.replace('+', ' ');
            const QString text = Gbk::toUnicode(QByteArray::fromPercentEncoding(encoded)).trimmed();
            return text == u"null" ? QString() : text;
        }
    }
    return {};
}
} // namespace

SandboxPages::SandboxPages(SandboxState &state)
    : m_state(state)
{
}

// Per-codeid count that the getflow page subtracts from the monthly allowance.
void SandboxPages::countTowerCall(const QString &codeId)
{
    ++m_towerCalls[codeId];
}

SandboxHttpResponse SandboxPages::handle(const SandboxHttpRequest &request,
                                         const FormDecoding::Pairs &params)
{
    // The path is percent-decoded before any comparison, so an encoded path matches its plain
    // form.
    const QString path = FormDecoding::decodeComponent(request.path);
    // The port is dropped and the host lowercased so it can be compared with the shop domains.
    const QString host = QString::fromUtf8(request.header("host")).section(u':', 0, 0).toLower();
    // Shops are tried in state order and the first match wins; a shop with an empty domain is
    // skipped, so a bare "/shop/" path matches none. A shop is reached by its subdomain or by
    // /shop/<domain>, and the flag passed on tells shopSearch whether the root path was used.
    for (const SandboxShop &shop : std::as_const(m_state.shops)) {
        if (shop.domain.isEmpty())
            continue;
        const QString prefix = u"/shop/"_s + shop.domain;
        const bool byHost = host == shop.domain + u".shop.localhost"_s ||
                            host == shop.domain + u".mall.localhost"_s;
        if (byHost && (path == u"/" || path == u"/search.htm"))
            return shopSearch(request, shop, path == u"/");
        if (path == prefix + u"/"_s || path == prefix + u"/search.htm"_s)
            return shopSearch(request, shop, path == prefix + u"/"_s);
    }
    if (path == u"/container" || path.startsWith(u"/container/"))
        return container(request, params);
    // A GET shows an empty form; a POST checks the credentials.
    if (path == u"/member/login.jhtml")
        return request.method == "POST" ? login(params) : loginPage(params, {});
    if (path == u"/item.htm")
        return itemPage(params);
    if (path == u"/remoteip.htm") {
        return html(u"<html><head><title>remote ip</title></head><body><remoteip>%1</remoteip>"
                    u"</body></html>"_s.arg(hostAndPort(request)));
    }
    if (path.compare(u"/FerrowPDR/getflow.asp", Qt::CaseInsensitive) == 0) {
        const QString codeId = value(params, u"codeid"_s);
        // An unknown codeid counts as zero calls and so reports the full allowance.
        return html(QString::number(kMonthlyAllowance - m_towerCalls.value(codeId)));
    }
    return notFound();
}

SandboxHttpResponse SandboxPages::container(const SandboxHttpRequest &request,
                                            const FormDecoding::Pairs &params)
{
    const QString path = FormDecoding::decodeComponent(request.path);
    QString back = value(params, u"back"_s);
    // Only our own pages, as for redirect_url: an outside address is not followed.
    if (!back.startsWith(u'/') || back.startsWith(u"//") || back.contains(u'\\'))
        back = u"/container"_s;
    // The check and consent forms post here and return to the container address.
    if (path == u"/container/check") {
        // A wrong code returns without the cookie, so the container shows the check form again.
        if (value(params, u"phone_code"_s) != kPhoneCode)
            return redirect(back);
        return redirect(back, {setCookie(u"sandbox_checked"_s, u"1"_s)});
    }
    if (path == u"/container/consent")
        return redirect(back, {setCookie(u"sandbox_consent"_s, u"1"_s)});

    const QString appKey = value(params, u"appkey"_s);
    const QString self = u"/container?"_s + QString::fromUtf8(request.rawQuery);
    // The appkey is checked before login, so an unknown key is reported even to a browser with no
    // member cookie.
    if (!m_state.application(appKey)) {
        return html(u"<html><body>error=invalid_client&error_description=appkey %1 does not "
                    u"exist</body></html>"_s.arg(escapeHtml(appKey)));
    }
    const SandboxMember *member = m_state.member(cookie(request, u"sandbox_member"_s));
    if (!member) {
        // The login link carries the full container address, so a successful login comes back here
        // with the same query.
        const QString login = u"/member/login.jhtml?redirect_url="_s +
                              QString::fromLatin1(QUrl::toPercentEncoding(self));
        return html(u"<html><head><title>授权</title></head><body><div class=\"login-box\">"
                    u"<IFRAME id=J_loginIframe class=\"login-iframe \" border=0 src=\"%1\" "
                    u"width=\"350\" height=\"400\"></IFRAME></div></body></html>"_s.arg(login));
    }
    const QString backField =
        u"<input type=\"hidden\" name=\"back\" value=\"%1\">"_s.arg(escapeHtml(self));
    // The phone check comes before the consent, and each is skipped once its cookie is set; login
    // clears both cookies, so every new login repeats them.
    if (member->loginChallenges.contains(u"phone-check") &&
        cookie(request, u"sandbox_checked"_s).isEmpty()) {
        return html(
            u"<html><body><h3>安全验证</h3><p>为了您的账户安全，请进行二次验证：验证手机有效性"
            u"（沙箱验证码 %1）。</p><form method=\"post\" action=\"/container/check\">%2"
            u"<input name=\"phone_code\" id=\"phone_code\"><button type=\"submit\" "
            u"id=\"J_CheckSubmit\">确定</button></form></body></html>"_s.arg(kPhoneCode,
                                                                             backField));
    }
    if (member->loginChallenges.contains(u"consent") &&
        cookie(request, u"sandbox_consent"_s).isEmpty()) {
        return html(u"<html><body><h3>授权</h3><p>您授权后，此应用可以：获取您的店铺和商品信息，"
                    u"修改商品库存和价格。</p><form method=\"post\" action=\"/container/consent\">"
                    u"%1<button type=\"submit\" id=\"J_AuthSubmit\">授权</button></form>"
                    u"</body></html>"_s.arg(backField));
    }
    if (member->shop.isEmpty()) {
        return html(u"<html><body>error=invalid_user&error_description=%1 has no shop"
                    u"</body></html>"_s.arg(escapeHtml(member->name)));
    }
    // The item scope is always granted; price is added when the scope parameter contains
    // "usergrade" anywhere.
    QStringList scopes{u"item"_s};
    if (value(params, u"scope"_s).contains(u"usergrade"))
        scopes.append(u"price"_s);
    // Key: a fixed prefix, the current milliseconds in hex, then the session count plus one,
    // zero-padded to six digits; with 2 sessions stored the suffix is 000003.
    QString key = u"6100"_s;
    key += QString::number(QDateTime::currentMSecsSinceEpoch(), 16);
    key += QString::number(m_state.sessions.size() + 1).rightJustified(6, u'0');
    // Each container load that passes every check appends a new session, even for a member who
    // already has one.
    m_state.sessions.append({key, member->name, scopes});
    const QString timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    // The body mimics a query string; the member name is percent-encoded as top_parameters and the
    // signature is a fixed word.
    return html(
        u"<HTML><HEAD></HEAD><BODY>top_appkey=%1&top_parameters=%2&top_session=%3"
        u"&top_sign=sandbox&top_timestamp=%4</BODY></HTML>"_s.arg(
            appKey, QString::fromLatin1(QUrl::toPercentEncoding(member->name)), key, timestamp));
}

SandboxHttpResponse SandboxPages::loginPage(const FormDecoding::Pairs &params,
                                            const QString &message)
{
    const QString redirectUrl = value(params, u"redirect_url"_s);
    const SandboxMember *member = m_state.member(value(params, u"TPL_username"_s));
    // The code field appears only when the posted username names a member with the picture-code
    // challenge, so a first GET without a username never shows it.
    const bool askCode = member && member->loginChallenges.contains(u"picture-code");
    QString codeField;
    if (askCode) {
        codeField = u"<p>请输入验证码 <input name=\"TPL_checkcode\" id=\"TPL_checkcode\"> "
                    u"<span class=\"checkcode-img\">%1</span></p>"_s.arg(kPictureCode);
    }
    // Every echoed value is HTML-escaped; codeField is not, since it is built only from constants.
    return html(
        u"<html><head><title>会员登录</title></head><body><form id=\"J_StaticForm\" "
        u"method=\"post\" "
        u"action=\"/member/login.jhtml\"><p class=\"error\">%1</p>"
        u"<input type=\"hidden\" name=\"redirect_url\" value=\"%2\">"
        u"<p>账户名 <input name=\"TPL_username\" id=\"TPL_username\" value=\"%3\"></p>"
        u"<p>密码 <input type=\"password\" name=\"TPL_password\" id=\"TPL_password\"></p>%4"
        u"<p><input type=\"checkbox\" id=\"J_SafeLoginCheck\" name=\"safe_login\"> 安全控件登录</p>"
        u"<button type=\"submit\" id=\"J_SubmitStatic\">登 录</button></form></body></html>"_s.arg(
            escapeHtml(message), escapeHtml(redirectUrl),
            escapeHtml(value(params, u"TPL_username"_s)), codeField));
}

SandboxHttpResponse SandboxPages::login(const FormDecoding::Pairs &params)
{
    // The username is trimmed for the lookup, while the password must match exactly.
    const SandboxMember *member = m_state.member(value(params, u"TPL_username"_s).trimmed());
    if (!member || member->password != value(params, u"TPL_password"_s))
        return loginPage(params, u"您输入的密码和账户名不匹配"_s);
    // The picture code is checked after the password, so a wrong password is reported first.
    if (member->loginChallenges.contains(u"picture-code") &&
        value(params, u"TPL_checkcode"_s) != kPictureCode)
        return loginPage(params, u"请输入验证码"_s);
    QString target = value(params, u"redirect_url"_s);
    // Only our own pages: an outside address in redirect_url is not followed.
    if (!target.startsWith(u'/') || target.startsWith(u"//"))
        target = u"/member/home.htm"_s;
    // Logging in resets the check and consent cookies, so the container challenges the new member
    // afresh.
    return redirect(target, {setCookie(u"sandbox_member"_s, member->name),
                             setCookie(u"sandbox_checked"_s, QString()),
                             setCookie(u"sandbox_consent"_s, QString())});
}

SandboxHttpResponse SandboxPages::itemPage(const FormDecoding::Pairs &params)
{
    // A non-numeric id parses to 0.
    const SandboxItem *item = m_state.item(value(params, u"id"_s).toLongLong());
    if (!item)
        return notFound();
    QString skus;
    for (const SandboxSku &sku : item->skus) {
        // One list entry per SKU, its price formatted from cents.
        skus += u"<li data-sku-id=\"%1\">%2 ¥%3 库存%4</li>"_s.arg(
            QString::number(sku.skuId), escapeHtml(sku.propertiesName),
            Price::format(sku.priceCents), QString::number(sku.quantity));
    }
    // The attribute list carries the item's merchant code as its article number, as a
    // seller's own item pages do.
    const QString attributes =
        item->outerId.isEmpty()
            ? QString()
            : u"<ul class=\"attributes-list\"><li title=\"%1\">货号:&nbsp;%1</li></ul>"_s.arg(
                  escapeHtml(item->outerId));
    // %1 fills both the title tag and the heading; the shop line is the item's owner as the state
    // reports it.
    return html(u"<html><head><title>%1</title></head><body><h1 class=\"tb-main-title\">%1</h1>"
                u"<div class=\"tb-shop\">%2</div><em class=\"tb-rmb-num\">%3</em>"
                u"<ul class=\"tb-skus\">%4</ul>%5</body></html>"_s.arg(
                    escapeHtml(item->title), escapeHtml(m_state.ownerOfItem(item->numIid)),
                    Price::format(item->priceCents), skus, attributes));
}

SandboxHttpResponse SandboxPages::shopSearch(const SandboxHttpRequest &request,
                                             const SandboxShop &shop, bool rootPath)
{
    // For example, an old-layout shop asked for /search.htm, or any other shop asked for "/", gets
    // a 404.
    const bool old = shop.searchLayout == u"old";
    if (old != rootPath)
        return notFound(); // old-layout shops search on "/", the others on "/search.htm"
    // The old layout takes its keyword from searchWord, every other layout from keyword.
    QString keyword = gbkQueryValue(request.rawQuery, "keyword");
    if (old)
        keyword = gbkQueryValue(request.rawQuery, "searchWord");
    QList<const SandboxItem *> found;
    // Only on-sale items whose title contains the keyword, ignoring case, are listed; an empty
    // keyword lists every on-sale item.
    for (const SandboxItem &item : shop.items) {
        if (item.approveStatus == u"onsale" &&
            (keyword.isEmpty() || item.title.contains(keyword, Qt::CaseInsensitive)))
            found.append(&item);
    }
    const FormDecoding::Pairs query = FormDecoding::decode(request.rawQuery);
    // pageNum is preferred and pageNo is the fallback; a missing, non-numeric, zero or negative
    // page becomes 1.
    QString pageText = value(query, u"pageNum"_s);
    if (pageText.isEmpty())
        pageText = value(query, u"pageNo"_s);
    const int page = qMax(1, pageText.toInt());
    // Rounds up: 41 items give 3 pages, and 0 items give 0 pages, so page 1 of an empty search has
    // no current-page marker.
    const int pages = int((found.size() + kSearchPageSize - 1) / kSearchPageSize);
    const QString host = hostAndPort(request);
    // Page 2 starts at index 20; a page past the last leaves the list empty.
    const qsizetype first = qsizetype(page - 1) * kSearchPageSize;

    QString list;
    for (qsizetype i = first; i < found.size() && i < first + kSearchPageSize; ++i) {
        const QString id = QString::number(found[i]->numIid);
        const QString title = escapeHtml(found[i]->title);
        // The mall layout links with https and an extra rn parameter; the other two layouts use
        // protocol-relative links.
        if (shop.searchLayout == u"mall") {
            list += u"<dl class=item><dd class=photo><a class=item-name href=\"https://%1/item.htm?"
                    u"id=%2&amp;rn=sandbox\" target=_blank><img alt=%3 src=/img/%2.jpg></a></dd>"
                    u"</dl>"_s.arg(host, id, title);
        } else if (old) {
            list += u"<li class=\"item\"><a class=\"item-name\" href=\"//%1/item.htm?id=%2\" "
                    u"target=\"_blank\">%3</a></li>"_s.arg(host, id, title);
        } else {
            list += u"<dl class=\"item\"><dt class=\"photo\"><a href=\"//%1/item.htm?id=%2\" "
                    u"target=\"_blank\"><img alt=\"%3\" src=\"/img/%2.jpg\"></a></dt></dl>"_s.arg(
                        host, id, title);
        }
    }
    const QString head =
        u"<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>"
        u"<div class=\"shop-name\">%1</div><a class=\"fold\">展开或者收缩</a>"_s.arg(
            escapeHtml(shop.nick));
    // A page past the last has no current-page marker: that is how the search ends.
    const bool hasPage = page <= pages;
    if (shop.searchLayout == u"mall") {
        return html(head + u"<div class=J_TItems>"_s + list + u"</div><div class=pagination>"_s +
                    (hasPage ? u"<a class=page-cur>%1</a>"_s.arg(page) : QString()) +
                    u"</div></body></html>"_s);
    }
    // The old layout shows the total count and "page/pages" instead of a current-page marker, so
    // hasPage plays no part in it.
    if (old) {
        return html(
            head +
            u"<div class=\"search-result\">共搜索到<span>%1</span>个符合条件的商品"
            u"</div><span class=\"page-info\">%2/%3</span><ul>"_s.arg(
                QString::number(found.size()), QString::number(page), QString::number(pages)) +
            list + u"</ul><form id=\"J_Pagination\" action=\"/\"></form></body></html>"_s);
    }
    return html(head + u"<div class=\"shop-hesper-bd\">"_s + list +
                u"</div><div class=\"pagination\">"_s +
                (hasPage ? u"<a class=\"page-cur\">%1</a>"_s.arg(page) : QString()) +
                u"</div><div class=\"col-main\"></div></body></html>"_s);
}
