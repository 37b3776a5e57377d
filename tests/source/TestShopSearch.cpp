/*
 * Tests the ShopSearchParser functions that check a typed shop address, build page URLs and read
 * current-layout and old-layout pages, using fixed HTML and pages a SandboxServer serves. It then
 * drives ShopSearch end to end through a ScriptedBrowser, a FakePrompter and a ProgressState,
 * checking outcomes, prompts, panel visibility and which pages were loaded. The sandbox starts
 * once for the whole test case; sandboxHosts() maps the host roles onto its port over http so the
 * parsers accept its links. runSearch() starts a search and waits up to ten seconds for finished,
 * giving Outcome(-1) when none arrives.
 */
#include "DiscoverySeed.h"
#include "ScriptedBrowser.h"
#include "api/ProgressState.h"
#include "sandbox/SandboxServer.h"
#include "source/ShopSearch.h"
#include "source/ShopSearchParser.h"
#include "support/FakePrompter.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace ShopSearchParser;

// Lets ShopType be used as a QTest data column and carried in a QVariant.
Q_DECLARE_METATYPE(ShopSearchParser::ShopType)

namespace {

// The hosts used by the fixed-HTML tests; kItem and kMallItem are the item addresses the parsers
// build from them.
const Hosts kHosts{"item.taobao.com", "detail.tmall.com", "taobao.com", "tmall.com"};
const QString kItem = "https://item.taobao.com/item.htm?id=";
const QString kMallItem = "https://detail.tmall.com/item.htm?id=";

// A current-layout page: the list region between the fold marker and the main column.
QString currentPage(const QString &list, const QString &pageCur = "<A class=\"page-cur\">2</A>")
{
    // The trailing link (id 999) lies outside the list region, so no expected result ever contains
    // it.
    return "<HTML><BODY><a>展开或者收缩</a><div class=\"list\">" + list + "</div>" + pageCur +
           "<DIV class=\"col-main\"></DIV>"
           "<a href=\"//item.taobao.com/item.htm?id=999\"><img alt=\"outside\"></a></BODY></HTML>";
}

// Fetches a URL synchronously by spinning a local event loop until the reply finishes.
QString get(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // deleteLater only takes effect when control returns to an event loop, so the reply can still
    // be read afterwards.
    reply->deleteLater();
    return QString::fromUtf8(reply->readAll());
}

} // namespace

class TestShopSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void addressCheck_data();
    void addressCheck();
    void addressCheckWithoutAMallDomain();
    void pageAddresses_data();
    void pageAddresses();
    void currentLayout_data();
    void currentLayout();
    void oldLayout_data();
    void oldLayout();
    void sandboxPages_data();
    void sandboxPages();

    void searchGoesThroughEveryPage_data();
    void searchGoesThroughEveryPage();
    void pageWithoutListEndsAtOnce();
    void oldLayoutWithoutResultsSaysSo();
    void pageThatNeverCompletesIsParsedAfterTheLimit();
    void cancelEndsTheWaitAtOnce();
    void pagesTheOtherSideNamesAreBounded_data();
    void pagesTheOtherSideNamesAreBounded();

private:
    Hosts sandboxHosts() const;
    ShopSearch::Outcome runSearch(ShopSearch &search, const ShopSearch::Request &request);

    std::unique_ptr<SandboxServer> m_sandbox;
};

void TestShopSearch::initTestCase()
{
    m_sandbox = std::make_unique<SandboxServer>();
    QString error;
    QVERIFY2(m_sandbox->loadSeedJson(DiscoverySeed::json(10), &error), qPrintable(error));
    QVERIFY(m_sandbox->listen() != 0);
}

Hosts TestShopSearch::sandboxHosts() const
{
    // Both item-host roles use the sandbox's own address; shop and mall hosts are localhost names
    // on the same port.
    const QString host = "127.0.0.1:" + QString::number(m_sandbox->port());
    return {host,
            host,
            "shop.localhost:" + QString::number(m_sandbox->port()),
            "mall.localhost:" + QString::number(m_sandbox->port()),
            "http",
            "http"};
}

