/*
 * Runs SourceDownloadJob end to end against a SandboxServer. init gives each test a temporary
 * database, a listening sandbox whose demo credentials and URLs go into the settings, and a
 * PipelineEngine with short timing; it also records every caption of the source panel. configure
 * inserts TB_URL rows, and startAndWait starts the job and waits until its ended hook has stored
 * the outcome and summary. sourceRows and sandboxRows turn the written table and the sandbox data
 * into comparable sorted text. Other tests call SkuProperties::split, batchesOf and SkuWriter
 * directly, or inject sandbox faults to check that a download either ends exact or keeps the
 * previous rows and time.
 */
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "sandbox/SandboxServer.h"
#include "source/ItemLevelRows.h"
#include "api/SkuProperties.h"
#include "source/SkuWriter.h"
#include "source/SourceDownloadJob.h"
#include "sandbox/SandboxState.h"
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
    void itemsWithoutSkus_data();
    void itemsWithoutSkus();
    void skuReplies_data();
    void skuReplies();
    void cancelDuringThirdBatchKeepsThePreviousData();
    void brokenSecondBatch_data();
    void brokenSecondBatch();

private:
    void configure(const QList<qint64> &ids, bool checked = true);
    void startAndWait();
    QList<qint64> supplierItemsAndFillers(int count);
    QStringList sourceRows();
    QStringList sandboxRows(const QList<qint64> &ids);

    // The members held by unique_ptr are rebuilt in init and released in cleanup, so each test
    // starts with an empty database and a new sandbox.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    std::unique_ptr<SandboxServer> m_sandbox;
    SessionSettings m_settings;
    std::unique_ptr<JobPanels> m_panels;
    std::unique_ptr<DebugLog> m_log;
    FakePrompter m_prompter;
    // The engine is built on references to m_settings, m_panels, m_log and m_prompter, and cleanup
    // releases it before the sandbox and the database.
    std::unique_ptr<PipelineEngine> m_engine;
    // Holds every caption the source panel announces, in order, repeats included.
    QStringList m_captions;
    // Set only by the job's ended hook; if it stays empty, the job never started or never ended.
    std::optional<JobOutcome> m_outcome;
    std::optional<SourceDownloadSummary> m_summary;
};

void TestSourceDownload::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    // The prompter and settings are cleared before the database is opened with them.
    m_prompter = {};
    m_settings = {};
    QVERIFY(m_data->open(m_prompter, m_settings));
    m_sandbox = std::make_unique<SandboxServer>();
    QVERIFY(m_sandbox->listen() != 0);
    // These four settings point the session's API calls at the sandbox.
    m_settings.AppKey = m_sandbox->demoAppKey();
    m_settings.AppSecret = m_sandbox->demoAppSecret();
    m_settings.ApiUrl = m_sandbox->gatewayUrl();
    m_settings.ApiReferer = m_sandbox->baseUrl();
    m_panels = std::make_unique<JobPanels>();
    m_log = std::make_unique<DebugLog>(&m_settings);
    m_engine = std::make_unique<PipelineEngine>(m_settings, *m_panels, *m_log, m_prompter);
    // Cuts the delay between download steps to 5 ms and retry ticks to 1 ms, so the batch and
    // fault tests finish quickly.
    Timing fast;
    fast.sourceDownloadStepMs = 5;
    fast.retryTickMs = 1;
    m_engine->setTiming(fast);
    m_captions.clear();
    m_outcome.reset();
    m_summary.reset();
    connect(&m_panels->source(), &ProgressState::captionChanged, this,
            [this](const QString &caption) { m_captions.append(caption); });
}

// The engine goes first, since the job it ran uses the database and it holds references to the
// panels and settings; the database is closed before its temporary directory is removed.
void TestSourceDownload::cleanup()
{
    m_engine.reset();
    m_sandbox.reset();
    m_data.reset();
    m_dir.reset();
}

