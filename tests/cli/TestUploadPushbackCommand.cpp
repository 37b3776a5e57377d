// `stocksync upload stock` as a process of its own against a sandbox that pushes back (its
// faults given as `stocksync sandbox --fault` takes them): a ban, a refused item, a sale
// between the read and the write, a batch reply that names only some SKUs. Every other SKU
// ends right and the exit status says whether all was done. The calls each case sent are
// printed, for the record.
#include "support/CliProcess.h"
#include "support/CliShopFolder.h"

#include <QElapsedTimer>

class TestUploadPushbackCommand : public QObject, private CliShopFolder
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void uploadAgainstPushback_data();
    void uploadAgainstPushback();

private:
    QStringList callsSent() const;
};

namespace {
const QMap<QString, UploadOffer> kOffers{
    {"2001", {3, "100"}}, {"2003", {8, "100"}}, {"1003", {6, "9.9"}}};
} // namespace

void TestUploadPushbackCommand::init()
{
    setUpShop(UploadShop::seed(), kOffers);
}

void TestUploadPushbackCommand::cleanup()
{
    tearDownShop();
}

QStringList TestUploadPushbackCommand::callsSent() const
{
    QStringList calls;
    const auto log = m_sandbox->requestLog();
    const QDateTime start = log.isEmpty() ? QDateTime() : log.first().at;
    for (const auto &request : log) {
        if (request.path != "/router/rest")
            continue;
        QString call = QStringLiteral("+%1s %2")
                           .arg(start.msecsTo(request.at) / 1000.0, 0, 'f', 1)
                           .arg(QString(request.params.value("method")).remove("taobao."));
        for (const QString &name : {QStringLiteral("num_iids"), QStringLiteral("num_iid"),
                                    QStringLiteral("sku_id"), QStringLiteral("skuid_quantities"),
                                    QStringLiteral("quantity"), QStringLiteral("type")}) {
            if (request.params.contains(name))
                call += u' ' + name + u'=' + request.params.value(name);
        }
        calls.append(call);
    }
    return calls;
}

void TestUploadPushbackCommand::uploadAgainstPushback_data()
{
    QTest::addColumn<QStringList>("faults"); // --fault texts
    QTest::addColumn<QString>("limitWait");  // config set limit-wait, empty: the default
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("shop"); // 2001, 2003, 1003 afterwards
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<int>("minimumSeconds");
    // 2001 10 -> 3 and 2003 0 -> 8 in one batch; 1003 4 -> 6.
    QTest::newRow("a 6-second ban, waited out") << QStringList{"taobao.skus.quantity.update:ban=6"}
                                                << "" << 0 << QList<int>{3, 8, 6} << "" << 6;
    QTest::newRow("a ban longer than limit-wait ends the run")
        << QStringList{"taobao.skus.quantity.update:ban=300"} << "5" << 1 << QList<int>{10, 0, 4}
        << "接口调用受限,将于 " << 0;
    QTest::newRow("a refused item is passed over")
        << QStringList{"*:refuse-item=1001"} << "" << 1 << QList<int>{10, 0, 6}
        << "refused by the marketplace, passed over: item 1001" << 0;
    // A buyer takes 2 of 2001 just before the batch is executed: the change keeps the sale.
    QTest::newRow("a sale between the read and the write")
        << QStringList{"taobao.skus.quantity.update:sale=2001,2"} << "" << 0 << QList<int>{1, 8, 6}
        << "" << 0;
    QTest::newRow("a batch reply naming only some SKUs")
        << QStringList{"taobao.skus.quantity.update:partial-reply"} << "" << 0
        << QList<int>{3, 8, 6} << "" << 0;
}

void TestUploadPushbackCommand::uploadAgainstPushback()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, limitWait);
    QFETCH(int, status);
    QFETCH(QList<int>, shop);
    QFETCH(QString, errorText);
    QFETCH(int, minimumSeconds);
    if (!limitWait.isEmpty())
        QCOMPARE(run({"config", "set", "limit-wait", limitWait}).status, 0);
    for (const QString &text : faults) {
        QString error;
        const std::optional<SandboxFaultPlan> plan = SandboxFaultPlan::parse(text, &error);
        QVERIFY2(plan, qPrintable(error));
        m_sandbox->injectFault(*plan);
    }
    m_sandbox->clearRequestLog();

    QElapsedTimer clock;
    clock.start();
    CliProcess upload;
    upload.start(m_dir->path(), {"upload", "stock", "--yes"});
    QVERIFY(upload.waitForEnd(60000));
    const qint64 elapsed = clock.elapsed();

    qInfo().noquote() << QTest::currentDataTag() << "exit" << upload.exitCode() << "in" << elapsed
                      << "ms; calls:\n  " + callsSent().join("\n  ");
    QVERIFY2(upload.exitCode() == status, qPrintable(upload.err()));
    QCOMPARE((QList<int>{m_sandbox->skuQuantity(2001), m_sandbox->skuQuantity(2003),
                         m_sandbox->itemQuantity(1003)}),
             shop);
    if (!errorText.isEmpty())
        QVERIFY2(upload.err().contains(errorText), qPrintable(upload.err()));
    QVERIFY(elapsed >= minimumSeconds * 1000);
    // A run that ended at a ban sent nothing after the refusal.
    if (!errorText.isEmpty() && errorText.startsWith("接口"))
        QCOMPARE(callsSent().last().contains("skus.quantity.update"), true);
}

QTEST_GUILESS_MAIN(TestUploadPushbackCommand)
#include "TestUploadPushbackCommand.moc"