void TestShopSearch::addressCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<ShopType>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("select");

    // Letter case is lowered, the path and query are dropped, and the address is built over https.
    QTest::newRow("https, capitals and a path are cut off")
        << "https://ShopA.TaoBao.com/search.htm?x=1" << ShopType::Ordinary
        << "https://shopa.taobao.com"
        << "" << false;
    QTest::newRow("mall shop") << "abc.tmall.com/shop/view.htm" << ShopType::MallStore
                               << "abc.tmall.com"
                               << "" << false;
    QTest::newRow("plain http is asked over https")
        << "http://shopa.taobao.com" << ShopType::Ordinary << "https://shopa.taobao.com"
        << "" << false;
    // selectField is true only when the address is valid but of the wrong shop type for the chosen
    // type.
    QTest::newRow("mall address for an ordinary shop")
        << "http://abc.tmall.com" << ShopType::OrdinaryNewStore << ""
        << "请输入正确的淘宝C店店铺地址." << true;
    QTest::newRow("ordinary address for a mall") << "http://abc.taobao.com" << ShopType::Mall << ""
                                                 << "请输入正确的天猫商城店铺地址.(格式 "
                                                    "http://xxxx.tmall.com)"
                                                 << true;
    // Addresses that cannot be read as a shop get a general warning and leave the field
    // unselected.
    QTest::newRow("no shop name before the domain") << "taobao.com/abc" << ShopType::Ordinary << ""
                                                    << "请确认淘宝店铺地址是否正确．" << false;
    QTest::newRow("another site") << "http://www.example.com" << ShopType::OldLayout << ""
                                  << "请确认淘宝店铺地址是否正确．" << false;
}

void TestShopSearch::addressCheck()
{
    QFETCH(QString, typed);
    QFETCH(ShopType, type);
    QFETCH(QString, address);
    QFETCH(QString, warning);
    QFETCH(bool, select);
    const AddressCheck check = checkAddress(typed, type, kHosts);
    QCOMPARE(check.address, address);
    QCOMPARE(check.warning, warning);
    QCOMPARE(check.selectField, select);
    // Typed "http://" is asked over HTTPS; "https://" stays.
    QVERIFY(!check.typed.contains("http://"));
}

// With the mall domain left empty in the settings, an ordinary shop's address is no mall's.
void TestShopSearch::addressCheckWithoutAMallDomain()
{
    Hosts hosts = kHosts;
    // With mallShopDomain empty, a taobao.com address still fails the mall check instead of
    // passing it.
    hosts.mallShopDomain.clear();
    const AddressCheck check = checkAddress("http://abc.taobao.com", ShopType::Mall, hosts);
    QCOMPARE(check.address, QString());
    QVERIFY(check.warning.startsWith(QStringLiteral("请输入正确的天猫商城店铺地址.")));
}

void TestShopSearch::pageAddresses_data()
{
    QTest::addColumn<ShopType>("type");
    // Page 0 builds the first page's URL through firstPage; any other number goes through
    // nextPage.
    QTest::addColumn<int>("page"); // 0: the first page's query
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("url");

    const QString shop = "http://a.taobao.com";
    const QString dress = "%c1%ac%d2%c2%c8%b9"; // 连衣裙 in GBK
    // The spaces round the keyword are trimmed before it is encoded.
    QTest::newRow("ordinary, first") << ShopType::Ordinary << 0 << " 连衣裙 "
                                     << shop +
                                            "/search.htm?orderType=_hotsell&viewType=grid&"
                                            "baobei_type=&keyword=" +
                                            dress + "&price1=&price2=";
    QTest::newRow("ordinary, next") << ShopType::Ordinary << 2 << "连衣裙"
                                    << shop + "/search.htm?search=y&keyword=" + dress +
                                           "&viewType=grid&orderType=_hotsell&pageNum=2";
    QTest::newRow("new store, next") << ShopType::OrdinaryNewStore << 3 << ""
                                     << shop + "/search.htm?search=y&keyword=&viewType=grid&"
                                               "orderType=_hotsell&pageNo=3";
    QTest::newRow("old layout, no keyword")
        << ShopType::OldLayout << 0 << ""
        << shop + "/?pageNum=1&catId=null&categoryName=null&encodeCategoriesName=y&price1=&"
                  "price2=&searchWord=null&order=null&queryType=all&browseType=list";
    // The mall store form encodes a space in the keyword as a plus.
    QTest::newRow("mall store, next") << ShopType::MallStore << 2 << "a b"
                                      << shop + "/search.htm?orderType=hotsell_desc&viewType=list&"
                                                "keyword=a+b&pageNo=2&lowPrice=&highPrice=";
}

