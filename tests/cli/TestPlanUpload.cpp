// `stocksync plan --once` with both steps against the sandbox: the supplier's shop is
// downloaded, the comparison list built over it, and the differing quantities uploaded to the
// own shop, which afterwards holds the supplier's quantities for every paired SKU.
#include "support/CliShopFolder.h"
#include "source/SourceSkuCounts.h"
#include "sync/SupplierShop.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace SupplierShop;

class TestPlanUpload : public QObject, private CliShopFolder
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onceDownloadsThenUploadsTheDifferences();
    void shortSourceHoldsThePlanUntilForced();
};

void TestPlanUpload::init()
{
    setUpShop(seedWithSupplier(), {});
    if (QTest::currentTestFailed())
        return;
    // The supplier's item carries the own item's code.
    addSupplierItem(kSupplierItem, "O1001");
}

void TestPlanUpload::cleanup()
{
    tearDownShop();
}

void TestPlanUpload::onceDownloadsThenUploadsTheDifferences()
{
    const CliRun result = run({"plan", "--once", "--download", "--upload"});
    QVERIFY2(result.status == 0, qPrintable(result.err + result.out));
    QVERIFY2(result.out.contains(" cycle 1: download completed (rows written: 3), upload "
                                 "completed (sent: 1, succeeded: 2, failed: 0)"),
             qPrintable(result.out));

    // The download came first, then a re-read of the own item for sales since the comparison,
    // then one batch write of its differing SKUs.
    QStringList methods;
    for (const auto &request : m_sandbox->requestLog())
        methods.append(request.params.value("method"));
    QCOMPARE(methods, (QStringList{"taobao.item.skus.get", "taobao.item.skus.get",
                                   "taobao.skus.quantity.update"}));
    // Red and white now hold the supplier's quantities, blue already did; nothing else changed.
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const int expected = quantityAfterUpload(sku);
        const int actual = sku.skuId == 0 ? m_sandbox->itemQuantity(sku.numIid)
                                          : m_sandbox->skuQuantity(sku.skuId);
        QCOMPARE(actual, expected);
    }
    int journalled = 0;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (q.exec("select count(*) from TB_SyncJournal where Error=''") && q.next())
            journalled = q.value(0).toInt();
    });
    QCOMPARE(journalled, 2);

    // The next cycle finds nothing to upload, and that is no failure.
    const CliRun again = run({"plan", "--once", "--download", "--upload"});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.contains("upload nothing to do"), qPrintable(again.out));
}

void TestPlanUpload::shortSourceHoldsThePlanUntilForced()
{
    // The download before returned 30 SKUs; the supplier's page now lists 3 of them.
    bool recorded = false;
    withDatabase([&](QSqlDatabase db) { recorded = SourceSkuCounts::record(db, 30); });
    QVERIFY(recorded);
    const auto uploads = [this] {
        int count = 0;
        for (const auto &request : m_sandbox->requestLog())
            count += request.params.value("method").endsWith("quantity.update") ? 1 : 0;
        return count;
    };

    // Held, and held again on the next cycle: the short count never becomes the reference.
    for (int cycle = 0; cycle < 2; ++cycle) {
        const CliRun held = run({"plan", "--once", "--download", "--upload"});
        QCOMPARE(held.status, 1);
        QVERIFY2(
            held.out.contains("download completed (rows written: 3), upload held by the "
                              "brake (最近一次源下载只返回了 3 个SKU,不到上一次 30 个的 50%.)"),
            qPrintable(held.out));
        QCOMPARE(uploads(), 0);
    }
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        if (sku.skuId != 0)
            QCOMPARE(m_sandbox->skuQuantity(sku.skuId), sku.quantity);
    }

    const CliRun forced = run({"plan", "--once", "--download", "--upload", "--force"});
    QVERIFY2(forced.status == 0, qPrintable(forced.err + forced.out));
    // The item's two differing SKUs go in one batch write.
    QVERIFY2(forced.out.contains("upload completed (sent: 1, succeeded: 2, failed: 0)"),
             qPrintable(forced.out));
    QCOMPARE(uploads(), 1);
    // Let through once, the 3 is the reference now: the next cycle goes without --force, also
    // when it has a row to send (the own shop's row drifted since).
    bool drifted = false;
    withDatabase([&](QSqlDatabase db) {
        drifted = QSqlQuery(db).exec("update TB_Object set num=num+1 where sku_id<>'' and "
                                     "rowid=(select min(rowid) from TB_Object where sku_id<>'')");
    });
    QVERIFY(drifted);
    const CliRun after = run({"plan", "--once", "--download", "--upload"});
    QVERIFY2(after.status == 0 && after.out.contains("upload completed"),
             qPrintable(after.out + after.err));
}

QTEST_GUILESS_MAIN(TestPlanUpload)
#include "TestPlanUpload.moc"
