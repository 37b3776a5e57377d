/*
 * Builds the main window and connects its commands to the services it owns. The constructor
 * creates the shared stores, job panels, debug log and pipeline engine and applies the stored
 * credentials to the session settings. It then builds the menus, the source toolbar, a vertical
 * splitter with the source pane above the TargetPane, and the floating progress panels, and binds
 * each group of commands. TargetPane, WindowUploads and SyncPlanPresenter each get a context of
 * pointers into this window's members. The login flow and its two browsers are created only on
 * first use. Startup loads and tips run from single-shot timers after the first show, and the
 * layout is read from and written to the settings file in the data folder.
 */
#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "api/DebugLog.h"
#include "api/HttpGet.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "app/AppKeyDialog.h"
#include "app/BrowserVersion.h"
#include "app/ServiceCommands.h"
#include "app/SyncPlanPresenter.h"
#include "app/TargetPane.h"
#include "app/TipsFile.h"
#include "app/WelcomePanel.h"
#include "app/WindowUploads.h"
#include "session/CredentialStore.h"
#include "session/DataModule.h"
#include "session/Prompter.h"
#include "session/ReadBatch.h"
#include "session/SessionSetup.h"
#include "source/ConfigurationWindow.h"
#include "source/ItemDiscovery.h"
#include "source/SourceDownloadJob.h"
#include "source/SourceListView.h"
#include "source/WebEngineBrowser.h"
#include "store/ParameterStore.h"
#include "target/AccountChoice.h"
#include "target/AccountListDialog.h"
#include "target/ComparisonView.h"
#include "target/CustomListView.h"
#include "target/LoginFlow.h"
#include "target/LoginPanelView.h"
#include "target/ShopAccounts.h"
#include "target/StoredSessionKey.h"
#include "tools/SourceTargetStatsDialog.h"
#include "tools/UniquenessCheckDialog.h"
#include "ui/MarqueeLabel.h"
#include "ui/ProgressPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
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
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QColor kWindowBackground(213, 211, 211);

// Where the layout lives in the data folder's settings file.
const QString kGeometryKey = QStringLiteral("layout/mainWindow");
const QString kSourceHeightKey = QStringLiteral("layout/sourcePaneHeight");
const QString kSourceColumnsKey = QStringLiteral("layout/sourceListColumns");
// A remembered source pane lower than this would show no list row at all.
constexpr int kMinExpandedHeight = 120;

} // namespace

