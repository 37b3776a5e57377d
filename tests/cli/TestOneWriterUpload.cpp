// A scheduled `upload stock` started while a `plan --once` cycle runs on the same data folder:
// the cycle holds the folder from its download to its upload, so the two never read the same
// rows to send the same change twice. Each process either finished or was refused and said
// who holds the folder.
#include "store/WriteLock.h"
#include "support/CliProcess.h"
#include "support/CliShopFolder.h"
#include "sync/SupplierShop.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace SupplierShop;

class TestOneWriterUpload : public QObject, private CliShopFolder
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void uploadBesidePlanCycleSendsOnce_data();
    void uploadBesidePlanCycleSendsOnce();

private:
    int writes() const;
};

void TestOneWriterUpload::init()
{
    setUpShop(seedWithSupplier(), {});
    if (QTest::currentTestFailed())
        return;
    addSupplierItem(kSupplierItem, "O1001");
    // An earlier download: the upload has differences to send from its start.
    QCOMPARE(run({"download", "source"}).status, 0);
    m_sandbox->clearRequestLog();
}

void TestOneWriterUpload::cleanup()
{
    tearDownShop();
}

int TestOneWriterUpload::writes() const
{
    int count = 0;
    for (const auto &request : m_sandbox->requestLog())
        count += request.params.value("method").endsWith("quantity.update") ? 1 : 0;
    return count;
}

void TestOneWriterUpload::uploadBesidePlanCycleSendsOnce_data()
{
    QTest::addColumn<QString>("slowMethod"); // the plan's call whose reply comes late
    QTest::addColumn<int>("slowMs");
    QTest::addColumn<bool>("refused"); // the upload gives up waiting
    QTest::newRow("during the cycle's download") << "taobao.item.skus.get" << 800 << false;
    QTest::newRow("during the cycle's write") << "taobao.skus.quantity.update" << 800 << false;
    QTest::newRow("refused during the cycle's write")
        << "taobao.skus.quantity.update" << WriteLock::waitMs() + 2500 << true;
}

void TestOneWriterUpload::uploadBesidePlanCycleSendsOnce()
{
    QFETCH(QString, slowMethod);
    QFETCH(int, slowMs);
    QFETCH(bool, refused);
    SandboxFaultPlan slow;
    slow.argument = QString::number(slowMs);
    slow.method = slowMethod;
    m_sandbox->injectFault(slow);

    CliProcess plan;
    CliProcess upload;
    plan.start(m_dir->path(), {"plan", "--once", "--download", "--upload"});
    // The upload starts once the slow call is on its way.
    const auto slowCallSent = [this, &slowMethod] {
        for (const auto &request : m_sandbox->requestLog()) {
            if (request.params.value("method") == slowMethod)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(slowCallSent(), 10000);
    upload.start(m_dir->path(), {"upload", "stock", "--yes"});
    QVERIFY(plan.waitForEnd());
    QVERIFY(upload.waitForEnd());

    QVERIFY2(plan.exitCode() == 0 && plan.out().contains("upload completed"),
             qPrintable(plan.out() + plan.err()));
    if (refused) {
        QCOMPARE(upload.exitCode(), 1);
        QVERIFY2(upload.err().contains(
                     QStringLiteral(
                         "另一个进程正在写入这个数据文件夹(进程 %1: stocksync sync plan cycle)")
                         .arg(plan.pid())),
                 qPrintable(upload.err()));
    } else {
        // It waited for the cycle and found its changes made.
        QVERIFY2(upload.exitCode() == 0 &&
                     upload.err().contains("目标店铺没有勾选要更新新库存的宝贝."),
                 qPrintable(upload.out() + upload.err()));
    }
    QCOMPARE(writes(), 1);
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const int actual = sku.skuId == 0 ? m_sandbox->itemQuantity(sku.numIid)
                                          : m_sandbox->skuQuantity(sku.skuId);
        QCOMPARE(actual, quantityAfterUpload(sku));
    }
}

QTEST_GUILESS_MAIN(TestOneWriterUpload)
#include "TestOneWriterUpload.moc"