// Adds one TB_URL row per ID, in group 1 with an empty title; checked sets bCheck. A failing
// QVERIFY here returns from this helper only, though the failure is still recorded.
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

// Builds a new job whose ended hook copies the summary. If start is refused, the method returns
// with m_outcome still empty, which nothingCheckedIsRefused relies on.
void TestSourceDownload::startAndWait()
{
    m_outcome.reset();
    m_summary.reset();
    SourceDownloadJob::Hooks hooks;
    hooks.ended = [this](const SourceDownloadSummary &summary) {
        m_outcome = summary.outcome;
        m_summary = summary;
    };
    const auto result = m_engine->start(
        std::make_unique<SourceDownloadJob>(m_data->db(), m_prompter, m_log.get(), hooks));
    if (result != PipelineEngine::StartResult::Started)
        return;
    QEventLoop loop;
    connect(m_engine.get(), &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // The loop is entered only if the hook has not fired yet, since a job that ended during start
    // would never trigger the quit.
    if (!m_outcome)
        loop.exec();
    // This check fails when the 20-second timer ended the wait instead of jobEnded.
    QVERIFY(m_outcome.has_value());
}

// The supplier's items, then unknown IDs up to `count`.
QList<qint64> TestSourceDownload::supplierItemsAndFillers(int count)
{
    QList<qint64> ids;
    for (const auto &item : m_sandbox->state().shops.first().items)
        ids.append(item.numIid);
    // Fillers are 990000000000 plus the current list size, so they are distinct; with n supplier
    // items, the first filler is 990000000000 + n.
    while (ids.size() < count)
        ids.append(990000000000 + ids.size()); // unknown to the shop: no SKUs
    return ids;
}

// The columns a download writes, one text per row, sorted.
QStringList TestSourceDownload::sourceRows()
{
    QSqlQuery query(m_data->db());
    query.exec(QStringLiteral(
        "select num_iid||'|'||sku_id||'|'||num||'|'||printf('%.2f',price)||'|'||color||'|'||"
        "sku||'|'||outer_id_sku||'|'||outer_id||'|'||oldcode||'|'||title from TB_Source"));
    QStringList rows;
    while (query.next())
        rows.append(query.value(0).toString());
    // Sorting makes the comparison independent of the order the batches wrote in.
    rows.sort();
    return rows;
}

// What those columns must hold for the sandbox's SKUs of `ids` (items configured without
// title or codes); an item without SKUs is one row with its own code and title.
QStringList TestSourceDownload::sandboxRows(const QList<qint64> &ids)
{
    QStringList rows;
    for (const qint64 id : ids) {
        // IDs the sandbox does not know, such as fillers, contribute no row.
        const SandboxItem *item = m_sandbox->state().item(id);
        if (!item)
            continue;
        // An item without SKUs yields one row: empty sku_id, colour and size, and its outer_id in
        // outer_id_sku, outer_id and oldcode, in the column order of sourceRows.
        if (item->skus.isEmpty()) {
            rows.append(QStringLiteral("%1||%2|%3|||%4|%4|%4|%5")
                            .arg(id)
                            .arg(item->num)
                            .arg(Price::format(item->priceCents), item->outerId, item->title));
        }
        // A SKU row takes its colour and size from split without aliases and uses the barcode as
        // outer_id_sku. outer_id, oldcode and title stay empty because configure set none.
        for (const SandboxSku &sku : item->skus) {
            const SkuColourSize split = SkuProperties::split(sku.propertiesName, {}, false);
            rows.append(
                QStringLiteral("%1|%2|%3|%4|%5|%6|%7|||")
                    .arg(id)
                    .arg(sku.skuId)
                    .arg(sku.quantity)
                    .arg(Price::format(sku.priceCents), split.colour, split.size, sku.barcode));
        }
    }
    rows.sort();
    return rows;
}

void TestSourceDownload::colourAndSize_data()
{
    QTest::addColumn<QString>("properties");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("useAliases");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("size");

    // The size value drops its parenthesised suffix, so XL（成人） is expected as XL.
    const QString blackXl = QStringLiteral("1:11:颜色分类:黑色;2:22:尺码:XL（成人）");
    QTest::newRow("colour and size") << blackXl << "" << true << "黑色"
                                     << "XL";
    QTest::newRow("alias used") << blackXl << "1:11:经典黑" << true << "经典黑"
                                << "XL";
    QTest::newRow("alias not allowed") << blackXl << "1:11:经典黑" << false << "黑色"
                                       << "XL";
    // The alias is found by the colour property's key 1:11 among several entries.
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
    // The expected size is 110cm from the first property, not the S of the later one.
    QTest::newRow("height before size") << "1:1:参考身高:110cm;2:2:尺码:S"
                                        << "" << true << ""
                                        << "110cm";
    QTest::newRow("nothing known") << "9:9:材质:棉"
                                   << "" << true << ""
                                   << "";
    // A first property that only ends in the colour's name gives no key: no alias applies.
    QTest::newRow("colour named otherwise, no alias text") << "1:1:机身颜色:黑色"
                                                           << "" << true << "黑色"
                                                           << "";
    QTest::newRow("colour named otherwise, alias text") << "1:1:主要颜色:红;2:2:尺码:M"
                                                        << "1:1:经典红" << true << "红"
                                                        << "M";
    // The empty middle property is passed over. The alias key 5:5 differs from the colour's key
    // 3:3, so the colour stays 红.
    QTest::newRow("empty second property") << "1:1:尺码:M;;3:3:颜色:红"
                                           << "5:5:蓝" << true << "红"
                                           << "M";
    // An empty value stays empty and never takes the next property for its own.
    QTest::newRow("empty colour value before the size")
        << "1627207:28326:颜色分类:;20509:28314:尺码:S"
        << "" << true << ""
        << "S";
    QTest::newRow("empty plain colour value before the size") << "1:1:颜色:;2:2:尺码:S"
                                                              << "" << true << ""
                                                              << "S";
    QTest::newRow("empty size value before the colour") << "2:2:尺码:;1:1:颜色分类:红"
                                                        << "" << true << "红"
                                                        << "";
    // An alias with empty text for the colour's key 1:11 gives an empty colour; there is no
    // fallback to 黑色.
    QTest::newRow("empty alias before another") << blackXl << "1:11:;2:22:大码" << true << ""
                                                << "XL";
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

// 41 IDs split into comma-joined batches of at most 20: 20, 20 and 1. Commas plus one gives each
// batch's size.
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
    // Captions can repeat while a batch is in flight, so only the first of each distinct progress
    // caption is kept. Three SKU batches give 0, 33 and 67%; the added item call makes it 3 of 4
    // units, 75%.
    QStringList progress;
    for (const QString &caption : std::as_const(m_captions)) {
        if (caption.startsWith(QStringLiteral("正在下载源宝贝库存数据")) &&
            !progress.contains(caption))
            progress.append(caption);
    }
    // The items that returned no SKU are read as items in one more call, once the SKU
    // batches are in: the queue grows by one unit then.
    QCOMPARE(progress, (QStringList{QStringLiteral("正在下载源宝贝库存数据...(0%)"),
                                    QStringLiteral("正在下载源宝贝库存数据...(33%)"),
                                    QStringLiteral("正在下载源宝贝库存数据...(67%)"),
                                    QStringLiteral("正在下载源宝贝库存数据...(75%)")}));
    // The request log shows three SKU calls plus one item call. The third carries only the 41st
    // ID, so it has no comma.
    QStringList sent;
    for (const auto &request : m_sandbox->requestLog())
        sent.append(request.params.value(QStringLiteral("num_iids")));
    QCOMPARE(sent.size(), 4);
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
    // These overrides on the first item's TB_URL row must show up as outer_id, oldcode and title
    // on all of its rows.
    setup.prepare(QStringLiteral("update TB_URL set outer_id2='MY-1', title='It''s mine' "
                                 "where num_iid=?"));
    setup.addBindValue(first);
    QVERIFY(setup.exec());
    // A completed run must overwrite this old timestamp in parameter 1, which the last check
    // confirms.
    ParameterStore(m_data->db()).write(1, QStringLiteral("2020/01/01 00:00:00"));
    // A completed download must remove this leftover row.
    QSqlQuery(m_data->db()).exec(QStringLiteral("insert into TB_Source(title) values('old row')"));

    startAndWait();
    QCOMPARE(*m_outcome, JobOutcome::Completed);
    // The supplier's items without SKUs are rows of their own, so nothing is named.
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("完成\"下载源宝贝库存数据\",请确认.")});
    QVERIFY(m_summary->itemsWithoutSkus.isEmpty());
    // The supplier's two SKU-less items become item rows, so the table holds every SKU plus 2.
    QCOMPARE(m_summary->itemRows, 2);
    QCOMPARE(scalar(m_data->db(), QStringLiteral("select count(*) from TB_Source")),
             QString::number(skus + 2));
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