void TestShopSearch::pageAddresses()
{
    QFETCH(ShopType, type);
    QFETCH(int, page);
    QFETCH(QString, keyword);
    QFETCH(QString, url);
    const QString shop = "http://a.taobao.com";
    const PageRequest request =
        page == 0 ? firstPage(type, shop, keyword) : nextPage(type, shop, keyword, page);
    QCOMPARE(request.url(), url);
}

void TestShopSearch::currentLayout_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<ShopType>("type");
    QTest::addColumn<bool>("https");
    QTest::addColumn<int>("pageNumber");
    QTest::addColumn<QStringList>("lines");

    // One link per rule: the id is cut at &amp;, 101 repeats, 103 has no picture title, and abc is
    // not digits.
    const QString items =
        "<A href=\"//item.taobao.com/item.htm?id=101&amp;x=1\"><IMG alt=\" Dress A \" "
        "src=\"a.jpg\"></A>"
        "<a href=\"//item.taobao.com/item.htm?id=102\" target=_blank><img alt=Coat src=b.jpg></a>"
        "<a href=\"//item.taobao.com/item.htm?id=101\"><img alt=\"Dress A\"></a>" // same line
        "<a href=\"//item.taobao.com/item.htm?id=103\">no picture, no title</a>"
        "<a href=\"//item.taobao.com/item.htm?id=abc\"><img alt=\"not an id\"></a>";
    QTest::newRow("item links, titles as written, duplicates and untitled skipped")
        << currentPage(items) << ShopType::Ordinary << true << 2
        << QStringList{kItem + "101,Dress A", kItem + "102,Coat"};
    // Without a page-cur marker the page number is -1; the items are still read.
    QTest::newRow("no current page") << currentPage(items, "") << ShopType::Mall << true << -1
                                     << QStringList{kItem + "101,Dress A", kItem + "102,Coat"};
    // Letters whose full lower case is longer (İ) or that only Unicode lower-cases (Ä) stay,
    // and the text after them is cut at the right place.
    QTest::newRow("titles keep their letter case")
        << currentPage("<A HREF=\"//ITEM.TAOBAO.COM/item.htm?id=105\"><IMG ALT=\"İstanbul T恤\" "
                       "SRC=\"t.jpg\"></A><a href=\"//item.taobao.com/item.htm?id=106\">"
                       "<img alt=POLO Ä src=p.jpg></a>")
        << ShopType::Ordinary << true << 2
        << QStringList{kItem + "105,İstanbul T恤", kItem + "106,POLO Ä"};
    // Without the fold marker there is no list region, so nothing is read even though the links
    // remain.
    QTest::newRow("list region missing") << QString(currentPage(items)).replace("展开或者收缩", "")
                                         << ShopType::Ordinary << true << 2 << QStringList{};

    // One mall link is https and one http; the https flag decides which is kept, and both come out
    // as kMallItem addresses.
    const QString mall = "<a>展开或者收缩</a><dl><a href=\"https://detail.tmall.com/item.htm?id=201"
                         "&amp;rn=1\"><img alt=Skirt src=/i.jpg></a>"
                         "<a href=\"http://detail.tmall.com/item.htm?id=202\"><img alt=Hat src=/"
                         "h.jpg></a></dl><div class=pagination><a class=page-cur>1</a></div>";
    QTest::newRow("mall links over https")
        << mall << ShopType::MallStore << true << 1 << QStringList{kMallItem + "201,Skirt"};
    QTest::newRow("mall links over http")
        << mall << ShopType::MallStore << false << 1 << QStringList{kMallItem + "202,Hat"};
    // Quoted attributes and no dl wrapper are read the same way as the unquoted form.
    QTest::newRow("mall page as a browser serialises it")
        << "<a>展开或者收缩</a><a href=\"https://detail.tmall.com/item.htm?id=201&amp;rn=1\">"
           "<img alt=\"Long Skirt\" src=\"/i.jpg\"></a><div class=\"pagination\">"
           "<a class=\"page-cur\">3</a></div>"
        << ShopType::MallStore << true << 3 << QStringList{kMallItem + "201,Long Skirt"};
}

