// The comparison page and the formula tab inside the main window: the mode questions, a
// refresh that meets a database error, the check boxes locked while a job runs on the list, the
// question when leaving changed formulas, and the same lines as `stocksync compare` on the same
// data folder.
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "app/MainWindow.h"
#include "cli/CliMain.h"
#include "session/DataModule.h"
#include "store/ParameterStore.h"
#include "support/CliRun.h"
#include "support/FakePrompter.h"
#include "target/ComparisonExport.h"
#include "target/ComparisonModel.h"
#include "target/ComparisonView.h"
#include "target/FormulaTabView.h"
#include "target/TargetDataViewer.h"
#include "target/TargetDataViewerDialog.h"
#include "store/AppConfig.h"
#include "sandbox/SandboxServer.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/ListingJob.h"
#include "ui/ListExport.h"
#include "ui/ProgressPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QUrl>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

namespace {

// Three of the four target rows in init belong to this account; it is also the account the command
// line adds and makes current.
const QString kAccount = QStringLiteral("小店");

} // namespace

// Each test works on a new data folder that init fills with one account, four target rows and
// three source rows, and cleanup removes.
class TestComparisonView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void modeChangeAsksFirst_data();
    void modeChangeAsksFirst();
    void databaseErrorLeavesTheWindowUsable();
    void checksAreLockedWhileAJobRunsOnTheList();
    void leavingChangedFormulasAsks();
    void formulaTabFollowsTheComparisonSource();
    void deleteAndClearAskFirst();
    void windowAndCommandLineShowTheSameLines();
    void popupCopyExportAndItemPage();
    void downloadedDataViewerOpens();

private:
    // Runs the command line on this test's data folder.
    CliRun cli(QStringList arguments);
    // Inserts each row with one prepared statement, binding its values in column order.
    void addRows(const QString &table, const QString &columns, const QList<QVariantList> &rows);
    // A window over the data folder, shown, its start-up refresh done.
    std::unique_ptr<MainWindow> openWindow();
    void click(MainWindow &window, const QString &radioName);

    // The data module is declared after the folder and reset before it in cleanup, so the database
    // is closed before the folder goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    SessionSettings m_settings;
    // Records every message shown and hands out the scripted answers and file names a test puts in
    // it.
    FakePrompter m_prompter;
};

void TestComparisonView::init()
{
    // The folder comes first because cli reads its path.
    m_dir = std::make_unique<QTemporaryDir>();
    // The account exists and is the current one, as the command line leaves it.
    QCOMPARE(cli({"account", "add", kAccount}).status, 0);
    QCOMPARE(cli({"account", "use", kAccount}).status, 0);
    // Settings and prompter are reset so answers and recorded messages from an earlier test do not
    // carry over.
    m_settings = {};
    m_prompter = {};
    m_data = std::make_unique<DataModule>(m_dir->path());
    QVERIFY(m_data->open(m_prompter, m_settings));
    // The fourth row belongs to another account; deleteAndClearAskFirst expects it to be the only
    // row left after clearing.
    const QString columns = QStringLiteral("UserID,title,outer_id,color,sku,num,price,sku_id");
    addRows("TB_Object", columns,
            {{kAccount, "衬衫", "A-1", "红", "L", 5, "10", "S1"},
             {kAccount, "衬衫", "A-1", "红", "M", 4, "10", "S2"},
             {kAccount, "长裤", "B-7", "蓝", "30", 2, "88", "S3"},
             {"别的店", "衬衫", "A-1", "红", "L", 0, "10", "S9"}});
    // The first source row's outer_id differs from the target's A-1 in case and by a trailing
    // space, yet windowAndCommandLineShowTheSameLines expects its quantity on the S1 line.
    addRows("TB_Source", "outer_id,color,sku,num,price,approve_status",
            {{"a-1 ", "红", "L", 3, "19.9", "onsale"},
             {"A-1", "红", "M", 4, "19.9", "onsale"},
             {"B-7", "蓝", "30", 6, "80", "instock"}});
}

void TestComparisonView::cleanup()
{
    m_data.reset();
    m_dir.reset();
}

