#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "sandbox/SandboxServer.h"
#include "source/SkuProperties.h"
#include "source/SkuWriter.h"
#include "source/SourceDownloadJob.h"
#include "store/ParameterStore.h"
#include "support/FakePrompter.h"

#include <QEventLoop>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
QString scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return QStringLiteral("<none>");
    return query.value(0).toString();
}
} // namespace

class TestSourceDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void colourAndSize_data();
    void colourAndSize();
    void batchesOfTwenty();
    void progressOfFortyOneItems();
    void downloadsCheckedItemsWithOverrides();
    void nothingCheckedIsRefused();
    void replyMissingAQuantityLosesOnlyItsRest();
    void cancelDuringThirdBatchKeepsThePreviousTime();

private:
    void configure(const QList<qint64> &ids, bool checked = true);
    void startAndWait();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    std::unique_ptr<SandboxServer> m_sandbox;
    SessionSettings m_settings;
    std::unique_ptr<JobPanels> m_panels;
    std::unique_ptr<DebugLog> m_log;
    FakePrompter m_prompter;
    std::unique_ptr<PipelineEngine> m_engine;
    QStringList m_captions;
    std::optional<JobOutcome> m_outcome;
};

void TestSourceDownload::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    m_prompter = {};
    m_settings = {};
    QVERIFY(m_data->open(m_prompter, m_settings));
    m_sandbox = std::make_unique<SandboxServer>();
    QVERIFY(m_sandbox->listen() != 0);
    m_settings.AppKey = m_sandbox->demoAppKey();
    m_settings.AppSecret = m_sandbox->demoAppSecret();
    m_settings.ApiUrl = m_sandbox->gatewayUrl();
    m_settings.ApiReferer = m_sandbox->baseUrl();
    m_panels = std::make_unique<JobPanels>();
    m_log = std::make_unique<DebugLog>(&m_settings);
    m_engine = std::make_unique<PipelineEngine>(m_settings, *m_panels, *m_log, m_prompter);
    Timing fast;
    fast.sourceDownloadStepMs = 5;
    fast.retryTickMs = 1;
    m_engine->setTiming(fast);
    m_captions.clear();
    m_outcome.reset();
    connect(&m_panels->source(), &ProgressState::captionChanged, this,
            [this](const QString &caption) { m_captions.append(caption); });
}

void TestSourceDownload::cleanup()
{
    m_engine.reset();
    m_sandbox.reset();
    m_data.reset();
    m_dir.reset();
}

void TestSourceDownload::configure(const QList<qint64> &ids, bool checked)
{
    QSqlQuery insert(m_data->db());
    insert.prepare(QStringLiteral("insert into TB_URL(Tag,uGroup,bCheck,num_iid,title) "
                                  "values(0,1,?,?,'')"));
    for (const qint64 id : ids) {
        insert.addBindValue(checked ? 1 : 0);
        insert.addBindValue(QString::number(id));
        QVERIFY(insert.exec());
    }
}

void TestSourceDownload::startAndWait()
{
    SourceDownloadJob::Hooks hooks;
    hooks.ended = [this](JobOutcome outcome) {
        m_outcome = outcome;
    };
    const auto result = m_engine->start(
        std::make_unique<SourceDownloadJob>(m_data->db(), m_prompter, m_log.get(), hooks));
    if (result != PipelineEngine::StartResult::Started)
        return;
    QEventLoop loop;
    connect(m_engine.get(), &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!m_outcome)
        loop.exec();
    QVERIFY(m_outcome.has_value());
}

void TestSourceDownload::colourAndSize_data()
{
    QTest::addColumn<QString>("properties");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("useAliases");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("size");

    const QString blackXl = QStringLiteral("1:11:颜色分类:黑色;2:22:尺码:XL（成人）");
    QTest::newRow("colour and size") << blackXl << "" << true << "黑色"
                                     << "XL";
    QTest::newRow("alias used") << blackXl << "1:11:经典黑" << true << "经典黑"
                                << "XL";
    QTest::newRow("alias not allowed") << blackXl << "1:11:经典黑" << false << "黑色"
                                       << "XL";
    QTest::newRow("alias among others") << blackXl << "3:33:x;1:11:墨黑;4:44:y" << true << "墨黑"
                                        << "XL";
    QTest::newRow("size first, colour key from the second property")
        << "2:22:尺码:M;1:11:颜色:白色"
        << "1:11:奶白" << true << "奶白"
        << "M";
    QTest::newRow("no colour property") << "2:22:尺码:L"
                                        << "" << true << ""
                                        << "L";
    QTest::newRow("colour last, no semicolon") << "2:22:鞋码:42;1:11:颜色分类:蓝"
                                               << "" << true << "蓝"
                                               << "42";
    QTest::newRow("one size for adults") << "20509:1:尺码:均码（成人）"
                                         << "" << true << ""
                                         << "均码";
    QTest::newRow("height before size") << "1:1:参考身高:110cm;2:2:尺码:S"
                                        << "" << true << ""
                                        << "110cm";
    QTest::newRow("nothing known") << "9:9:材质:棉"
                                   << "" << true << ""
                                   << "";
}