void TestShopSearch::currentLayout()
{
    QFETCH(QString, html);
    QFETCH(ShopType, type);
    QFETCH(bool, https);
    QFETCH(int, pageNumber);
    QFETCH(QStringList, lines);
    const CurrentLayoutPage page = parseCurrentLayout(html, type, kHosts, https);
    QCOMPARE(page.pageNumber, pageNumber);
    QCOMPARE(page.lines, lines);
}

void TestShopSearch::oldLayout_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("lines");

    // Old-layout lines carry no title, and the repeated 301 link is kept once.
    const QString links = "<a class=\"item-name\" href=\"//item.taobao.com/item.htm?id=301\">a</a>"
                          "<a class=\"item-name\" href=\"//item.taobao.com/item.htm?id=302\">b</a>"
                          "<a class=\"item-name\" href=\"//item.taobao.com/item.htm?id=301\">a</a>";
    const QString head = "<div>展开或者收缩</div><div>共搜索到<span> 45 </span>个符合条件的商品"
                         "</div><span class=\"page-info\">1/3</span>";
    // The total comes from the span after the results text with its spaces trimmed, and the page
    // count from the part after the slash in page-info.
    QTest::newRow("pagination form") << head + links + "<form id=\"J_Pagination\"></form>" << 45
                                     << 3 << QStringList{kItem + "301", kItem + "302"};
    QTest::newRow("next-page link ends the region")
        << head + links + "<a class=\"J_SearchAsync next\">下一页</a>" << 45 << 3
        << QStringList{kItem + "301", kItem + "302"};
    // Without page-info the page count is 1; a disabled next-page link still closes the region.
    QTest::newRow("no page information")
        << "<div>展开或者收缩</div>共搜索到<span>7</span>个符合条件的商品" + links +
               "<a class=\"disable\">下一页</a>"
        << 7 << 1 << QStringList{kItem + "301", kItem + "302"};
    // With no end marker there is no region at all: the 45 in the head is not read, the total is 0
    // and the count 1.
    QTest::newRow("no region") << head + links << 0 << 1 << QStringList{};
}

void TestShopSearch::oldLayout()
{
    QFETCH(QString, html);
    QFETCH(int, total);
    QFETCH(int, pages);
    QFETCH(QStringList, lines);
    const OldLayoutPage page = parseOldLayout(html, kHosts);
    QCOMPARE(page.total(), total);
    QCOMPARE(page.pageCount(), pages);
    QCOMPARE(page.lines, lines);
    QCOMPARE(page.hasLinks, !lines.isEmpty());
}

void TestShopSearch::sandboxPages_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<ShopType>("type");
    QTest::addColumn<qint64>("firstId");

    QTest::newRow("current") << "cur" << ShopType::Ordinary << DiscoverySeed::kCurrentFirst;
    QTest::newRow("mall") << "mallshop" << ShopType::MallStore << DiscoverySeed::kMallFirst;
    QTest::newRow("old") << "oldshop" << ShopType::OldLayout << DiscoverySeed::kOldFirst;
}

