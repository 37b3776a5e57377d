/*
 * Exercises AddUrlDialog and ItemDiscovery against a fresh data folder per test: init() opens
 * ConfiguredItemsFixture and cleanup() closes it, so every test starts with only the default
 * groups. Tests type address lists and check what reaches TB_URL through rows(), the prompts
 * FakePrompter recorded and the dialog's result. Shop searches run either on ScriptedBrowser's
 * synthetic pages or in Qt WebEngine against SandboxServer's shop pages. Shop list downloads go
 * through the sandbox's REST gateway, whose request log apiMethods() reduces to method names.
 */
#include "ConfiguredItemsFixture.h"
#include "DiscoverySeed.h"
#include "ScriptedBrowser.h"
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "sandbox/SandboxServer.h"
#include "source/AddUrlDialog.h"
#include "source/ConfigurationWindow.h"
#include "source/ItemDiscovery.h"
#include "source/SourceDownloadJob.h"
#include "store/ParameterStore.h"
#include "source/ConfiguredItemsModel.h"
#include "ui/CheckComboBox.h"
#include "ui/ProgressPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrlQuery>

namespace {
// Canonical item address prefixes. Accepted lines are stored under these with the id appended, so
// expected rows are built as prefix plus id.
const QString kItem = "https://item.taobao.com/item.htm?id=";
const QString kMall = "https://detail.tmall.com/item.htm?id=";
// The fixed head of the bad-format warning; each refused line follows it as "第 N 行:" plus the
// line, as the one-bad-line row shows.
const QString kBadFormat = "以下淘宝宝贝链接地址格式不正确,请重新输入.格式如: " + kItem +
                           "数字\r\n或 " + kMall + "数字\"\r\n\r\n";
} // namespace

class TestAddUrlDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void urlLines_data();
    void urlLines();
    void configuredItemIsSkippedWhateverItsGroup();
    void openingCreatesParametersAndCountsLines();
    void closingStopsTheShopSearch_data();
    void closingStopsTheShopSearch();
    void searchDialogNeedsATickedGroup();
    void shopListRunsInTheWindowsPanel();
    void shopListAndSourceDownloadRunSideBySide_data();
    void shopListAndSourceDownloadRunSideBySide();
    void closingTheWindowCancelsTheShopList();
    void shopSearchInWebEngine_data();
    void shopSearchInWebEngine();

private:
    // (num_iid, detail_url, title) of the side's items in insertion order.
    QStringList rows(int side) const;
    // Starts `sandbox` with the discovery seed and logs the seller in.
    void startSandbox(SandboxServer &sandbox, int sellerOnSale);
    // Method names of the sandbox's /router/rest calls; requests to any other path, such as shop
    // pages, are skipped.
    QStringList apiMethods(const SandboxServer &sandbox) const;

    // Reopened by init() and closed by cleanup() around every test function and every data row.
    ConfiguredItemsFixture m_fx;
};

void TestAddUrlDialog::init()
{
    // A fresh prompter, so texts() holds only this test's questions and warnings. The prompter
    // itself lives across tests.
    m_fx.prompter = {};
    QVERIFY(m_fx.open());
}

void TestAddUrlDialog::cleanup()
{
    m_fx.close();
}

QStringList TestAddUrlDialog::rows(int side) const
{
    QSqlQuery q(m_fx.data->db());
    q.prepare("select num_iid, detail_url, title, uGroup from TB_URL where Tag=? order by Uniqid");
    q.addBindValue(side);
    q.exec();
    QStringList all;
    while (q.next()) {
        all << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString() +
                   "|" + q.value(3).toString();
    }
    return all;
}