void TestSourceDownload::itemsWithoutSkus_data()
{
    QTest::addColumn<bool>("itemRows");
    QTest::newRow("item rows on (default)") << true;
    QTest::newRow("item rows off") << false;
}

// Single-variant items return no SKU: they are read as items, one row each; an ID that comes
// back from neither read is still named. With the setting off, all three are named.
void TestSourceDownload::itemsWithoutSkus()
{
    QFETCH(bool, itemRows);
    if (!itemRows)
        QVERIFY(ItemLevelRows::store(m_data->db(), false));
    const QList<qint64> ids{520000000001, 520000000024, 520000000029, 990000000001};
    configure(ids);
    startAndWait();
    QCOMPARE(*m_outcome, JobOutcome::Completed);
    QVERIFY(m_summary->isComplete());

    QStringList itemReads;
    for (const auto &request : m_sandbox->requestLog()) {
        // Only the item read is checked for its requested fields; the SKU calls are skipped by
        // their method name.
        if (request.params.value(QStringLiteral("method")) == u"taobao.items.list.get") {
            QCOMPARE(request.params.value(QStringLiteral("fields")),
                     QStringLiteral("num_iid,title,outer_id,num,price,approve_status"));
            itemReads.append(request.params.value(QStringLiteral("num_iids")));
        }
    }
    QStringList expected = sandboxRows({520000000001});
    if (itemRows) {
        // All three IDs that returned no SKU go into one item call, in configured order.
        QCOMPARE(itemReads, QStringList{QStringLiteral("520000000024,520000000029,990000000001")});
        QCOMPARE(m_summary->itemsWithoutSkus, QStringList{QStringLiteral("990000000001")});
        QCOMPARE(m_prompter.texts(),
                 QStringList{QStringLiteral(
                     "完成\"下载源宝贝库存数据\",请确认.\r\n"
                     "有 1 个宝贝没有返回SKU(宝贝ID错误或宝贝已删除?): 990000000001")});
        // With item rows on, the expected rows cover all four IDs; the unknown ID adds none
        // because the sandbox has no such item.
        expected = sandboxRows(ids);
        QVERIFY(expected.contains(
            QStringLiteral("520000000029||35|25.00|||H8001|H8001|H8001|【源头】陶瓷马克杯(单品)")));
    } else {
        QVERIFY(itemReads.isEmpty());
        QCOMPARE(m_summary->itemsWithoutSkus,
                 (QStringList{QStringLiteral("520000000024"), QStringLiteral("520000000029"),
                              QStringLiteral("990000000001")}));
    }
    QCOMPARE(sourceRows(), expected);
    // The summary's row count must equal the rows actually written.
    QCOMPARE(m_summary->rows, expected.size());
}

