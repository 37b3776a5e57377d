/*
 * Tests ShopItemListJob against a local SandboxServer that stands in for the item-list API. init()
 * opens the ConfiguredItemsFixture database, points its settings at a freshly seeded sandbox with
 * a new session, and builds a PipelineEngine with a short step time. run() hands one job to the
 * engine and spins a local event loop until jobEnded or a timeout, counting the reload and quota
 * hooks as they fire. Each test then checks four things: the list calls in the sandbox's request
 * log, the Tag=1 rows in TB_URL, the prompter's texts and the captions the dialog panel emitted.
 */
#include "ConfiguredItemsFixture.h"
#include "DiscoverySeed.h"
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "sandbox/SandboxServer.h"
#include "source/ShopItemListJob.h"

#include <QEventLoop>
#include <QTimer>

namespace {
// Passed as the request's prefix: each stored detail_url is this prefix followed by the item's
// num_iid.
const QString kPrefix = "http://item.example/item.htm?id=";
}

class TestShopItemList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pagesWhileAPageCountsTwoHundred();
    void stopsAtTheLastPageTheApiServes();
    void warehouseListWithSearchWords();
    void errorReplyEndsWithItsMessage();
    void refusals_data();
    void refusals();

private:
    // outcome stays empty when the engine does not start the job or the timeout ends the wait
    // before jobEnded; the refusal tests rely on that.
    struct Run
    {
        std::optional<JobOutcome> outcome;
        int reloads = 0;
        int quotaRefreshes = 0;
    };
    Run run(int listKind, const QStringList &groups, const QString &condition = {},
            int timeoutMs = 20000);
    QList<QMultiMap<QString, QString>> listRequests() const;
    int sideOneRows(const QString &where = "1=1") const;

    ConfiguredItemsFixture m_fx;
    std::unique_ptr<SandboxServer> m_sandbox;
    std::unique_ptr<JobPanels> m_panels;
    std::unique_ptr<DebugLog> m_log;
    std::unique_ptr<PipelineEngine> m_engine;
    QStringList m_captions;
};

void TestShopItemList::init()
{
    // Clears scripted answers and recorded prompts so one test's prompts never carry into the
    // next.
    m_fx.prompter = {};
    QVERIFY(m_fx.open());
    m_sandbox = std::make_unique<SandboxServer>();
    QString error;
    // 400 seeded items give exactly two full pages of 200 in the paging test.
    QVERIFY2(m_sandbox->loadSeedJson(DiscoverySeed::json(400), &error), qPrintable(error));
    QVERIFY(m_sandbox->listen() != 0);
    m_fx.settings.AppKey = m_sandbox->demoAppKey();
    m_fx.settings.AppSecret = m_sandbox->demoAppSecret();
    m_fx.settings.ApiUrl = m_sandbox->gatewayUrl();
    m_fx.settings.SessionKey = m_sandbox->createSession(DiscoverySeed::kSellerNick);
    m_fx.settings.CurrentAccount = DiscoverySeed::kSellerNick;
    m_panels = std::make_unique<JobPanels>();
    m_log = std::make_unique<DebugLog>(&m_fx.settings);
    // Built only after the settings point at the sandbox, so the job's calls reach the sandbox
    // gateway.
    m_engine = std::make_unique<PipelineEngine>(m_fx.settings, *m_panels, *m_log, m_fx.prompter);
    Timing fast;
    fast.shopItemListStepMs = 5;
    m_engine->setTiming(fast);
    m_captions.clear();
    // Captions are kept in the order they are emitted, so the first one can be compared on its
    // own.
    connect(&m_engine->dialogPanel(), &ProgressState::captionChanged, this,
            [this](const QString &caption) { m_captions << caption; });
}

void TestShopItemList::cleanup()
{
    // Torn down in the reverse of init()'s order: engine, then sandbox, then the fixture's
    // database.
    m_engine.reset();
    m_sandbox.reset();
    m_fx.close();
}