void TestAddUrlDialog::urlLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoCorrect");
    QTest::addColumn<QString>("warning"); // empty: the question is asked and the lines added
    QTest::addColumn<QStringList>("added");
    // listAfter is the edit's text after the attempt. Corrections replace the typed lines only
    // when auto-correction is on and every line is accepted.
    QTest::addColumn<QString>("listAfter");

    QTest::newRow("ID, comma and title")
        << kItem + "123,连衣裙" << false << "" << QStringList{"123|" + kItem + "123|连衣裙|1"}
        << kItem + "123,连衣裙";
    // Traced: spm and ns are dropped, leaving id=456 with the title after the comma. The blank
    // line stays in the edit. The second line is trimmed and loses skuId, and with no comma its
    // title is empty.
    QTest::newRow("auto-correction drops extra keys, keeps https and the title")
        << "https://item.taobao.com/item.htm?spm=a1.2&id=456&ns=1,外套\n\n"
           " https://detail.tmall.com/item.htm?id=789&skuId=5 "
        << true << "" << QStringList{"456|" + kItem + "456|外套|1", "789|" + kMall + "789||1"}
        << kItem + "456,外套\n\n" + kMall + "789";
    // Item pages decide merchant codes: a typed plain http address is asked over https.
    QTest::newRow("plain http stored as https without auto-correction")
        << "http://item.taobao.com/item.htm?id=123" << false << ""
        << QStringList{"123|" + kItem + "123||1"} << "http://item.taobao.com/item.htm?id=123";
    // The typed text stays as it was, corrections not applied, so the named line can be found.
    QTest::newRow("one bad line refuses them all")
        << "https://item.taobao.com/item.htm?spm=1&id=1\n" + kItem + "x2\n\n" + kItem + "3" << true
        << kBadFormat + "第 2 行:" + kItem + "x2\r\n\r\n"
        << QStringList{}
        << "https://item.taobao.com/item.htm?spm=1&id=1\n" + kItem + "x2\n\n" + kItem + "3";
    // Lines of only spaces count as empty, so the whole list is refused with the how-to prompt and
    // the text is left as typed.
    QTest::newRow("empty list") << " \n \n"
                                << true
                                << "请输入淘宝的宝贝链接地址.格式如:" + kItem + "数字或 " + kMall +
                                       "数字\r\n(提示:可添加多个宝贝链接地址,一行一个宝贝链接地址)"
                                << QStringList{} << " \n \n";
}