CliRun TestComparisonView::cli(QStringList arguments)
{
    // Prepending the value and then the option puts --data-dir and the path before the caller's
    // arguments; the list is a copy, so the caller's is untouched.
    arguments.prepend(m_dir->path());
    arguments.prepend(QStringLiteral("--data-dir"));
    return runCli(arguments, QStringLiteral("pw\n"));
}

void TestComparisonView::addRows(const QString &table, const QString &columns,
                                 const QList<QVariantList> &rows)
{
    for (const QVariantList &row : rows) {
        QSqlQuery query(m_data->db());
        // One placeholder per value: eight values give "?,?,?,?,?,?,?,?".
        QStringList marks(row.size(), QStringLiteral("?"));
        QVERIFY(query.prepare(
            QStringLiteral("insert into %1(%2) values(%3)").arg(table, columns, marks.join(u','))));
        for (const QVariant &value : row)
            query.addBindValue(value);
        // On failure the SQL error text is printed with the test failure.
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
}

std::unique_ptr<MainWindow> TestComparisonView::openWindow()
{
    auto window = std::make_unique<MainWindow>(*m_data, m_settings, m_prompter);
    // The spy exists before show so the start-up refresh cannot finish unseen.
    QSignalSpy finished(window->comparisonView(), &ComparisonView::loadingFinished);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()) || !finished.wait(5000))
        return nullptr;
    return window;
}

void TestComparisonView::click(MainWindow &window, const QString &radioName)
{
    // Clicking the radio button runs its handlers, as a user's click does.
    auto *radio = window.findChild<QRadioButton *>(radioName);
    QVERIFY(radio);
    radio->click();
}

void TestComparisonView::modeChangeAsksFirst_data()
{
    QTest::addColumn<QString>("comboName");
    QTest::addColumn<int>("choice");
    // The parameter is the ParameterStore key where the combo's choice is read back after Yes.
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QString>("question");

    QTest::newRow("association mode")
        << "_Uniqid" << 3 << 9999
        << "是否要更改\"关联值设定\"?\n\n"
           "(提示:关联值是作为同步的唯一识别标志,如源与目标不一致,将不能同步到数据)";
    QTest::newRow("stock update mode")
        << "_UpgradeStock" << 1 << 9998
        << "是否要更改 \"库存更新方式\"?\n\n(提示:1.全量:是指源库存数量直接覆盖更新目标库存数量\n"
           "      2.增量:是指源库存数量累加到目标库存数量并更新\n"
           "             (如果减少库存,源库存数量填负数)";
}

