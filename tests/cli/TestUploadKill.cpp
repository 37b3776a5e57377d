// A stock upload killed at any moment leaves a sound database whose rows and journal agree
// with each other, and a second upload started from the rows still checked brings the own
// shop to the source's quantities with each change journalled once and no other SKU touched.

#include "support/CliShopFolder.h"

#include <csignal>

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kUpdate = QStringLiteral("taobao.item.quantity.update");
const QString kBatchUpdate = QStringLiteral("taobao.skus.quantity.update");

// Three SKUs the source offers at other quantities than the shop holds.
const QMap<QString, UploadOffer> kOffers{
    {"2001", {3, "100"}}, {"2003", {8, "100"}}, {"1003", {6, "9.9"}}};

// What the shop holds for a SKU after an upload in `mode`: the source's quantity, or in
// incremental mode its own quantity with the source's added.
int quantityAfterUpload(const QString &mode, const QString &key)
{
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        if (UploadShop::keyOf(sku) != key)
            continue;
        if (!kOffers.contains(key))
            return sku.quantity;
        return kOffers.value(key).quantity + (mode == "incremental" ? sku.quantity : 0);
    }
    return -1;
}

} // namespace

class TestUploadKill : public QObject, private CliShopFolder
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void killedUploadResumes_data();
    void killedUploadResumes();

private:
    // The first column of every row of `sql`, through a connection of the test's own.
    QStringList values(const QString &sql);
    int updatesSent(const QString &method) const;
};

void TestUploadKill::init()
{
    setUpShop(UploadShop::seed(), kOffers);
}

void TestUploadKill::cleanup()
{
    tearDownShop();
}

QStringList TestUploadKill::values(const QString &sql)
{
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir->filePath("TBData.db"));
        if (!db.open())
            result.append("cannot open: " + db.lastError().text());
        QSqlQuery query(db);
        if (!query.exec(sql))
            result.append("failed: " + query.lastError().text());
        while (query.next())
            result.append(query.value(0).toString());
    }
    QSqlDatabase::removeDatabase("peek");
    return result;
}

int TestUploadKill::updatesSent(const QString &method) const
{
    int sent = 0;
    for (const auto &request : m_sandbox->requestLog())
        sent += request.params.value("method") == method ? 1 : 0;
    return sent;
}

void TestUploadKill::killedUploadResumes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("answered");    // updates answered before the one held in flight
    QTest::addColumn<int>("killAfterMs"); // after the held update arrived; -1: at random
    QTest::addColumn<bool>("batched");    // the SKUs of an item in one call; it is held
    for (const QString mode : {"full", "incremental"}) {
        QTest::addRow("%s: first update in flight", qPrintable(mode)) << mode << 0 << 50 << false;
        QTest::addRow("%s: one written back, second in flight", qPrintable(mode))
            << mode << 1 << 50 << false;
        QTest::addRow("%s: two written back, last in flight", qPrintable(mode))
            << mode << 2 << 50 << false;
    }
    QTest::addRow("incremental: batch in flight") << QString("incremental") << 0 << 50 << true;
    // Random moments of a run without a held update: between calls, in a write-back.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill times from seed %u", seed);
    QRandomGenerator random(seed);
    for (int i = 0; i < 4; ++i) {
        const int ms = random.bounded(10, 400);
        QTest::addRow("full: killed %d ms after the start", ms)
            << QString("full") << -1 << ms << false;
    }
}

void TestUploadKill::killedUploadResumes()
{
    QFETCH(QString, mode);
    QFETCH(int, answered);
    QFETCH(int, killAfterMs);
    QFETCH(bool, batched);
    const QString held = batched ? kBatchUpdate : kUpdate;
    QCOMPARE(run({"config", "set", "stock-mode", mode}).status, 0);
    // Else one write per SKU, so a kill can fall between the SKUs of one item.
    QCOMPARE(run({"config", "set", "sku-batch-limit", batched ? "20" : "off"}).status, 0);
    QCOMPARE(run({"config", "set", "sale-safe", "off"}).status, 0);
    if (answered >= 0) {
        SandboxFaultPlan plan;
        plan.fault = SandboxFault::Delay;
        plan.argument = "5000";
        plan.method = held;
        plan.skip = answered;
        m_sandbox->injectFault(plan);
    }

    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(CLI_RUNNER, {"--data-dir", m_dir->path(), "upload", "stock", "--yes"});
    QVERIFY(process.waitForStarted(5000));
    if (answered >= 0)
        QTRY_VERIFY_WITH_TIMEOUT(updatesSent(held) > answered, 20000);
    QTest::qWait(killAfterMs);
    if (process.state() != QProcess::Running)
        QSKIP("the upload ended before the kill");
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished(5000));
    m_sandbox->clearFaults();

    // Sound, and the rows agree with the journal: a SKU is written back with its entry or
    // not at all.
    QCOMPARE(values("pragma integrity_check"), QStringList{"ok"});
    const QStringList journalled =
        values("select case when sku_id='' then num_iid else sku_id end from TB_SyncJournal "
               "where Error='' order by 1");
    QStringList writtenBack;
    for (const QString &row : values("select case when sku_id='' then num_iid else sku_id end "
                                     "|| '=' || num from TB_Object")) {
        const QString key = row.section('=', 0, 0);
        if (kOffers.contains(key) && row.section('=', 1).toInt() == quantityAfterUpload(mode, key))
            writtenBack.append(key);
    }
    writtenBack.sort();
    QCOMPARE(journalled, writtenBack);
    // Calls of the other method may have come before a held batch.
    if (answered >= 0 && !batched)
        QCOMPARE(journalled.size(), answered);

    // The second upload sends what is left and brings every offered SKU to the source's
    // quantity; each change is journalled once, and no other SKU is written to.
    const CliRun resumed = run({"upload", "stock", "--yes"});
    QVERIFY2(resumed.status == 0, qPrintable(resumed.err));
    QStringList actual;
    QStringList expected;
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const QString key = UploadShop::keyOf(sku);
        expected.append(key + "=" + QString::number(quantityAfterUpload(mode, key)));
        actual.append(key + "=" +
                      QString::number(sku.skuId == 0 ? m_sandbox->itemQuantity(sku.numIid)
                                                     : m_sandbox->skuQuantity(sku.skuId)));
    }
    QCOMPARE(actual, expected);
    QCOMPARE(values("select case when sku_id='' then num_iid else sku_id end from "
                    "TB_SyncJournal where Error='' order by 1"),
             QStringList(kOffers.keys()));
    for (const auto &request : m_sandbox->requestLog()) {
        QStringList targets;
        if (request.params.value("method") == kBatchUpdate) {
            for (const QString &pair : request.params.value("skuid_quantities").split(';'))
                targets.append(pair.section(':', 0, 0));
        } else if (request.params.value("method") == kUpdate) {
            targets.append(request.params.value("sku_id").isEmpty()
                               ? request.params.value("num_iid")
                               : request.params.value("sku_id"));
        }
        for (const QString &target : targets)
            QVERIFY2(kOffers.contains(target), qPrintable(target));
    }
}

QTEST_GUILESS_MAIN(TestUploadKill)
#include "TestUploadKill.moc"
