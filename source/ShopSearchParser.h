#pragma once

#include <QString>
#include <QStringList>

class AppConfig;

// The shop search: the shop types of the add-URL dialog, the search page addresses of each
// type, and the parsers that find item links in the pages. Pure functions over texts; the
// pages are matched after their ASCII letters are lower-cased.
namespace ShopSearchParser {

enum class ShopType {
    Ordinary = 0,         // "普通C店"
    OldLayout = 1,        // "旧版C店"
    Mall = 2,             // "天猫商城"
    OrdinaryNewStore = 3, // "普通C店(新版旺铺)"
    MallStore = 4,        // "天猫商城(旺铺)"
};
constexpr int kShopTypeCount = 5;

// The captions of the shop type drop-down, by index.
QStringList shopTypeCaptions();
ShopType shopTypeOf(int index); // an index out of range is the ordinary shop

// Where items and shops live: item hosts ("item.taobao.com", a port may follow) and the
// domains under which shop addresses are found.
struct Hosts
{
    QString itemHost;
    QString mallItemHost;
    QString shopDomain;
    QString mallShopDomain;
    // The schemes of the item hosts' settings: item pages are asked over HTTPS unless the
    // settings point at this machine.
    QString itemScheme = QStringLiteral("https");
    QString mallItemScheme = QStringLiteral("https");

    // scheme + "://" + host + "/item.htm?id="
    QString itemPrefix() const;
    QString mallItemPrefix() const;

    static Hosts fromConfig(const AppConfig &config);
};

// The shop address typed by the user, cut after its shop domain, or the warning to show.
struct AddressCheck
{
    QString typed;   // the typed text; "http://" becomes "https://" unless on this machine
    QString address; // lower-cased and cut after the domain; empty on a warning
    QString warning;
    bool selectField = false; // the warning wants the field's text selected, not only focused

    bool ok() const { return warning.isEmpty(); }
};
AddressCheck checkAddress(const QString &typed, ShopType type, const Hosts &hosts);

// A search page to load: base + "?" + query.
struct PageRequest
{
    QString base;
    QString query;

    QString url() const { return base + QStringLiteral("?") + query; }
};
// `keyword` is the trimmed keyword as typed; it is URL-encoded from its GBK bytes here.
PageRequest firstPage(ShopType type, const QString &address, const QString &keyword);
PageRequest nextPage(ShopType type, const QString &address, const QString &keyword, int page);

// ASCII letters lower-cased, everything else unchanged: the result has the text's length.
QString lowerAscii(const QString &text);

// Current and mall layouts: the current page number (-1 when the page has none, which ends
// the search) and the lines "prefix + ID + "," + title" found in the item list region.
struct CurrentLayoutPage
{
    int pageNumber = -1;
    QStringList lines;
};
// `html` is the page text as the browser gave it. Types 0, 2 and 3 read item links, type 4
// mall links ("https" ones when `https` is set).
CurrentLayoutPage parseCurrentLayout(const QString &html, ShopType type, const Hosts &hosts,
                                     bool https);

// Old layout (shop type 1): the page information ("P/N"), the found-total text, whether the
// region holds any item link at all, and the lines "prefix + ID".
struct OldLayoutPage
{
    QString pageInfo;
    QString foundTotal;
    bool hasLinks = false;
    QStringList lines;

    // Pages after the "/" of the page information, 1 when there is none.
    int pageCount() const;
    int total() const;
};
OldLayoutPage parseOldLayout(const QString &html, const Hosts &hosts);

// Where an item link starts in old-layout pages of shop type 1, and the line prefix of the
// items found there.
QString oldLayoutLinkStart(const Hosts &hosts);

} // namespace ShopSearchParser