void TestAddUrlDialog::urlLines()
{
    QFETCH(QString, text);
    QFETCH(bool, autoCorrect);
    QFETCH(QString, warning);
    QFETCH(QStringList, added);
    QFETCH(QString, listAfter);

    AddUrlDialog dialog(m_fx.data->db(), m_fx.data->config(), m_fx.prompter);
    // Side 0 into its default group with an empty title.
    dialog.prepare(0, m_fx.groupId(0), {}, false);
    dialog.urlEdit()->setPlainText(text);
    dialog.autoCorrectBox()->setChecked(autoCorrect);
    dialog.addUrlList();

    // Exactly one prompt either way: the confirmation for a valid list, otherwise only the
    // warning.
    QCOMPARE(m_fx.prompter.texts(),
             QStringList{warning.isEmpty() ? QString("是否确认添加至下载源?") : warning});
    QCOMPARE(rows(0), added);
    // Accepted only when the confirmed lines were added; a warning leaves the dialog rejected.
    QCOMPARE(dialog.result(), warning.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
    QCOMPARE(dialog.urlEdit()->toPlainText(), listAfter);
}

void TestAddUrlDialog::configuredItemIsSkippedWhateverItsGroup()
{
    // Item 123 already sits on side 1 in a non-default group. Adding it to side 1's default group
    // must leave that row alone, with its old title, group and item.example address.
    const qint64 other = m_fx.addGroup(1, "别的组");
    m_fx.addItem(1, other, "123", "旧标题");
    m_fx.addItem(0, m_fx.groupId(0), "124", "另一边");

    AddUrlDialog dialog(m_fx.data->db(), m_fx.data->config(), m_fx.prompter);
    dialog.prepare(1, m_fx.groupId(1), {}, false);
    // Traced: 123 is already on this side and is skipped. 124 exists only on side 0, which does
    // not count, so the kMall line adds it. The last line names 124 again and adds nothing, so
    // only one new row appears.
    dialog.urlEdit()->setPlainText(kItem + "123,新标题\n" + kMall + "124\n" + kItem + "124");
    dialog.addUrlList();
    const QString group = QString::number(m_fx.groupId(1));
    QCOMPARE(rows(1), (QStringList{"123|http://item.example/item.htm?id=123|旧标题|" +
                                       QString::number(other),
                                   "124|" + kMall + "124||" + group}));
}

void TestAddUrlDialog::openingCreatesParametersAndCountsLines()
{
    ParameterStore parameters(m_fx.data->db());
    // Parameter 10 holds a shop address with surrounding spaces; the dialog shows it trimmed.
    parameters.write(10, " http://a.taobao.com ");
    AddUrlDialog dialog(m_fx.data->db(), m_fx.data->config(), m_fx.prompter);
    dialog.prepare(0, 1, "搜索添加宝贝链接(URL)-默认组", true);
    // Opening creates these parameters. Parameter 22 starts at "0"; shopSearchInWebEngine shows it
    // stores the type box index.
    for (const int code : {12, 20, 21, 22})
        QVERIFY2(parameters.exists(code), qPrintable(QString::number(code)));
    QCOMPARE(parameters.read(22), "0");
    QCOMPARE(dialog.shopAddressEdit()->text(), "http://a.taobao.com");
    QCOMPARE(dialog.windowTitle(), "搜索添加宝贝链接(URL)-默认组");
    QCOMPARE(dialog.statusLabel()->text(), "共 0 项");
    // The blank middle line is counted but nothing after the trailing newline is, so "a\n\nb\n"
    // gives 共 3 项.
    dialog.urlEdit()->setPlainText("a\n\nb\n");
    QCOMPARE(dialog.statusLabel()->text(), "共 3 项");
}

void TestAddUrlDialog::closingStopsTheShopSearch_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("add button") << "add";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("window close") << "close";
}

// A search of a shop with endless pages is under way when the dialog closes: no further page
// is loaded, no question about the search comes up later, and only the list as the user left
// it is added.
void TestAddUrlDialog::closingStopsTheShopSearch()
{
    QFETCH(QString, how);
    ScriptedBrowser browser;
    // Each page links one item and marks itself current page n, with n taken from pageNum (1 when
    // absent). Page 2 links id 502 titled T恤2, so the search never runs out of pages.
    browser.pages = [](const QUrl &url) {
        const QString p = QUrlQuery(url).queryItemValue("pageNum");
        const QString n = p.isEmpty() ? QString("1") : p;
        return "<a>展开或者收缩</a><a href=\"//item.taobao.com/item.htm?id=50" + n +
               "\"><img alt=\"T恤" + n + "\"></a><a class=\"page-cur\">" + n +
               "</a><div class=\"col-main\"></div>";
    };
    AddUrlDialog dialog(m_fx.data->db(), m_fx.data->config(), m_fx.prompter);
    dialog.setBrowser(&browser);
    dialog.setSearchTiming({1, 0, 5000});
    dialog.prepare(0, m_fx.groupId(0), {}, true);
    dialog.show();
    dialog.slowSearchBox()->setChecked(false);
    dialog.shopAddressEdit()->setText("http://a.taobao.com");
    dialog.search();
    // Three navigations mean the search is past its first page and still running when the dialog
    // closes.
    QTRY_VERIFY(browser.navigated.size() >= 3);
    QVERIFY(dialog.shopSearch()->isRunning());

    const QString edited = kItem + "42,我的宝贝";
    dialog.urlEdit()->setPlainText(edited);
    // The edit is replaced mid-search, so the rows must come from this text, not from items the
    // search found.
    if (how == "add")
        dialog.addUrlList();
    else if (how == "esc")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), how == "add" ? QDialog::Accepted : QDialog::Rejected);
    // Snapshot the navigation count, then let the event loop run 100 ms: a page load from a search
    // that kept going would raise the count.
    const qsizetype loaded = browser.navigated.size();
    QTest::qWait(100);
    QCOMPARE(browser.navigated.size(), loaded);
    QVERIFY(!dialog.shopSearch()->isRunning());
    QVERIFY(!dialog.progress().isVisible());
    // Only closing through add asks the confirmation. Esc and window close ask nothing and add
    // nothing.
    QCOMPARE(m_fx.prompter.texts(),
             how == "add" ? QStringList{"是否确认添加至下载源?"} : QStringList{});
    QCOMPARE(rows(0), how == "add" ? QStringList{"42|" + kItem + "42|我的宝贝|" +
                                                 QString::number(m_fx.groupId(0))}
                                   : QStringList{});
}