void TestComparisonView::modeChangeAsksFirst()
{
    QFETCH(QString, comboName);
    QFETCH(int, choice);
    QFETCH(int, parameter);
    QFETCH(QString, question);

    const auto window = openWindow();
    QVERIFY(window);
    auto *combo = window->findChild<QComboBox *>(comboName);
    QVERIFY(combo && combo->isEnabled());
    QCOMPARE(combo->currentIndex(), 0);
    // At index 0 the combo carries this colour; after Yes the test expects a different one.
    QVERIFY(combo->styleSheet().contains(QColor(237, 128, 128).name()));
    ComparisonView *view = window->comparisonView();
    QSignalSpy refreshed(view, &ComparisonView::loadingFinished);
    ParameterStore parameters(m_data->db());
    // Kept to show that No leaves the stored value as it was.
    const QString stored = parameters.read(parameter);

    // No: the drop-down shows the mode in force again, nothing is stored or refreshed.
    m_prompter.answers = {false};
    // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the test
    // emits it itself to run the view's handler.
    combo->setCurrentIndex(choice);
    emit combo->activated(choice);
    QCOMPARE(m_prompter.texts(), QStringList{question});
    QCOMPARE(m_prompter.shown.constFirst().icon, Prompter::Icon::Warning);
    QCOMPARE(m_prompter.shown.constFirst().caption, QStringLiteral("提示"));
    // After No the view puts the combo back to the mode in force.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(parameters.read(parameter), stored);
    QCOMPARE(refreshed.count(), 0);

    // Yes: stored, repainted, and the list is built for the new mode.
    m_prompter.shown.clear();
    m_prompter.answers = {true};
    combo->setCurrentIndex(choice);
    emit combo->activated(choice);
    QCOMPARE(m_prompter.texts(), QStringList{question});
    QCOMPARE(combo->currentIndex(), choice);
    QCOMPARE(parameters.read(parameter), QString::number(choice));
    QVERIFY(combo->styleSheet().contains(QColor(252, 247, 186).name()));
    // Exactly one refresh follows Yes.
    QCOMPARE(refreshed.count(), 1);
    // Each row changes one setting: mode follows the choice only for key 9999 and the stock mode
    // becomes incremental only for key 9998; the other keeps its default.
    QCOMPARE(view->model()->criteria().mode, parameter == 9999 ? choice : 0);
    QCOMPARE(view->model()->criteria().stockMode,
             parameter == 9998 ? StockMode::Incremental : StockMode::Full);
    // Incremental stock also renames the radio button and the target tab.
    if (parameter == 9998) {
        QCOMPARE(window->findChild<QRadioButton *>("_chkstock2")->text(),
                 QStringLiteral("仅显示未上传增量更新过宝贝"));
        QCOMPARE(window->targetPages()->tabText(0),
                 QStringLiteral("目标-店铺宝贝(我的店铺):增量更新"));
    }

    // Choosing the mode in force again asks nothing.
    m_prompter.shown.clear();
    // The combo already shows the choice, so only the signal is sent.
    emit combo->activated(choice);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestComparisonView::databaseErrorLeavesTheWindowUsable()
{
    const auto window = openWindow();
    QVERIFY(window);
    ComparisonView *view = window->comparisonView();
    // This radio lists the current account's lines: three of the four target rows.
    click(*window, "_chkstock1");
    QCOMPARE(view->model()->rowCount(), 3);
    QVERIFY(m_prompter.shown.isEmpty());

    QSqlQuery drop(m_data->db());
    // Dropping the source table makes the next refresh fail in the database.
    QVERIFY(drop.exec(QStringLiteral("drop table TB_Source")));
    window->command(QStringLiteral("刷新"))->trigger();

    // Exactly one error message, naming the missing table.
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown.constFirst().icon, Prompter::Icon::Error);
    QVERIFY(m_prompter.shown.constFirst().text.contains(QStringLiteral("TB_Source")));
    QCOMPARE(view->model()->rowCount(), 0);
    QCOMPARE(view->totalsLabel()->text(), QStringLiteral(" 当前显示共 0 项"));
    // None of the busy state the refresh set up is left behind: every toolbar but _HiddenToolbar
    // must be enabled.
    QVERIFY(!window->isBusy());
    QVERIFY(window->targetPanel()->isHidden());
    QVERIFY(window->targetPages()->isEnabled());
    QVERIFY(window->findChild<QTabWidget *>("_SourcePages")->isEnabled());
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        if (bar->objectName() != QStringLiteral("_HiddenToolbar"))
            QVERIFY2(bar->isEnabled(), qPrintable(bar->objectName()));
    }
    // The page's own commands work again.
    m_prompter.shown.clear();
    // The second refresh runs and meets the same error, so one more message shows.
    window->command(QStringLiteral("刷新"))->trigger();
    QCOMPARE(m_prompter.shown.size(), 1);
}

