#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "api/DebugLog.h"
#include "api/ErrorReply.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "source/ConfigurationWindow.h"
#include "source/ItemDiscovery.h"
#include "source/ItemLevelRows.h"
#include "source/SourceDownloadJob.h"
#include "target/TargetDownloadJob.h"
#include "source/SourceListView.h"
#include "target/CustomListView.h"
#include "app/AppKeyDialog.h"
#include "app/BrowserVersion.h"
#include "source/WebEngineBrowser.h"
#include "target/LoginFlow.h"
#include "target/LoginPanelView.h"
#include "session/CredentialStore.h"
#include "session/DataModule.h"
#include "session/Prompter.h"
#include "app/QuotaBox.h"
#include "app/ServiceCommands.h"
#include "session/SessionSetup.h"
#include "api/HttpGet.h"
#include "app/TipsFile.h"
#include "store/ParameterStore.h"
#include "store/TextHelpers.h"
#include "target/AccountChoice.h"
#include "target/AccountListDialog.h"
#include "store/AssociationModes.h"
#include "target/ComparisonModel.h"
#include "target/ComparisonView.h"
#include "target/TargetDataViewerDialog.h"
#include "target/FormulaTabView.h"
#include "target/ShopAccounts.h"
#include "session/SimpleSkuMode.h"
#include "target/StoredSessionKey.h"
#include "tools/SourceTargetStatsDialog.h"
#include "tools/UniquenessCheckDialog.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/ListingJob.h"
#include "sync/PriceUploadJob.h"
#include "sync/StockUploadJob.h"
#include "sync/StockUploadList.h"
#include "sync/RunSummaryDialog.h"
#include "sync/RunUndo.h"
#include "sync/SyncBrake.h"
#include "sync/SyncJournalWindow.h"
#include "target/ComparisonModel.h"
#include "sync/PlanRunner.h"
#include "sync/SyncPlan.h"
#include "sync/SyncPlanDialog.h"
#include "sync/SyncTrayView.h"
#include "ui/MarqueeLabel.h"
#include "ui/ProgressPanel.h"
#include "app/WelcomePanel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QColor kWindowBackground(213, 211, 211);
const QColor kModeZero(237, 128, 128);
const QColor kModeOther(252, 247, 186);

// Where the layout lives in the data folder's settings file.
const QString kGeometryKey = QStringLiteral("layout/mainWindow");
const QString kSourceHeightKey = QStringLiteral("layout/sourcePaneHeight");
const QString kSourceColumnsKey = QStringLiteral("layout/sourceListColumns");
// A remembered source pane lower than this would show no list row at all.
constexpr int kMinExpandedHeight = 120;

} // namespace

MainWindow::MainWindow(DataModule &data, SessionSettings &settings, Prompter &prompter,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_data(data)
    , m_settings(settings)
    , m_prompter(prompter)
    , m_parameters(std::make_unique<ParameterStore>(data.db()))
    , m_credentials(std::make_unique<CredentialStore>(data.db(), data.cipher()))
    , m_panels(std::make_unique<JobPanels>())
    , m_log(std::make_unique<DebugLog>(&settings))
    , m_engine(std::make_unique<PipelineEngine>(settings, *m_panels, *m_log, prompter))
    , m_accounts(std::make_unique<ShopAccounts>(data.db(), data.cipher()))
    , m_accountChoice(std::make_unique<AccountChoice>(data.db(), settings))
{
    setObjectName(QStringLiteral("TfrmMain"));
    m_engine->setTiming(Timing::fromConfig(m_data.config()));
    m_settings.ProductTitle = QStringLiteral("Quillon淘宝店铺库存同步助手");
    m_settings.VersionText = QStringLiteral(STOCKSYNC_VERSION);
    m_settings.ExeDir = QCoreApplication::applicationDirPath() + u'/';
    // Kept with the user's data: the program's own folder may be a system one.
    m_settings.TipsFile = QDir(m_data.dataDir()).filePath(QStringLiteral("FerrowTips.txt"));
    setWindowTitle(SessionSetup::windowCaption(m_settings.ProductTitle, m_settings.VersionText));

    const CredentialRecord record = m_credentials->load();
    SessionSetup::applyStored(record, m_data.config(), HttpGet::lookupFetch(), m_settings);
    SessionSetup::applyContainerUrl(m_data.config(), m_settings);

    buildMenus();
    buildSourceToolbar();

    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(2, 2, 2, 2);
    m_splitter = new QSplitter(Qt::Vertical, central);
    m_splitter->setObjectName(QStringLiteral("_MainSplitter"));
    m_sourcePane = buildSourcePane();
    m_targetPane = buildTargetPane();
    m_splitter->addWidget(m_sourcePane);
    m_splitter->addWidget(m_targetPane);
    m_splitter->setStretchFactor(1, 1);
    m_expandedSourceHeight = SourceListView::kExpandedHeight;
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        if (m_sourceList->isListShown())
            m_expandedSourceHeight = m_splitter->sizes().constFirst();
    });
    centralLayout->addWidget(m_splitter, 1);

    m_debug = new QPlainTextEdit(central);
    m_debug->setObjectName(QStringLiteral("_Debug"));
    m_debug->setPlainText(QStringLiteral("Debug"));
    m_debug->setMaximumHeight(160);
    m_debug->hide();
    centralLayout->addWidget(m_debug);
    setCentralWidget(central);

    // Floating boxes over the panes, hidden until a job runs.
    m_panel1 = new ProgressPanel(central);
    m_panel1->setObjectName(QStringLiteral("_ProcessPanel1"));
    m_panel2 = new ProgressPanel(central);
    m_panel2->setObjectName(QStringLiteral("_ProcessPanel2"));
    m_browserPanel = new QWidget(central);
    m_browserPanel->setObjectName(QStringLiteral("_PanelWebBrowser1"));
    m_browserPanel->hide();

    buildStatusBar();
    applyColours();
    bindPanel(m_panels->source(), m_panel1, m_sourcePane);
    bindPanel(m_panels->target(), m_panel2, m_targetPane);
    bindDebugLog();
    bindSourceList();
    bindTools();
    restoreLayout();
    const QList<std::pair<const char *, int>> configurationCommands = {
        {"配置源下载源(对方店铺)...", 0},
        {"配置源下载源(对方店铺)", 0},
        {"配置目标店铺下载源(我的店铺)...", 1},
        {"配置目标下载源(我的店铺)", 1}};
    for (const auto &[caption, side] : configurationCommands) {
        QAction *open = m_commands.value(QString::fromUtf8(caption));
        open->setEnabled(true);
        connect(open, &QAction::triggered, this, [this, side = side] { openConfiguration(side); });
    }
    for (const char *caption : {"下载源宝贝库存数据", "下载源宝贝库存数据(按钮)"}) {
        QAction *download = m_commands.value(QString::fromUtf8(caption));
        connect(download, &QAction::triggered, this, &MainWindow::startSourceDownload);
    }
    // The toolbar button is enabled by a login, with the other session commands; the menu
    // item stays available and says what is missing.
    for (const char *caption : {"下载目标店铺宝贝数据", "下载目标宝贝库存数据"}) {
        QAction *targetDownload = m_commands.value(QString::fromUtf8(caption));
        connect(targetDownload, &QAction::triggered, this, &MainWindow::startTargetDownload);
    }
    m_commands.value(QStringLiteral("下载目标宝贝库存数据"))->setEnabled(true);
    for (const char *caption : {"帐号管理", "店铺帐号管理(&A)..."}) {
        QAction *open = m_commands.value(QString::fromUtf8(caption));
        open->setEnabled(true);
        connect(open, &QAction::triggered, this, &MainWindow::openAccountAdmin);
    }
    connect(m_users, &QComboBox::activated, this, &MainWindow::chooseAccount);
    // The menu command works before any login; the toolbar button waits for one.
    m_commands.value(QStringLiteral("下载源宝贝库存数据"))->setEnabled(true);
    bindLoginCommands();
    bindSyncPlan();
    bindUploadCommands();

    m_startDemo = [] {
        return QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                       {QStringLiteral("demo")});
    };
    // A new folder says where to begin, in the empty comparison list.
    m_welcome = new WelcomePanel(m_comparison->list()->viewport());
    connect(m_welcome, &WelcomePanel::demoRequested, this, &MainWindow::startDemo);
    connect(m_welcome, &WelcomePanel::appKeyRequested, this, &MainWindow::openCredentialDialog);
    connect(m_welcome, &WelcomePanel::accountRequested, this, &MainWindow::openAccountAdmin);
    connect(m_welcome, &WelcomePanel::supplierItemsRequested, this,
            [this] { openConfiguration(0); });
    m_welcome->follow(m_data.db());

    auto *debugShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), this, nullptr,
                                        nullptr, Qt::ApplicationShortcut);
    connect(debugShortcut, &QShortcut::activated, this, &MainWindow::toggleDebugLog);

    m_startupTimer.setSingleShot(true);
    m_startupTimer.setInterval(200);
    connect(&m_startupTimer, &QTimer::timeout, this, &MainWindow::runStartupLoads);
    m_tipsTimer.setSingleShot(true);
    m_tipsTimer.setInterval(1000);
    connect(&m_tipsTimer, &QTimer::timeout, this, &MainWindow::showTips);
}