void TestAddUrlDialog::searchDialogNeedsATickedGroup()
{
    DebugLog log(&m_fx.settings);
    ConfigurationWindow window(m_fx.data->db(), m_fx.prompter);
    window.prepare(1, "配置目标下载源(我的店铺)");
    ItemDiscovery discovery(window, m_fx.data->db(), m_fx.data->config(), m_fx.settings, log,
                            m_fx.prompter);

    // With no group ticked, opening the search dialog only warns.
    window.groupBox()->setAllChecked(false);
    discovery.openSearchDialog(false);
    QCOMPARE(
        m_fx.prompter.texts(),
        QStringList{"使用搜索添加宝贝链接地址(URL)前,请先选择组.(如果选择多组,将以第一个组为准)"});

    const qint64 group = m_fx.addGroup(1, "新品");
    window.reloadGroups();
    // A new group has to be reloaded into the box before it can be ticked. The dialog's title,
    // group id and side then follow it.
    window.groupBox()->setCheckedNames({"新品"});
    discovery.openSearchDialog(false);
    QCOMPARE(discovery.dialog()->windowTitle(), "搜索添加宝贝链接(URL)-新品");
    QCOMPARE(discovery.dialog()->groupId(), group);
    QCOMPARE(discovery.dialog()->side(), 1);
    // Closes the dialog left open by openSearchDialog.
    discovery.dialog()->reject();
}

void TestAddUrlDialog::startSandbox(SandboxServer &sandbox, int sellerOnSale)
{
    QString error;
    // The seller lists sellerOnSale on-sale items plus three unlisted ones; see
    // DiscoverySeed::json.
    QVERIFY2(sandbox.loadSeedJson(DiscoverySeed::json(sellerOnSale), &error), qPrintable(error));
    QVERIFY(sandbox.listen() != 0);
    // Points the settings at the sandbox's gateway and logs in as the seller, so discovery's REST
    // calls reach the sandbox.
    m_fx.settings.AppKey = sandbox.demoAppKey();
    m_fx.settings.AppSecret = sandbox.demoAppSecret();
    m_fx.settings.ApiUrl = sandbox.gatewayUrl();
    m_fx.settings.SessionKey = sandbox.createSession(DiscoverySeed::kSellerNick);
    m_fx.settings.CurrentAccount = DiscoverySeed::kSellerNick;
}

QStringList TestAddUrlDialog::apiMethods(const SandboxServer &sandbox) const
{
    QStringList methods;
    for (const auto &request : sandbox.requestLog()) {
        if (request.path == "/router/rest")
            methods << request.params.value("method");
    }
    return methods;
}