// The only item is unchecked, so start is refused. There is no outcome, a warning prompt is shown,
// the old row is kept and no request is sent.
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

void TestSourceDownload::skuReplies_data()
{
    QTest::addColumn<QString>("skus"); // inside <skus>, or a whole reply when it starts with '!'
    QTest::addColumn<QStringList>("rows"); // sku_id|color|sku|num|price|oldcode|outer_id
    QTest::addColumn<QList<int>>("tally"); // foreign, duplicates, unreadable, broken replies

    const QString good = QStringLiteral("<sku><num_iid>1</num_iid><sku_id>11</sku_id>"
                                        "<quantity>5</quantity><price>9.50</price></sku>");
    // Builds a minimal SKU of item 1 from an ID, quantity and price given as text.
    const auto sku = [](const QString &id, const QString &quantity, const QString &price) {
        return QStringLiteral("<sku><num_iid>1</num_iid><sku_id>%1</sku_id><quantity>%2"
                              "</quantity><price>%3</price></sku>")
            .arg(id, quantity, price);
    };
    // good's row has empty colour, size, oldcode and outer_id.
    const QString goodRow = QStringLiteral("11|||5|9.50||");
    QTest::newRow("entities, CDATA and attributes are the reader's")
        << QStringLiteral("<sku><num_iid>1</num_iid><sku_id>11</sku_id><quantity unit=\"件\">5"
                          "</quantity><price>9.50</price><properties_name><![CDATA[1:1:颜色分类:"
                          "红&黑;]]>2:2:尺码:&lt;S&gt;</properties_name></sku>")
        << QStringList{QStringLiteral("11|红&黑|<S>|5|9.50||")} << QList<int>{0, 0, 0, 0};
    QTest::newRow("CDATA holding SKU markup stays text")
        << QStringLiteral("<sku><num_iid>1</num_iid><sku_id>11</sku_id><quantity>5</quantity>"
                          "<price>9.50</price><properties_name><![CDATA[</sku><sku><num_iid>1"
                          "</num_iid><sku_id>99</sku_id><quantity>1</quantity><price>1</price>"
                          "</sku><sku>;]]>1:1:颜色分类:红</properties_name></sku>")
        << QStringList{QStringLiteral("11|红||5|9.50||")} << QList<int>{0, 0, 0, 0};
    QTest::newRow("reply's code for both oldcode and outer_id")
        << QStringLiteral("<sku><num_iid>1</num_iid><sku_id>11</sku_id><quantity>5</quantity>"
                          "<price>9.50</price><outer_id>A&amp;B</outer_id></sku>")
        << QStringList{QStringLiteral("11|||5|9.50|A&B|A&B")} << QList<int>{0, 0, 0, 0};
    // The first SKU is moved to item 2, which the writer is not asked for. It counts as foreign,
    // and only good's row remains.
    QTest::newRow("item not asked for")
        << sku(QStringLiteral("21"), "1", "1")
                   .replace(QStringLiteral(">1</num_iid>"), QStringLiteral(">2</num_iid>")) +
               good
        << QStringList{goodRow} << QList<int>{1, 0, 0, 0};
    // The second copy of SKU 11 is counted as a duplicate and not written.
    QTest::newRow("SKU twice") << good + good << QStringList{goodRow} << QList<int>{0, 1, 0, 0};
    // A SKU the reply does not tie to an item is unreadable, not foreign: it is counted.
    QTest::newRow("SKU without num_iid")
        << QStringLiteral("<sku><sku_id>12</sku_id><quantity>5</quantity><price>9.50</price>"
                          "</sku>") +
               good
        << QStringList{goodRow} << QList<int>{0, 0, 1, 0};
    QTest::newRow("blanks around the IDs")
        << QStringLiteral("<sku><num_iid> 1 </num_iid><sku_id>\n11 </sku_id><quantity>5"
                          "</quantity><price>9.50</price></sku>")
        << QStringList{goodRow} << QList<int>{0, 0, 0, 0};
    // Which IDs, quantities and prices read: tests/api/TestSkuElement.cpp.
    QTest::newRow("SKU ID skipped alone") << sku(QStringLiteral("1e5"), "3", "1.00") + good
                                          << QStringList{goodRow} << QList<int>{0, 0, 1, 0};
    // A 20-digit SKU ID must be kept in full.
    QTest::newRow("SKU ID of 20 digits")
        << sku(QStringLiteral("12345678901234567890"), "5", "9.50")
        << QStringList{QStringLiteral("12345678901234567890|||5|9.50||")} << QList<int>{0, 0, 0, 0};
    // Only the SKU with quantity 1.5 is skipped; SKUs 10 and 11 on either side are still written.
    QTest::newRow("quantity skipped alone")
        << sku(QStringLiteral("10"), "3", "1.00") + sku(QStringLiteral("12"), "1.5", "1") + good
        << QStringList{QStringLiteral("10|||3|1.00||"), goodRow} << QList<int>{0, 0, 1, 0};
    QTest::newRow("price skipped alone") << sku(QStringLiteral("12"), "3", "nan") + good
                                         << QStringList{goodRow} << QList<int>{0, 0, 1, 0};
    QTest::newRow("a byte that was not UTF-8")
        << QStringLiteral("<sku><num_iid>1</num_iid><sku_id>12</sku_id><quantity>5</quantity>"
                          "<price>9.50</price><properties_name>\uFFFD1:1:颜色分类:红"
                          "</properties_name></sku>") +
               good
        << QStringList{goodRow} << QList<int>{0, 0, 1, 0};
    const QString whole = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                                         "<item_skus_get_response><skus>") +
                          good + QStringLiteral("</skus></item_skus_get_response>");
    // Cutting at 0, 30, 90 or one character short of the end always leaves an unfinished document:
    // no row, and one broken reply.
    for (const int cut : {0, 30, 90, int(whole.size()) - 1}) {
        QTest::addRow("cut after %d characters", cut)
            << QStringLiteral("!") + whole.left(cut) << QStringList{} << QList<int>{0, 0, 0, 1};
    }
    QTest::newRow("a page, not a response")
        << QStringLiteral("!<html><body><skus>") + good + QStringLiteral("</skus></body></html>")
        << QStringList{} << QList<int>{0, 0, 0, 1};
    // A reply rooted in another *_response element, after a leading comment, is still read. The
    // expected size column holds F908, the value of its second property.
    QTest::newRow("another method's reply of the same shape")
        << QStringLiteral("!<!-- note --><skus_custom_get_response><skus><sku><sku_id>123</sku_id>"
                          "<iid>asdf</iid><properties_name>20000:3275069:品牌:盈讯;1753146:3485013:"
                          "型号:F908</properties_name><quantity>3</quantity><price>200.07</price>"
                          "<outer_id>12345</outer_id><num_iid>1</num_iid></sku></skus>"
                          "</skus_custom_get_response>")
        << QStringList{QStringLiteral("123||F908|3|200.07|12345|12345")} << QList<int>{0, 0, 0, 0};
}

