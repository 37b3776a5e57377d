// The whole sync from a user's seat on the guided demo's folder: the main window's own
// commands, in the order the demo's hint names them, with the real login in the embedded
// browser against the sandbox, leave the own shop holding the supplier's quantities.
#include "app/MainWindow.h"
#include "cli/DemoSetup.h"
#include "cli/SandboxAddresses.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "support/FakePrompter.h"
#include "support/SyncedShopCheck.h"
#include "target/ComparisonCriteria.h"
#include "target/ComparisonModel.h"
#include "target/ComparisonView.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

class TestDemoWindowFlow : public QObject
{
    Q_OBJECT

private slots:
    void windowCommandsSyncTheOwnShop_data();
    void windowCommandsSyncTheOwnShop();
};

void TestDemoWindowFlow::windowCommandsSyncTheOwnShop_data()
{
    QTest::addColumn<bool>("incremental");
    QTest::newRow("full") << false;
    QTest::newRow("incremental") << true;
}

void TestDemoWindowFlow::windowCommandsSyncTheOwnShop()
{
    QFETCH(bool, incremental);
    SandboxServer sandbox;
    QVERIFY(sandbox.listen() != 0);
    QTemporaryDir dir;
    DemoSetup::Result setup;
    QString error;
    QVERIFY2(DemoSetup::prepareFolder(dir.path(), &error), qPrintable(error));
    QVERIFY2(DemoSetup::configure(dir.path(), sandbox, &setup, &error), qPrintable(error));

    DataModule data(dir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    QVERIFY(ComparisonParameters::storeStockMode(data.db(), incremental ? StockMode::Incremental
                                                                        : StockMode::Full));
    SandboxAddresses::apply(data.config(), sandbox, SandboxAddresses::Keep::ThisRun);
    MainWindow window(data, settings, prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(settings.CurrentAccount, setup.account);

    const auto click = [&window](const char *caption) {
        QAction *command = window.command(QString::fromUtf8(caption));
        QVERIFY2(command->isEnabled(), caption);
        command->trigger();
    };
    click("登录");
    QTRY_VERIFY_WITH_TIMEOUT(!settings.SessionKey.isEmpty(), 60000);
    QTRY_VERIFY(window.command(QStringLiteral("下载目标店铺宝贝数据"))->isEnabled());

    click("下载源宝贝库存数据(按钮)");
    QTRY_VERIFY_WITH_TIMEOUT(!window.engine().isRunning() && !window.isBusy(), 30000);
    click("下载目标店铺宝贝数据");
    QTRY_VERIFY_WITH_TIMEOUT(!window.engine().isRunning() && !window.isBusy(), 30000);
    click("刷新");
    ComparisonModel *list = window.comparisonView()->model();
    QTRY_VERIFY(list->rowCount() > 10);
    const int differing = list->rowCount();

    const SyncedShopCheck::Quantities was = SyncedShopCheck::quantities(sandbox, setup.account);
    prompter.shown.clear();
    click("上传库存到目标店铺");
    QTRY_VERIFY_WITH_TIMEOUT(!window.engine().isRunning() && !window.isBusy(), 30000);
    const QStringList asked = prompter.texts();
    QCOMPARE(asked.value(asked.size() - 1),
             QStringLiteral("是否要上传更新目标店铺的宝贝库存数量?"));
    if (incremental) {
        // Adding the supplier's stock doubles most own SKUs: the brake asks first, and the fake
        // says yes.
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked.at(0).startsWith(QStringLiteral("同步保护已暂停本次")),
                 qPrintable(asked.at(0)));
    } else {
        QCOMPARE(asked.size(), 1);
    }

    // The own shop's single-variant mug (no SKUs), paired by code with the supplier's.
    const qint64 mugId = 530000000030;
    const int mug = sandbox.state().item(mugId)->num;
    if (incremental) {
        // The increments went out and the shop holds what the journal says, the item
        // without SKUs among them.
        QCOMPARE(SyncedShopCheck::itemJournal(data.db(), mugId),
                 QStringList{QStringLiteral("20->%1 增量").arg(mug)});
        QVERIFY(mug > 20);
        return;
    }
    const SyncedShopCheck::Outcome outcome =
        SyncedShopCheck::check(data.db(), sandbox, setup.account, was);
    QVERIFY2(outcome.problems.isEmpty(), qPrintable(outcome.problems.join('\n')));
    QCOMPARE(outcome.changed, differing);
    QVERIFY(outcome.codes.contains("F6001"));
    QVERIFY(outcome.codes.contains("g7001"));
    // The single-variant item without SKUs holds the supplier's quantity.
    QVERIFY(outcome.codes.contains("H8001"));
    QCOMPARE(mug, 35);
    QCOMPARE(SyncedShopCheck::itemJournal(data.db(), mugId),
             QStringList{QStringLiteral("20->35 全量")});

    click("刷新");
    QTRY_COMPARE(list->rowCount(), 0);
}

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDemoWindowFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDemoWindowFlow.moc"
