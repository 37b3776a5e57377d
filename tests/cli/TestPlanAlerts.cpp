// Alerts of `stocksync plan` to a local receiver: each kind of event, the robot format, one
// message per kind and account per cycle, a receiver that never answers or answers 500 (the
// plan goes on as it would), `notify test`, and the address masked in `config show`.
#include "source/SourceSkuCounts.h"
#include "support/CliShopFolder.h"
#include "support/TinyHttpServer.h"
#include "sync/AlertSender.h"
#include "sync/PlanAlerts.h"
#include "sync/SupplierShop.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace SupplierShop;

namespace {

const QString kToken = QStringLiteral("tok3n-s3cret");

// The supplier's item with every SKU sold out.
QByteArray seedWithSupplierSoldOut()
{
    QJsonObject root = QJsonDocument::fromJson(seedWithSupplier()).object();
    QJsonArray shops = root.value("shops").toArray();
    QJsonObject supplier = shops.last().toObject();
    QJsonArray items = supplier.value("items").toArray();
    QJsonObject item = items.first().toObject();
    QJsonArray skus = item.value("skus").toArray();
    for (qsizetype i = 0; i < skus.size(); ++i) {
        QJsonObject sku = skus.at(i).toObject();
        sku.insert("quantity", 0);
        skus.replace(i, sku);
    }
    item.insert("skus", skus);
    items.replace(0, item);
    supplier.insert("items", items);
    shops.replace(shops.size() - 1, supplier);
    root.insert("shops", shops);
    return QJsonDocument(root).toJson();
}

} // namespace

class TestPlanAlerts : public QObject, private CliShopFolder
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsAreCheckedStoredAndMasked();
    void eachEventReachesTheReceiver_data();
    void eachEventReachesTheReceiver();
    void robotFormatAndOneMessagePerKindAndAccount();
    void quietReceiverNeitherFailsNorSlowsThePlan_data();
    void quietReceiverNeitherFailsNorSlowsThePlan();
    void testMessageReportsTheAnswer();
    void receiverCannotHoldOrRedirectAnAlert_data();
    void receiverCannotHoldOrRedirectAnAlert();

private:
    // The sandbox's supplier sells out; the seller's session key is kept anew.
    void soldOut();
    void expireSession();
    QList<QJsonObject> messages() const;

    std::unique_ptr<TinyHttpServer> m_receiver;
};

void TestPlanAlerts::init()
{
    setUpShop(seedWithSupplier(), {});
    if (QTest::currentTestFailed())
        return;
    addSupplierItem(kSupplierItem, "O1001", "供货宝贝");
    m_receiver = std::make_unique<TinyHttpServer>();
    m_receiver->setAnswer("/hook", {200, "{\"errcode\":0}", {}, false});
    QCOMPARE(run({"config", "set", "notify-url", m_receiver->url("/hook?key=" + kToken)}).status,
             0);
}

void TestPlanAlerts::cleanup()
{
    m_receiver.reset();
    tearDownShop();
}

void TestPlanAlerts::soldOut()
{
    QString error;
    QVERIFY2(m_sandbox->loadSeedJson(seedWithSupplierSoldOut(), &error), qPrintable(error));
    const QString key = m_sandbox->createSession(UploadShop::kNick, {"item"});
    QCOMPARE(run({"session", "set"}, key + "\n").status, 0);
}

// The kept key is no longer known to the marketplace, as after it expired.
void TestPlanAlerts::expireSession()
{
    QString error;
    QVERIFY2(m_sandbox->loadSeedJson(seedWithSupplier(), &error), qPrintable(error));
}

QList<QJsonObject> TestPlanAlerts::messages() const
{
    QList<QJsonObject> all;
    for (const QByteArray &body : m_receiver->requestBodies)
        all.append(QJsonDocument::fromJson(body).object());
    return all;
}