TestShopItemList::Run TestShopItemList::run(int listKind, const QStringList &groups,
                                            const QString &condition, int timeoutMs)
{
    Run result;
    ShopItemListJob::Hooks hooks;
    // The hooks write into the local result by reference, so they only count calls made while
    // run() is waiting.
    hooks.reloadList = [&result] {
        ++result.reloads;
    };
    hooks.refreshQuota = [&result] {
        ++result.quotaRefreshes;
    };
    const ShopItemListJob::Request request{listKind, groups, condition,
                                           m_fx.settings.CurrentAccount, kPrefix};
    const auto started = m_engine->start(std::make_unique<ShopItemListJob>(
        m_fx.data->db(), m_fx.prompter, m_log.get(), m_engine->dialogPanel(), request, hooks));
    // Any other start result returns at once with the outcome unset and no loop run.
    if (started == PipelineEngine::StartResult::Started) {
        QEventLoop loop;
        connect(m_engine.get(), &PipelineEngine::jobEnded, &loop,
                [&](PipelineKind, JobOutcome outcome) {
                    result.outcome = outcome;
                    loop.quit();
                });
        // A job that never ends quits the loop after timeoutMs, leaving the outcome empty so the
        // test fails instead of hanging.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

QList<QMultiMap<QString, QString>> TestShopItemList::listRequests() const
{
    QList<QMultiMap<QString, QString>> requests;
    // Only gateway calls count; any other path the sandbox serves is left out.
    for (const auto &request : m_sandbox->requestLog()) {
        if (request.path == "/router/rest")
            requests << request.params;
    }
    return requests;
}

int TestShopItemList::sideOneRows(const QString &where) const
{
    QSqlQuery q(m_fx.data->db());
    // The where text is spliced into the SQL as written; a failing query yields -1, which matches
    // no expected count.
    q.exec("select count(*) from TB_URL where Tag=1 and " + where);
    return q.next() ? q.value(0).toInt() : -1;
}

void TestShopItemList::pagesWhileAPageCountsTwoHundred()
{
    const qint64 target = m_fx.addGroup(1, "新品");
    const qint64 other = m_fx.addGroup(1, "旧款");
    // Five items already configured for this account: counted, not inserted again.
    QSqlQuery known(m_fx.data->db());
    known.prepare("insert into TB_URL(Tag,uGroup,nick,num_iid) values(1,?,?,?)");
    for (int i = 0; i < 5; ++i) {
        known.addBindValue(other);
        known.addBindValue(DiscoverySeed::kSellerNick);
        // Offsets 0, 80, 160, 240 and 320 from the first seeded ID spread the known items across
        // the 400 seeded IDs.
        known.addBindValue(QString::number(DiscoverySeed::kSellerFirst + 80 * i));
        QVERIFY(known.exec());
    }

    // New items go to the first group named; the five known items keep the second.
    const Run result = run(ShopItemListJob::OnSaleList, {"新品", "旧款"});
    QCOMPARE(result.outcome, JobOutcome::Completed);

    // 200 + 200 counted, and the replies name 400 in all: no third page is asked for, however
    // full the pages (the other side does not keep the job going).
    const auto requests = listRequests();
    QCOMPARE(requests.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(requests[i].value("method"), "taobao.items.onsale.get");
        QCOMPARE(requests[i].value("page_no"), QString::number(i + 1));
        QCOMPARE(requests[i].value("page_size"), "200");
        QVERIFY(!requests[i].contains("q"));
        QCOMPARE(requests[i].value("fields"), "nick,approve_status,title,outer_id,num_iid");
    }
    QCOMPARE(sideOneRows(), 400);
    // 400 listed minus the 5 already known in the other group gives 395.
    QCOMPARE(sideOneRows("uGroup=" + QString::number(target)), 395);
    QCOMPARE(sideOneRows("uGroup=" + QString::number(other)), 5);

    QSqlQuery row(m_fx.data->db());
    QVERIFY(row.exec(QString("select nick, approve_status, title, outer_id, detail_url, bCheck, "
                             "outer_id2 from TB_URL where num_iid='%1'")
                         .arg(DiscoverySeed::kSellerFirst + 1)));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), DiscoverySeed::kSellerNick);
    QCOMPARE(row.value(1).toString(), "onsale");
    QCOMPARE(row.value(2).toString(), "在售款2");
    QCOMPARE(row.value(3).toString(), "OC2");
    QCOMPARE(row.value(4).toString(), kPrefix + QString::number(DiscoverySeed::kSellerFirst + 1));
    QCOMPARE(row.value(5).toInt(), 1);
    // New rows are ticked (bCheck 1) and get an empty outer_id2.
    QCOMPARE(row.value(6).toString(), "");

    QCOMPARE(m_captions.first(), "正在下载当前店铺销售中列表...");
    // The count in brackets is items done over the total the replies name: 200 after the first
    // page, 400 after the second.
    QVERIFY(m_captions.contains("正在下载当前店铺销售中列表...(200/400)"));
    QVERIFY(m_captions.contains("正在下载当前店铺销售中列表...(400/400)"));
    QCOMPARE(m_fx.prompter.texts(), (QStringList{"是否下载当前店铺销售中列表?",
                                                 "完成\"下载当前店铺销售中列表\",请确认."}));
    // Each hook runs once after a completed job.
    QCOMPARE(result.reloads, 1);
    QCOMPARE(result.quotaRefreshes, 1);
    QVERIFY(!m_engine->dialogPanel().isVisible());
}