void TestComparisonView::checksAreLockedWhileAJobRunsOnTheList()
{
    const auto window = openWindow();
    QVERIFY(window);
    ComparisonView *view = window->comparisonView();
    ComparisonModel *model = view->model();
    click(*window, "_chkstock1");
    QCOMPARE(model->rowCount(), 3);
    // Only row 0 is checked, so the delisting job works on that row alone.
    model->setAllChecked(false);
    model->setRowsChecked({0}, true);
    // Clicks the check box of the row's first cell, as the user does.
    const auto clickCheckBox = [view, model](int row) {
        const QModelIndex index = model->index(row, ComparisonModel::Account);
        QStyleOptionViewItem option;
        option.initFrom(view->list());
        option.rect = view->list()->visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view->list()->style()->subElementRect(
            QStyle::SE_ItemViewItemCheckIndicator, &option, view->list());
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, box.center());
    };

    // A delisting of row 0 whose answer comes late: the run is under way meanwhile.
    SandboxServer sandbox;
    QVERIFY(sandbox.listen() != 0);
    sandbox.injectFault(SandboxServer::Fault::Delay, 1, QStringLiteral("1500"));
    // The settings point the job at the sandbox gateway with its demo key and a new session.
    m_settings.ApiUrl = sandbox.gatewayUrl();
    m_settings.AppKey = sandbox.demoAppKey();
    m_settings.AppSecret = sandbox.demoAppSecret();
    m_settings.SessionKey = sandbox.createSession(QStringLiteral("小美的衣橱"));
    // The job reads the model's checked rows through this adapter; the context is moved into the
    // job.
    ComparisonUploadRows rows(*model, m_data->db());
    CheckedRowsJob::Context context;
    context.db = m_data->db();
    context.rows = &rows;
    context.prompter = &m_prompter;
    QCOMPARE(window->engine().start(std::make_unique<ListingJob>(
                 std::move(context), ListingJob::Action::Delist, false)),
             PipelineEngine::StartResult::Started);
    QVERIFY(window->isBusy());

    const QModelIndex other = model->index(1, ComparisonModel::Account);
    // While the job runs the rows lose ItemIsUserCheckable, and the click, checkAll and setData
    // below are all refused.
    QVERIFY(!(model->flags(other) & Qt::ItemIsUserCheckable));
    clickCheckBox(1);
    view->checkAll();
    QVERIFY(!model->setData(other, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(window->isBusy()); // still under way: the three tries above met the running job
    QVERIFY(!model->isChecked(1));
    QVERIFY(!model->isChecked(2));

    // Waits up to 10 seconds for the delayed answer to end the job.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 10000);
    // Free again: the same click checks the row.
    QVERIFY(model->flags(other) & Qt::ItemIsUserCheckable);
    clickCheckBox(1);
    QVERIFY(model->isChecked(1));
}

void TestComparisonView::leavingChangedFormulasAsks()
{
    ParameterStore parameters(m_data->db());
    // Seeded before the window opens so the formula tab loads these values; in key 30 the first
    // field is the on switch, the second the multiplier, and the last two are flipped by
    // chkdigit02 below.
    QVERIFY(parameters.seed(30, QStringLiteral("1;1.50;0;1;0"), QString()));
    QVERIFY(parameters.seed(31, QStringLiteral("0;1.00;0.00;1;0;0"), QString()));
    const auto window = openWindow();
    QVERIFY(window);
    FormulaTabView *formulas = window->formulaTab();
    QTabWidget *pages = window->targetPages();
    auto *multiplier = formulas->findChild<QDoubleSpinBox *>("_Digit_MValue");
    QCOMPARE(multiplier->cleanText(), QStringLiteral("1.50"));
    QVERIFY(!formulas->isChanged());
    // The tab caption shows whether the quantity formula is on.
    QCOMPARE(pages->tabText(1), QStringLiteral("自定义公式(已启用)"));
    QSignalSpy refreshed(window->comparisonView(), &ComparisonView::loadingFinished);

    // Unchanged settings: no question.
    pages->setCurrentIndex(1);
    // Changing a value while staying on the tab asks nothing; the question comes only on leaving
    // it.
    multiplier->setValue(2);
    QVERIFY(formulas->isChanged());
    QVERIFY(m_prompter.shown.isEmpty());

    // No: the stored values come back and the list is built with them.
    m_prompter.answers = {false};
    // Leaving with No brings back the stored 1.50, leaves key 30 unchanged and rebuilds the list
    // once with the stored multiplier.
    pages->setCurrentIndex(0);
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("是否保存自定义公式?")});
    QCOMPARE(multiplier->cleanText(), QStringLiteral("1.50"));
    QVERIFY(!formulas->isChanged());
    QCOMPARE(parameters.read(30), QStringLiteral("1;1.50;0;1;0"));
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(window->comparisonView()->model()->criteria().formulas.quantity.multiplier,
             QStringLiteral("1.50"));

    // Yes: stored, and the list follows the new values.
    m_prompter.shown.clear();
    pages->setCurrentIndex(1);
    multiplier->setValue(2);
    // With 2 and chkdigit02 saved, key 30 turns from 1;1.50;0;1;0 into 1;2.00;0;0;1: two decimals
    // for the multiplier and the last two fields swapped.
    formulas->findChild<QRadioButton *>("chkdigit02")->click();
    m_prompter.answers = {true};
    pages->setCurrentIndex(0);
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("是否保存自定义公式?")});
    QCOMPARE(parameters.read(30), QStringLiteral("1;2.00;0;0;1"));
    QVERIFY(!formulas->isChanged());
    // A second refresh, now with 2.00 as multiplier.
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(window->comparisonView()->model()->criteria().formulas.quantity.multiplier,
             QStringLiteral("2.00"));

    // Switching the quantity formula off changes the caption; "保存设置" stores it.
    pages->setCurrentIndex(1);
    formulas->findChild<QCheckBox *>("_ChkFormulaDigit")->click();
    QCOMPARE(pages->tabText(1), QStringLiteral("自定义公式(未启用)"));
    QVERIFY(!multiplier->isEnabled());
    m_prompter.shown.clear();
    // The save button stores without leaving the tab and confirms; only the first field changes,
    // to 0.
    formulas->findChild<QPushButton *>("RzBitBtn1")->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("保存完成，请确认.")});
    QCOMPARE(parameters.read(30), QStringLiteral("0;2.00;0;0;1"));
}