// One reply through the writer, for item 1 (configured without title or codes).
void TestSourceDownload::skuReplies()
{
    QFETCH(QString, skus);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, tally);
    // A leading '!' marks a reply used as it stands; anything else is wrapped in a standard
    // response.
    const QString reply =
        skus.startsWith(u'!')
            ? skus.mid(1)
            : QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_skus_get_response>"
                             "<skus>%1</skus><request_id>x</request_id></item_skus_get_response>"
                             "<!--top-->")
                  .arg(skus);
    configure({1});
    DebugLog log(&m_settings);
    SkuWriter writer(m_data->db(), &log, SkuWriter::Destination::sourceRows());
    QVERIFY(writer.begin());
    // write must return false exactly for the cases whose tally expects a broken reply.
    QCOMPARE(writer.write(reply, {QStringLiteral("1")}, false), tally.at(3) == 0);
    QVERIFY(writer.replace({}));
    QStringList written;
    QSqlQuery query(m_data->db());
    query.exec(QStringLiteral("select sku_id||'|'||color||'|'||sku||'|'||num||'|'||"
                              "printf('%.2f',price)||'|'||oldcode||'|'||outer_id from TB_Source "
                              "order by Uniqid"));
    while (query.next())
        written.append(query.value(0).toString());
    QCOMPARE(written, rows);
    const SkuWriter::Tally &counted = writer.tally();
    QCOMPARE((QList<int>{counted.foreign, counted.duplicates, counted.unreadable,
                         counted.brokenReplies}),
             tally);
    // Every SKU left out is named.
    QCOMPARE(log.lines().size(), tally.at(0) + tally.at(1) + tally.at(2) + tally.at(3));
}