void TestSourceDownload::colourAndSize()
{
    QFETCH(QString, properties);
    QFETCH(QString, alias);
    QFETCH(bool, useAliases);
    QFETCH(QString, colour);
    QFETCH(QString, size);
    const SkuColourSize split = SkuProperties::split(properties, alias, useAliases);
    QCOMPARE(split.colour, colour);
    QCOMPARE(split.size, size);
}

void TestSourceDownload::batchesOfTwenty()
{
    QStringList ids;
    for (int i = 1; i <= 41; ++i)
        ids.append(QString::number(i));
    const QStringList batches = SourceDownloadJob::batchesOf(ids);
    QCOMPARE(batches.size(), 3);
    QCOMPARE(batches.at(0).count(u',') + 1, 20);
    QCOMPARE(batches.at(1).count(u',') + 1, 20);
    QCOMPARE(batches.at(2), QStringLiteral("41"));
}

void TestSourceDownload::progressOfFortyOneItems()
{
    QList<qint64> ids;
    for (const auto &item : m_sandbox->state().shops.first().items)
        ids.append(item.numIid);
    while (ids.size() < 41)
        ids.append(990000000000 + ids.size()); // unknown to the shop: no SKUs
    configure(ids);
    startAndWait();
    QCOMPARE(*m_outcome, JobOutcome::Completed);
    QStringList progress;
    for (const QString &caption : std::as_const(m_captions)) {
        if (caption.startsWith(QStringLiteral("正在下载源宝贝库存数据")) &&
            !progress.contains(caption))
            progress.append(caption);
    }
    QCOMPARE(progress, (QStringList{QStringLiteral("正在下载源宝贝库存数据...(0%)"),
                                    QStringLiteral("正在下载源宝贝库存数据...(33%)"),
                                    QStringLiteral("正在下载源宝贝库存数据...(67%)")}));
    QStringList sent;
    for (const auto &request : m_sandbox->requestLog())
        sent.append(request.params.value(QStringLiteral("num_iids")));
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(2).count(u','), 0);
}

void TestSourceDownload::downloadsCheckedItemsWithOverrides()
{
    const auto &items = m_sandbox->state().shops.first().items;
    QList<qint64> ids;
    int skus = 0;
    for (const auto &item : items) {
        ids.append(item.numIid);
        skus += item.skus.size();
    }
    configure(ids);
    configure({items.first().numIid + 999}, false); // unchecked: never asked for
    const QString first = QString::number(items.first().numIid);
    QSqlQuery setup(m_data->db());
    setup.prepare(QStringLiteral("update TB_URL set outer_id2='MY-1', title='It''s mine' "
                                 "where num_iid=?"));
    setup.addBindValue(first);
    QVERIFY(setup.exec());
    ParameterStore(m_data->db()).write(1, QStringLiteral("2020/01/01 00:00:00"));
    QSqlQuery(m_data->db()).exec(QStringLiteral("insert into TB_Source(title) values('old row')"));

    startAndWait();
    QCOMPARE(*m_outcome, JobOutcome::Completed);
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("完成\"下载源宝贝库存数据\",请确认.")});
    QCOMPARE(scalar(m_data->db(), QStringLiteral("select count(*) from TB_Source")),
             QString::number(skus));
    QCOMPARE(scalar(m_data->db(),
                    QStringLiteral("select count(*) from TB_Source where title='old row'")),
             QStringLiteral("0"));
    QCOMPARE(
        scalar(m_data->db(),
               QStringLiteral("select group_concat(distinct outer_id||'|'||oldcode||'|'||title) "
                              "from TB_Source where num_iid='%1'")
                   .arg(first)),
        QStringLiteral("MY-1|MY-1|It's mine"));
    // A row as the supplier's first SKU describes it.
    const auto &sku = items.first().skus.first();
    QCOMPARE(scalar(m_data->db(),
                    QStringLiteral("select color||'|'||sku||'|'||num||'|'||outer_id_sku||'|'||"
                                   "approve_status||'|'||nick||'|'||sku_properties from TB_Source "
                                   "where sku_id='%1'")
                        .arg(sku.skuId)),
             QStringLiteral("红色|S|%1|%2|onsale||").arg(sku.quantity).arg(sku.barcode));
    QVERIFY(ParameterStore(m_data->db()).read(1) != QStringLiteral("2020/01/01 00:00:00"));
}