MainWindow::~MainWindow() = default;

QAction *MainWindow::addCommand(const QString &caption, bool enabled)
{
    auto *action = new QAction(caption, this);
    action->setEnabled(enabled);
    m_commands.insert(caption, action);
    return action;
}

QAction *MainWindow::command(const QString &caption) const
{
    return m_commands.value(caption);
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(addCommand(QStringLiteral("执行同步计划(&G)")));
    file->addAction(addCommand(QStringLiteral("设置同步计划(&P)...")));
    file->addSeparator();
    QAction *credentials = addCommand(QStringLiteral("配置淘宝授权证书(&K)..."), true);
    connect(credentials, &QAction::triggered, this, &MainWindow::openCredentialDialog);
    file->addAction(credentials);
    file->addSeparator();
    QAction *exit = addCommand(QStringLiteral("退出(&X)"), true);
    connect(exit, &QAction::triggered, this, &MainWindow::askExit);
    file->addAction(exit);

    QMenu *view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
    view->addAction(addCommand(QStringLiteral("显示源宝贝表列表(&V)")));

    QMenu *operations = menuBar()->addMenu(QStringLiteral("操作(&O)"));
    operations->addAction(addCommand(QStringLiteral("店铺帐号管理(&A)...")));
    operations->addSeparator();
    operations->addAction(addCommand(QStringLiteral("配置源下载源(对方店铺)...")));
    operations->addAction(addCommand(QStringLiteral("下载源宝贝库存数据")));
    operations->addSeparator();
    operations->addAction(addCommand(QStringLiteral("配置目标店铺下载源(我的店铺)...")));
    operations->addAction(addCommand(QStringLiteral("下载目标宝贝库存数据")));
    operations->addAction(addCommand(QStringLiteral("上传库存到目标店铺(&U)")));
    operations->addSeparator();
    operations->addAction(addCommand(QStringLiteral("同步记录"), true));

    QMenu *tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    tools->addAction(addCommand(QStringLiteral("源与目标宝贝检查统计工具(&C)")));
    tools->addAction(addCommand(QStringLiteral("关联值自动检查工具(&O)")));
    QAction *calculator = addCommand(QStringLiteral("计算器(&C)"), true);
    connect(calculator, &QAction::triggered, this, [] {
        for (const char *program : {"gnome-calculator", "kcalc", "galculator", "xcalc"}) {
            if (QProcess::startDetached(QString::fromLatin1(program), {}))
                return;
        }
    });
    tools->addAction(calculator);
    tools->addSeparator();
    QAction *optimise = addCommand(QStringLiteral("对本机数据库进行优化..."), true);
    connect(optimise, &QAction::triggered, this, &MainWindow::optimiseDatabase);
    tools->addAction(optimise);
    QAction *driver = addCommand(QStringLiteral("检查 SQLite 数据库驱动..."), true);
    connect(driver, &QAction::triggered, this, &MainWindow::checkDatabaseDriver);
    tools->addAction(driver);

    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    QAction *onlineHelp = addCommand(QStringLiteral("联机帮助(&H)"), true);
    connect(onlineHelp, &QAction::triggered, this, [this] {
        openWebPage(m_data.config().value(AppConfig::Key::WebSite) + QStringLiteral("/helpFerrow"));
    });
    help->addAction(onlineHelp);
    QAction *site = addCommand(QStringLiteral("官方网站(&K)"), true);
    connect(site, &QAction::triggered, this,
            [this] { openWebPage(m_data.config().value(AppConfig::Key::WebSite)); });
    help->addAction(site);
    QAction *upgrade = addCommand(QStringLiteral("在线升级(&U)"), true);
    connect(upgrade, &QAction::triggered, this, &MainWindow::onlineUpgrade);
    help->addAction(upgrade);
    help->addSeparator();
    QAction *feedback = addCommand(QStringLiteral("意见反馈(&F)"), true);
    connect(feedback, &QAction::triggered, this, [this] {
        openWebPage(QStringLiteral("mailto:") +
                    m_data.config().value(AppConfig::Key::SupportEmail));
    });
    help->addAction(feedback);
    QAction *about = addCommand(QStringLiteral("关于(&A)..."), true);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    help->addAction(about);
}

void MainWindow::buildSourceToolbar()
{
    m_sourceToolbar = addToolBar(QStringLiteral("源"));
    m_sourceToolbar->setObjectName(QStringLiteral("_SourceToolbar"));
    m_sourceToolbar->setMovable(false);
    m_sourceToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_sourceToolbar->addAction(addCommand(QStringLiteral("显示源宝贝列表")));
    m_sourceToolbar->addAction(addCommand(QStringLiteral("配置源下载源(对方店铺)")));
    m_sourceToolbar->addAction(addCommand(QStringLiteral("下载源宝贝库存数据(按钮)")));
    m_commands.value(QStringLiteral("下载源宝贝库存数据(按钮)"))
        ->setText(QStringLiteral("下载源宝贝库存数据"));
    m_sourceToolbar->addAction(addCommand(QStringLiteral("刷新源")));
    m_commands.value(QStringLiteral("刷新源"))->setText(QStringLiteral("刷新"));

    auto *checks = new QToolButton(m_sourceToolbar);
    checks->setText(QStringLiteral("简易排查工具"));
    checks->setPopupMode(QToolButton::InstantPopup);
    auto *checksMenu = new QMenu(checks);
    checksMenu->addAction(addCommand(QStringLiteral("源与目标宝贝检查统计工具")));
    checksMenu->addAction(addCommand(QStringLiteral("关联值自动检查工具")));
    checksMenu->addAction(addCommand(QStringLiteral("查看目标店铺当前用户所有已下载的数据")));
    checks->setMenu(checksMenu);
    m_sourceToolbar->addWidget(checks);

    QAction *upgrade = addCommand(QStringLiteral("在线升级"), true);
    connect(upgrade, &QAction::triggered, this, &MainWindow::onlineUpgrade);
    m_sourceToolbar->addAction(upgrade);

    // Built-in pair 1 sits on a hidden toolbar, as the credential settings expect.
    m_hiddenToolbar = new QToolBar(this);
    m_hiddenToolbar->setObjectName(QStringLiteral("_HiddenToolbar"));
    m_hiddenToolbar->hide();
}

QWidget *MainWindow::buildSourcePane()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("_SourcePane"));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sourceTabs = new QTabWidget(pane);
    m_sourceTabs->setObjectName(QStringLiteral("_SourcePages"));

    m_sourceList = new SourceListView(
        m_data.db(), m_prompter, m_data.config().value(AppConfig::Key::MarketHost),
        [this] { return isBusy(); }, m_sourceTabs);
    m_sourceTabs->addTab(m_sourceList, QStringLiteral(" 源:宝贝列表(对方的店铺)"));
    CustomListView::addTabs(m_sourceTabs, {m_data.db(), m_prompter, m_panels->source(),
                                           [this] { return isBusy(); },
                                           [this] { return m_users->currentText(); }, m_log.get()});
    layout->addWidget(m_sourceTabs);
    return pane;
}