// Members initialise in declaration order: m_engine takes m_panels and m_log, so both must be
// declared before it; the stores share the DataModule's database and cipher.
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
    // The engine reads its timing from the config only here, once, at construction.
    m_engine->setTiming(Timing::fromConfig(m_data.config()));
    m_settings.ProductTitle = QStringLiteral("Quillon淘宝店铺库存同步助手");
    m_settings.VersionText = QStringLiteral(STOCKSYNC_VERSION);
    // ExeDir keeps a trailing slash, so a file name can be appended directly.
    m_settings.ExeDir = QCoreApplication::applicationDirPath() + u'/';
    // Kept with the user's data: the program's own folder may be a system one.
    m_settings.TipsFile = QDir(m_data.dataDir()).filePath(QStringLiteral("FerrowTips.txt"));
    setWindowTitle(SessionSetup::windowCaption(m_settings.ProductTitle, m_settings.VersionText));

    // Stored credentials and the container URL go into the session settings before any pane is
    // built, so the settings are already filled when the panes below are created.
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
    // m_comparison belongs to the target pane, so it exists only after buildTargetPane.
    m_comparison = m_targetPane->comparison();
    m_splitter->addWidget(m_sourcePane);
    m_splitter->addWidget(m_targetPane);
    // Only the target pane takes extra height when the window grows.
    m_splitter->setStretchFactor(1, 1);
    // The default expanded height; restoreLayout may replace it with a remembered one of at least
    // kMinExpandedHeight.
    m_expandedSourceHeight = SourceListView::kExpandedHeight;
    // Only drags made while the list is shown are remembered; dragging the collapsed pane leaves
    // the expanded height alone.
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
    // A plain placeholder until login() replaces it with a LoginPanelView and deletes it.
    m_browserPanel = new QWidget(central);
    m_browserPanel->setObjectName(QStringLiteral("_PanelWebBrowser1"));
    m_browserPanel->hide();

    buildStatusBar();
    // applyColours styles the source toolbar and the target pane's toolbars, so it must follow
    // buildSourceToolbar and buildTargetPane; restoreLayout likewise needs m_sourceList from
    // buildSourcePane.
    applyColours();
    bindPanel(m_panels->source(), m_panel1, m_sourcePane);
    bindPanel(m_panels->target(), m_panel2, m_targetPane);
    bindDebugLog();
    bindSourceList();
    bindTools();
    restoreLayout();
    // Side 0 opens the supplier (source) configuration and side 1 the own shop's (target); each
    // menu item and its toolbar button share a handler.
    const std::pair<QAction *, int> configurationCommands[] = {{m_commands.sourceConfigMenu, 0},
                                                               {m_commands.sourceConfigButton, 0},
                                                               {m_commands.targetConfigMenu, 1},
                                                               {m_commands.targetConfigButton, 1}};
    for (const auto &[open, side] : configurationCommands) {
        open->setEnabled(true);
        // `side = side` copies the structured binding into the lambda, because C++17 lambdas
        // cannot capture structured bindings directly.
        connect(open, &QAction::triggered, this, [this, side = side] { openConfiguration(side); });
    }
    for (QAction *download : {m_commands.sourceDownloadMenu, m_commands.sourceDownloadButton})
        connect(download, &QAction::triggered, this, &MainWindow::startSourceDownload);
    // The toolbar button is enabled by a login, with the other session commands; the menu
    // item stays available and says what is missing.
    for (QAction *targetDownload : {m_commands.targetDownloadButton, m_commands.targetDownloadMenu})
        connect(targetDownload, &QAction::triggered, this, &MainWindow::startTargetDownload);
    m_commands.targetDownloadMenu->setEnabled(true);
    for (QAction *open : {m_commands.accountsButton, m_commands.accountsMenu}) {
        open->setEnabled(true);
        connect(open, &QAction::triggered, this, &MainWindow::openAccountAdmin);
    }
    // The menu command works before any login; the toolbar button waits for one.
    m_commands.sourceDownloadMenu->setEnabled(true);
    bindLoginCommands();
    bindSyncPlan();
    bindUploadCommands();

    // Starts this same executable with the argument "demo" as a detached process; startDemo calls
    // it and warns when it returns false.
    m_startDemo = [] {
        return QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                       {QStringLiteral("demo")});
    };
    // A new folder says where to begin, in the empty comparison list.
    m_welcome = new WelcomePanel(m_comparison->list()->viewport());
    // The welcome panel sits on the comparison list's viewport and sends its four requests to the
    // same handlers as the menus.
    connect(m_welcome, &WelcomePanel::demoRequested, this, &MainWindow::startDemo);
    connect(m_welcome, &WelcomePanel::appKeyRequested, this, &MainWindow::openCredentialDialog);
    connect(m_welcome, &WelcomePanel::accountRequested, this, &MainWindow::openAccountAdmin);
    connect(m_welcome, &WelcomePanel::supplierItemsRequested, this,
            [this] { openConfiguration(0); });
    // follow is called again after the configuration, account and credential dialogs, each of
    // which can change what the database holds.
    m_welcome->follow(m_data.db());

    auto *debugShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), this, nullptr,
                                        nullptr, Qt::ApplicationShortcut);
    connect(debugShortcut, &QShortcut::activated, this, &MainWindow::toggleDebugLog);

    // Only the first showEvent starts these timers: the startup loads run 200 ms later and the
    // tips 1000 ms later.
    m_startupTimer.setSingleShot(true);
    m_startupTimer.setInterval(200);
    connect(&m_startupTimer, &QTimer::timeout, this, &MainWindow::runStartupLoads);
    m_tipsTimer.setSingleShot(true);
    m_tipsTimer.setInterval(1000);
    connect(&m_tipsTimer, &QTimer::timeout, this, &MainWindow::showTips);
}

MainWindow::~MainWindow() = default;

