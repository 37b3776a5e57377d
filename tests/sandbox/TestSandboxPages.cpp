// The sandbox's web pages: the login and authorisation flow with its switchable challenges,
// the tower pages, shop search pages in three layouts and item pages.

#include "SandboxTestClient.h"

#include "sandbox/SandboxServer.h"

#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Three shops, one per search layout, each with 45 listed items (every third 红色) and one
// unlisted; item IDs 1000.. (current), 2000.. (mall), 3000.. (old).
QByteArray pagesSeed()
{
    // The base advances by 1000 per shop: current gets 1000–1044 plus 1999, mall gets 2000–2044
    // plus 2999, and old gets 3000–3044 plus 3999.
    QString shops;
    int base = 1000;
    for (const QString layout : {"current", "mall", "old"}) {
        QString items;
        for (int i = 0; i < 45; ++i) {
            // When i % 3 == 0 (i = 0, 3, …, 42), the title is 红色, giving 15 keyword matches per
            // shop. For example, i = 3 in the current shop makes item 1003 titled 红色款3, which
            // itemPage checks. Every item ends with a comma, and the unlisted item closes the
            // list.
            items += QString(R"({"num_iid": %1, "title": "%2款%3", "price": "9.00", "num": 1},)")
                         .arg(base + i)
                         .arg(i % 3 == 0 ? "红色" : "蓝色")
                         .arg(i);
        }
        // The unlisted item also carries 红色 in its title, so a keyword search that found it would
        // push the count past 15.
        items += QString(R"({"num_iid": %1, "title": "红色下架", "approve_status": "instock"})")
                     .arg(base + 999);
        shops +=
            QString(R"({"nick": "shop-%1", "domain": "%1", "search_layout": "%1", "items": [%2]},)")
                .arg(layout, items);
        base += 1000;
    }
    // This drops the comma after the last shop so the JSON array stays valid.
    shops.chop(1);
    // There is one member per challenge, one facing all three challenges, and a buyer with no
    // shop, who must be refused after logging in.
    const QString members = R"(
      {"name": "plain", "password": "pw", "shop": "shop-current"},
      {"name": "code", "password": "pw", "shop": "shop-current", "login_challenges": ["picture-code"]},
      {"name": "phone", "password": "pw", "shop": "shop-current", "login_challenges": ["phone-check"]},
      {"name": "consent", "password": "pw", "shop": "shop-current", "login_challenges": ["consent"]},
      {"name": "all", "password": "pw", "shop": "shop-current",
       "login_challenges": ["picture-code", "phone-check", "consent"]},
      {"name": "buyer", "password": "pw", "shop": ""})";
    // The only application has app key 1001, which the container URLs in these tests use.
    return QString(R"({"applications": [{"app_key": "1001", "app_secret": "s"}], "shops": [%1],
                       "members": [%2]})")
        .arg(shops, members)
        .toUtf8();
}

// This returns the text after the first occurrence of start up to the next occurrence of end. For
// example, ("a<x>b</x>", "<x>", "</x>") gives "b". A missing marker gives an empty string, which
// cannot be told apart from an empty match.
QString between(const QString &text, const QString &start, const QString &end)
{
    const qsizetype a = text.indexOf(start);
    if (a < 0)
        return {};
    const qsizetype b = text.indexOf(end, a + start.size());
    return b < 0 ? QString() : text.mid(a + start.size(), b - a - start.size());
}
} // namespace

class TestSandboxPages : public QObject
{
    Q_OBJECT

private:
    // One server listens for the whole test case, and init reseeds it before each test.
    SandboxServer m_server;
    // The browser is replaced before each test, so its cookies and login state never carry over
    // from one test to the next.
    QNetworkAccessManager *m_browser = nullptr;

