// Titles and article numbers read from item pages: the page parser on small pages, and the
// page-by-page fetch against the in-process sandbox and a scripted browser.
#include "ConfiguredItemsFixture.h"
#include "DiscoverySeed.h"
#include "ScriptedBrowser.h"
#include "sandbox/SandboxServer.h"
#include "source/ItemDetailsFetch.h"
#include "source/ItemPageParser.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

// Registers the summary type with Qt's meta-type system, so a summary can be held in a QVariant.
Q_DECLARE_METATYPE(ItemDetailsFetch::Summary)

class TestItemPageDetails : public QObject
{
    Q_OBJECT

private slots:
    void parsePages_data();
    void parsePages();
    void fetchFromSandboxKeepsOverrides();
    void browserPagesAndCancel();

private:
    // Runs the fetch to its end and returns its summary.
    static ItemDetailsFetch::Summary run(ItemDetailsFetch &fetch,
                                         const QList<ItemDetailsFetch::Item> &items)
    {
        ItemDetailsFetch::Summary summary;
        bool done = false;
        // The fetch is the connection's context, so the lambda is dropped together with the fetch.
        // The lambda copies the summary and raises the flag that qWaitFor polls.
        connect(&fetch, &ItemDetailsFetch::finished, &fetch,
                [&](const ItemDetailsFetch::Summary &s) {
                    summary = s;
                    done = true;
                });
        fetch.start(items);
        // qWaitFor runs the event loop for up to 20 seconds. On timeout only a warning is printed
        // and a default-constructed summary is returned, so the comparisons in the caller report
        // the problem instead of hanging.
        if (!QTest::qWaitFor([&] { return done; }, 20000))
            qWarning() << "fetch did not finish";
        return summary;
    }
};

// Each row gives a page and the title and article number the parser should take from it. An empty
// QString means that field is expected to stay empty.
void TestItemPageDetails::parsePages_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("code");

    // The expected title is the heading's text with its surrounding blanks and line breaks
    // trimmed, not the page title with its suffix. The expected code is the 货号 entry, with &nbsp;
    // after the colon dropped.
    QTest::newRow("item page")
        << u"<html><head><title>夏季连衣裙 A-12-淘宝网</title></head><body>"
           "<h3 class=\"tb-main-title\" data-title=\"夏季连衣裙 A-12\">\n  夏季连衣裙 A-12\n</h3>"
           "<ul class=\"attributes-list\"><li title=\"韩都\">品牌:&nbsp;韩都</li>"
           "<li title=\"A-12\">货号:&nbsp;A-12</li><li>颜色分类: 红色</li></ul></body></html>"_s
        << u"夏季连衣裙 A-12"_s << u"A-12"_s;
    // Unquoted class attributes are still recognised. A label that only starts with 货号 (货号说明) does
    // not count, so the code stays empty.
    QTest::newRow("no article number")
        << u"<title>x</title><h1 class=tb-main-title>短袖 T恤</h1>"
           "<ul class=attributes-list><li>品牌: 无</li><li>货号说明: 见详情</li></ul>"_s
        << u"短袖 T恤"_s << QString();
    // This row covers several cases at once. Tags and attributes are in capitals, the colon is
    // full-width, and named and numeric references are decoded. Inner tags are dropped, blanks
    // around the value are trimmed, and the first 货号 entry wins over the later one.
    QTest::newRow("full-width colon, references, inner markup")
        << u"<H1 CLASS=\"tb-main-title\">Tom&amp;Jerry <b>&#x7AE5;装</b></H1>"
           "<ul><li>货号：<span> B&#95;7 </span></li><li>货号: later</li></ul>"_s
        << u"Tom&Jerry 童装"_s << u"B_7"_s;
    // With no main-title heading, the trimmed page title is taken when the page also carries an
    // article number.
    QTest::newRow("page title of an item page")
        << u"<html><head><title> 外套 </title></head><li>货号:Z9</li></html>"_s << u"外套"_s
        << u"Z9"_s;
    // A page title without an article number is not enough, so both fields stay empty.
    QTest::newRow("page title alone")
        << u"<html><head><title>登录</title></head></html>"_s << QString() << QString();
    QTest::newRow("not an item page")
        << u"<html><body>404 Not Found</body></html>"_s << QString() << QString();
}

void TestItemPageDetails::parsePages()
{
    QFETCH(QString, html);
    const ItemPageDetails details = ItemPageDetails::parse(html);
    QTEST(details.title, "title");
    QTEST(details.code, "code");
}

