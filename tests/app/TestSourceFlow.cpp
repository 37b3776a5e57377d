// The source side from a user's seat: items configured by address, the download through the
// main window's command, then the list: filter, search, sort and delete. The command line's
// download of the same items gives the same rows.
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "session/DataModule.h"
#include "app/MainWindow.h"
#include "source/SourceDownloadJob.h"
#include "cli/CliMain.h"
#include "sandbox/SandboxServer.h"
#include "source/ItemUrlList.h"
#include "source/SourceListModel.h"
#include "source/SourceListView.h"
#include "support/FakePrompter.h"
#include "support/SourceTableRows.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTreeView>

class TestSourceFlow : public QObject
{
    Q_OBJECT

private slots:
    void configureDownloadAndWorkTheList();
    void cancelledDownloadStaysCancelledWhenTheListIsShown();
};

void TestSourceFlow::configureDownloadAndWorkTheList()
{
    SandboxServer sandbox;
    QVERIFY(sandbox.listen() != 0);
    const auto &items = sandbox.state().shops.first().items;
    QStringList urls;
    int skus = 0;
    for (const auto &item : items) {
        urls.append(QStringLiteral("https://item.taobao.com/item.htm?spm=a1&id=%1&ns=1,%2")
                        .arg(item.numIid)
                        .arg(item.title));
        skus += item.skus.isEmpty() ? 1 : int(item.skus.size()); // an item without SKUs: one row
    }

    // The command line first, on a data folder of its own (one database connection a
    // process): the same download must give the same rows.
    QStringList cliRows;
    QTemporaryDir cliDir;
    {
        QString out;
        QString err;
        QString in = sandbox.demoAppSecret();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        QTextStream inStream(&in);
        const QString dir = cliDir.path();
        auto run = [&](QStringList arguments) {
            arguments.prepend(dir);
            arguments.prepend(QStringLiteral("--data-dir"));
            return Cli::run(arguments, outStream, errStream, inStream);
        };
        QCOMPARE(run({"config", "set", "gateway", sandbox.gatewayUrl()}), 0);
        QCOMPARE(run({"config", "set", "appkey", sandbox.demoAppKey()}), 0);
        QCOMPARE(run({"config", "set", "secret"}), 0);
        QCOMPARE(run(QStringList{"items", "add", "--side", "source"} + urls), 0);
        {
            // The same two merchant codes the desktop user sets below.
            DataModule cliData(dir);
            FakePrompter cliPrompter;
            SessionSettings cliSettings;
            QVERIFY(cliData.open(cliPrompter, cliSettings));
            QSqlQuery codes(cliData.db());
            QVERIFY(codes.exec(QStringLiteral(
                "update TB_URL set outer_id2='A-'||substr(num_iid,-2) where Uniqid<=2")));
        }
        QVERIFY2(run({"download", "source"}) == 0, qPrintable(err));
        DataModule cliData(dir);
        FakePrompter cliPrompter;
        SessionSettings cliSettings;
        QVERIFY(cliData.open(cliPrompter, cliSettings));
        cliRows = sourceTableRows(cliData.db());
        QCOMPARE(cliRows.size(), skus);
    }

    // The desktop program.
    QTemporaryDir desktopDir;
    DataModule data(desktopDir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    data.config().setOverride(AppConfig::Key::GatewayUrl, sandbox.gatewayUrl());
    data.config().setOverride(AppConfig::Key::Pair1AppKey, sandbox.demoAppKey());
    data.config().setOverride(AppConfig::Key::Pair1AppSecret, sandbox.demoAppSecret());

    // Configured by address as the add-URL dialog does it, auto-correction on.
    const ItemUrlList list = ItemUrlList::fromConfig(data.config());
    QStringList lines;
    for (const QString &url : std::as_const(urls))
        lines.append(ItemUrlList::autoCorrect(url));
    QCOMPARE(list.invalidLinesWarning(lines), QString());
    QCOMPARE(list.add(data.db(), 0, 1, lines), int(items.size()));
    // Merchant codes for two items, as the configuration window sets them.
    QSqlQuery codes(data.db());
    QVERIFY(codes.exec(QStringLiteral("update TB_URL set outer_id2='A-'||substr(num_iid,-2) "
                                      "where Uniqid<=2")));

    MainWindow window(data, settings, prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(settings.ApiUrl, sandbox.gatewayUrl());

    window.command(QStringLiteral("下载源宝贝库存数据"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window.engine().isRunning(), 20000);
    // The supplier's items without SKUs came back as items: nothing is named.
    QCOMPARE(prompter.texts(), QStringList{QStringLiteral("完成\"下载源宝贝库存数据\",请确认.")});
    QVERIFY(!window.panels().isBusy());

    // Show the list: the start filter shows only rows with a merchant code.
    SourceListView *view = window.sourceList();
    window.command(QStringLiteral("显示源宝贝列表"))->trigger();
    QTRY_VERIFY(view->isListShown());
    QCOMPARE(window.command(QStringLiteral("显示源宝贝列表"))->text(),
             QStringLiteral("隐藏源宝贝列表"));
    // The two items given codes, and the items without SKUs: their rows carry the item's code.
    int coded = int(items.at(0).skus.size() + items.at(1).skus.size());
    for (const auto &item : items)
        coded += item.skus.isEmpty() && !item.outerId.isEmpty() ? 1 : 0;
    QTRY_COMPARE(view->model()->rowCount(), coded);
    QCOMPARE(view->totalsLabel()->text(), QStringLiteral(" 当前显示共 %1 项").arg(coded));

    // All rows, then a keyword.
    view->findChild<QRadioButton *>(QStringLiteral("_chkouterid1"))->click();
    QTRY_COMPARE(view->model()->rowCount(), skus);
    view->findChild<QLineEdit *>(QStringLiteral("_SourceKeyword"))->setText(QStringLiteral("军绿"));
    view->findChild<QPushButton *>(QStringLiteral("_SourceSearch"))->click();
    QTRY_VERIFY(view->model()->rowCount() > 0);
    const int green = view->model()->rowCount();
    QVERIFY(green < skus);
    for (int row = 0; row < green; ++row)
        QVERIFY(view->model()
                    ->rowTexts(row)
                    .at(SourceListModel::Color)
                    .contains(QStringLiteral("军绿")));

    // Sort by quantity: the first click sorts descending.
    view->list()->header()->sectionClicked(SourceListModel::Num);
    const int first = view->model()->rowTexts(0).at(SourceListModel::Num).toInt();
    const int last = view->model()->rowTexts(green - 1).at(SourceListModel::Num).toInt();
    QVERIFY(first >= last);

    // Delete the first row after the question.
    view->list()->setCurrentIndex(view->model()->index(0, 0));
    view->list()->selectionModel()->select(
        view->model()->index(0, 0), QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows);
    prompter.shown.clear();
    view->deleteSelected();
    QCOMPARE(prompter.shown.size(), 1);
    QVERIFY(prompter.shown.first().text.startsWith(QStringLiteral("是否要删除:")));
    QCOMPARE(view->model()->rowCount(), green - 1);
    QSqlQuery count(data.db());
    QVERIFY(count.exec(QStringLiteral("select count(*) from TB_Source")) && count.next());
    QCOMPARE(count.value(0).toInt(), skus - 1);

    // Every row the desktop still has equals its command-line twin.
    const QStringList desktopRows = sourceTableRows(data.db());
    for (const QString &row : desktopRows)
        QVERIFY2(cliRows.contains(row), qPrintable(row));
}

void TestSourceFlow::cancelledDownloadStaysCancelledWhenTheListIsShown()
{
    SandboxServer sandbox;
    QVERIFY(sandbox.listen() != 0);
    QTemporaryDir dir;
    DataModule data(dir.path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(data.open(prompter, settings));
    data.config().setOverride(AppConfig::Key::GatewayUrl, sandbox.gatewayUrl());
    data.config().setOverride(AppConfig::Key::Pair1AppKey, sandbox.demoAppKey());
    data.config().setOverride(AppConfig::Key::Pair1AppSecret, sandbox.demoAppSecret());
    QStringList lines;
    for (const auto &item : sandbox.state().shops.first().items)
        lines.append(QStringLiteral("http://item.taobao.com/item.htm?id=%1").arg(item.numIid));
    QVERIFY(lines.size() > 20); // two batches
    QCOMPARE(ItemUrlList::fromConfig(data.config()).add(data.db(), 0, 1, lines), int(lines.size()));

    MainWindow window(data, settings, prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto skuCalls = [&sandbox] {
        int calls = 0;
        for (const auto &request : sandbox.requestLog())
            calls += request.params.value(QStringLiteral("method")) == "taobao.item.skus.get";
        return calls;
    };

    // Cancel with the first batch on its way, then show the list before its reply lands.
    sandbox.injectFault(SandboxServer::Fault::Delay, 1, QStringLiteral("3000"));
    window.command(QStringLiteral("下载源宝贝库存数据"))->trigger();
    QTRY_COMPARE(skuCalls(), 1);
    window.panels().source().cancel();
    window.command(QStringLiteral("显示源宝贝列表"))->trigger();
    QTRY_VERIFY(window.sourceList()->isListShown());
    QTRY_VERIFY(!window.panels().isBusy());
    // The job still waits for its reply: a new download is refused, and the user is told.
    QVERIFY(window.engine().isRunning());
    window.command(QStringLiteral("下载源宝贝库存数据"))->trigger();
    QCOMPARE(prompter.texts(), QStringList{PipelineEngine::busyMessage()});

    QTRY_VERIFY_WITH_TIMEOUT(!window.engine().isRunning(), 20000);
    QTest::qWait(300);
    QCOMPARE(skuCalls(), 1);
    // The cancelled run kept the previous data, and says so.
    QCOMPARE(prompter.texts(),
             (QStringList{PipelineEngine::busyMessage(), SourceDownloadJob::incompleteMessage()}));
}

QTEST_MAIN(TestSourceFlow)
#include "TestSourceFlow.moc"