// The sandbox's pages, fetched over HTTP, as the parsers read them: 25 items, 20 a page.
void TestShopSearch::sandboxPages()
{
    QFETCH(QString, domain);
    QFETCH(ShopType, type);
    QFETCH(qint64, firstId);
    const Hosts hosts = sandboxHosts();
    const QString shop = m_sandbox->baseUrl() + "/shop/" + domain;
    QStringList lines;
    // Page 3 lies past the last page: current layouts report -1 for it and add nothing, so the
    // count stays at 25.
    for (int page = 1; page <= 3; ++page) {
        const QString text = get(nextPage(type, shop, "", page).url());
        if (type == ShopType::OldLayout) {
            const OldLayoutPage parsed = parseOldLayout(text, hosts);
            QCOMPARE(parsed.total(), 25);
            // Old-layout pages report the total and page count on every page, the empty third one
            // included.
            QCOMPARE(parsed.pageCount(), 2);
            lines += parsed.lines;
        } else {
            const CurrentLayoutPage parsed = parseCurrentLayout(text, type, hosts, true);
            QCOMPARE(parsed.pageNumber, page <= 2 ? page : -1);
            lines += parsed.lines;
        }
        QCOMPARE(lines.size(), page == 1 ? 20 : 25);
    }
    const QString prefix =
        type == ShopType::MallStore ? hosts.mallItemPrefix() : hosts.itemPrefix();
    // Only current-layout lines end with a title.
    const QString title = type == ShopType::OldLayout ? "" : ",连衣裙1";
    QCOMPARE(lines.first(), prefix + QString::number(firstId) + title);
}

ShopSearch::Outcome TestShopSearch::runSearch(ShopSearch &search,
                                              const ShopSearch::Request &request)
{
    QSignalSpy finished(&search, &ShopSearch::finished);
    search.start(request);
    // start can emit finished before it returns, so the wait runs only if no signal has arrived
    // yet.
    if (finished.isEmpty())
        finished.wait(10000);
    // Outcome(-1) stands for no finished signal within ten seconds.
    return finished.isEmpty() ? ShopSearch::Outcome(-1)
                              : finished.first().first().value<ShopSearch::Outcome>();
}

void TestShopSearch::searchGoesThroughEveryPage_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<ShopType>("type");
    QTest::addColumn<bool>("addNow");
    QTest::addColumn<QStringList>("pages"); // the page parameter of each page loaded

    // The ordinary forms load their first page without a page parameter, shown as an empty entry;
    // the mall form names page 1.
    QTest::newRow("current layout, kept for review")
        << "cur" << ShopType::Ordinary << false << QStringList{"", "2", "3"};
    QTest::newRow("new store") << "cur" << ShopType::OrdinaryNewStore << true
                               << QStringList{"", "2", "3"};
    QTest::newRow("mall") << "mallshop" << ShopType::MallStore << true
                          << QStringList{"1", "2", "3"};
    QTest::newRow("old layout stops at its page count")
        << "oldshop" << ShopType::OldLayout << true << QStringList{"1", "2"};
}