    // A browser with its own cookies; redirects are followed as a browser follows them.
    QString fetch(const QString &pathOrUrl, const QByteArray &postBody = {},
                  const QByteArray &host = {})
    {
        // Absolute URLs, such as a login iframe source, are used as given; anything else is taken
        // relative to the server's base URL.
        const QUrl url =
            pathOrUrl.startsWith("http") ? QUrl(pathOrUrl) : QUrl(m_server.baseUrl() + pathOrUrl);
        QNetworkRequest request(url);
        // Overriding Host lets a test name a shop by host name while still connecting to the local
        // port.
        if (!host.isEmpty())
            request.setRawHeader("Host", host);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // A default-constructed body is null and gives a GET; any formEncode result is sent as a
        // POST.
        QNetworkReply *reply =
            postBody.isNull() ? m_browser->get(request) : m_browser->post(request, postBody);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A local event loop makes each fetch blocking, so the test's steps run strictly in order.
        loop.exec();
        reply->deleteLater();
        // Reading after deleteLater works because deletion waits for the event loop, and error
        // replies still yield their body, so 404 pages can be inspected.
        return QString::fromUtf8(reply->readAll());
    }

    // Walks the authorisation pages as the program's login does; returns the last page.
    QString authorise(const QString &member, const QString &password, const QString &scope = {})
    {
        // The scope is appended raw, so callers pass it with its leading "&scope=".
        const QString container = "/container?appkey=1001" + scope;
        QString page = fetch(container);
        // The loop is capped at eight pages, enough for the login page plus all three challenges.
        // A flow that never finishes returns whatever page it last reached.
        for (int step = 0; step < 8; ++step) {
            // A page carrying top_appkey is the success answer and one with error_description is a
            // refusal; both end the walk.
            if (page.contains("<BODY>top_appkey=") || page.contains("error_description"))
                return page;
            // The container page embeds the login form in an iframe whose source is HTML-escaped,
            // hence the &amp; replacement.
            QString login = between(
                page, "<IFRAME id=J_loginIframe class=\"login-iframe \" border=0 src=\"", "\"");
            if (!login.isEmpty()) {
                page = fetch(login.replace("&amp;", "&"));
                continue;
            }
            // The login form's hidden redirect_url is sent back so the sandbox knows where to
            // continue after login.
            if (page.contains("TPL_username")) {
                const QString redirectUrl =
                    between(page, "name=\"redirect_url\" value=\"", "\"").replace("&amp;", "&");
                Params form{{"TPL_username", member},
                            {"TPL_password", password},
                            {"redirect_url", redirectUrl}};
                // When the picture-code prompt appears, the fixed code 8888 is added to the form.
                if (page.contains("请输入验证码"))
                    form += Params{{"TPL_checkcode", "8888"}};
                page = fetch("/member/login.jhtml", formEncode(form));
                // A mismatch message ends the walk with the refusal page instead of resubmitting
                // the form.
                if (page.contains("不匹配"))
                    return page;
                continue;
            }
            // Both the check and consent forms are told to return to the container, which then
            // moves the flow on.
            const Params back{{"back", container}};
            // The phone check page is recognised only when all three phrases are present.
            if (page.contains("手机有效性") && page.contains("二次验证") &&
                page.contains("安全验证")) {
                page =
                    fetch("/container/check", formEncode(back + Params{{"phone_code", "666666"}}));
                continue;
            }
            if (page.contains("您授权后，此应用可以")) {
                page = fetch("/container/consent", formEncode(back));
                continue;
            }
            // Any page that is not recognised is returned as it stands.
            return page;
        }
        return page;
    }

private slots:
    // listen() gives the port it bound, and 0 means it failed.
    void initTestCase() { QVERIFY(m_server.listen() != 0); }

    void init()
    {
        QString error;
        // Reloading the seed before every test undoes changes made by earlier tests, such as
        // sessions they created or the flow counter that towerPages lowers.
        QVERIFY2(m_server.loadSeedJson(pagesSeed(), &error), qPrintable(error));
        delete m_browser;
        m_browser = new QNetworkAccessManager(this);
    }

    // The check and consent forms return to the sandbox's own pages only.
    void formsReturnOnlyToOwnPages_data()
    {
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("location");
        // Only a path on the sandbox itself is echoed back; outside, scheme-relative and backslash
        // forms must all fall back to /container.
        QTest::newRow("own page") << "/container?appkey=1001"
                                  << "/container?appkey=1001";
        QTest::newRow("outside address") << "http://evil.example/x"
                                         << "/container";
        QTest::newRow("scheme-relative") << "//evil.example/x"
                                         << "/container";
        QTest::newRow("backslash") << "/\\evil.example"
                                   << "/container";
    }