void TestItemPageDetails::fetchFromSandboxKeepsOverrides()
{
    ConfiguredItemsFixture fx;
    QVERIFY(fx.open());
    SandboxServer sandbox;
    QString error;
    // The sandbox serves the items of the seed. A zero result from listen is treated as failure,
    // and the port it reports builds the page prefix.
    QVERIFY2(sandbox.loadSeedJson(DiscoverySeed::json(3), &error), qPrintable(error));
    QVERIFY(sandbox.listen() != 0);
    const QString page = u"http://127.0.0.1:%1/item.htm?id="_s.arg(sandbox.port());
    const qint64 group = fx.groupId(0);
    const QString first = QString::number(DiscoverySeed::kCurrentFirst);
    const QString second = QString::number(DiscoverySeed::kCurrentFirst + 1);
    // Added by address: no title, no code. The second carries an override.
    const qint64 plain = fx.addItem(0, group, first, u""_s);
    const qint64 overridden = fx.addItem(0, group, second, u""_s, u"old"_s, u"MINE"_s);
    // Id 999 is not among the seeded items, so its page fails and counts as failed.
    const qint64 missing = fx.addItem(0, group, u"999"_s, u"kept"_s, u"K1"_s);
    // This row has the same id on side 1, so itemsOfSide for side 0 must leave it out.
    const qint64 target = fx.addItem(1, fx.groupId(1), first, u""_s);
    QSqlQuery update(fx.data->db());
    // Every row's detail_url becomes the page prefix joined with its own num_iid by SQL
    // concatenation, for example "…/item.htm?id=999" for the missing item.
    update.prepare(u"update TB_URL set detail_url=? || num_iid"_s);
    update.addBindValue(page);
    QVERIFY(update.exec());

    const QList<ItemDetailsFetch::Item> items =
        ItemDetailsFetch::itemsOfSide(fx.data->db(), 0, &error);
    QCOMPARE(items.size(), 3);
    ItemDetailsFetch fetch(fx.data->db(), ItemDetailsFetch::httpLoader());
    QSignalSpy progress(&fetch, &ItemDetailsFetch::progress);
    const ItemDetailsFetch::Summary summary = run(fetch, items);
    // The plain and overridden rows are updated and the missing row fails. Both pages that were
    // found carry a code, so withoutCode is 0.
    QCOMPARE(summary.updated, 2);
    QCOMPARE(summary.failed, 1);
    QCOMPARE(summary.withoutCode, 0);
    QVERIFY(!summary.cancelled);
    // Progress comes once per item, as (current, total), ending at (3, 3).
    QCOMPARE(progress.size(), 3);
    QCOMPARE(progress.last(), (QVariantList{3, 3}));

    QCOMPARE(fx.column(plain, "title"), u"连衣裙1"_s);
    QCOMPARE(fx.column(plain, "outer_id"), u"OC1"_s);
    // The row with an outer_id2 override gets its title refreshed but keeps its old outer_id.
    QCOMPARE(fx.column(overridden, "title"), u"连衣裙2"_s);
    QCOMPARE(fx.column(overridden, "outer_id"), u"old"_s);
    QCOMPARE(fx.column(overridden, "outer_id2"), u"MINE"_s);
    // A page that is not there changes nothing; the other side is not asked for.
    QCOMPARE(fx.column(missing, "title"), u"kept"_s);
    QCOMPARE(fx.column(missing, "outer_id"), u"K1"_s);
    // The side-1 row is never fetched, so its outer_id stays empty.
    QCOMPARE(fx.column(target, "outer_id"), QString());
}

void TestItemPageDetails::browserPagesAndCancel()
{
    ConfiguredItemsFixture fx;
    QVERIFY(fx.open());
    const qint64 group = fx.groupId(1);
    const qint64 a = fx.addItem(1, group, u"1"_s, u"old a"_s, u"A0"_s);
    const qint64 b = fx.addItem(1, group, u"2"_s, u"old b"_s, u"B0"_s, u"null"_s);
    const qint64 c = fx.addItem(1, group, u"3"_s, u"old c"_s, u"C0"_s);
    ScriptedBrowser browser;
    // The page is built from the value after '=' in the query. For example, "id=2" gives the
    // heading "新 2" and no 货号 list.
    browser.pages = [](const QUrl &url) {
        const QString id = url.query().section(u'=', 1);
        // Item 2's page has no article number.
        return u"<h1 class=tb-main-title>新 %1</h1>"_s.arg(id) +
               (id == u"2" ? QString() : u"<ul><li>货号: N%1</li></ul>"_s.arg(id));
    };
    QString error;
    const QList<ItemDetailsFetch::Item> items =
        ItemDetailsFetch::itemsById(fx.data->db(), {b, a, c}, &error);
    QCOMPARE(items.size(), 3);

    ItemDetailsFetch fetch(fx.data->db(), ItemDetailsFetch::browserLoader(browser));
    // Cancel while the second page loads: it is still taken, the third is not asked for.
    connect(&fetch, &ItemDetailsFetch::progress, &fetch, [&fetch](int current, int) {
        if (current == 2)
            fetch.cancel();
    });
    const ItemDetailsFetch::Summary summary = run(fetch, items);
    QVERIFY(summary.cancelled);
    // b and a are updated; b's page has no code, so withoutCode is 1.
    QCOMPARE(summary.updated, 2);
    QCOMPARE(summary.withoutCode, 1);
    QCOMPARE(browser.navigated.size(), 2);
    QCOMPARE(fx.column(b, "title"), u"新 2"_s);
    // A page without an article number leaves outer_id as it was rather than clearing it.
    QCOMPARE(fx.column(b, "outer_id"), u"B0"_s);
    QCOMPARE(fx.column(a, "title"), u"新 1"_s);
    QCOMPARE(fx.column(a, "outer_id"), u"N1"_s);
    QCOMPARE(fx.column(c, "title"), u"old c"_s);
}

QTEST_GUILESS_MAIN(TestItemPageDetails)
#include "TestItemPageDetails.moc"