void TestPlanAlerts::settingsAreCheckedStoredAndMasked()
{
    // Defaults: generic, every event; the address never shows its path or token.
    const CliRun shown = run({"config", "show"});
    QVERIFY2(shown.out.contains(
                 QStringLiteral("notify-url = http://%1/******").arg(m_receiver->address())),
             qPrintable(shown.out));
    QVERIFY(shown.out.contains("notify-format = generic"));
    QVERIFY(shown.out.contains("notify-on = held,failed,session,unknown,soldout,limited"));
    QVERIFY(!shown.out.contains(kToken));
    withDatabase([](QSqlDatabase db) {
        QSqlQuery any(db);
        QVERIFY(any.exec("select count(*) from _Parameter where ParaValue like '%tok3n%'"));
        QVERIFY(any.next());
        QCOMPARE(any.value(0).toInt(), 0);
    });

    QCOMPARE(run({"config", "set", "notify-on", "soldout,held"}).status, 0);
    QCOMPARE(run({"config", "set", "notify-format", "robot"}).status, 0);
    const CliRun changed = run({"config", "show"});
    QVERIFY(changed.out.contains("notify-on = held,soldout"));
    QVERIFY(changed.out.contains("notify-format = robot"));

    struct Bad
    {
        const char *key;
        const char *value;
    };
    for (const Bad &bad :
         {Bad{"notify-url", "ftp://x/y"}, Bad{"notify-url", "hook"}, Bad{"notify-format", "xml"},
          Bad{"notify-on", "held,never"}, Bad{"notify-on", "held,held"}}) {
        const CliRun refused = run({"config", "set", bad.key, bad.value});
        QVERIFY2(refused.status == 2, bad.value);
    }
    QCOMPARE(run({"config", "set", "notify-url", "none"}).status, 0);
    QVERIFY(run({"config", "show"}).out.contains("notify-url = none"));
    // "-": the address with its token comes from standard input, off the command line.
    QCOMPARE(
        run({"config", "set", "notify-url", "-"}, m_receiver->url("/hook?key=" + kToken) + "\n")
            .status,
        0);
    QVERIFY2(run({"config", "show"})
                 .out.contains(
                     QStringLiteral("notify-url = http://%1/******").arg(m_receiver->address())),
             "kept from standard input");
    QCOMPARE(run({"config", "set", "notify-url", "-"}, "hook\n").status, 2);
}

void TestPlanAlerts::eachEventReachesTheReceiver_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("textPart");
    QTest::newRow("held by the brake") << "held"
                                       << "最近一次源下载只返回了 3 个SKU";
    QTest::newRow("failed step") << "failed"
                                 << "下载源宝贝库存数据失败";
    QTest::newRow("refused session") << "session" << UploadShop::kNick;
    QTest::newRow("sold out") << "soldout"
                              << "供应商有 1 个宝贝已售罄: 供货宝贝";
}