void TestShopSearch::searchGoesThroughEveryPage()
{
    QFETCH(QString, domain);
    QFETCH(ShopType, type);
    QFETCH(bool, addNow);
    QFETCH(QStringList, pages);

    ScriptedBrowser browser;
    browser.pages = [](const QUrl &url) {
        return get(url.toString());
    };
    FakePrompter prompter;
    // The only answer scripted is the reply to the closing question about adding the results now.
    prompter.answers = {addNow};
    ProgressState panel;
    ShopSearch search(browser, prompter, panel, nullptr, sandboxHosts());
    // The last value is the page time limit; other tests shorten it to 50 and 100.
    search.setTiming({1, 1, 5000});
    QStringList added;
    connect(&search, &ShopSearch::lineAdded, this, [&](const QString &line) { added << line; });

    const ShopSearch::Outcome outcome =
        runSearch(search, {type, m_sandbox->baseUrl() + "/shop/" + domain, "", false, true});
    QCOMPARE(outcome, addNow ? ShopSearch::Outcome::AddRequested : ShopSearch::Outcome::Kept);
    QCOMPARE(added.size(), 25);
    QCOMPARE(search.lines(), added);
    QCOMPARE(prompter.texts(),
             QStringList{"完成搜索,共搜索到 25 个符合条件的商品.是否马上加入下载源?"});
    // Adding still shows the panel; a No hides it.
    QCOMPARE(panel.isVisible(), addNow);

    QStringList loaded;
    // Each loaded page's number comes from pageNum or, failing that, pageNo.
    for (const QUrl &url : std::as_const(browser.navigated)) {
        const QUrlQuery query(url);
        loaded << (query.hasQueryItem("pageNum") ? query.queryItemValue("pageNum")
                                                 : query.queryItemValue("pageNo"));
    }
    QCOMPARE(loaded, pages);
}

void TestShopSearch::pageWithoutListEndsAtOnce()
{
    ScriptedBrowser browser;
    // A page with no list region ends the search after one load, with zero items and the closing
    // question still asked.
    browser.pages = [](const QUrl &) {
        return QString("<html><body>请登录</body></html>");
    };
    FakePrompter prompter;
    prompter.answers = {false};
    ProgressState panel;
    ShopSearch search(browser, prompter, panel, nullptr, kHosts);
    search.setTiming({1, 1, 5000});
    QCOMPARE(runSearch(search, {ShopType::Ordinary, "http://a.taobao.com", "x", false, true}),
             ShopSearch::Outcome::Kept);
    QCOMPARE(browser.navigated.size(), 1);
    QCOMPARE(prompter.texts(),
             QStringList{"完成搜索,共搜索到 0 个符合条件的商品.是否马上加入下载源?"});
    QVERIFY(!panel.isVisible());
}

void TestShopSearch::oldLayoutWithoutResultsSaysSo()
{
    ScriptedBrowser browser;
    // An old-layout total of 0 ends in NothingFound with one information prompt and no question.
    browser.pages = [](const QUrl &) {
        return QString("<div>展开或者收缩</div>共搜索到<span>0</span>个符合条件的商品"
                       "<form id=\"J_Pagination\"></form>");
    };
    FakePrompter prompter;
    ProgressState panel;
    ShopSearch search(browser, prompter, panel, nullptr, kHosts);
    QCOMPARE(runSearch(search, {ShopType::OldLayout, "http://a.taobao.com", "", false, true}),
             ShopSearch::Outcome::NothingFound);
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown.first().icon, Prompter::Icon::Information);
    QCOMPARE(
        prompter.shown.first().text,
        "完成搜索,共搜索到 0 个符合条件的商品.\r\n（友情提示：请注意检查选择店铺类型是否正确）");
    QVERIFY(!panel.isVisible());
}

void TestShopSearch::pageThatNeverCompletesIsParsedAfterTheLimit()
{
    ScriptedBrowser browser;
    // The page never reports completion, so after the limit the browser is stopped once and the
    // page is read anyway.
    browser.neverCompletes = true;
    browser.pages = [](const QUrl &) {
        return currentPage("<a href=\"//item.taobao.com/item.htm?id=7\"><img alt=\"t\"></a>", "");
    };
    FakePrompter prompter;
    prompter.answers = {false};
    ProgressState panel;
    ShopSearch search(browser, prompter, panel, nullptr, kHosts);
    search.setTiming({1, 1, 50});
    QCOMPARE(runSearch(search, {ShopType::Ordinary, "http://a.taobao.com", "", true, true}),
             ShopSearch::Outcome::Kept);
    QCOMPARE(browser.stops, 1);
    QCOMPARE(search.lines(), QStringList{kItem + "7,t"});
}