void TestAddUrlDialog::shopListRunsInTheWindowsPanel()
{
    SandboxServer sandbox;
    startSandbox(sandbox, 10);
    DebugLog log(&m_fx.settings);
    ConfigurationWindow window(m_fx.data->db(), m_fx.prompter);
    window.prepare(1, "配置目标下载源(我的店铺)");
    window.groupBox()->setCheckedNames({"默认组"});
    ItemDiscovery discovery(window, m_fx.data->db(), m_fx.data->config(), m_fx.settings, log,
                            m_fx.prompter);
    PipelineEngine &engine = discovery.engine();
    int quotaRefreshes = 0;
    discovery.setQuotaRefresher([&] { ++quotaRefreshes; });

    // Asks first, then starts the on-sale list download. The window shows it as busy, with the
    // caption in its own progress panel.
    discovery.downloadShopList(ConfigurationWindow::OnSaleList);
    QVERIFY(window.isBusy());
    QCOMPARE(window.progressPanel()->caption(), "正在下载当前店铺销售中列表...");
    // A second start while the first runs brings no new prompt and no second download; the two
    // prompts and single refresh below show it.
    discovery.downloadShopList(ConfigurationWindow::OnSaleList); // its panel shows: nothing
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 20000);
    QVERIFY(!window.isBusy());
    // One refresh for the one completed download.
    QCOMPARE(quotaRefreshes, 1);
    // Ten on-sale items, one row each on side 1, and the configuration window's model reloads to
    // match.
    QCOMPARE(rows(1).size(), 10);
    QCOMPARE(window.model()->rowCount(), 10); // the list was reloaded
    QCOMPARE(m_fx.prompter.texts(), (QStringList{"是否下载当前店铺销售中列表?",
                                                 "完成\"下载当前店铺销售中列表\",请确认."}));
}

void TestAddUrlDialog::shopListAndSourceDownloadRunSideBySide_data()
{
    QTest::addColumn<bool>("shopListFirst");
    QTest::newRow("shop list running, then the source download") << true;
    QTest::newRow("source download running, then the shop list") << false;
}

void TestAddUrlDialog::shopListAndSourceDownloadRunSideBySide()
{
    QFETCH(bool, shopListFirst);

    SandboxServer sandbox;
    startSandbox(sandbox, 10);
    // Source items from another shop, checked for the source download.
    for (int i = 0; i < 3; ++i)
        m_fx.addItem(0, m_fx.groupId(0), QString::number(DiscoverySeed::kCurrentFirst + i), "源");
    // The main engine reports in these panels; the shop list shows in the configuration window's
    // own panel.
    JobPanels panels;
    DebugLog log(&m_fx.settings);
    PipelineEngine mainEngine(m_fx.settings, panels, log, m_fx.prompter);
    ConfigurationWindow window(m_fx.data->db(), m_fx.prompter);
    window.prepare(1, "配置目标下载源(我的店铺)");
    window.groupBox()->setCheckedNames({"默认组"});
    ItemDiscovery discovery(window, m_fx.data->db(), m_fx.data->config(), m_fx.settings, log,
                            m_fx.prompter);

    // Set only by the job's ended hook, so a job that never ends leaves it empty and the
    // comparison below fails.
    std::optional<JobOutcome> sourceOutcome;
    SourceDownloadJob::Hooks hooks;
    hooks.ended = [&sourceOutcome](const SourceDownloadSummary &summary) {
        sourceOutcome = summary.outcome;
    };
    auto startSource = [&] {
        return mainEngine.start(
            std::make_unique<SourceDownloadJob>(m_fx.data->db(), m_fx.prompter, &log, hooks));
    };
    // Both orders must start. Neither engine refuses a job because the other is busy.
    if (shopListFirst) {
        discovery.downloadShopList(ConfigurationWindow::OnSaleList);
        QVERIFY(discovery.engine().isRunning());
        QCOMPARE(startSource(), PipelineEngine::StartResult::Started);
    } else {
        QCOMPARE(startSource(), PipelineEngine::StartResult::Started);
        discovery.downloadShopList(ConfigurationWindow::OnSaleList);
        QVERIFY(discovery.engine().isRunning());
    }
    // Each runs in its own panel.
    QVERIFY(window.isBusy());
    QVERIFY(panels.source().isVisible());

    // Both engines must finish within the timeout before any result is read.
    QTRY_VERIFY_WITH_TIMEOUT(!discovery.engine().isRunning() && !mainEngine.isRunning(), 20000);
    QCOMPARE(sourceOutcome, JobOutcome::Completed);
    QCOMPARE(rows(1).size(), 10);
    // Each API is called exactly once, showing the two jobs did not repeat each other's requests.
    QCOMPARE(apiMethods(sandbox).count("taobao.item.skus.get"), 1);
    QCOMPARE(apiMethods(sandbox).count("taobao.items.onsale.get"), 1);
    // The two completion messages arrive in no fixed order, so they are sorted before comparing.
    QStringList messages = m_fx.prompter.texts();
    messages.sort();
    QCOMPARE(messages.size(), 3);
    QCOMPARE(messages.at(0), "完成\"下载当前店铺销售中列表\",请确认.");
    // The other shop's items have no SKUs in the sandbox: they are read as items, one row each.
    QCOMPARE(messages.at(1), "完成\"下载源宝贝库存数据\",请确认.");
    QCOMPARE(apiMethods(sandbox).count("taobao.items.list.get"), 1);
    QCOMPARE(messages.at(2), "是否下载当前店铺销售中列表?");
}