void TestPlanAlerts::eachEventReachesTheReceiver()
{
    QFETCH(QString, event);
    QFETCH(QString, textPart);
    QStringList plan{"plan", "--once", "--download", "--upload"};
    if (event == "held") {
        withDatabase([](QSqlDatabase db) { QVERIFY(SourceSkuCounts::record(db, 30)); });
    } else if (event == "failed") {
        SandboxFaultPlan broken;
        broken.fault = SandboxFault::ErrorReply;
        broken.argument = "business";
        broken.method = "taobao.item.skus.get";
        m_sandbox->injectFault(broken);
    } else if (event == "session") {
        expireSession();
    } else {
        // The last download saw stock; the supplier has sold everything since.
        QCOMPARE(run({"plan", "--once", "--download"}).status, 0);
        QVERIFY(m_receiver->requestBodies.isEmpty());
        soldOut();
        plan = QStringList{"plan", "--once", "--download"};
    }
    const CliRun ran = run(plan);
    QTRY_VERIFY2(!m_receiver->requestBodies.isEmpty(), qPrintable(ran.out + ran.err));
    const QList<QJsonObject> sent = messages();
    QStringList events;
    for (const QJsonObject &message : sent)
        events.append(message.value("event").toString());
    QVERIFY2(events.contains(event), qPrintable(events.join(',')));
    const QJsonObject message = sent.at(events.indexOf(event));
    QCOMPARE(message.value("account").toString(), UploadShop::kNick);
    QVERIFY2(message.value("text").toString().contains(textPart),
             qPrintable(message.value("text").toString()));
    QVERIFY(!message.value("time").toString().isEmpty());
    QVERIFY(m_receiver->requestedTargets.first().endsWith("?key=" + kToken));

    // A kind left out of notify-on sends nothing.
    m_receiver->requestBodies.clear();
    QCOMPARE(run({"config", "set", "notify-on", "none"}).status, 0);
    if (event == "soldout") {
        QString error;
        QVERIFY(m_sandbox->loadSeedJson(seedWithSupplier(), &error));
        QCOMPARE(
            run({"session", "set"}, m_sandbox->createSession(UploadShop::kNick, {"item"}) + "\n")
                .status,
            0);
        QCOMPARE(run({"plan", "--once", "--download"}).status, 0);
        soldOut();
    }
    run(plan);
    QTest::qWait(100);
    QVERIFY(m_receiver->requestBodies.isEmpty());
}

// The unknown outcome and the texts gathered in one cycle, through the core as the window and
// the command line use it: one message per kind and account, in the robot's text form.
void TestPlanAlerts::robotFormatAndOneMessagePerKindAndAccount()
{
    AlertSender sender(nullptr);
    AlertSettings settings;
    settings.url = m_receiver->url("/hook");
    settings.format = AlertSettings::Format::Robot;
    sender.setSettings(settings);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "alerts");
    db.setDatabaseName(":memory:");
    QVERIFY(db.open());
    {
        PlanAlerts alerts(db, sender);
        alerts.noteUnknownWrites("店一", 2);
        alerts.noteUnknownWrites("店一", 1); // the same cycle: joins the first message
        alerts.noteUnknownWrites("店二", 3);
        alerts.noteUnknownWrites("店三", 0); // nothing unknown: nothing sent
        SyncPlanCycle cycle;
        cycle.number = 4;
        cycle.upload = SyncPlanCycle::StepResult::Held;
        cycle.uploadDetail = "太多变化";
        alerts.cycleEnded(cycle, "店一");
        QTRY_COMPARE(m_receiver->requestBodies.size(), 3);
        QTRY_COMPARE(sender.pending(), 0);
    }
    QSqlDatabase::removeDatabase("alerts");
    QStringList contents;
    for (const QJsonObject &message : messages()) {
        QCOMPARE(message.value("msgtype").toString(), "text");
        contents.append(message.value("text").toObject().value("content").toString());
    }
    contents.sort();
    QCOMPARE(contents.size(), 3);
    QVERIFY(contents.filter("(店一)\n有 2 个库存写入的结果未知").size() == 1);
    QVERIFY(contents.filter("有 1 个库存写入的结果未知").size() == 1);
    QVERIFY(contents.filter("(店二)\n有 3 个库存写入的结果未知").size() == 1);
    QVERIFY(contents.filter("第 4 轮的上传被刹车拦住: 太多变化").size() == 1);
}

void TestPlanAlerts::quietReceiverNeitherFailsNorSlowsThePlan_data()
{
    QTest::addColumn<bool>("hang");
    QTest::newRow("never answers") << true;
    QTest::newRow("answers 500") << false;
}