void TestShopSearch::cancelEndsTheWaitAtOnce()
{
    ScriptedBrowser browser;
    browser.neverCompletes = true;
    FakePrompter prompter;
    ProgressState panel;
    ShopSearch search(browser, prompter, panel, nullptr, kHosts);
    search.setTiming({1, 1, 100});
    QSignalSpy finished(&search, &ShopSearch::finished);
    search.start({ShopType::Ordinary, "http://a.taobao.com", "", false, true});
    QVERIFY(panel.isVisible());
    // Cancel finishes the search synchronously, before any time limit.
    panel.cancel();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<ShopSearch::Outcome>(), ShopSearch::Outcome::Cancelled);
    QCOMPARE(browser.stops, 1);
    QTest::qWait(200); // past the time limit: nothing is parsed, nothing more is loaded
    QCOMPARE(browser.documentRequests, 0);
    QCOMPARE(browser.navigated.size(), 1);
    QVERIFY(prompter.shown.isEmpty());
    QVERIFY(!search.isRunning());
}

// The pages decide whether another follows: one that keeps naming itself, one that always
// names the page asked for, and a page count of a million all end, and only digits become
// item IDs.
void TestShopSearch::pagesTheOtherSideNamesAreBounded_data()
{
    QTest::addColumn<ShopType>("type");
    QTest::addColumn<QString>("pageNumber"); // "asked": the number of the page asked for
    QTest::addColumn<int>("loads");
    // Two links to item 7, one with an extra parameter, collapse into a single line.
    const QString oldPage = "<div>展开或者收缩</div><span class=\"page-info\">1/1000000</span>"
                            "共搜索到<span>9</span>个符合条件的商品"
                            "<a class=\"item-name\" href=\"//item.taobao.com/item.htm?id=7\">"
                            "<a class=\"item-name\" href=\"//item.taobao.com/item.htm?id=7&x=1\">"
                            "<form id=\"J_Pagination\"></form>";
    // A page naming itself as page 1 again stops the search after the second load.
    QTest::newRow("a page that keeps naming itself") << ShopType::Ordinary << "1" << 2;
    QTest::newRow("a page that names every page asked")
        << ShopType::Ordinary << "asked" << ShopSearch::kMaxPages;
    QTest::newRow("a page count of a million")
        << ShopType::OldLayout << oldPage << ShopSearch::kMaxPages;
}

void TestShopSearch::pagesTheOtherSideNamesAreBounded()
{
    QFETCH(ShopType, type);
    QFETCH(QString, pageNumber);
    QFETCH(int, loads);
    ScriptedBrowser browser;
    // For the old-layout row the pageNumber column holds the whole page HTML, returned for every
    // URL.
    browser.pages = [type, pageNumber](const QUrl &url) {
        if (type == ShopType::OldLayout)
            return pageNumber;
        const QUrlQuery query(url);
        const QString asked =
            query.hasQueryItem("pageNum") ? query.queryItemValue("pageNum") : QString("1");
        // The 8x link is not all digits, so only item 7 becomes a line.
        return currentPage("<a href=\"//item.taobao.com/item.htm?id=7\"><img alt=\"t\"></a>"
                           "<a href=\"//item.taobao.com/item.htm?id=8x\"><img alt=\"u\"></a>",
                           "<A class=\"page-cur\">" + (pageNumber == "asked" ? asked : pageNumber) +
                               "</A>");
    };
    FakePrompter prompter;
    prompter.answers = {false};
    ProgressState panel;
    ShopSearch search(browser, prompter, panel, nullptr, kHosts);
    // Zero step times keep kMaxPages loads quick.
    search.setTiming({0, 0, 5000});
    QCOMPARE(runSearch(search, {type, "https://a.taobao.com", "", false, true}),
             ShopSearch::Outcome::Kept);
    QCOMPARE(browser.navigated.size(), loads);
    QCOMPARE(search.lines(),
             QStringList{type == ShopType::OldLayout ? kItem + "7" : kItem + "7,t"});
}

QTEST_GUILESS_MAIN(TestShopSearch)
#include "TestShopSearch.moc"