void TestAddUrlDialog::closingTheWindowCancelsTheShopList()
{
    SandboxServer sandbox;
    // 400 on-sale items need more than one page. The 200 rows checked below are the one page that
    // arrives.
    startSandbox(sandbox, 400);
    DebugLog log(&m_fx.settings);
    ConfigurationWindow window(m_fx.data->db(), m_fx.prompter);
    window.prepare(1, "配置目标下载源(我的店铺)");
    window.groupBox()->setCheckedNames({"默认组"});
    ItemDiscovery discovery(window, m_fx.data->db(), m_fx.data->config(), m_fx.settings, log,
                            m_fx.prompter);
    int reloads = 0;
    discovery.setQuotaRefresher([&] { ++reloads; });

    discovery.downloadShopList(ConfigurationWindow::OnSaleList);
    QVERIFY(window.isBusy());
    // Closing the window clears busy at once, but the request already sent keeps the engine
    // running.
    window.reject();
    QVERIFY(!window.isBusy());
    QVERIFY(discovery.engine().isRunning()); // its first page is still on its way

    // Reopened before that page lands: a new download is refused, and the user is told.
    window.prepare(1, "配置目标下载源(我的店铺)");
    // Refused while the old job drains. The user gets the wait message instead of a second
    // confirmation.
    discovery.downloadShopList(ConfigurationWindow::OnSaleList);
    QTRY_VERIFY_WITH_TIMEOUT(!discovery.engine().isRunning(), 20000);
    // A short extra wait so a late page request or refresh would still show before the checks.
    QTest::qWait(50);

    // Only one on-sale call ever went out; the cancelled job asked for no second page.
    QCOMPARE(apiMethods(sandbox), QStringList{"taobao.items.onsale.get"});
    QCOMPARE(rows(1).size(), 200); // the page on its way was written
    // A cancelled download triggers no refresh.
    QCOMPARE(reloads, 0);
    QCOMPARE(m_fx.prompter.texts(),
             (QStringList{"是否下载当前店铺销售中列表?", "正在执行其他任务,请稍候再试."}));
    QVERIFY(!window.isBusy());
}