QWidget *MainWindow::buildTargetPane()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("_TargetPane"));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *row1 = new QToolBar(pane);
    row1->setObjectName(QStringLiteral("_TargetToolbar1"));
    row1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row1->addAction(addCommand(QStringLiteral("帐号管理")));
    row1->addWidget(new QLabel(QStringLiteral(" 帐号:"), row1));
    m_users = new QComboBox(row1);
    m_users->setObjectName(QStringLiteral("_users"));
    m_users->setMinimumWidth(140);
    row1->addWidget(m_users);
    row1->addAction(addCommand(QStringLiteral("登录")));
    row1->addSeparator();
    row1->addAction(addCommand(QStringLiteral("配置目标下载源(我的店铺)")));
    row1->addAction(addCommand(QStringLiteral("下载目标店铺宝贝数据")));
    row1->addAction(addCommand(QStringLiteral("上传库存到目标店铺")));
    row1->addAction(addCommand(QStringLiteral("刷新")));
    row1->addSeparator();
    row1->addAction(addCommand(QStringLiteral("执行商品上架")));
    row1->addAction(addCommand(QStringLiteral("执行商品下架")));
    auto *price = new QToolButton(row1);
    price->setObjectName(QStringLiteral("_OtherFunction"));
    price->setEnabled(false);
    price->setText(QStringLiteral("价格处理功能"));
    price->setPopupMode(QToolButton::InstantPopup);
    auto *priceMenu = new QMenu(price);
    priceMenu->addAction(addCommand(QStringLiteral("获取短授权(更新价格需先获取短授权)")));
    priceMenu->addAction(addCommand(QStringLiteral("上传更新商品价格")));
    price->setMenu(priceMenu);
    row1->addWidget(price);

    auto *row2 = new QToolBar(pane);
    row2->setObjectName(QStringLiteral("_TargetToolbar2"));
    row2->addWidget(new QLabel(QStringLiteral(" 关联值:"), row2));
    m_uniqid = new QComboBox(row2);
    m_uniqid->setObjectName(QStringLiteral("_Uniqid"));
    m_uniqid->setToolTip(
        QStringLiteral("唯一值是作为同步的唯一识别标志,如源与目标不一致,将不能同步到数据."));
    for (int mode = 0; mode < AssociationModes::kCount; ++mode)
        m_uniqid->addItem(AssociationModes::caption(mode));
    row2->addWidget(m_uniqid);
    row2->addWidget(new QLabel(QStringLiteral(" 库存更新:"), row2));
    m_upgradeStock = new QComboBox(row2);
    m_upgradeStock->setObjectName(QStringLiteral("_UpgradeStock"));
    m_upgradeStock->addItems({QStringLiteral("1.全量"), QStringLiteral("2.增量")});
    row2->addWidget(m_upgradeStock);
    m_ignoreError = new QCheckBox(QStringLiteral("执行失败时,跳过错误"), row2);
    m_ignoreError->setObjectName(QStringLiteral("_IgnoreError"));
    m_ignoreError->setToolTip(QStringLiteral("涉及的功能：上架、下架、上传价格"));
    row2->addWidget(m_ignoreError);

    row2->addAction(addCommand(QStringLiteral("查看已下载目标数据")));
    row2->addSeparator();
    // The plan's two buttons beside the comparison, as on the File menu.
    const std::pair<const char *, const char *> planButtons[] = {{"设置同步计划", "RzBitBtn5"},
                                                                 {"执行同步计划", "RzBitBtn4"}};
    for (const auto &[caption, name] : planButtons) {
        QAction *action = addCommand(QString::fromUtf8(caption));
        row2->addAction(action);
        row2->widgetForAction(action)->setObjectName(QString::fromLatin1(name));
    }

    auto *spacer = new QWidget(row2);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row2->addWidget(spacer);
    // A toolbar places only widgets whose action is visible; the box shows and hides itself,
    // so it sits in a holder that the toolbar always places.
    auto *quotaHolder = new QWidget(row2);
    auto *quotaLayout = new QHBoxLayout(quotaHolder);
    quotaLayout->setContentsMargins(0, 0, 0, 0);
    m_quotaBox = new QuotaBox(m_log.get(), quotaHolder);
    quotaLayout->addWidget(m_quotaBox);
    connect(m_quotaBox, &QuotaBox::clicked, this, &MainWindow::refreshQuota);
    row2->addWidget(quotaHolder);

    layout->addWidget(row1);
    layout->addWidget(row2);

    m_targetTabs = new QTabWidget(pane);
    m_targetTabs->setObjectName(QStringLiteral("_ObjectPage"));
    m_comparison = new ComparisonView(
        m_data.db(), m_prompter, [this] { return isBusy(); }, m_targetTabs);
    m_targetTabs->addTab(m_comparison, ComparisonView::tabCaption(StockMode::Full));
    m_formulas = new FormulaTabView(m_data.db(), m_prompter, m_targetTabs);
    m_targetTabs->addTab(m_formulas, m_formulas->tabCaption());

    auto *advanced = new QWidget(m_targetTabs);
    auto *advancedLayout = new QVBoxLayout(advanced);
    m_noAlias = new QCheckBox(QStringLiteral("下载时不使用别名属性"), advanced);
    m_noAlias->setObjectName(QStringLiteral("_chkEasy"));
    connect(m_noAlias, &QCheckBox::toggled, this, [this](bool checked) {
        QString error;
        if (!m_parameters->write(6, checked ? QStringLiteral("1") : QStringLiteral("0"), &error))
            m_prompter.error(error);
    });
    auto *checkLogin = new QCheckBox(QStringLiteral("登录时检查 淘宝证书 Appkey  权限"), advanced);
    checkLogin->setObjectName(QStringLiteral("chkLogin"));
    connect(checkLogin, &QCheckBox::toggled, this, [this](bool on) {
        m_appKeyCheck = on;
        if (m_login)
            m_login->setAppKeyCheck(on);
    });
    m_noOuterId = new QCheckBox(QStringLiteral("下载目标宝贝时，不下载主商家编码"), advanced);
    m_noOuterId->setObjectName(QStringLiteral("_chkNoOuter_id"));
    m_ignoreCheck = new QCheckBox(QStringLiteral("忽略关联值检查"), advanced);
    m_ignoreCheck->setObjectName(QStringLiteral("_chkIgore"));
    // Single-variant products: read as items when the SKU read returns nothing for them.
    auto *itemRows = new QCheckBox(QStringLiteral("下载没有SKU的宝贝(按宝贝同步库存)"), advanced);
    itemRows->setObjectName(QStringLiteral("itemRows"));
    itemRows->setChecked(ItemLevelRows::enabled(m_data.db()));
    connect(itemRows, &QCheckBox::toggled, this, [this](bool on) {
        QString error;
        if (!ItemLevelRows::store(m_data.db(), on, &error))
            m_prompter.error(error);
    });
    for (QWidget *w : std::initializer_list<QWidget *>{m_noAlias, checkLogin, m_noOuterId,
                                                       m_ignoreCheck, itemRows})
        advancedLayout->addWidget(w);
    advancedLayout->addStretch();
    m_targetTabs->addTab(advanced, QStringLiteral("高级选项"));

    layout->addWidget(m_targetTabs, 1);
    bindComparison();
    return pane;
}

void MainWindow::buildStatusBar()
{
    m_versionPane = new QLabel(QStringLiteral("版本:") + m_settings.VersionText, this);
    m_marquee = new MarqueeLabel(this);
    m_marquee->setObjectName(QStringLiteral("_Marquee"));
    auto *detail = new QToolButton(this);
    detail->setObjectName(QStringLiteral("_DetailGlyph"));
    detail->setText(QStringLiteral("ⓘ"));
    detail->setAutoRaise(true);
    detail->setToolTip(QStringLiteral("点击显示更新日记详情"));
    connect(detail, &QToolButton::clicked, this, [this] {
        if (!m_marquee->text().isEmpty())
            m_prompter.information(m_marquee->text(), QStringLiteral("消息"));
    });
    statusBar()->addWidget(m_versionPane);
    statusBar()->addWidget(m_marquee, 1);
    statusBar()->addPermanentWidget(detail);
}