QAction *MainWindow::command(const QString &caption) const
{
    return m_commands.byCaption(caption);
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(m_commands.runPlanMenu);
    file->addAction(m_commands.planSettingsMenu);
    file->addSeparator();
    // Some actions in these menus are connected here; the rest are connected in the bind* methods,
    // for example the upload actions in bindUploadCommands.
    connect(m_commands.credentials, &QAction::triggered, this, &MainWindow::openCredentialDialog);
    file->addAction(m_commands.credentials);
    file->addSeparator();
    connect(m_commands.exit, &QAction::triggered, this, &MainWindow::askExit);
    file->addAction(m_commands.exit);

    QMenu *view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
    view->addAction(m_commands.sourceListMenu);

    QMenu *operations = menuBar()->addMenu(QStringLiteral("操作(&O)"));
    operations->addAction(m_commands.accountsMenu);
    operations->addSeparator();
    operations->addAction(m_commands.sourceConfigMenu);
    operations->addAction(m_commands.sourceDownloadMenu);
    operations->addSeparator();
    operations->addAction(m_commands.targetConfigMenu);
    operations->addAction(m_commands.targetDownloadMenu);
    operations->addAction(m_commands.stockUploadMenu);
    operations->addSeparator();
    operations->addAction(m_commands.journal);

    QMenu *tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    tools->addAction(m_commands.statisticsMenu);
    tools->addAction(m_commands.uniquenessMenu);
    // Tries each calculator in turn and stops at the first that starts; if none starts, nothing is
    // reported.
    connect(m_commands.calculator, &QAction::triggered, this, [] {
        for (const char *program : {"gnome-calculator", "kcalc", "galculator", "xcalc"}) {
            if (QProcess::startDetached(QString::fromLatin1(program), {}))
                return;
        }
    });
    tools->addAction(m_commands.calculator);
    tools->addSeparator();
    connect(m_commands.optimiseDatabase, &QAction::triggered, this, &MainWindow::optimiseDatabase);
    tools->addAction(m_commands.optimiseDatabase);
    connect(m_commands.checkDatabaseDriver, &QAction::triggered, this,
            &MainWindow::checkDatabaseDriver);
    tools->addAction(m_commands.checkDatabaseDriver);

    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    connect(m_commands.onlineHelp, &QAction::triggered, this, [this] {
        // The help page is the configured web site with /helpFerrow appended.
        openWebPage(m_data.config().value(AppConfig::Key::WebSite) + QStringLiteral("/helpFerrow"));
    });
    help->addAction(m_commands.onlineHelp);
    connect(m_commands.webSite, &QAction::triggered, this,
            [this] { openWebPage(m_data.config().value(AppConfig::Key::WebSite)); });
    help->addAction(m_commands.webSite);
    connect(m_commands.upgradeMenu, &QAction::triggered, this, &MainWindow::onlineUpgrade);
    help->addAction(m_commands.upgradeMenu);
    help->addSeparator();
    // Hands a mailto: address built from the configured support e-mail to the desktop's mail
    // handler.
    connect(m_commands.feedback, &QAction::triggered, this, [this] {
        openWebPage(QStringLiteral("mailto:") +
                    m_data.config().value(AppConfig::Key::SupportEmail));
    });
    help->addAction(m_commands.feedback);
    connect(m_commands.about, &QAction::triggered, this, &MainWindow::showAbout);
    help->addAction(m_commands.about);
}

void MainWindow::buildSourceToolbar()
{
    m_sourceToolbar = addToolBar(QStringLiteral("源"));
    m_sourceToolbar->setObjectName(QStringLiteral("_SourceToolbar"));
    m_sourceToolbar->setMovable(false);
    m_sourceToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_sourceToolbar->addAction(m_commands.sourceListButton);
    m_sourceToolbar->addAction(m_commands.sourceConfigButton);
    m_sourceToolbar->addAction(m_commands.sourceDownloadButton);
    m_sourceToolbar->addAction(m_commands.sourceRefresh);

    // InstantPopup opens the menu on press; the button has no action of its own.
    auto *checks = new QToolButton(m_sourceToolbar);
    checks->setText(QStringLiteral("简易排查工具"));
    checks->setPopupMode(QToolButton::InstantPopup);
    auto *checksMenu = new QMenu(checks);
    checksMenu->addAction(m_commands.statisticsButton);
    checksMenu->addAction(m_commands.uniquenessButton);
    checksMenu->addAction(m_commands.targetDataMenu);
    checks->setMenu(checksMenu);
    m_sourceToolbar->addWidget(checks);

    connect(m_commands.upgradeButton, &QAction::triggered, this, &MainWindow::onlineUpgrade);
    m_sourceToolbar->addAction(m_commands.upgradeButton);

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

    // The busy callback lets the list refuse work while a job panel is busy.
    m_sourceList = new SourceListView(
        m_data.db(), m_prompter, m_data.config().value(AppConfig::Key::MarketHost),
        [this] { return isBusy(); }, m_sourceTabs);
    m_sourceTabs->addTab(m_sourceList, QStringLiteral(" 源:宝贝列表(对方的店铺)"));
    // The account callback reads m_targetPane, which is built after this pane, so it must not run
    // before buildTargetPane has returned.
    CustomListView::addTabs(
        m_sourceTabs,
        {m_data.db(), m_prompter, m_panels->source(), [this] { return isBusy(); },
         [this] { return m_targetPane->accountCombo()->currentText(); }, m_log.get()});
    layout->addWidget(m_sourceTabs);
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
    // Shows the full marquee text in a message box; with an empty marquee the click does nothing.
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
    for (QToolBar *bar : m_targetPane->toolbars())
        bar->setStyleSheet(buttons);
}