void TestPlanAlerts::quietReceiverNeitherFailsNorSlowsThePlan()
{
    QFETCH(bool, hang);
    // Without a receiver: the cycle's own time.
    QCOMPARE(run({"config", "set", "notify-url", "none"}).status, 0);
    QElapsedTimer clock;
    clock.start();
    const CliRun plain = run({"plan", "--once", "--download", "--upload"});
    const qint64 alone = clock.elapsed();
    QVERIFY2(plain.status == 0, qPrintable(plain.err + plain.out));

    // The same cycle with a receiver that is no use; a session refusal gives it something
    // to send.
    m_receiver->setAnswer("/dead", {500, "oops", {}, hang});
    QCOMPARE(run({"config", "set", "notify-url", m_receiver->url("/dead")}).status, 0);
    expireSession();
    clock.restart();
    const CliRun result = run({"plan", "--once", "--download", "--upload"});
    const qint64 withReceiver = clock.elapsed();
    // The plan fails for its session, not for the alert; its cycle line is printed as ever.
    QCOMPARE(result.status, 1);
    QVERIFY2(result.out.contains("cycle 1: download failed"), qPrintable(result.out));
    QCOMPARE(m_receiver->requestBodies.size(), 2); // failed and session
    // What became of them is in the journal of a service: standard error, one line each.
    QVERIFY2(result.err.contains(QStringLiteral("plan: The failed alert to http://%1/****** was "
                                                "not delivered: ")
                                     .arg(m_receiver->address())),
             qPrintable(result.err));
    // The run waits for the last messages only up to their short time-out, after the cycle.
    QVERIFY2(withReceiver < alone + AlertSender::kTimeoutMs + 2000,
             qPrintable(QString::number(withReceiver)));
}

void TestPlanAlerts::testMessageReportsTheAnswer()
{
    const CliRun ok = run({"notify", "test"});
    QVERIFY2(ok.status == 0, qPrintable(ok.err));
    QVERIFY2(ok.out.contains("answered HTTP 200: {\"errcode\":0}"), qPrintable(ok.out));
    QVERIFY(!ok.out.contains(kToken));
    QCOMPARE(messages().value(0).value("event").toString(), "test");

    m_receiver->setAnswer("/hook", {500, "broken", {}, false});
    const CliRun refused = run({"notify", "test"});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.out.contains("answered HTTP 500: broken"), qPrintable(refused.out));

    QCOMPARE(run({"config", "set", "notify-url", "none"}).status, 0);
    const CliRun none = run({"notify", "test"});
    QCOMPARE(none.status, 1);
    QVERIFY(none.err.contains("notify-url"));
}

void TestPlanAlerts::receiverCannotHoldOrRedirectAnAlert_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("redirect to another host") << "redirect" << false;
    QTest::newRow("one byte every second") << "trickle" << false;
    QTest::newRow("an answer without end") << "endless" << true;
}

void TestPlanAlerts::receiverCannotHoldOrRedirectAnAlert()
{
    QFETCH(QString, kind);
    QFETCH(bool, delivered);
    TinyHttpServer elsewhere;
    elsewhere.setAnswer("/stolen", {200, "ok", {}, false});
    TinyHttpServer::Answer answer{200, QByteArray(100, 'x'), {}, false};
    if (kind == "redirect")
        answer = {307, "", "Location: " + elsewhere.url("/stolen").toUtf8() + "\r\n", false};
    else if (kind == "trickle")
        answer.trickleMs = 1000;
    else
        answer = {200, QByteArray(1024, 'y'), {}, false, 0, true};
    m_receiver->setAnswer("/hook", answer);
    QElapsedTimer clock;
    clock.start();
    const CliRun result = run({"notify", "test"});
    // A whole deadline, not a silence time-out: well within it and its margin.
    QVERIFY2(clock.elapsed() < AlertSender::kTimeoutMs + 2000,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(result.status, delivered ? 0 : 1);
    QVERIFY(elsewhere.requestBodies.isEmpty());
    if (kind == "endless")
        QVERIFY2(result.out.size() < 1000, qPrintable(result.out.left(300)));
}

QTEST_GUILESS_MAIN(TestPlanAlerts)
#include "TestPlanAlerts.moc"