void TestAddUrlDialog::shopSearchInWebEngine_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<qint64>("firstId");
    QTest::addColumn<QString>("firstTitle");

    // Domains carry mixed case to check the address is lowercased, and type is the type box index.
    // For the old layout the added item has an empty title.
    QTest::newRow("current layout")
        << "Cur.shop" << 0 << "连衣裙" << DiscoverySeed::kCurrentFirst << "连衣裙1";
    // The mall layout search runs with no keyword and still finds all 25 items.
    QTest::newRow("mall layout") << "mallshop.mall" << 4 << "" << DiscoverySeed::kMallFirst
                                 << "连衣裙1";
    QTest::newRow("old layout") << "oldshop.shop" << 1 << "外套" << DiscoverySeed::kOldFirst << "";
}

// The whole search in Qt WebEngine against the sandbox's shop pages: 25 items on two pages,
// found, confirmed and added to the own shop's first ticked group.
void TestAddUrlDialog::shopSearchInWebEngine()
{
    QFETCH(QString, domain);
    QFETCH(int, type);
    QFETCH(QString, keyword);
    QFETCH(qint64, firstId);
    QFETCH(QString, firstTitle);

    SandboxServer sandbox;
    QString error;
    QVERIFY2(sandbox.loadSeedJson(DiscoverySeed::json(10), &error), qPrintable(error));
    QVERIFY(sandbox.listen() != 0);
    const QString port = QString::number(sandbox.port());
    AppConfig &config = m_fx.data->config();
    // Routes every host the search builds to the sandbox: the market and mall item hosts, and shop
    // and mall shop domains under localhost on its port.
    config.setOverride(AppConfig::Key::MarketHost, sandbox.baseUrl());
    config.setOverride(AppConfig::Key::MallItemHost, sandbox.baseUrl());
    config.setOverride(AppConfig::Key::ShopDomain, "shop.localhost:" + port);
    config.setOverride(AppConfig::Key::MallShopDomain, "mall.localhost:" + port);

    AddUrlDialog dialog(m_fx.data->db(), config, m_fx.prompter);
    dialog.setSearchTiming({50, 0, 30000});
    dialog.prepare(1, m_fx.groupId(1), "搜索添加宝贝链接(URL)-默认组", true);
    dialog.slowSearchBox()->setChecked(false);
    dialog.typeBox()->setCurrentIndex(type);
    // Plain HTTP stays on this machine (the sandbox has no TLS).
    dialog.shopAddressEdit()->setText("HTTP://" + domain + ".localhost:" + port +
                                      "/index.htm?spm=1");
    // The spaces around the keyword are trimmed, so parameter 21 stores it bare.
    dialog.keywordEdit()->setText(" " + keyword + " ");
    dialog.search();
    const QString address = "http://" + domain.toLower() + ".localhost:" + port;
    QCOMPARE(dialog.shopAddressEdit()->text(), address);
    // The dialog accepts once the search finishes and its confirmation is answered. The long
    // timeout allows for a real browser.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), 60000);

    QCOMPARE(m_fx.prompter.texts(),
             QStringList{"完成搜索,共搜索到 25 个符合条件的商品.是否马上加入下载源?"});
    const QStringList added = rows(1);
    QCOMPARE(added.size(), 25);
    const QString prefix = "http://127.0.0.1:" + port + "/item.htm?id=";
    QCOMPARE(added.first(), QString::number(firstId) + "|" + prefix + QString::number(firstId) +
                                "|" + firstTitle + "|" + QString::number(m_fx.groupId(1)));
    // A browser without Chromium's sandbox says so in the dialog's debug log.
    QCOMPARE(dialog.debugView()->toPlainText().contains("未启用 Chromium 沙箱"),
             qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    // The search stores its address, keyword and type index in parameters 20, 21 and 22.
    ParameterStore parameters(m_fx.data->db());
    QCOMPARE(parameters.read(20), address);
    QCOMPARE(parameters.read(21), keyword);
    QCOMPARE(parameters.read(22), QString::number(type));
}

int main(int argc, char **argv)
{
    // Set before QApplication is built, as Qt WebEngine requires for shared OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestAddUrlDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestAddUrlDialog.moc"