void MainWindow::restoreViewOptions()
{
    // Puts the browser panel behind its siblings and resets both tab widgets to their first page,
    // with the source list collapsed.
    m_browserPanel->lower();
    m_sourceTabs->setCurrentIndex(0);
    m_targetPane->pages()->setCurrentIndex(0);
    setSourceListShown(false);

    m_targetPane->restoreOptions();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Later shows, for example after a minimise, skip restoring options and restarting the timers.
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
    // After the first login m_browserPanel is a LoginPanelView that centres itself; before that,
    // the placeholder is centred in the central widget.
    if (auto *panel = qobject_cast<LoginPanelView *>(m_browserPanel))
        panel->centre();
    else if (m_browserPanel && centralWidget()) {
        const QRect area = centralWidget()->rect();
        m_browserPanel->move(area.center() - m_browserPanel->rect().center());
    }
}

void MainWindow::runStartupLoads()
{
    // A shown list loads its rows; a collapsed one loads only its totals.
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
    for (QAction *toggle : {m_commands.sourceListButton, m_commands.sourceListMenu}) {
        toggle->setEnabled(true);
        // Clears any pending cancel request on the source panel before toggling the list.
        connect(toggle, &QAction::triggered, this, [this] {
            m_panels->source().clearCancelRequest();
            m_sourceList->toggleList();
        });
    }
    connect(m_commands.sourceRefresh, &QAction::triggered, m_sourceList, &SourceListView::reload);
    connect(m_sourceList, &SourceListView::listShownChanged, this, &MainWindow::setSourceListShown);
    connect(m_sourceList, &SourceListView::loadingStarted, this, [this](const QString &caption) {
        lockForListLoad(true);
        m_panels->source().show(caption);
        // Lets the panel and the disabled widgets paint before the load continues, while clicks
        // and key presses wait in the queue.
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
    // The toolbar caption comes from SourceListView; the menu text is set separately so it keeps
    // its &V mnemonic.
    m_commands.sourceListButton->setText(caption);
    m_commands.sourceListMenu->setText(shown ? QStringLiteral("隐藏源宝贝表列表(&V)")
                                             : QStringLiteral("显示源宝贝表列表(&V)"));
    m_commands.sourceRefresh->setEnabled(shown);
    // Collapsed height = tab bar hint + collapsed list height + 5, e.g. 24 + 30 + 5 = 59;
    // expanded, it is the remembered height.
    const int paneHeight =
        shown ? m_expandedSourceHeight
              : m_sourceTabs->tabBar()->sizeHint().height() + m_sourceList->collapsedHeight() + 5;
    // The cap keeps a collapsed pane from being dragged taller. The lower pane gets whatever
    // height is left, but at least 100.
    m_sourceTabs->setMaximumHeight(shown ? QWIDGETSIZE_MAX : paneHeight);
    // Sizes that add up to the splitter's height are taken as they are, not scaled.
    m_splitter->setSizes({paneHeight, std::max(m_splitter->height() - paneHeight, 100)});
}

void MainWindow::lockForListLoad(bool locked)
{
    // Only the tab pages and toolbars are disabled; the menus stay usable during a list load.
    m_sourceTabs->setEnabled(!locked);
    m_targetPane->pages()->setEnabled(!locked);
    m_sourceToolbar->setEnabled(!locked);
    for (QToolBar *bar : m_targetPane->toolbars())
        bar->setEnabled(!locked);
}

void MainWindow::openConfiguration(int side)
{
    if (isBusy())
        return;
    // Created on first use and then reused; the ItemDiscovery is a child of the configuration
    // window, so both are deleted together.
    if (!m_configuration) {
        m_configuration = new ConfigurationWindow(m_data.db(), m_prompter, this);
        auto *discovery = new ItemDiscovery(*m_configuration, m_data.db(), m_data.config(),
                                            m_settings, *m_log, m_prompter, m_configuration);
        discovery->setQuotaRefresher([this] { refreshQuota(); });
    }
    // side 0 clears the source panel's pending cancel request; any other side opens the target
    // page.
    if (side == 0) {
        m_panels->source().clearCancelRequest();
        m_configuration->execFor(0, QStringLiteral("配置源下载源(对方店铺)"));
    } else {
        // The shop's own lists need a logged-in account.
        m_configuration->setShopListEnabled(!m_settings.SessionKey.isEmpty());
        m_configuration->execFor(1, QStringLiteral("配置目标下载源(我的店铺)"));
    }
    // Runs whether the dialog was accepted or not.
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
    // The local tips file is shown at once. TipsRefresh gets the service URL and the same file
    // path; it is created only outside sandbox runs and kept in a member so it outlives this call.
    const Tips tips = TipsFile::read(m_settings.TipsFile);
    // A sandbox run asks nothing beyond this machine.
    if (!SessionSetup::isSandboxRun(m_data.config()))
        m_tipsRefresh = std::make_unique<TipsRefresh>(
            m_settings.ServiceBaseUrl + QStringLiteral("FerrowTIPS.asp"), m_settings.TipsFile);
    // A file with an empty caption leaves the marquee as it was.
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
    sourceMenu->addAction(m_commands.statisticsButton);
    sourceMenu->addAction(m_commands.uniquenessButton);
    // Six actions, three per tool, each enabled and connected to a member function: the menu item,
    // the toolbar or popup entry, and the comparison list's own command.
    const std::pair<QAction *, void (MainWindow::*)()> tools[] = {
        {m_commands.statisticsMenu, &MainWindow::openStatistics},
        {m_commands.statisticsButton, &MainWindow::openStatistics},
        {m_comparison->statisticsCommand(), &MainWindow::openStatistics},
        {m_commands.uniquenessMenu, &MainWindow::openUniquenessCheck},
        {m_commands.uniquenessButton, &MainWindow::openUniquenessCheck},
        {m_comparison->uniquenessCommand(), &MainWindow::openUniquenessCheck},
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
    // Created once and then reused; each opening refreshes it with the target pane's current
    // association index and account name.
    if (!m_statistics)
        m_statistics = new SourceTargetStatsDialog(
            m_data.db(), m_prompter, m_data.config().value(AppConfig::Key::MarketHost), this);
    m_statistics->refresh(m_targetPane->associationCombo()->currentIndex(),
                          m_targetPane->accountCombo()->currentText());
    m_statistics->exec();
}

void MainWindow::openUniquenessCheck()
{
    if (isBusy())
        return;
    if (!m_uniquenessCheck)
        m_uniquenessCheck = new UniquenessCheckDialog(m_data.db(), m_prompter, this);
    m_uniquenessCheck->refresh(m_targetPane->associationCombo()->currentIndex(),
                               m_targetPane->accountCombo()->currentText());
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
    // Panel state drives the floating panel: shown over `area` or hidden. The panel's Cancel
    // button is fed back into the state.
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

// Busy panels give Busy without creating a job; otherwise the engine's own start result is
// returned.
PipelineEngine::StartResult MainWindow::launchSourceDownload()
{
    if (isBusy())
        return PipelineEngine::StartResult::Busy;
    SourceDownloadJob::Hooks hooks;
    hooks.ended = [this](const SourceDownloadSummary &) {
        handleSourceDownloadEnded();
    };
    auto job =
        std::make_unique<SourceDownloadJob>(m_data.db(), m_prompter, m_log.get(), std::move(hooks));
    // The read batch size is taken from the config for each new job.
    job->setReadBatch(ReadBatch::fromConfig(m_data.config()));
    return m_engine->start(std::move(job));
}

// Also connected to the plan presenter's sourceDownloadEnded, so plan runs refresh the list, quota
// and comparison in the same way.
void MainWindow::handleSourceDownloadEnded()
{
    m_sourceList->refresh();
    refreshQuota();
    m_comparison->reload();
}

void MainWindow::refreshQuota()
{
    m_targetPane->refreshQuota();
}

void MainWindow::reloadAccountChoices()
{
    m_targetPane->reloadAccountChoices();
}

void MainWindow::startTargetDownload()
{
    m_targetPane->startTargetDownload();
}

// Forwards to TargetPane's static message.
QString MainWindow::loginNeededMessage(const QString &account)
{
    return TargetPane::loginNeededMessage(account);
}

void MainWindow::showDownloadedTargetData()
{
    m_targetPane->showDownloadedTargetData();
}

void MainWindow::openAccountAdmin()
{
    if (isBusy())
        return;
    // Created once and reused; account choices are reloaded after every close, whether accepted or
    // not.
    if (!m_accountDialog)
        m_accountDialog = new AccountListDialog(*m_accounts, m_prompter, this);
    m_accountDialog->exec();
    reloadAccountChoices();
    m_welcome->follow(m_data.db());
}

void MainWindow::openCredentialDialog()
{
    if (isBusy())
        return;
    if (!m_appKeyDialog) {
        m_appKeyDialog = new AppKeyDialog(*m_credentials, m_data.config(), m_settings, m_prompter,
                                          HttpGet::lookupFetch(), this);
    }
    // The dialog is reused, so the stored row is read again before each showing to discard edits
    // from a cancelled earlier run.
    m_appKeyDialog->reload();
    m_appKeyDialog->exec();
    // The container URL is applied again after the dialog closes, whether OK or Cancel was
    // pressed.
    SessionSetup::applyContainerUrl(m_data.config(), m_settings);
    m_welcome->follow(m_data.db());
}

void MainWindow::showAbout()
{
    // A stack object, destroyed when exec returns.
    AboutBox about(m_settings.VersionText, this);
    about.exec();
}

void MainWindow::askExit()
{
    // A true answer means the user confirmed, and close() then triggers closeEvent, which saves
    // the layout.
    if (m_prompter.question(Prompter::defaultCaption(), QStringLiteral("是否要退出软件?")))
        close();
}

void MainWindow::restoreLayout()
{
    // A missing height reads as 0 and, like any value below 120, keeps the default; column widths
    // are restored only when some were saved.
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
    // A missing or rejected geometry falls back to the screen's full work area, maximised.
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
    // A shown list saves the splitter's current top size, a collapsed one the remembered height;
    // either is raised to at least 120, so a saved 80 becomes 120 and restoreLayout accepts it.
    const int height =
        m_sourceList->isListShown() ? m_splitter->sizes().constFirst() : m_expandedSourceHeight;
    settings.setValue(kSourceHeightKey, std::max(height, kMinExpandedHeight));
    settings.setValue(kSourceColumnsKey, m_sourceList->list()->header()->saveState());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveLayout();
    event->accept();
    // quit ends the event loop even if other top-level windows are still open.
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
    // The launcher starts the given program detached; the call returns whether the application
    // should quit afterwards.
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

void MainWindow::bindLoginCommands()
{
    // Logs in or out the account the target pane's combo currently names.
    connect(m_commands.login, &QAction::triggered, this,
            [this] { login().loginCommand(m_targetPane->accountCombo()->currentText()); });
    connect(m_commands.shortAuthorisation, &QAction::triggered, this,
            [this] { login().shortAuthorisation(); });
    m_commands.login->setEnabled(true);
    // Called before any login, with m_login still null, so every session command starts disabled
    // and the caption reads login.
    applyLoginState();
}

LoginFlow &MainWindow::login()
{
    // The browsers and the login flow are built only here, once; later calls return the same flow.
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
    // Passes on the app-key check flag that the target pane may have set before the flow existed.
    m_login->setAppKeyCheck(m_appKeyCheck);
    m_sessionKeeper = std::make_unique<StoredSessionKey>(m_data.db(), m_data.cipher());
    m_login->setSessionKeeper(m_sessionKeeper.get());
    // The new panel is parented to the central widget and the placeholder deleted, so from here on
    // resizeEvent finds a LoginPanelView.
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
    // With no login flow yet, every session command and the price command stay disabled.
    const bool session = m_login && m_login->sessionCommandsEnabled();
    // The commands a session enables; the price command follows the short authorisation.
    for (QAction *command : {m_commands.stockUploadMenu, m_commands.shortAuthorisation,
                             m_commands.stockUploadButton, m_commands.sourceDownloadButton,
                             m_commands.targetDownloadButton, m_commands.list, m_commands.delist})
        command->setEnabled(session);
    m_commands.priceUpload->setEnabled(m_login && m_login->priceCommandEnabled());
    m_targetPane->setSessionCommandsEnabled(session);
    const bool loggedIn = m_login && m_login->isLoggedIn();
    m_commands.login->setText(loggedIn ? QStringLiteral("注销登录") : QStringLiteral("登录"));
    // The account combo stays enabled until a login flow exists; after that the flow decides.
    m_targetPane->accountCombo()->setEnabled(!m_login || m_login->accountChoiceEnabled());
}

// bindSyncPlan must have run first: planActive and the undo connections below use m_planPresenter.
void MainWindow::bindUploadCommands()
{
    WindowUploads::Context context;
    context.data = &m_data;
    context.settings = &m_settings;
    context.prompter = &m_prompter;
    context.log = m_log.get();
    context.engine = m_engine.get();
    context.panels = m_panels.get();
    // The comparison page's own model: the downloaded-data viewer's list bears the same
    // object name, so a lookup by name could find the wrong list.
    context.shownList = [this] {
        return m_comparison->model();
    };
    context.skipErrors = [this] {
        return m_targetPane->skipsErrors();
    };
    context.planActive = [this] {
        return m_planPresenter->isActive();
    };
    context.window = this;
    m_uploads = new WindowUploads(std::move(context), this);
    connect(m_uploads, &WindowUploads::runEnded, this, &MainWindow::refreshQuota);
    connect(m_uploads, &WindowUploads::undoEnded, m_planPresenter,
            &SyncPlanPresenter::reloadJournal);
    connect(m_planPresenter, &SyncPlanPresenter::undoRequested, m_uploads, &WindowUploads::undoRun);
    using Action = WindowUploads::Action;
    const std::pair<QAction *, Action> commands[] = {{m_commands.stockUploadButton, Action::Stock},
                                                     {m_commands.stockUploadMenu, Action::Stock},
                                                     {m_commands.priceUpload, Action::Price},
                                                     {m_commands.list, Action::List},
                                                     {m_commands.delist, Action::Delist}};
    // Each lambda copies its own Action, so every command starts the matching upload kind.
    for (const auto &[command, action] : commands) {
        connect(command, &QAction::triggered, m_uploads,
                [this, action = action] { m_uploads->start(action); });
    }
}

void MainWindow::bindSyncPlan()
{
    SyncPlanPresenter::Context context;
    context.window = this;
    context.data = &m_data;
    context.settings = &m_settings;
    context.prompter = &m_prompter;
    context.log = m_log.get();
    context.engine = m_engine.get();
    context.panels = m_panels.get();
    context.commands = &m_commands;
    context.comparison = m_comparison;
    context.isBusy = [this] {
        return isBusy();
    };
    // Both the source download end and the upload end feed back into this window's refresh
    // methods.
    m_planPresenter = new SyncPlanPresenter(std::move(context), this);
    connect(m_planPresenter, &SyncPlanPresenter::sourceDownloadEnded, this,
            &MainWindow::handleSourceDownloadEnded);
    connect(m_planPresenter, &SyncPlanPresenter::uploadEnded, this, &MainWindow::refreshQuota);
}

TargetPane *MainWindow::buildTargetPane()
{
    TargetPane::Context context;
    context.data = &m_data;
    context.settings = &m_settings;
    context.prompter = &m_prompter;
    context.parameters = m_parameters.get();
    context.panels = m_panels.get();
    context.log = m_log.get();
    context.engine = m_engine.get();
    context.accountChoice = m_accountChoice.get();
    context.commands = &m_commands;
    context.isBusy = [this] {
        return isBusy();
    };
    auto *pane = new TargetPane(std::move(context), this);
    connect(pane, &TargetPane::listLoading, this, &MainWindow::lockForListLoad);
    // The flag is stored so that a login flow created later still receives it in login(); an
    // existing flow is updated at once.
    connect(pane, &TargetPane::appKeyCheckToggled, this, [this](bool on) {
        m_appKeyCheck = on;
        if (m_login)
            m_login->setAppKeyCheck(on);
    });
    return pane;
}