void MainWindow::applyColours()
{
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, kWindowBackground);
    setPalette(windowPalette);
    menuBar()->setStyleSheet(QStringLiteral(
        "QMenuBar { background: rgb(246,246,246); }"
        "QMenu { background: rgb(246,246,246); border: 1px solid rgb(233,238,238); }"
        "QMenu::item:selected, QMenuBar::item:selected { background: qlineargradient(x1:0, y1:0, "
        "x2:0, y2:1, stop:0 rgb(237,128,128), stop:1 rgb(237,128,128)); border: 1px solid "
        "rgb(168,4,4); color: black; }"
        "QMenu::item:disabled { color: gray; }"));
    const QString buttons = QStringLiteral(
        "QToolButton:hover { background: rgb(237,128,128); border: 1px solid rgb(168,4,4); }");
    m_sourceToolbar->setStyleSheet(buttons);
    for (QToolBar *bar : m_targetPane->findChildren<QToolBar *>())
        bar->setStyleSheet(buttons);
}

void MainWindow::colourModeCombo(QComboBox *combo)
{
    const QColor colour = combo->currentIndex() != 0 ? kModeOther : kModeZero;
    combo->setStyleSheet(QStringLiteral("QComboBox { background: %1; }").arg(colour.name()));
}

void MainWindow::restoreViewOptions()
{
    m_browserPanel->lower();
    m_sourceTabs->setCurrentIndex(0);
    m_targetTabs->setCurrentIndex(0);
    setSourceListShown(false);

    m_parameters->seed(6, QStringLiteral("1"), QStringLiteral("使用简易sku(尺码)"));
    {
        const QSignalBlocker blocker(m_noAlias);
        m_noAlias->setChecked(SimpleSkuMode::load(m_data.db()));
    }
    restoreComparisonOptions();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    restoreViewOptions();
    m_startupTimer.start();
    m_tipsTimer.start();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (auto *panel = qobject_cast<LoginPanelView *>(m_browserPanel))
        panel->centre();
    else if (m_browserPanel && centralWidget()) {
        const QRect area = centralWidget()->rect();
        m_browserPanel->move(area.center() - m_browserPanel->rect().center());
    }
}

void MainWindow::runStartupLoads()
{
    if (m_sourceList->isListShown())
        m_sourceList->reload();
    else
        m_sourceList->showTotals();
    reloadAccountChoices();
    refreshQuota();
    m_comparison->reload();
}