    void formsReturnOnlyToOwnPages()
    {
        QFETCH(QString, back);
        QFETCH(QString, location);
        QNetworkRequest request(QUrl(m_server.baseUrl() + "/container/consent"));
        // The redirect is not followed, so the Location header can be read directly.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = m_browser->post(request, "back=" + QUrl::toPercentEncoding(back));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        QCOMPARE(QString::fromUtf8(reply->rawHeader("Location")), location);
    }

    void loginPageHasTheFieldsTheProgramFills()
    {
        const QString page = fetch("/member/login.jhtml?redirect_url=%2Fcontainer");
        for (const char *id : {"id=\"TPL_username\"", "id=\"TPL_password\"",
                               "id=\"J_SafeLoginCheck\"", "id=\"J_SubmitStatic\""})
            QVERIFY2(page.contains(id), id);
    }

    void authorisationGivesASession_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QStringList>("scopes");
        QTest::newRow("no challenge") << "plain" << QString() << QStringList{"item"};
        QTest::newRow("picture code") << "code" << QString() << QStringList{"item"};
        QTest::newRow("phone check") << "phone" << QString() << QStringList{"item"};
        QTest::newRow("consent") << "consent" << QString() << QStringList{"item"};
        QTest::newRow("all challenges") << "all" << QString() << QStringList{"item"};
        // The sandbox stores a requested scope list of item,usergrade as the scopes item and
        // price, and the session's scopes are compared with that stored result.
        QTest::newRow("short authorisation")
            << "plain"
            << "&scope=item,usergrade" << QStringList{"item", "price"};
    }

    void authorisationGivesASession()
    {
        QFETCH(QString, member);
        QFETCH(QString, scope);
        QFETCH(QStringList, scopes);
        const QString answer = authorise(member, "pw", scope);
        QVERIFY2(answer.contains("<BODY>top_appkey=1001&"), qPrintable(answer));
        // The session key runs from top_session= up to the next &, and it must name a session in
        // the server's state.
        const QString key = between(answer, "top_session=", "&");
        const SandboxSession *session = m_server.state().session(key);
        QVERIFY2(session, qPrintable(answer));
        QCOMPARE(session->member, member);
        QCOMPARE(session->scopes, scopes);
    }

    void authorisationRefusals_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password") << "plain"
                                        << "nope"
                                        << "您输入的密码和账户名不匹配";
        // A member without a shop passes the login but gets an error_description page instead of a
        // session.
        QTest::newRow("member without shop") << "buyer"
                                             << "pw"
                                             << "error_description";
    }

    void authorisationRefusals()
    {
        QFETCH(QString, member);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        const QString page = authorise(member, password);
        QVERIFY2(page.contains(expected), qPrintable(page));
        // A refusal must not issue any session.
        QVERIFY(!page.contains("top_session="));
    }

    void unknownAppKeyIsAnErrorDescriptionPage()
    {
        QVERIFY(fetch("/container?appkey=42").contains("error_description"));
    }

    void towerPages()
    {
        const QString ip = fetch("/remoteip.htm");
        QCOMPARE(between(ip, "<remoteip>", "</remoteip>"),
                 QString("127.0.0.1:%1").arg(m_server.port()));
        // Before any call the flow counter reads 100000. One POST to the tower URL lowers it by
        // one, to 99999.
        QCOMPARE(fetch("/FerrowPDR/getflow.asp?codeid=%E5%B0%8F%E7%BE%8E"), QString("100000"));
        httpPost(m_server.towerUrl(), "method=x&codeid=%E5%B0%8F%E7%BE%8E&qnversion=1");
        QCOMPARE(fetch("/FerrowPDR/getflow.asp?codeid=%E5%B0%8F%E7%BE%8E"), QString("99999"));
    }

    // Pages until the layout's end-of-search sign; IDs found by the layout's own markers.
    void shopSearchLayouts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("keyword"); // GBK, URL-encoded
        QTest::addColumn<int>("expected");
        QTest::newRow("current") << "current" << QString() << 45;
        QTest::newRow("current, keyword 红色") << "current"
                                               << "%BA%EC%C9%AB" << 15;
        QTest::newRow("mall") << "mall" << QString() << 45;
        QTest::newRow("old") << "old" << QString() << 45;
        QTest::newRow("old, keyword 红色") << "old"
                                           << "%BA%EC%C9%AB" << 15;
    }

    void shopSearchLayouts()
    {
        QFETCH(QString, layout);
        QFETCH(QString, keyword);
        QFETCH(int, expected);
        const QString host = QString("127.0.0.1:%1").arg(m_server.port());
        QSet<QString> ids;
        // The loop reads at most nine pages, enough for 45 items; each layout breaks out on its
        // own end-of-search sign.
        for (int page = 1; page < 10; ++page) {
            QString text;
            QString region;
            QString linkStart;
            // Pages are lowercased, so every marker below is written in lowercase.
            if (layout == "old") {
                text = fetch(QString("/shop/old/?pageNum=%1&searchWord=%2")
                                 .arg(page)
                                 .arg(keyword.isEmpty() ? "null" : keyword))
                           .toLower();
                // IDs are collected only between the two markers, so links elsewhere on the page
                // are not counted.
                region = between(text, "展开或者收缩", "<form id=\"j_pagination\"");
                linkStart = "<a class=\"item-name\" href=\"//" + host + "/item.htm?id=";
                const QString info = between(region, "<span class=\"page-info\">", "</span>");
                // The old layout's total must equal the expected count on every page it shows.
                QCOMPARE(between(region, "共搜索到<span>", "</span>个符合条件的商品").toInt(),
                         expected);
                // page-info reads "current/total", and the part after the slash is the page count.
                // For example, "2/3" gives 3, so the loop breaks when it reaches page 4.
                if (page > info.section('/', 1).toInt())
                    break;
            } else if (layout == "mall") {
                text =
                    fetch(
                        QString(
                            "/shop/mall/"
                            "search.htm?orderType=hotsell_desc&viewType=list&keyword=%1&pageNo=%2")
                            .arg(keyword)
                            .arg(page))
                        .toLower();
                region = between(text, "展开或者收缩", "<div class=pagination>");
                linkStart = "href=\"https://" + host + "/item.htm?id=";
                // A missing or zero current-page number converts to less than 1 and marks the end
                // of the search.
                if (between(text, "<a class=page-cur>", "</a>").toInt() < 1)
                    break;
            } else {
                text = fetch(QString("/shop/current/"
                                     "search.htm?search=y&keyword=%1&viewType=grid&orderType=_"
                                     "hotsell&pageNum=%2")
                                 .arg(keyword)
                                 .arg(page))
                           .toLower();
                region = between(text, "展开或者收缩", "<div class=\"col-main\">");
                linkStart = "//" + host + "/item.htm?id=";
                if (between(text, "<a class=\"page-cur\">", "</a>").toInt() < 1)
                    break;
            }
            // The anchored pattern takes only the digits directly after the link prefix.
            static const QRegularExpression id("^\\d+");
            // The search restarts at at + 1 so the same link is not found twice; the QSet also
            // merges IDs that appear in more than one link.
            for (qsizetype at = region.indexOf(linkStart); at >= 0;
                 at = region.indexOf(linkStart, at + 1))
                ids.insert(id.match(region.mid(at + linkStart.size())).captured());
        }
        QCOMPARE(int(ids.size()), expected);
        // The IDs ending in 999 are the unlisted items, which no layout may show.
        QVERIFY(!ids.contains("1999") && !ids.contains("2999") &&
                !ids.contains("3999")); // unlisted
    }

    void shopPagesByHostName()
    {
        const QByteArray host = QString("current.shop.localhost:%1").arg(m_server.port()).toUtf8();
        // The Host name current.shop.localhost selects the shop whose domain is "current".
        QVERIFY(fetch("/search.htm", {}, host).contains("<a class=\"page-cur\">1</a>"));
        QVERIFY(fetch("/search.htm", {}, "elsewhere.shop.localhost").contains("404"));
    }

    void itemPage()
    {
        const QString page = fetch("/item.htm?id=1003");
        QVERIFY2(page.contains("<title>红色款3</title>"), qPrintable(page));
        // ID 5 is in none of the seeded shops.
        QVERIFY(fetch("/item.htm?id=5").contains("404 Not Found"));
    }
};

QTEST_GUILESS_MAIN(TestSandboxPages)
#include "TestSandboxPages.moc"