void TestSourceDownload::cancelDuringThirdBatchKeepsThePreviousData()
{
    configure(supplierItemsAndFillers(61)); // four batches: the third is not the last
    QSqlQuery(m_data->db()).exec(QStringLiteral("insert into TB_Source(title) values('old row')"));
    ParameterStore(m_data->db()).write(1, QStringLiteral("2020/01/01 00:00:00"));
    // The third call waits long enough for the Cancel to land while it is on its way.
    SandboxFaultPlan slowThird;
    // With skip 2, the first two calls pass unchanged and the fault applies to the third.
    slowThird.argument = QStringLiteral("400");
    slowThird.skip = 2;
    m_sandbox->injectFault(slowThird);
    // Cancel is pressed 100 ms after the second unit completes, while the third call is still
    // waiting.
    connect(m_engine.get(), &PipelineEngine::unitCompleted, this, [this](int done) {
        if (done == 2)
            QTimer::singleShot(100, this, [this] { m_panels->source().cancel(); });
    });
    startAndWait();
    QCOMPARE(*m_outcome, JobOutcome::Cancelled);
    // The third reply was handled and nothing more was asked for, but the run is not whole:
    // the old rows and time stay, and the user is told.
    QCOMPARE(m_sandbox->requestLog().size(), 3);
    QVERIFY(m_summary->rows > 0);
    // Only the old row remains, because a cancelled run leaves TB_Source as it was.
    QCOMPARE(sourceRows(), QStringList{QStringLiteral("||0|0.00||||||old row")});
    QCOMPARE(ParameterStore(m_data->db()).read(1), QStringLiteral("2020/01/01 00:00:00"));
    // No staging table may be left behind, in either the main or the temp schema.
    QCOMPARE(
        scalar(m_data->db(), QStringLiteral("select (select count(*) from sqlite_master where "
                                            "name='TB_Source_Staging') + (select count(*) from "
                                            "sqlite_temp_master where name='TB_Source_Staging')")),
        QStringLiteral("0"));
    QVERIFY(!m_panels->source().isVisible());
    QCOMPARE(m_prompter.texts(), QStringList{SourceDownloadJob::incompleteMessage()});
}