void TestComparisonView::formulaTabFollowsTheComparisonSource()
{
    const auto window = openWindow();
    QVERIFY(window);
    QTabWidget *pages = window->targetPages();
    auto *showDigit = window->findChild<QComboBox *>("cmbShowDigit");
    QVERIFY(pages->isTabEnabled(1));
    QVERIFY(!showDigit->isEnabled());
    // This source disables the formula tab, enables cmbShowDigit and sets the StockList display,
    // under which quantity formulas are not applied; _chkUnStockShow undoes all three.
    click(*window, "_chkUseStock");
    QVERIFY(!pages->isTabEnabled(1));
    QVERIFY(showDigit->isEnabled());
    QCOMPARE(window->comparisonView()->model()->criteria().display, ComparisonDisplay::StockList);
    click(*window, "_chkUnStockShow");
    QVERIFY(pages->isTabEnabled(1));
    QVERIFY(!showDigit->isEnabled());
}

void TestComparisonView::deleteAndClearAskFirst()
{
    const auto window = openWindow();
    QVERIFY(window);
    ComparisonView *view = window->comparisonView();
    click(*window, "_chkstock1");
    QCOMPARE(view->model()->rowCount(), 3);

    // With nothing selected the view only shows a message.
    view->deleteSelected();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("请选择要删除的项")});

    // One line: the question names it; the row leaves the database and the list.
    m_prompter.shown.clear();
    view->list()->selectionModel()->select(view->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Read before deleting, as the row leaves the model.
    const QString title = view->model()->text(0, ComparisonModel::Title);
    view->deleteSelected();
    QCOMPARE(m_prompter.texts(),
             QStringList{QStringLiteral("是否要删除:") + title + u'.' + kAccount});
    QCOMPARE(view->model()->rowCount(), 2);
    QCOMPARE(view->totalsLabel()->text(), QStringLiteral(" 当前显示共 2 项"));

    // Check marks of every line, then none.
    view->checkAll();
    QVERIFY(view->model()->isChecked(0) && view->model()->isChecked(1));
    view->uncheckAll();
    QVERIFY(!view->model()->isChecked(0) && !view->model()->isChecked(1));

    // Clearing the account's rows keeps the other account's.
    m_prompter.shown.clear();
    // The prompter is asked once before clearing and informs once after it; rows are removed for
    // the current account only.
    view->clearAccountRows();
    QCOMPARE(m_prompter.texts(),
             (QStringList{QStringLiteral("是否要清空目标店铺所有已下载数据?"),
                          QStringLiteral("完成清空目标店铺所有已下载数据，请确认.")}));
    QCOMPARE(view->model()->rowCount(), 0);
    QCOMPARE(view->totalsLabel()->text(), QStringLiteral(" 当前显示共 0 项"));
    QSqlQuery left(m_data->db());
    QVERIFY(left.exec(QStringLiteral("select UserID from TB_Object")));
    QVERIFY(left.next());
    QCOMPARE(left.value(0).toString(), QStringLiteral("别的店"));
    QVERIFY(!left.next());
}

