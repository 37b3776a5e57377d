// The stock upload's read of an item's quantities before a sale-safe write, answered with a
// reply to another request: it is read again, never taken as "the SKU is not there", which
// would send the full quantity over a sale made since the comparison.
#include "UploadFixture.h"

#include "sync/StockUploadJob.h"

class TestSaleSafeReadReplies : public QObject
{
    Q_OBJECT

private slots:
    void misroutedReadIsSentAgain_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("skip"); // reads let through first
        // The items' quantities come in one batched read, so there is no earlier read of the
        // run to answer with; the previous batch's reply is tried on the downloads, which share
        // the reply check.
        QTest::newRow("a SKU of an item not asked for") << int(SandboxFault::ForeignItem) << 0;
    }

    void misroutedReadIsSentAgain()
    {
        QFETCH(int, fault);
        QFETCH(int, skip);
        UploadFixture f;
        QVERIFY(f.ok());
        // Two items, read together; both sold one or two since the comparison.
        QVERIFY(f.build({{"2001", {3, "100"}}, {"2101", {1, "50"}}}));
        QVERIFY(f.sandbox().sellSku(2001, 2));
        QVERIFY(f.sandbox().sellSku(2101, 1));
        SandboxFaultPlan plan;
        plan.fault = SandboxFault(fault);
        plan.method = QStringLiteral("taobao.item.skus.get");
        plan.skip = skip;
        f.sandbox().injectFault(plan);

        f.run(std::make_unique<StockUploadJob>(f.context(), StockMode::Full,
                                               StockWriteOptions{20, true}));

        QCOMPARE(f.summary->outcome, JobOutcome::Completed);
        // The misrouted read and the one sent again.
        QCOMPARE(f.calls(QStringLiteral("taobao.item.skus.get")).size(), 2);
        // Each sale kept: the source quantity less what was sold since.
        QCOMPARE(f.sandbox().skuQuantity(2001), 1);
        QCOMPARE(f.sandbox().skuQuantity(2101), 0);
    }
};

QTEST_GUILESS_MAIN(TestSaleSafeReadReplies)
#include "TestSaleSafeReadReplies.moc"