void TestSourceDownload::brokenSecondBatch_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("argument");
    // A SKU that cannot be read may be left out (and said so); every other fault ends exact or
    // keeps the previous data.
    QTest::addColumn<bool>("mayLoseOneSku");
    QTest::addColumn<QString>("logged"); // what the debug log names when the SKU is left out
    using Fault = SandboxFault;
    for (const char *cut : {"0.1", "0.5", "0.95", "40"})
        QTest::addRow("truncated at %s", cut) << int(Fault::Truncated) << cut << false << "";
    QTest::newRow("HTML page, status 200") << int(Fault::Html200) << "" << false << "";
    QTest::newRow("empty body") << int(Fault::EmptyBody) << "" << false << "";
    QTest::newRow("not XML") << int(Fault::NonXml) << "" << false << "";
    // A reply that names an item not asked for, or whose SKU list holds other elements, is
    // broken as a whole: sent again, never read with the items asked for left without SKUs.
    QTest::newRow("foreign item") << int(Fault::ForeignItem) << "" << false
                                  << "which its request did not ask for";
    QTest::newRow("the previous batch's reply")
        << int(Fault::StaleReply) << "" << false << "which its request did not ask for";
    QTest::newRow("SKU elements of another name")
        << int(Fault::RenamedSku) << "" << false << "a list of <sku> holds <SKU>";
    QTest::newRow("duplicated SKU")
        << int(Fault::DuplicateSku) << "" << false << "SKU already written in this download";
    QTest::newRow("CDATA holding SKU markup") << int(Fault::CdataSku) << "" << false << "";
    // Only this case and the invalid UTF-8 byte may end with one SKU left out.
    QTest::newRow("unreadable quantity")
        << int(Fault::BadQuantity) << "" << true << "quantity \"abc\" is not a whole number";
    QTest::newRow("invalid UTF-8 byte") << int(Fault::InvalidUtf8) << "" << true << "";
}