void TestComparisonView::windowAndCommandLineShowTheSameLines()
{
    // The command line opens the folder's database under the same connection: the window's
    // data module waits until it is done.
    m_data.reset();
    // The formulas are stored through the command line before the window opens, so both read the
    // same settings.
    QCOMPARE(cli({"config", "set", "stock-formula", "1.5 0 round"}).status, 0);
    QCOMPARE(cli({"config", "set", "price-formula", "1.1 0 none"}).status, 0);
    const CliRun printed = cli({"compare", "--show", "all"});
    QCOMPARE(printed.status, 0);
    // The printed output has the captions on its first line, the totals on its last and one
    // tab-joined line per row between them.
    QStringList expected = printed.out.split(u'\n', Qt::SkipEmptyParts);
    const QString totals = expected.takeLast();
    expected.removeFirst(); // the captions
    // Reopened once the command line is done with the database.
    m_data = std::make_unique<DataModule>(m_dir->path());
    QVERIFY(m_data->open(m_prompter, m_settings));

    const auto window = openWindow();
    QVERIFY(window);
    click(*window, "_chkstock1");
    const ComparisonModel *model = window->comparisonView()->model();
    // The columns in the order the command line prints them; the check mark follows last, as 1 or
    // 0.
    const int printedColumns[] = {
        ComparisonModel::Account,   ComparisonModel::Title, ComparisonModel::OuterId,
        ComparisonModel::Color,     ComparisonModel::Sku,   ComparisonModel::Num,
        ComparisonModel::SourceNum, ComparisonModel::Price, ComparisonModel::SourcePrice,
        ComparisonModel::NumIid,    ComparisonModel::SkuId};
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (const int column : printedColumns)
            cells.append(model->index(row, column).data().toString());
        const auto mark = model->index(row, ComparisonModel::Account).data(Qt::CheckStateRole);
        cells.append(mark.value<Qt::CheckState>() == Qt::Checked ? QStringLiteral("1")
                                                                 : QStringLiteral("0"));
        shown.append(cells.join(u'\t'));
    }
    QCOMPARE(shown, expected);
    QCOMPARE(window->comparisonView()->totalsLabel()->text(), totals);
    // The formulas reached both: 3 x 1.5 rounds to even, 19.9 x 1.1 is 21.89.
    QVERIFY(shown.contains(kAccount + "\t衬衫\tA-1\t红\tL\t5\t4\t10\t21.89\t\tS1\t1"));
}

