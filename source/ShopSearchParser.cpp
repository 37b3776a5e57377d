/*
 * Builds the shop search's page addresses and reads item links out of the pages that come back, as
 * pure functions over strings. checkAddress() normalises the typed shop address and cuts it after
 * its shop domain. firstPage() and nextPage() turn that address, a GBK-encoded keyword and a page
 * number into a base and query, differently for each shop type. parseCurrentLayout() and
 * parseOldLayout() then find a marked region of the page and collect de-duplicated item lines from
 * the links inside it. Markers are matched in a lowerAscii() copy whose positions equal the
 * page's, so text can be cut from the original at the same offsets.
 */
#include "source/ShopSearchParser.h"

#include "session/SessionSetup.h"
#include "store/AppConfig.h"
#include "store/TextHelpers.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace ShopSearchParser {

namespace {

// Both parsers look for links only after this marker. A page without it gives a zero region, so no
// lines are found.
const QString kRegionStart = u"展开或者收缩"_s;
// Ends both the current page number and each item link's text.
const QString kLinkEnd = u"</a>"_s;

QString authorityOf(const QString &host)
{
    const QUrl url(host.contains(u"://"_s) ? host : u"http://"_s + host);
    return url.authority();
}

// The scheme of a host setting, "https" when it names none.
QString schemeOf(const QString &host)
{
    // The "://" test below keeps a bare "host:port" setting from having its host read as a scheme
    // by QUrl.
    const QString scheme = QUrl(host).scheme().toLower();
    return host.contains(u"://"_s) && !scheme.isEmpty() ? scheme : u"https"_s;
}

// The page builders call this on every request, so callers pass the keyword as typed.
QString encodedKeyword(const QString &keyword)
{
    return Text::urlEncodeGbk(Text::trimmed(keyword));
}

// The first of `markers` found in `text`, with the text between it and `end`.
QString betweenAny(const QString &text, const QStringList &starts, const QStringList &ends)
{
    // Every start is tried with every end, in list order. The first pair that cuts non-empty text
    // wins, so list order sets the priority, and an empty cut counts as not found.
    for (const QString &start : starts) {
        for (const QString &end : ends) {
            const QString found = Text::between(text, start, end);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// Strips at most one quote at each end, trimming before and after; ` "Red hat" ` becomes `Red
// hat`.
QString unquoted(QString text)
{
    text = Text::trimmed(text);
    if (text.startsWith(u'"'))
        text.remove(0, 1);
    if (text.endsWith(u'"'))
        text.chop(1);
    return Text::trimmed(text);
}

// Linear search; the first occurrence keeps its place, so lines stay in page order.
void addUnique(QStringList &lines, const QString &line)
{
    if (!lines.contains(line))
        lines.append(line);
}

// Where the text between two markers lies: [start, end), empty (0, 0) when either is missing.
struct Span
{
    qsizetype start = 0;
    qsizetype end = 0;
};

// The end marker is searched only after the start marker. For "a[b]c" with "[" and "]": at=1,
// start=2, end=3, giving {2, 3}.
Span spanBetween(const QString &text, const QString &startMarker, const QString &endMarker)
{
    const qsizetype at = text.indexOf(startMarker);
    if (at < 0)
        return {};
    const qsizetype start = at + startMarker.size();
    const qsizetype end = text.indexOf(endMarker, start);
    if (end < 0)
        return {};
    return {start, end};
}

// The first start and end marker pair that encloses some text, as betweenAny() picks it.
Span spanAny(const QString &text, const QStringList &starts, const QStringList &ends)
{
    for (const QString &start : starts) {
        for (const QString &end : ends) {
            const Span span = spanBetween(text, start, end);
            // An empty enclosed text (end == start) is skipped, matching betweenAny(), which skips
            // empty cuts.
            if (span.end > span.start)
                return span;
        }
    }
    return {};
}

// The text between the markers, found in `lower` (the lower-cased copy of `original`, of the
// same length) and cut from `original`.
QString cutBetween(const QString &original, const QString &lower, const QString &startMarker,
                   const QString &endMarker)
{
    // A missing marker gives the span (0, 0), so the cut is an empty string.
    const Span span = spanBetween(lower, startMarker, endMarker);
    return original.mid(span.start, span.end - span.start);
}

} // namespace

// The order must match the ShopType values 0 to 4, because shopTypeOf() casts the drop-down index
// straight to the enum.
QStringList shopTypeCaptions()
{
    return {u"普通C店"_s, u"旧版C店"_s, u"天猫商城"_s, u"普通C店(新版旺铺)"_s, u"天猫商城(旺铺)"_s};
}

ShopType shopTypeOf(int index)
{
    // An index of -1 or of 5 or more falls back to Ordinary.
    return index >= 0 && index < kShopTypeCount ? static_cast<ShopType>(index) : ShopType::Ordinary;
}

QString Hosts::itemPrefix() const
{
    return itemScheme + u"://"_s + itemHost + u"/item.htm?id="_s;
}

QString Hosts::mallItemPrefix() const
{
    return mallItemScheme + u"://"_s + mallItemHost + u"/item.htm?id="_s;
}

Hosts Hosts::fromConfig(const AppConfig &config)
{
    const QString itemHost = config.value(AppConfig::Key::MarketHost);
    const QString mallHost = config.value(AppConfig::Key::MallItemHost);
    return {authorityOf(itemHost),
            authorityOf(mallHost),
            config.value(AppConfig::Key::ShopDomain),
            config.value(AppConfig::Key::MallShopDomain),
            schemeOf(itemHost),
            schemeOf(mallHost)};
}

AddressCheck checkAddress(const QString &typed, ShopType type, const Hosts &hosts)
{
    AddressCheck check;
    check.typed = typed;
    // Shop pages run scripts in the embedded browser and decide the items found: they are
    // asked over HTTPS, plain HTTP only on this machine (the sandbox).
    if (check.typed.startsWith(u"http://"_s, Qt::CaseInsensitive) &&
        !SessionSetup::isLocalAddress(QUrl(check.typed)))
        check.typed = u"https://"_s + check.typed.mid(7);
    // Matching is case-insensitive, and the address returned is this lower-cased text.
    const QString lower = check.typed.toLower();
    const QString shopDomain = hosts.shopDomain.toLower();
    const QString mallDomain = hosts.mallShopDomain.toLower();

    // A domain at the very start is no shop address: the shop's own name is missing.
    QString cut;
    for (const QString &domain : {shopDomain, mallDomain}) {
        const qsizetype at = domain.isEmpty() ? -1 : lower.indexOf(domain);
        if (at > 0) {
            cut = lower.left(at + domain.size());
            break;
        }
    }
    // No domain past the start: a general warning, with the field only focused and the address
    // left empty.
    if (cut.isEmpty()) {
        check.warning = u"请确认淘宝店铺地址是否正确．"_s;
        return check;
    }
    // Types 2 and 4 need the mall domain in the cut, the other three the shop domain. A cut made
    // at the other kind of domain passes only if it also contains the one required.
    const bool mall = type == ShopType::Mall || type == ShopType::MallStore;
    // A domain left empty in the settings is in no address (every text "contains" "").
    const auto names = [&cut](const QString &domain) {
        return !domain.isEmpty() && cut.contains(domain);
    };
    if (mall && !names(mallDomain)) {
        check.warning =
            u"请输入正确的天猫商城店铺地址.(格式 http://xxxx."_s + hosts.mallShopDomain + u")"_s;
        check.selectField = true;
        return check;
    }
    if (!mall && !names(shopDomain)) {
        check.warning = u"请输入正确的淘宝C店店铺地址."_s;
        check.selectField = true;
        return check;
    }
    // The warning stays empty, so ok() holds.
    check.address = cut;
    return check;
}

// Types 1 and 4 start at page 1 of their paged query. The other three ask a first query without a
// page number.
PageRequest firstPage(ShopType type, const QString &address, const QString &keyword)
{
    const QString word = encodedKeyword(keyword);
    switch (type) {
    case ShopType::OldLayout:
        return nextPage(type, address, keyword, 1);
    case ShopType::MallStore:
        return nextPage(type, address, keyword, 1);
    case ShopType::Ordinary:
    case ShopType::Mall:
    case ShopType::OrdinaryNewStore:
        break;
    }
    return {address + u"/search.htm"_s,
            u"orderType=_hotsell&viewType=grid&baobei_type=&keyword="_s + word +
                u"&price1=&price2="_s};
}

// The page parameter is named differently per type (pageNum or pageNo). For type 1, an empty
// encoded keyword becomes the text "null".
PageRequest nextPage(ShopType type, const QString &address, const QString &keyword, int page)
{
    const QString word = encodedKeyword(keyword);
    const QString p = QString::number(page);
    switch (type) {
    case ShopType::OldLayout:
        return {address + u"/"_s,
                u"pageNum="_s + p +
                    u"&catId=null&categoryName=null&encodeCategoriesName=y&price1=&price2="
                    u"&searchWord="_s +
                    (word.isEmpty() ? u"null"_s : word) +
                    u"&order=null&queryType=all&browseType=list"_s};
    case ShopType::MallStore:
        return {address + u"/search.htm"_s, u"orderType=hotsell_desc&viewType=list&keyword="_s +
                                                word + u"&pageNo="_s + p +
                                                u"&lowPrice=&highPrice="_s};
    case ShopType::OrdinaryNewStore:
        return {address + u"/search.htm"_s,
                u"search=y&keyword="_s + word + u"&viewType=grid&orderType=_hotsell&pageNo="_s + p};
    case ShopType::Ordinary:
    case ShopType::Mall:
        break;
    }
    return {address + u"/search.htm"_s,
            u"search=y&keyword="_s + word + u"&viewType=grid&orderType=_hotsell&pageNum="_s + p};
}

// Only A to Z change; every other character stays as it is, so each index in the result is the
// same index in the original.
QString lowerAscii(const QString &text)
{
    QString lower = text;
    for (QChar &ch : lower) {
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    }
    return lower;
}

CurrentLayoutPage parseCurrentLayout(const QString &html, ShopType type, const Hosts &hosts,
                                     bool https)
{
    // Markers are found in a lower-cased copy; titles are cut from the page as it came. The
    // copy has the same length (only ASCII letters change), so positions carry over.
    const QString lowerPage = lowerAscii(html);
    // Only MallStore reads mall links; Mall (type 2) reads ordinary item links like types 0 and 3.
    const bool mall = type == ShopType::MallStore;
    // Mall pages were written without attribute quotes; a browser that serialises the
    // document quotes them, so both spellings are accepted.
    const QStringList pageStarts =
        mall ? QStringList{u"<a class=page-cur>"_s, u"<a class=\"page-cur\">"_s}
             : QStringList{u"<a class=\"page-cur\">"_s};
    const QStringList regionEnds =
        mall ? QStringList{u"<div class=pagination>"_s, u"<div class=\"pagination\">"_s}
             : QStringList{u"<div class=\"col-main\">"_s};
    // Lower-cased because host settings may hold capitals and the page copy has none. Ordinary
    // links start at "//", so either scheme matches, while mall links must carry the scheme chosen
    // by `https`.
    const QString linkStart =
        lowerAscii(mall ? (https ? u"href=\"https://"_s : u"href=\"http://"_s) +
                              hosts.mallItemHost + u"/item.htm?id="_s
                        : u"//"_s + hosts.itemHost + u"/item.htm?id="_s);
    // Lines use the configured scheme, whichever scheme the link carried.
    const QString prefix = mall ? hosts.mallItemPrefix() : hosts.itemPrefix();

    CurrentLayoutPage page;
    const QString current = betweenAny(lowerPage, pageStarts, {kLinkEnd});
    bool isInt = false;
    const int number = current.toInt(&isInt);
    // The text must pass both the digit test and toInt(); anything else gives -1.
    page.pageNumber = Text::isNumber(current) && isInt ? number : -1;

    // From after the region marker to the first region end. The loop stops at the first link that
    // starts at or runs past this end.
    const Span region = spanAny(lowerPage, {kRegionStart}, regionEnds);
    qsizetype from = region.start;
    while (true) {
        const qsizetype start = lowerPage.indexOf(linkStart, from);
        if (start < 0 || start >= region.end)
            break;
        const qsizetype textStart = start + linkStart.size();
        const qsizetype end = lowerPage.indexOf(kLinkEnd, textStart);
        if (end < 0 || end + kLinkEnd.size() > region.end)
            break;
        // Cut from the page as it came, so titles keep their case; lowerLink is the same span for
        // finding markers.
        const QString link = html.mid(textStart, end - textStart);
        const QString lowerLink = lowerPage.mid(textStart, end - textStart);
        // The next search starts after this link's "</a>", so each link is read once.
        from = end + kLinkEnd.size();

        // The ID runs to "&", or, when that is not all digits, to the closing quote: `123&x"` and
        // `123">` both give "123".
        QString id = Text::between(link, {}, u"&"_s);
        if (!Text::isNumber(id))
            id = Text::between(link, {}, u"\""_s);
        QString title;
        if (!mall)
            title = Text::trimmed(cutBetween(link, lowerLink, u"<img alt=\""_s, u"\""_s));
        if (title.isEmpty())
            title = unquoted(cutBetween(link, lowerLink, u"<img alt="_s, u"src"_s));
        if (!title.isEmpty() && Text::isItemId(id))
            addUnique(page.lines, prefix + id + u","_s + title);
    }
    return page;
}

QString oldLayoutLinkStart(const Hosts &hosts)
{
    return u"<a class=\"item-name\" href=\"//"_s + hosts.itemHost + u"/item.htm?id="_s;
}

// "2/15" gives 15. No slash or nothing after it gives 1, and a non-number gives 0.
int OldLayoutPage::pageCount() const
{
    const qsizetype slash = pageInfo.indexOf(u'/');
    const QString after = slash < 0 ? QString() : Text::trimmed(pageInfo.mid(slash + 1));
    return after.isEmpty() ? 1 : after.toInt();
}

int OldLayoutPage::total() const
{
    return foundTotal.isEmpty() ? 0 : foundTotal.toInt();
}

OldLayoutPage parseOldLayout(const QString &html, const Hosts &hosts)
{
    // The markers are compared in lower case; the lines hold only digits taken from the page.
    const QString lowerPage = lowerAscii(html);
    // The region is cut from the lower-cased copy; the three ends are tried in order. Case does
    // not matter here, since lines keep only the digits of the ID.
    const QString region =
        betweenAny(lowerPage, {kRegionStart},
                   {u"<form id=\"j_pagination\""_s, u"class=\"j_searchasync next\""_s,
                    u"<a class=\"disable\">下一页</a>"_s});
    OldLayoutPage page;
    page.pageInfo = Text::between(region, u"<span class=\"page-info\">"_s, u"</span>"_s);
    page.foundTotal =
        Text::trimmed(Text::between(region, u"共搜索到<span>"_s, u"</span>个符合条件的商品"_s));

    const QString linkStart = lowerAscii(oldLayoutLinkStart(hosts));
    const QString prefix = hosts.itemPrefix();
    // True as soon as any link start is present, even if no ID in it passes the check.
    page.hasLinks = region.contains(linkStart);
    qsizetype from = 0;
    while (true) {
        const qsizetype start = region.indexOf(linkStart, from);
        if (start < 0)
            break;
        const qsizetype idStart = start + linkStart.size();
        // The ID runs up to the next quote; a link with no quote after it ends the scan.
        const qsizetype quote = region.indexOf(u'"', idStart);
        if (quote < 0)
            break;
        // The ID ends up in a page address: digits only.
        const QString id = region.mid(idStart, quote - idStart);
        if (Text::isItemId(id))
            addUnique(page.lines, prefix + id);
        // The scan continues after the quote, so each link is read once.
        from = quote + 1;
    }
    return page;
}

} // namespace ShopSearchParser