// 41 items (three batches), the second reply spoiled. Either the download ends exact, or it
// says it did not complete and the previous rows and time are untouched; it never reports a
// plain completion with rows missing, doubled or wrong.
void TestSourceDownload::brokenSecondBatch()
{
    QFETCH(int, fault);
    QFETCH(QString, argument);
    QFETCH(bool, mayLoseOneSku);
    QFETCH(QString, logged);
    const QList<qint64> ids = supplierItemsAndFillers(41);
    configure(ids);
    const QStringList exact = sandboxRows(ids);
    startAndWait();
    // A first clean run sets the exact rows the spoiled run is measured against.
    QVERIFY(m_summary->isComplete());
    QCOMPARE(sourceRows(), exact);

    // The previous data, told apart from a new download.
    QSqlQuery(m_data->db()).exec(QStringLiteral("update TB_Source set num=num+1000"));
    const QStringList previous = sourceRows();
    const QString previousTime = QStringLiteral("2020/01/01 00:00:00");
    ParameterStore(m_data->db()).write(1, previousTime);
    // The prompts and log from the first run are cleared, so the checks below see only the second
    // run.
    m_prompter = {};
    m_log->clear();

    SandboxFaultPlan plan;
    plan.fault = SandboxFault(fault);
    plan.argument = argument;
    plan.method = QStringLiteral("taobao.item.skus.get");
    // With skip 1 and the method filter, only the second SKU call is spoiled; item reads are left
    // alone.
    plan.skip = 1;
    m_sandbox->injectFault(plan);
    startAndWait();
    QVERIFY(!m_prompter.texts().isEmpty());
    const QString message = m_prompter.texts().last();
    const QStringList rows = sourceRows();
    // Three endings are allowed: exact with a new timestamp; replaced with exactly one unreadable
    // SKU skipped; or not replaced, with the previous rows and time kept and the incomplete
    // message shown.
    if (m_summary->isComplete()) {
        QCOMPARE(rows, exact);
        QVERIFY(ParameterStore(m_data->db()).read(1) != previousTime);
        QVERIFY(message.startsWith(QStringLiteral("完成")));
    } else if (m_summary->replaced) {
        QVERIFY2(mayLoseOneSku, qPrintable(message));
        QCOMPARE(m_summary->skippedSkus, 1);
        QVERIFY(message.contains(QStringLiteral("有 1 个SKU无法读取,已跳过.")));
        QCOMPARE(rows.size(), exact.size() - 1);
        for (const QString &row : rows)
            QVERIFY2(exact.contains(row), qPrintable(row));
    } else {
        QCOMPARE(rows, previous);
        QCOMPARE(ParameterStore(m_data->db()).read(1), previousTime);
        QVERIFY2(message.endsWith(SourceDownloadJob::incompleteMessage()), qPrintable(message));
    }
    if (!logged.isEmpty()) {
        QVERIFY(std::any_of(m_log->lines().cbegin(), m_log->lines().cend(),
                            [&](const QString &line) { return line.contains(logged); }));
    }
}

QTEST_GUILESS_MAIN(TestSourceDownload)
#include "TestSourceDownload.moc"