void TestComparisonView::popupCopyExportAndItemPage()
{
    const auto window = openWindow();
    QVERIFY(window);
    click(*window, "_chkstock1");
    ComparisonView *view = window->comparisonView();
    const ComparisonModel *model = view->model();
    QCOMPARE(model->rowCount(), 3);
    // The context menu's actions and the copy submenu are found by object name.
    QMenu *menu = view->contextMenu();
    auto action = [menu](const QString &name) {
        return menu->findChild<QAction *>(name);
    };
    QMenu *copy = menu->findChild<QMenu *>(QStringLiteral("N28"));
    QVERIFY(copy && copy->isEnabled());
    auto copyAction = [copy](const QString &caption) -> QAction * {
        for (QAction *a : copy->actions()) {
            if (a->text() == caption)
                return a;
        }
        return nullptr;
    };
    // Thirteen copy actions, the URL copy last.
    QCOMPARE(copy->actions().size(), 13);
    QCOMPARE(copy->actions().last()->text(), QStringLiteral("复制URL链接"));

    QClipboard *clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    // With nothing selected the copy leaves the clipboard as it was.
    view->list()->selectionModel()->clear();
    copyAction(QStringLiteral("复制SKU(尺码)"))->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    view->list()->selectAll();
    copyAction(QStringLiteral("复制SKU(尺码)"))->trigger();
    QStringList sizes;
    for (int row = 0; row < model->rowCount(); ++row)
        sizes.append(model->text(row, ComparisonModel::Sku));
    // One value per selected row in model order, joined with CRLF.
    QCOMPARE(clipboard->text(), sizes.join(QStringLiteral("\r\n")));
    copyAction(QStringLiteral("复制源数量"))->trigger();
    QCOMPARE(clipboard->text().split(QStringLiteral("\r\n")).size(), 3);

    // Item pages: the settings' market host, the item page path and the item ID.
    const QString host = m_data->config().value(AppConfig::Key::MarketHost);
    view->list()->selectionModel()->clear();
    view->list()->selectionModel()->select(model->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    copyAction(QStringLiteral("复制URL链接"))->trigger();
    QCOMPARE(clipboard->text(),
             ListExport::itemPageUrl(host, model->text(0, ComparisonModel::NumIid)));
    QList<QUrl> opened;
    // The opener records URLs instead of opening them; N29 follows the current index, so none
    // opens nothing and row 1 opens one page.
    view->setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
    view->list()->setCurrentIndex({});
    action(QStringLiteral("N29"))->trigger();
    QVERIFY(opened.isEmpty());
    view->list()->setCurrentIndex(model->index(1, 0));
    action(QStringLiteral("N29"))->trigger();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first().toString().startsWith(host + QStringLiteral("/item.htm?id=")));

    // Export: every line, or the selected ones, with the list's own messages.
    QTemporaryDir dir;
    // The prompter is reset so texts() holds only export messages; files gives the path each save
    // question returns.
    m_prompter = {};
    m_prompter.files = {dir.filePath(QStringLiteral("all.csv"))};
    QVERIFY(action(QStringLiteral("N31"))->isEnabled());
    action(QStringLiteral("N31"))->trigger();
    QCOMPARE(m_prompter.texts().last(), QStringLiteral("完成导出列表数据,请确认."));
    QFile all(dir.filePath(QStringLiteral("all.csv")));
    QVERIFY(all.open(QIODevice::ReadOnly));
    // The file holds exactly the export bytes built from the model's content in the code page
    // form.
    QCOMPARE(all.readAll(), ListExport::bytes(ComparisonExport::content(*model), true,
                                              ListExport::Form::CodePage));
    m_prompter.files = {dir.filePath(QStringLiteral("one.csv"))};
    QCOMPARE(action(QStringLiteral("N32"))->text(), QStringLiteral("选中项另存为(&S)..."));
    action(QStringLiteral("N32"))->trigger();
    QCOMPARE(m_prompter.texts().last(), QStringLiteral("完成选中项另存为,请确认."));
    QFile one(dir.filePath(QStringLiteral("one.csv")));
    QVERIFY(one.open(QIODevice::ReadOnly));
    // Two line breaks in the selected-only file.
    QCOMPARE(one.readAll().count('\n'), 2); // the header and the selected line
}

void TestComparisonView::downloadedDataViewerOpens()
{
    const auto window = openWindow();
    QVERIFY(window);
    // No dialog exists until it is first opened.
    QVERIFY(!window->targetDataViewer());
    QMenu *advanced = nullptr;
    // The advanced submenu is found by its caption among the context menu's actions.
    for (QAction *a : window->comparisonView()->contextMenu()->actions()) {
        if (a->menu() && a->text() == QStringLiteral("高级功能"))
            advanced = a->menu();
    }
    QVERIFY(advanced);
    QAction *open = advanced->findChild<QAction *>(QStringLiteral("N68"));
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("查看目标店铺当前用户所有已下载的数据"));
    open->trigger();
    TargetDataViewerDialog *viewer = window->targetDataViewer();
    QVERIFY(viewer && viewer->isVisible());
    // The current account's rows only, loaded shortly after showing.
    QTRY_COMPARE(viewer->model()->rowCount(), 3);
    viewer->close();
    // The button above the list opens the same dialog again.
    QAction *button = window->command(QStringLiteral("查看已下载目标数据"));
    QVERIFY(button && button->isEnabled());
    button->trigger();
    // Closing keeps the dialog; the toolbar command shows the same object again.
    QCOMPARE(window->targetDataViewer(), viewer);
    QVERIFY(viewer->isVisible());
}

// Widgets and the clipboard need a full application object.
QTEST_MAIN(TestComparisonView)
#include "TestComparisonView.moc"