void TestSourceDownload::nothingCheckedIsRefused()
{
    configure({520000000001}, false);
    QSqlQuery(m_data->db()).exec(QStringLiteral("insert into TB_Source(title) values('kept')"));
    startAndWait();
    QVERIFY(!m_outcome.has_value());
    QCOMPARE(m_prompter.texts(),
             QStringList{QStringLiteral("没有配置源下载源,请进入<配置源下载源>进行配置勾选")});
    QCOMPARE(m_prompter.shown.first().icon, Prompter::Icon::Warning);
    QCOMPARE(scalar(m_data->db(), QStringLiteral("select count(*) from TB_Source")),
             QStringLiteral("1"));
    QVERIFY(m_sandbox->requestLog().isEmpty());
}

void TestSourceDownload::replyMissingAQuantityLosesOnlyItsRest()
{
    const QString reply = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><item_skus_get_response><skus>"
        "<sku><num_iid>1</num_iid><sku_id>11</sku_id><quantity>5</quantity><price>9.50</price>"
        "<properties_name>1:1:颜色分类:红&amp;黑;2:2:尺码:S</properties_name></sku>"
        "<sku><num_iid>1</num_iid><sku_id>12</sku_id><price>9.50</price></sku>"
        "<sku><num_iid>1</num_iid><sku_id>13</sku_id><quantity>7</quantity><price>9.50</price></"
        "sku>"
        "</skus></item_skus_get_response>");
    DebugLog log(&m_settings);
    SkuWriter writer(m_data->db(), &log);
    QCOMPARE(writer.write(reply, {}), 1);
    QCOMPARE(
        scalar(m_data->db(),
               QStringLiteral("select group_concat(sku_id||':'||color||':'||num) from TB_Source")),
        QStringLiteral("11:红&黑:5"));
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().contains(QStringLiteral("<sku_id>12</sku_id>")));
}

void TestSourceDownload::cancelDuringThirdBatchKeepsThePreviousTime()
{
    QList<qint64> ids;
    for (const auto &item : m_sandbox->state().shops.first().items)
        ids.append(item.numIid);
    while (ids.size() < 61) // four batches: the third is not the last
        ids.append(990000000000 + ids.size());
    configure(ids);
    ParameterStore(m_data->db()).write(1, QStringLiteral("2020/01/01 00:00:00"));
    // The third call waits long enough for the Cancel to land while it is on its way.
    m_sandbox->injectFault(SandboxServer::Fault::Delay, 2, QStringLiteral("0"));
    m_sandbox->injectFault(SandboxServer::Fault::Delay, 1, QStringLiteral("400"));
    connect(m_engine.get(), &PipelineEngine::unitCompleted, this, [this](int done) {
        if (done == 2)
            QTimer::singleShot(100, this, [this] { m_panels->source().cancel(); });
    });
    startAndWait();
    QCOMPARE(*m_outcome, JobOutcome::Cancelled);
    QCOMPARE(m_sandbox->requestLog().size(), 3);
    // The third reply was written and nothing more was asked for; the first two batches
    // wrote every SKU of the shop's items.
    QVERIFY(scalar(m_data->db(), QStringLiteral("select count(*) from TB_Source")).toInt() > 0);
    QCOMPARE(ParameterStore(m_data->db()).read(1), QStringLiteral("2020/01/01 00:00:00"));
    QVERIFY(!m_panels->source().isVisible());
    QVERIFY(m_prompter.shown.isEmpty());
}

QTEST_GUILESS_MAIN(TestSourceDownload)
#include "TestSourceDownload.moc"