void MainWindow::bindSourceList()
{
    for (const char *caption : {"显示源宝贝列表", "显示源宝贝表列表(&V)"}) {
        QAction *toggle = m_commands.value(QString::fromUtf8(caption));
        toggle->setEnabled(true);
        connect(toggle, &QAction::triggered, this, [this] {
            m_panels->source().clearCancelRequest();
            m_sourceList->toggleList();
        });
    }
    QAction *refresh = m_commands.value(QStringLiteral("刷新源"));
    connect(refresh, &QAction::triggered, m_sourceList, &SourceListView::reload);
    connect(m_sourceList, &SourceListView::listShownChanged, this, &MainWindow::setSourceListShown);
    connect(m_sourceList, &SourceListView::loadingStarted, this, [this](const QString &caption) {
        lockForListLoad(true);
        m_panels->source().show(caption);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(m_sourceList, &SourceListView::loadingProgress, &m_panels->source(),
            &ProgressState::setCaption);
    connect(m_sourceList, &SourceListView::loadingFinished, this, [this] {
        m_panels->source().hide();
        lockForListLoad(false);
    });
    // Cancel on the source panel unlocks the window and reloads what it covered.
    connect(&m_panels->source(), &ProgressState::cancelled, this, [this] {
        lockForListLoad(false);
        if (m_sourceList->isListShown())
            m_sourceList->reload();
        else
            m_sourceList->showTotals();
    });
}

void MainWindow::setSourceListShown(bool shown)
{
    const QString caption = SourceListView::toggleCaption(shown);
    m_commands.value(QStringLiteral("显示源宝贝列表"))->setText(caption);
    m_commands.value(QStringLiteral("显示源宝贝表列表(&V)"))
        ->setText(shown ? QStringLiteral("隐藏源宝贝表列表(&V)")
                        : QStringLiteral("显示源宝贝表列表(&V)"));
    m_commands.value(QStringLiteral("刷新源"))->setEnabled(shown);
    const int paneHeight =
        shown ? m_expandedSourceHeight
              : m_sourceTabs->tabBar()->sizeHint().height() + m_sourceList->collapsedHeight() + 5;
    m_sourceTabs->setMaximumHeight(shown ? QWIDGETSIZE_MAX : paneHeight);
    // Sizes that add up to the splitter's height are taken as they are, not scaled.
    m_splitter->setSizes({paneHeight, std::max(m_splitter->height() - paneHeight, 100)});
}

void MainWindow::lockForListLoad(bool locked)
{
    m_sourceTabs->setEnabled(!locked);
    m_targetTabs->setEnabled(!locked);
    m_sourceToolbar->setEnabled(!locked);
    for (QToolBar *bar : m_targetPane->findChildren<QToolBar *>())
        bar->setEnabled(!locked);
}

void MainWindow::openConfiguration(int side)
{
    if (isBusy())
        return;
    if (!m_configuration) {
        m_configuration = new ConfigurationWindow(m_data.db(), m_prompter, this);
        auto *discovery = new ItemDiscovery(*m_configuration, m_data.db(), m_data.config(),
                                            m_settings, *m_log, m_prompter, m_configuration);
        discovery->setQuotaRefresher([this] { refreshQuota(); });
    }
    if (side == 0) {
        m_panels->source().clearCancelRequest();
        m_configuration->execFor(0, QStringLiteral("配置源下载源(对方店铺)"));
    } else {
        // The shop's own lists need a logged-in account.
        m_configuration->setShopListEnabled(!m_settings.SessionKey.isEmpty());
        m_configuration->execFor(1, QStringLiteral("配置目标下载源(我的店铺)"));
    }
    m_welcome->follow(m_data.db());
}

void MainWindow::startDemo()
{
    // The demo runs as a program of its own, on its own folder: this folder stays as it is.
    if (!m_startDemo())
        m_prompter.warning(
            QStringLiteral("无法启动演示程序: %1 demo")
                .arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
}

void MainWindow::showTips()
{
    const Tips tips = TipsFile::read(m_settings.TipsFile);
    // A sandbox run asks nothing beyond this machine.
    if (!SessionSetup::isSandboxRun(m_data.config()))
        m_tipsRefresh = std::make_unique<TipsRefresh>(
            m_settings.ServiceBaseUrl + QStringLiteral("FerrowTIPS.asp"), m_settings.TipsFile);
    if (!tips.caption.isEmpty()) {
        m_marquee->setText(tips.caption);
        m_marquee->setHoverText(tips.details);
    }
}

void MainWindow::bindTools()
{
    // The source list's and the comparison list's popup menus carry the two tools as well.
    QMenu *sourceMenu = m_sourceList->contextMenu();
    sourceMenu->addSeparator();
    sourceMenu->addAction(m_commands.value(QStringLiteral("源与目标宝贝检查统计工具")));
    sourceMenu->addAction(m_commands.value(QStringLiteral("关联值自动检查工具")));
    QMenu *comparisonMenu = m_comparison->contextMenu();
    const QList<std::pair<QAction *, void (MainWindow::*)()>> tools = {
        {m_commands.value(QStringLiteral("源与目标宝贝检查统计工具(&C)")),
         &MainWindow::openStatistics},
        {m_commands.value(QStringLiteral("源与目标宝贝检查统计工具")), &MainWindow::openStatistics},
        {comparisonMenu->findChild<QAction *>(QStringLiteral("N37")), &MainWindow::openStatistics},
        {m_commands.value(QStringLiteral("关联值自动检查工具(&O)")),
         &MainWindow::openUniquenessCheck},
        {m_commands.value(QStringLiteral("关联值自动检查工具")), &MainWindow::openUniquenessCheck},
        {comparisonMenu->findChild<QAction *>(QStringLiteral("N59")),
         &MainWindow::openUniquenessCheck},
    };
    for (const auto &[action, open] : tools) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, open);
    }
}

void MainWindow::openStatistics()
{
    if (isBusy())
        return;
    if (!m_statistics)
        m_statistics = new SourceTargetStatsDialog(
            m_data.db(), m_prompter, m_data.config().value(AppConfig::Key::MarketHost), this);
    m_statistics->refresh(m_uniqid->currentIndex(), m_users->currentText());
    m_statistics->exec();
}

void MainWindow::openUniquenessCheck()
{
    if (isBusy())
        return;
    if (!m_uniquenessCheck)
        m_uniquenessCheck = new UniquenessCheckDialog(m_data.db(), m_prompter, this);
    m_uniquenessCheck->refresh(m_uniqid->currentIndex(), m_users->currentText());
    m_uniquenessCheck->exec();
}

bool MainWindow::isBusy() const
{
    return m_panels->isBusy();
}

void MainWindow::toggleDebugLog()
{
    m_log->toggleVisible();
}

void MainWindow::bindPanel(ProgressState &state, ProgressPanel *panel, QWidget *area)
{
    connect(&state, &ProgressState::visibleChanged, panel, [panel, area](bool visible) {
        if (visible)
            panel->showOver(area);
        else
            panel->hide();
    });
    connect(&state, &ProgressState::captionChanged, panel, &ProgressPanel::setCaption);
    connect(&state, &ProgressState::retryChanged, panel, &ProgressPanel::setRetryText);
    connect(panel, &ProgressPanel::cancelClicked, &state, &ProgressState::cancel);
}

void MainWindow::bindDebugLog()
{
    connect(m_log.get(), &DebugLog::visibleChanged, m_debug, &QWidget::setVisible);
    connect(m_log.get(), &DebugLog::lineAppended, m_debug, &QPlainTextEdit::appendPlainText);
}

void MainWindow::startSourceDownload()
{
    if (isBusy())
        return;
    // No panel is shown, yet a cancelled job still waits for its last reply.
    if (launchSourceDownload() == PipelineEngine::StartResult::Busy)
        m_prompter.warning(PipelineEngine::busyMessage());
}

PipelineEngine::StartResult MainWindow::launchSourceDownload()
{
    if (isBusy())
        return PipelineEngine::StartResult::Busy;
    SourceDownloadJob::Hooks hooks;
    hooks.ended = [this](const SourceDownloadSummary &) {
        handleSourceDownloadEnded();
    };
    return m_engine->start(std::make_unique<SourceDownloadJob>(m_data.db(), m_prompter, m_log.get(),
                                                               std::move(hooks)));
}

bool MainWindow::passesBrake(UploadAction action, ComparisonModel &list)
{
    const ComparisonUploadRows rows(list, m_data.db());
    BrakeVerdict verdict;
    switch (action) {
    case UploadAction::Stock:
        verdict = SyncBrake::check(m_data.db(), rows, list.criteria().stockMode);
        break;
    case UploadAction::Price:
        verdict = SyncBrake::checkPrices(m_data.db(), rows);
        break;
    case UploadAction::Delist:
        verdict = SyncBrake::checkDelisting(m_data.db(), rows, m_settings.CurrentAccount);
        break;
    case UploadAction::List:
        break;
    }
    if (!verdict.held())
        return true;
    const bool goOn = m_prompter.question(
        Prompter::defaultCaption(), verdict.text() + QStringLiteral("\r\n\r\n是否仍要继续上传?"),
        Prompter::Icon::Warning);
    SyncBrake::noteDecision(m_data.db(), verdict, goOn);
    return goOn;
}

void MainWindow::showRunSummary(const RunSummary &summary)
{
    auto *dialog = new RunSummaryDialog(summary, m_prompter, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainWindow::undoRun(const QString &runId)
{
    if (isBusy() || m_engine->isRunning()) {
        m_prompter.warning(PipelineEngine::busyMessage());
        return;
    }
    QList<UndoLine> lines;
    QList<UndoLine> notCovered;
    QString error;
    if (!RunUndo::linesOf(m_data.db(), runId, &lines, &notCovered, &error)) {
        m_prompter.error(error);
        return;
    }
    QList<RunSummaryRow> skipped;
    for (const UndoLine &line : std::as_const(notCovered))
        skipped.append(RunUndo::skippedRow(line, RunUndo::notCoveredReason()));
    // As the question says: rows a later run changed are skipped.
    skipped += RunUndo::takeLaterWritten(&lines, false);
    if (const QString other = RunUndo::otherAccount(lines, m_settings.CurrentAccount);
        !other.isEmpty()) {
        m_prompter.warning(
            QStringLiteral("该次运行修改的是店铺 %1 的库存,请先登录该帐号再撤销.").arg(other));
        return;
    }
    if (lines.isEmpty()) {
        m_prompter.information(QStringLiteral("该次运行没有可撤销的库存修改."));
        return;
    }
    // An undo of a large run moves as much stock as the run did: the brake looks at it too.
    if (const BrakeVerdict verdict = RunUndo::brakeVerdict(m_data.db(), lines);
        verdict.held() &&
        !m_prompter.question(Prompter::defaultCaption(),
                             verdict.text() + QStringLiteral("\r\n\r\n是否仍要继续撤销?"),
                             Prompter::Icon::Warning))
        return;
    if (!m_prompter.question(
            Prompter::defaultCaption(),
            QStringLiteral("是否撤销该次运行 %1 修改的 %2 行库存?(店铺当前值已不同的行会跳过)")
                .arg(runId)
                .arg(lines.size())))
        return;
    RunUndoJob::Context context;
    context.db = m_data.db();
    context.prompter = &m_prompter;
    context.log = m_log.get();
    context.ended = [this, skipped](const UndoResult &result) {
        refreshQuota();
        if (m_journal)
            m_journal->reload();
        showRunSummary(RunSummary::fromJournal(m_data.db(), result.runId, result.skipped + skipped,
                                               result.notReached));
    };
    if (m_engine->start(std::make_unique<RunUndoJob>(std::move(context), std::move(lines))) ==
        PipelineEngine::StartResult::Busy)
        m_prompter.warning(PipelineEngine::busyMessage());
}

ComparisonModel *MainWindow::shownComparison() const
{
    // The comparison page's own model: the downloaded-data viewer's list bears the same
    // object name, so a lookup by name could find the wrong list.
    return m_comparison ? m_comparison->model() : nullptr;
}

void MainWindow::bindUploadCommands()
{
    const QList<std::pair<const char *, UploadAction>> commands = {
        {"上传库存到目标店铺", UploadAction::Stock},
        {"上传库存到目标店铺(&U)", UploadAction::Stock},
        {"上传更新商品价格", UploadAction::Price},
        {"执行商品上架", UploadAction::List},
        {"执行商品下架", UploadAction::Delist}};
    for (const auto &[caption, action] : commands) {
        connect(m_commands.value(QString::fromUtf8(caption)), &QAction::triggered, this,
                [this, action = action] { startUpload(action); });
    }
}

void MainWindow::startUpload(UploadAction action)
{
    if (isBusy())
        return;
    ComparisonModel *list = shownComparison();
    if (!list) {
        // Without a comparison list there is no checked row.
        switch (action) {
        case UploadAction::Stock:
            m_prompter.warning(StockUploadJob::noCheckedRowText());
            break;
        case UploadAction::Price:
            m_prompter.warning(PriceUploadJob::noCheckedRowText());
            break;
        case UploadAction::List:
            m_prompter.warning(ListingJob::noCheckedRowText(ListingJob::Action::List));
            break;
        case UploadAction::Delist:
            m_prompter.warning(ListingJob::noCheckedRowText(ListingJob::Action::Delist));
            break;
        }
        return;
    }
    if (const QString refusal = StockUploadList::refusal(list->criteria());
        action == UploadAction::Stock && !refusal.isEmpty()) {
        m_prompter.warning(refusal);
        return;
    }
    if (!passesBrake(action, *list))
        return;
    // While a plan is active the uploads ask nothing, as when the plan runs them.
    if (launchUpload(action, *list, m_plan->isActive()) == PipelineEngine::StartResult::Busy)
        m_prompter.warning(PipelineEngine::busyMessage());
}

PipelineEngine::StartResult MainWindow::launchUpload(UploadAction action, ComparisonModel &list,
                                                     bool inPlan)
{
    // A cancelled job may still wait for its last reply over the rows below.
    if (isBusy() || m_engine->isRunning())
        return PipelineEngine::StartResult::Busy;
    if (!m_uploadRows || m_uploadRowsList != &list) {
        m_uploadRows = std::make_unique<ComparisonUploadRows>(list, m_data.db());
        m_uploadRowsList = &list;
    }
    CheckedRowsJob::Context context;
    context.db = m_data.db();
    context.rows = m_uploadRows.get();
    context.prompter = &m_prompter;
    context.log = m_log.get();
    context.inPlan = inPlan;
    context.ended = [this, inPlan](const UploadSummary &summary) {
        refreshQuota();
        // A run the user started ends with its summary; the plan's tray says when one failed.
        if (!inPlan && (!summary.nothingChecked || summary.held > 0) && !summary.runId.isEmpty()) {
            RunSummary rows = RunSummary::fromJournal(m_data.db(), summary.runId);
            rows.notReached = qMax(0, summary.checked + summary.held - int(rows.rows.size()));
            showRunSummary(rows);
        }
    };
    const bool skipErrors = m_ignoreError->isChecked();
    std::unique_ptr<CheckedRowsJob> job;
    switch (action) {
    case UploadAction::Stock: {
        // A refused item passes over its rows in a plan, and when the user asks to skip errors.
        StockWriteOptions options = StockWriteOptions::fromConfig(m_data.config());
        options.skipRefusedItems = skipErrors || inPlan;
        job = std::make_unique<StockUploadJob>(std::move(context), list.criteria().stockMode,
                                               options);
        break;
    }
    case UploadAction::Price:
        job = std::make_unique<PriceUploadJob>(std::move(context), skipErrors);
        break;
    case UploadAction::List:
        job =
            std::make_unique<ListingJob>(std::move(context), ListingJob::Action::List, skipErrors);
        break;
    case UploadAction::Delist:
        job = std::make_unique<ListingJob>(std::move(context), ListingJob::Action::Delist,
                                           skipErrors);
        break;
    }
    return m_engine->start(std::move(job));
}

void MainWindow::startTargetDownload()
{
    if (isBusy())
        return;
    if (Text::trimmed(m_settings.CurrentAccount).isEmpty()) {
        m_prompter.warning(QStringLiteral("请选择登录帐号."));
        return;
    }
    // The own shop's items are read with the session of a login.
    if (m_settings.SessionKey.isEmpty()) {
        m_prompter.warning(loginNeededMessage(m_settings.CurrentAccount));
        return;
    }
    TargetDownloadJob::Options options;
    options.mode =
        m_noAlias->isChecked() ? TargetDownloadJob::Mode::Simple : TargetDownloadJob::Mode::Full;
    options.noOuterId = m_noOuterId->isChecked();
    TargetDownloadJob::Hooks hooks;
    hooks.confirm = [this] {
        return m_prompter.question(
            Prompter::defaultCaption(),
            QStringLiteral("是否 “使用[目标店铺配置]下载目标店铺宝贝列表”?"));
    };
    hooks.ended = [this](const TargetDownloadSummary &) {
        refreshQuota();
        m_comparison->reload();
    };
    const auto started = m_engine->start(
        std::make_unique<TargetDownloadJob>(m_data.db(), m_settings.CurrentAccount, m_prompter,
                                            m_log.get(), options, std::move(hooks)));
    if (started == PipelineEngine::StartResult::Busy)
        m_prompter.warning(PipelineEngine::busyMessage());
}

void MainWindow::handleSourceDownloadEnded()
{
    m_sourceList->refresh();
    refreshQuota();
    m_comparison->reload();
}

void MainWindow::refreshQuota()
{
    m_quotaBox->refresh(
        ServiceCommands::quotaUrl(m_settings, m_data.config(), m_users->currentText()));
}

void MainWindow::openAccountAdmin()
{
    if (isBusy())
        return;
    if (!m_accountDialog)
        m_accountDialog = new AccountListDialog(*m_accounts, m_prompter, this);
    m_accountDialog->exec();
    reloadAccountChoices();
    m_welcome->follow(m_data.db());
}

void MainWindow::reloadAccountChoices()
{
    m_accountChoice->reload(m_noAlias->isChecked());
    const QSignalBlocker blocker(m_users);
    m_users->clear();
    m_users->addItems(m_accountChoice->names());
    m_users->setCurrentIndex(m_accountChoice->currentIndex());
}

void MainWindow::chooseAccount(int index)
{
    m_accountChoice->choose(index);
    refreshQuota();
    // The new account's rows, still filtered by what the user typed.
    m_comparison->refreshWithKeyword();
}

QString MainWindow::loginNeededMessage(const QString &account)
{
    return QStringLiteral("帐号 %1 尚未登录,请先点击\"登录\".").arg(Text::trimmed(account));
}

void MainWindow::openCredentialDialog()
{
    if (isBusy())
        return;
    if (!m_appKeyDialog) {
        m_appKeyDialog = new AppKeyDialog(*m_credentials, m_data.config(), m_settings, m_prompter,
                                          HttpGet::lookupFetch(), this);
    }
    m_appKeyDialog->reload();
    m_appKeyDialog->exec();
    SessionSetup::applyContainerUrl(m_data.config(), m_settings);
    m_welcome->follow(m_data.db());
}

void MainWindow::showAbout()
{
    AboutBox about(m_settings.VersionText, this);
    about.exec();
}

void MainWindow::askExit()
{
    if (m_prompter.question(Prompter::defaultCaption(), QStringLiteral("是否要退出软件?")))
        close();
}

void MainWindow::restoreLayout()
{
    const QSettings settings(m_data.config().filePath(), QSettings::IniFormat);
    const int height = settings.value(kSourceHeightKey).toInt();
    if (height >= kMinExpandedHeight)
        m_expandedSourceHeight = height;
    const QByteArray columns = settings.value(kSourceColumnsKey).toByteArray();
    if (!columns.isEmpty())
        m_sourceList->list()->header()->restoreState(columns);
}

void MainWindow::showWithSavedLayout()
{
    const QSettings settings(m_data.config().filePath(), QSettings::IniFormat);
    const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        // The screen's work area first: without a window manager (a bare X server) the
        // maximised state alone leaves the window at its small default size.
        setGeometry(screen()->availableGeometry());
        showMaximized();
    } else
        show();
}

void MainWindow::saveLayout() const
{
    QSettings settings(m_data.config().filePath(), QSettings::IniFormat);
    settings.setValue(kGeometryKey, saveGeometry());
    const int height =
        m_sourceList->isListShown() ? m_splitter->sizes().constFirst() : m_expandedSourceHeight;
    settings.setValue(kSourceHeightKey, std::max(height, kMinExpandedHeight));
    settings.setValue(kSourceColumnsKey, m_sourceList->list()->header()->saveState());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveLayout();
    event->accept();
    qApp->quit();
}

void MainWindow::optimiseDatabase()
{
    ServiceCommands::optimiseDatabase(m_data.db(), m_prompter);
}

void MainWindow::checkDatabaseDriver()
{
    ServiceCommands::checkDatabaseDriver(m_data.db(), m_prompter);
}

void MainWindow::onlineUpgrade()
{
    if (isBusy())
        return;
    const bool quit =
        ServiceCommands::onlineUpgrade(m_settings.ExeDir, m_prompter, [](const QString &program) {
            return QProcess::startDetached(program, {});
        });
    if (quit)
        qApp->quit();
}

void MainWindow::openWebPage(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

namespace {
// The commands a session enables, by caption; the price command follows the short
// authorisation instead.
const char *const kSessionCommands[] = {"上传库存到目标店铺(&U)",
                                        "获取短授权(更新价格需先获取短授权)",
                                        "上传库存到目标店铺",
                                        "下载源宝贝库存数据(按钮)",
                                        "下载目标店铺宝贝数据",
                                        "执行商品上架",
                                        "执行商品下架"};
const char kPriceCommand[] = "上传更新商品价格";
} // namespace

void MainWindow::bindLoginCommands()
{
    connect(m_commands.value(QStringLiteral("登录")), &QAction::triggered, this,
            [this] { login().loginCommand(m_users->currentText()); });
    connect(m_commands.value(QStringLiteral("获取短授权(更新价格需先获取短授权)")),
            &QAction::triggered, this, [this] { login().shortAuthorisation(); });
    m_commands.value(QStringLiteral("登录"))->setEnabled(true);
    applyLoginState();
}

LoginFlow &MainWindow::login()
{
    if (m_login)
        return *m_login;
    // The engine starts only when the user first logs in: a window that never logs in
    // stays light.
    m_hiddenBrowser = new WebEngineBrowser(this);
    m_visibleBrowser = new WebEngineBrowser(this);
    for (WebEngineBrowser *browser : {m_hiddenBrowser, m_visibleBrowser})
        browser->setNavigationHosts(NavigationHosts::fromConfig(m_data.config()));
    m_login = new LoginFlow(*m_hiddenBrowser, *m_visibleBrowser, m_settings, m_data.cipher(),
                            m_prompter, *m_panels, m_log.get(),
                            LoginAddresses::fromConfig(m_data.config()), browserVersion(), this);
    m_login->setAppKeyCheck(m_appKeyCheck);
    m_sessionKeeper = std::make_unique<StoredSessionKey>(m_data.db(), m_data.cipher());
    m_login->setSessionKeeper(m_sessionKeeper.get());
    QWidget *placeholder = m_browserPanel;
    m_browserPanel = new LoginPanelView(*m_login, m_visibleBrowser->page(), centralWidget());
    delete placeholder;
    connect(m_login, &LoginFlow::commandsChanged, this, &MainWindow::applyLoginState);
    connect(m_login, &LoginFlow::stateChanged, this, &MainWindow::applyLoginState);
    connect(m_login, &LoginFlow::comparisonCleared, m_comparison, &ComparisonView::clearList);
    connect(m_login, &LoginFlow::comparisonRefreshRequested, m_comparison, &ComparisonView::reload);
    return *m_login;
}

void MainWindow::applyLoginState()
{
    const bool session = m_login && m_login->sessionCommandsEnabled();
    for (const char *caption : kSessionCommands)
        m_commands.value(QString::fromUtf8(caption))->setEnabled(session);
    m_commands.value(QString::fromUtf8(kPriceCommand))
        ->setEnabled(m_login && m_login->priceCommandEnabled());
    applyOtherFunctionState();
    const bool loggedIn = m_login && m_login->isLoggedIn();
    m_commands.value(QStringLiteral("登录"))
        ->setText(loggedIn ? QStringLiteral("注销登录") : QStringLiteral("登录"));
    m_users->setEnabled(!m_login || m_login->accountChoiceEnabled());
}

void MainWindow::showDownloadedTargetData()
{
    if (isBusy())
        return;
    m_panels->target().clearCancelRequest();
    if (!m_targetDataViewer) {
        m_targetDataViewer = new TargetDataViewerDialog(
            m_data.db(), m_prompter, [this] { return m_settings.CurrentAccount; },
            m_data.config().value(AppConfig::Key::MarketHost), this);
        m_targetDataViewer->setWindowModality(Qt::ApplicationModal);
    }
    m_targetDataViewer->show();
    m_targetDataViewer->raise();
}

void MainWindow::bindComparison()
{
    m_comparison->setCriteriaSource([this](ComparisonCriteria &criteria) {
        criteria.account = m_settings.CurrentAccount;
        criteria.ignoreCheck = m_ignoreCheck->isChecked();
        criteria.groupWithoutOuterId = m_noOuterId->isChecked();
        criteria.formulas = m_formulas->settings();
    });
    connect(m_comparison, &ComparisonView::loadingStarted, this, [this](const QString &caption) {
        lockForListLoad(true);
        m_panels->target().show(caption);
    });
    connect(m_comparison, &ComparisonView::loadingProgress, &m_panels->target(),
            &ProgressState::setCaption);
    connect(m_comparison, &ComparisonView::loadingFinished, this, [this] {
        m_panels->target().hide();
        lockForListLoad(false);
    });
    connect(m_comparison, &ComparisonView::quotaRefreshRequested, this, &MainWindow::refreshQuota);
    // The formulas apply only while the list compares with the source shop.
    connect(m_comparison, &ComparisonView::displayChanged, this, [this](ComparisonDisplay display) {
        const bool customList =
            display == ComparisonDisplay::PriceList || display == ComparisonDisplay::StockList;
        m_targetTabs->setTabEnabled(m_targetTabs->indexOf(m_formulas), !customList);
    });
    connect(m_comparison, &ComparisonView::stockModeChanged, this, &MainWindow::applyStockModeLook);
    connect(m_formulas, &FormulaTabView::captionChanged, this, [this](const QString &caption) {
        m_targetTabs->setTabText(m_targetTabs->indexOf(m_formulas), caption);
    });
    connect(m_targetTabs, &QTabWidget::currentChanged, this, &MainWindow::handleTargetPageChanged);

    QAction *refresh = m_commands.value(QStringLiteral("刷新"));
    refresh->setEnabled(true);
    connect(refresh, &QAction::triggered, m_comparison, &ComparisonView::reload);

    m_comparison->setMarketHost(m_data.config().value(AppConfig::Key::MarketHost));
    connect(m_comparison, &ComparisonView::downloadedDataRequested, this,
            &MainWindow::showDownloadedTargetData);
    for (const char *caption : {"查看目标店铺当前用户所有已下载的数据", "查看已下载目标数据"}) {
        QAction *viewer = m_commands.value(QString::fromUtf8(caption));
        viewer->setEnabled(true);
        connect(viewer, &QAction::triggered, this, &MainWindow::showDownloadedTargetData);
    }
    // Cancel on the target panel unlocks the window and shows the list again; Cancel on the
    // source panel reloads it too, once the source side's own handling is done.
    connect(&m_panels->target(), &ProgressState::cancelled, this, [this] {
        lockForListLoad(false);
        m_comparison->reload();
    });
    connect(&m_panels->source(), &ProgressState::cancelled, m_comparison, &ComparisonView::reload,
            Qt::QueuedConnection);

    connect(m_uniqid, &QComboBox::activated, this, [this](int index) {
        m_panels->target().clearCancelRequest();
        if (!m_comparison->changeMode(index)) {
            const QSignalBlocker blocker(m_uniqid);
            m_uniqid->setCurrentIndex(m_comparison->mode());
        }
        colourModeCombo(m_uniqid);
    });
    connect(m_upgradeStock, &QComboBox::activated, this, [this](int index) {
        if (!m_comparison->changeStockMode(index == 1 ? StockMode::Incremental : StockMode::Full)) {
            const QSignalBlocker blocker(m_upgradeStock);
            m_upgradeStock->setCurrentIndex(m_comparison->stockMode() == StockMode::Incremental);
        }
        colourModeCombo(m_upgradeStock);
    });
}

void MainWindow::restoreComparisonOptions()
{
    const int mode = ComparisonParameters::loadMode(m_data.db());
    const StockMode stockMode = ComparisonParameters::loadStockMode(m_data.db());
    const bool uniqueOnly = ComparisonParameters::loadUniqueOnly(m_data.db());
    {
        const QSignalBlocker modeBlocker(m_uniqid);
        const QSignalBlocker stockBlocker(m_upgradeStock);
        m_uniqid->setCurrentIndex(mode);
        m_upgradeStock->setCurrentIndex(stockMode == StockMode::Incremental ? 1 : 0);
    }
    colourModeCombo(m_uniqid);
    colourModeCombo(m_upgradeStock);
    m_comparison->restoreOptions(mode, stockMode, uniqueOnly);
    m_formulas->load();
}

void MainWindow::applyStockModeLook(StockMode mode)
{
    const int page = m_targetTabs->indexOf(m_comparison);
    m_targetTabs->setTabText(page, ComparisonView::tabCaption(mode));
    // The page's tab wears the stock drop-down's colour in incremental mode.
    m_targetTabs->tabBar()->setStyleSheet(
        mode == StockMode::Incremental ? QStringLiteral("QTabBar::tab:first { background: %1; }")
                                             .arg(ComparisonView::modeColour(1).name())
                                       : QString());
}

void MainWindow::handleTargetPageChanged(int)
{
    if (m_formulas->isChanged()) {
        if (m_prompter.question(Prompter::defaultCaption(), FormulaTabView::leaveQuestion())) {
            m_formulas->store();
            m_comparison->refreshWithKeyword();
        } else {
            // The changes are dropped and the list shows what is stored; nothing else of the
            // page change happens.
            m_formulas->load();
            m_comparison->refreshWithKeyword();
            return;
        }
    }
    applyOtherFunctionState();
}

void MainWindow::applyOtherFunctionState()
{
    // The price functions belong to the comparison page, and need a session.
    const bool session = m_login && m_login->sessionCommandsEnabled();
    if (auto *price = findChild<QToolButton *>(QStringLiteral("_OtherFunction")))
        price->setEnabled(session && m_targetTabs->currentIndex() == 0);
}

void MainWindow::bindSyncPlan()
{
    // A seller away from the desk hears of a cycle that needs a person through the alerts.
    m_alertSender = new AlertSender(m_log.get(), this);
    PlanRunner::Context context;
    context.db = m_data.db();
    context.cipher = &m_data.cipher();
    context.engine = m_engine.get();
    context.session = &m_settings;
    context.loginKey = [this] {
        return m_settings.SessionKey;
    };
    context.prompter = &m_prompter;
    context.log = m_log.get();
    context.alertSender = m_alertSender;
    context.writeOptions = StockWriteOptions::fromConfig(m_data.config());
    PlanRunner::Face face;
    face.busy = [this] {
        return isBusy();
    };
    face.showOnlyStockDifferences = [this] {
        showOnlyStockDifferences();
    };
    face.shownList = [this] {
        return shownComparison();
    };
    m_planRunner = new PlanRunner(std::move(context), std::move(face), this);
    m_plan = &m_planRunner->plan();
    m_tray = new SyncTrayView(*m_plan, this);
    connect(m_planRunner, &PlanRunner::sourceDownloadEnded, this,
            [this](const SourceDownloadSummary &summary) {
                handleSourceDownloadEnded();
                // Quiet for the plan, yet a download the plan cannot go on with must be told:
                // the plan stops here until the user cancels it.
                if (!summary.isComplete() && summary.outcome == JobOutcome::Completed)
                    m_prompter.warning(summary.replaced
                                           ? SourceDownloadJob::completionMessage(summary)
                                           : SourceDownloadJob::incompleteMessage());
            });
    connect(m_planRunner, &PlanRunner::uploadEnded, this, [this] { refreshQuota(); });

    connect(&m_panels->source(), &ProgressState::captionChanged, m_plan,
            [this](const QString &caption) {
                m_plan->showProgress(SyncPlan::Step::Download, caption);
            });
    connect(
        &m_panels->target(), &ProgressState::captionChanged, m_plan,
        [this](const QString &caption) { m_plan->showProgress(SyncPlan::Step::Upload, caption); });
    connect(m_plan, &SyncPlan::stateChanged, this, &MainWindow::followSyncPlan);
    connect(m_plan, &SyncPlan::hintChanged, this, &MainWindow::followSyncPlan);

    // Where the desktop has no tray, the plan's state and its cancel stay in the window.
    m_planState = new QLabel(this);
    m_planState->setObjectName(QStringLiteral("_SyncPlanState"));
    m_planCancel = new QToolButton(this);
    m_planCancel->setObjectName(QStringLiteral("_SyncPlanCancel"));
    m_planCancel->setText(SyncTrayView::cancelCaption().trimmed());
    connect(m_planCancel, &QToolButton::clicked, m_plan, &SyncPlan::cancel);
    statusBar()->addPermanentWidget(m_planState);
    statusBar()->addPermanentWidget(m_planCancel);
    m_planState->hide();
    m_planCancel->hide();

    const QList<std::pair<const char *, void (MainWindow::*)()>> commands = {
        {"设置同步计划(&P)...", &MainWindow::openSyncPlanSettings},
        {"设置同步计划", &MainWindow::openSyncPlanSettings},
        {"执行同步计划(&G)", &MainWindow::startSyncPlan},
        {"执行同步计划", &MainWindow::startSyncPlan},
        {"同步记录", &MainWindow::openSyncJournal}};
    for (const auto &[caption, slot] : commands) {
        QAction *action = m_commands.value(QString::fromUtf8(caption));
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, slot);
    }
}

void MainWindow::showOnlyStockDifferences()
{
    // The comparison page's choice "仅显示有库存差异的宝贝", found by name so the plan does not
    // depend on how the page is built; choosing it rebuilds the list.
    if (auto *choice = findChild<QAbstractButton *>(QStringLiteral("_chkstock2"))) {
        if (!choice->isChecked())
            choice->click();
        choice->setFocus();
    }
}

void MainWindow::openSyncPlanSettings()
{
    if (isBusy())
        return;
    // Made on first use and kept, as the plan's other state is.
    if (!m_planDialog)
        m_planDialog = new SyncPlanDialog(m_data.db(), m_prompter, this, &m_data.cipher());
    m_planDialog->setCurrentAccount(m_settings.CurrentAccount);
    m_planDialog->exec();
}

void MainWindow::startSyncPlan()
{
    m_panels->source().clearCancelRequest();
    m_panels->target().clearCancelRequest();
    // The alert settings are read at the start, as the plan's own are.
    if (const QString error = m_planRunner->reloadAlertSettings(); !error.isEmpty())
        m_log->append(error);
    m_plan->start();
}

void MainWindow::followSyncPlan()
{
    const bool active = m_plan->isActive();
    const bool inTray = active && SyncTrayView::isAvailable();
    if (active && m_titleWithoutPlan.isEmpty())
        m_titleWithoutPlan = windowTitle();
    m_commands.value(QStringLiteral("执行同步计划(&G)"))->setEnabled(!active);
    m_commands.value(QStringLiteral("执行同步计划"))->setEnabled(!active);

    if (!active) {
        if (!m_titleWithoutPlan.isEmpty())
            setWindowTitle(m_titleWithoutPlan);
        m_titleWithoutPlan.clear();
        m_planState->hide();
        m_planCancel->hide();
        // Back from the tray: shown and in front.
        show();
        raise();
        activateWindow();
        return;
    }
    if (inTray) {
        // The main window and its taskbar button go; the tray menu brings them back.
        hide();
        return;
    }
    QString hint = m_plan->hint();
    if (const QString results = m_plan->accountResultsText(); !results.isEmpty())
        hint += QStringLiteral("\r\n") + results;
    hint.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    hint.replace(u'\n', QStringLiteral("  "));
    setWindowTitle(m_titleWithoutPlan + QStringLiteral("  [") +
                   SyncPlan::stateText(m_plan->state()) + u']');
    m_planState->setText(hint);
    m_planState->show();
    m_planCancel->show();
}

void MainWindow::openSyncJournal()
{
    if (!m_journal) {
        m_journal = new SyncJournalWindow(m_data.db(), m_prompter, this);
        connect(m_journal, &SyncJournalWindow::undoRequested, this, &MainWindow::undoRun);
    }
    m_journal->reload();
    m_journal->show();
    m_journal->raise();
    m_journal->activateWindow();
}