void TestShopItemList::stopsAtTheLastPageTheApiServes()
{
    // 50 items more than the API can page through, 200 a page.
    const int pageable = ShopItemListJob::kLastPage * ShopItemListJob::kPageSize;
    // The engine is dropped before its sandbox is replaced, and rebuilt once the settings name the
    // new port and session.
    m_engine.reset();
    m_sandbox = std::make_unique<SandboxServer>();
    QString error;
    QVERIFY2(m_sandbox->loadSeedJson(DiscoverySeed::json(pageable + 50), &error),
             qPrintable(error));
    QVERIFY(m_sandbox->listen() != 0);
    m_fx.settings.ApiUrl = m_sandbox->gatewayUrl();
    m_fx.settings.SessionKey = m_sandbox->createSession(DiscoverySeed::kSellerNick);
    m_engine = std::make_unique<PipelineEngine>(m_fx.settings, *m_panels, *m_log, m_fx.prompter);
    Timing fast;
    fast.shopItemListStepMs = 1;
    m_engine->setTiming(fast);

    // The job looks each item up in TB_URL, which has no index on the item ID: 20,000 items
    // cost minutes on a loaded machine. Paging is what this test is about, so the lookup gets
    // an index here.
    QSqlQuery index(m_fx.data->db());
    QVERIFY(index.exec("create index IX_Test_TB_URL_num_iid on TB_URL(num_iid)"));

    // A longer timeout than the default because a hundred pages are fetched.
    const Run result = run(ShopItemListJob::OnSaleList, {"默认组"}, {}, 120000);

    // Pages 1 to 100, and no page past them; what was listed is kept and the user is told the
    // list is longer.
    QCOMPARE(result.outcome, JobOutcome::Completed);
    const auto requests = listRequests();
    // With 200 a page and page 100 the last, the 50 items past 20,000 are never asked for.
    QCOMPARE(requests.size(), ShopItemListJob::kLastPage);
    QCOMPARE(requests.last().value("page_no"), QString::number(ShopItemListJob::kLastPage));
    QCOMPARE(sideOneRows(), pageable);
    QCOMPARE(m_fx.prompter.texts(),
             (QStringList{"是否下载当前店铺销售中列表?", ShopItemListJob::tooLongText(pageable),
                          "完成\"下载当前店铺销售中列表\",请确认."}));
    // The too-long notice is the second prompt and carries a warning icon.
    QCOMPARE(m_fx.prompter.shown.at(1).icon, Prompter::Icon::Warning);
    QCOMPARE(result.reloads, 1);
}

void TestShopItemList::warehouseListWithSearchWords()
{
    // The search words arrive with surrounding spaces; the request sends them trimmed.
    const Run result = run(ShopItemListJob::WarehouseList, {"默认组"}, "  仓库款2 ");
    QCOMPARE(result.outcome, JobOutcome::Completed);
    const auto requests = listRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].value("method"), "taobao.items.inventory.get");
    QCOMPARE(requests[0].value("q"), "仓库款2");
    QCOMPARE(sideOneRows("approve_status='instock' and uGroup=" + QString::number(m_fx.groupId(1))),
             1);
    QCOMPARE(m_fx.prompter.texts().last(), "完成\"下载当前店铺仓库中列表\",请确认.");
}

void TestShopItemList::errorReplyEndsWithItsMessage()
{
    // The sandbox answers the first gateway call with an error reply carrying this code.
    m_sandbox->injectFault(SandboxServer::Fault::ErrorReply, 1, "invalid-session");
    const Run result = run(ShopItemListJob::OnSaleList, {"默认组"});
    QCOMPARE(result.outcome, JobOutcome::Failed);
    QCOMPARE(listRequests().size(), 1); // no retry
    QCOMPARE(sideOneRows(), 0);
    QCOMPARE(m_fx.prompter.shown.last().icon, Prompter::Icon::Error);
    // The failure prompt joins the reply's error text after a fixed heading.
    QCOMPARE(m_fx.prompter.shown.last().text,
             "下载失败.\r\n错误原因: Invalid session,invalid-sessionkey,SessionKey非法");
    // No reload after a failure, and the panel is hidden again.
    QCOMPARE(result.reloads, 0);
    QVERIFY(!m_engine->dialogPanel().isVisible());
}

void TestShopItemList::refusals_data()
{
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("message");

    // Without a group the job stops at an instruction and never asks its question.
    QTest::newRow("no group ticked")
        << QStringList{}
        << "使用下载当前店铺仓库中列表前,请先选择组.(如果选择多组,将以第一个组为准)";
    QTest::newRow("question answered No") << QStringList{"默认组"} << "是否下载当前店铺仓库中列表?";
}

void TestShopItemList::refusals()
{
    QFETCH(QStringList, groups);
    QFETCH(QString, message);
    // One No answer: it turns down the question in the second row and is left unused in the first.
    m_fx.prompter.answers = {false};
    const Run result = run(ShopItemListJob::WarehouseList, groups);
    // No outcome and no list call in either row.
    QVERIFY(!result.outcome.has_value());
    QCOMPARE(m_fx.prompter.texts(), QStringList{message});
    QVERIFY(listRequests().isEmpty());
    QVERIFY(!m_engine->dialogPanel().isVisible());
}

QTEST_GUILESS_MAIN(TestShopItemList)
#include "TestShopItemList.moc"
