#pragma once

#include "api/PipelineEngine.h"
#include "app/SyncPlanPresenter.h"
#include "app/TargetPane.h"
#include "app/WindowCommands.h"
#include "session/SessionSettings.h"

#include <functional>
#include <optional>
#include <tuple>

#include <QHash>
#include <QMainWindow>
#include <QTimer>

class AccountChoice;
class AccountListDialog;
class AppKeyDialog;
class ComparisonView;
class ConfigurationWindow;
class FormulaTabView;
enum class StockMode;
class SourceListView;
class SourceTargetStatsDialog;
class UniquenessCheckDialog;
class TargetDataViewerDialog;
class DebugLog;
class JobPanels;
class PipelineEngine;
class ProgressState;
class CredentialStore;
class DataModule;
class MarqueeLabel;
class ParameterStore;
class ProgressPanel;
class Prompter;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QuotaBox;
struct RunSummary;
class TipsRefresh;
class QTabWidget;
class QToolBar;
class QToolButton;
class ShopAccounts;
class StoredSessionKey;
class LoginFlow;
class ComparisonModel;
class ComparisonUploadRows;
class SyncJournalWindow;
class SyncPlan;
class SyncPlanDialog;
class SyncTrayView;
class WebEngineBrowser;
class WelcomePanel;
class WindowUploads;
class SyncPlanPresenter;
class TargetPane;

// The main window: menus, the two toolbars, the source and target panes, the progress
// panels, the debug log and the status bar. Commands are named actions; a command whose
// feature is not there yet is present and disabled.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(DataModule &data, SessionSettings &settings, Prompter &prompter,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window's commands by name.
    const WindowCommands &commands() const { return m_commands; }
    // A command by the caption it was made with, for tests and scripts that press what the
    // user sees (WindowCommands::byCaption).
    QAction *command(const QString &caption) const;
    ProgressPanel *sourcePanel() const { return m_panel1; }
    ProgressPanel *targetPanel() const { return m_panel2; }
    QPlainTextEdit *debugLog() const { return m_debug; }
    QuotaBox *quotaBox() const { return m_targetPane->quotaBox(); }
    QComboBox *associationCombo() const { return m_targetPane->associationCombo(); }
    QComboBox *stockModeCombo() const { return m_targetPane->stockModeCombo(); }
    QComboBox *accountCombo() const { return m_targetPane->accountCombo(); }
    MarqueeLabel *tipsMarquee() const { return m_marquee; }

    // Nothing starts while a progress panel is visible.
    bool isBusy() const;
    JobPanels &panels() { return *m_panels; }
    DebugLog &log() { return *m_log; }
    PipelineEngine &engine() { return *m_engine; }
    // Starts the source download (menu and toolbar command, and the sync plan).
    void startSourceDownload();
    // The scheduled sync plan, its tray icon (null until made) and the journal window (null
    // until first opened).
    SyncPlan &syncPlan() { return m_planPresenter->plan(); }
    SyncTrayView *syncTray() const { return m_planPresenter->tray(); }
    SyncJournalWindow *journalWindow() const { return m_planPresenter->journal(); }
    // The plan's state line in the status bar and its cancel button, shown where the desktop
    // has no tray.
    QLabel *syncPlanStateLabel() const { return m_planPresenter->stateLabel(); }
    QToolButton *syncPlanCancelButton() const { return m_planPresenter->cancelButton(); }
    // Starts the download of the own shop's items for the current account (toolbar command
    // and menu item).
    void startTargetDownload();
    // What the target download says when an account is chosen but not logged in.
    static QString loginNeededMessage(const QString &account);
    SourceListView *sourceList() const { return m_sourceList; }
    ComparisonView *comparisonView() const { return m_comparison; }
    // "查看目标店铺当前用户所有已下载的数据": nothing while a progress panel is visible; the
    // viewer is made on first use and kept.
    void showDownloadedTargetData();
    TargetDataViewerDialog *targetDataViewer() const { return m_targetPane->targetDataViewer(); }
    FormulaTabView *formulaTab() const { return m_targetPane->formulas(); }
    QTabWidget *targetPages() const { return m_targetPane->pages(); }
    // Opens the configuration window of the source (0) or own (1) shop.
    void openConfiguration(int side);
    void toggleDebugLog();
    // The statistics and the uniqueness check, for the current mode and account; made at their
    // first use and kept. Nothing opens while a job runs.
    void openStatistics();
    void openUniquenessCheck();
    // Refreshes the remaining-quota box for the current account.
    void refreshQuota();
    // The shop account list; ignored while a job runs. The account choices follow it.
    void openAccountAdmin();
    void reloadAccountChoices();
    // The login and authorisation over the embedded browsers, made at its first use.
    LoginFlow &login();
    // The first start's welcome in the empty comparison list (hidden once the folder has
    // data), and what its demo button runs: by default `stocksync demo` as a program of its
    // own; true when it started.
    WelcomePanel *welcomePanel() const { return m_welcome; }
    void setDemoStarter(std::function<bool()> start) { m_startDemo = std::move(start); }
    // Shows the window where and as large as it was when last closed (maximised the first
    // time), with the source list's columns and height as they were.
    void showWithSavedLayout();
    // Writes the window's geometry, the source pane's height and the list columns to the
    // data folder's settings file (also done on close).
    void saveLayout() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMenus();
    void buildSourceToolbar();
    QWidget *buildSourcePane();
    TargetPane *buildTargetPane();
    void buildStatusBar();
    void applyColours();
    void restoreViewOptions();
    void runStartupLoads();
    void showTips();

    void openCredentialDialog();
    void showAbout();
    void startDemo();
    void askExit();
    void optimiseDatabase();
    void checkDatabaseDriver();
    void onlineUpgrade();
    void openWebPage(const QString &url);
    void bindPanel(ProgressState &state, ProgressPanel *panel, QWidget *area);
    void bindDebugLog();
    void handleSourceDownloadEnded();
    void bindSourceList();
    void setSourceListShown(bool shown);
    void lockForListLoad(bool locked);
    void restoreLayout();
    void bindLoginCommands();
    void applyLoginState();
    void bindTools();
    PipelineEngine::StartResult launchSourceDownload();
    void bindUploadCommands();
    void bindSyncPlan();

    DataModule &m_data;
    SessionSettings &m_settings;
    Prompter &m_prompter;
    std::unique_ptr<ParameterStore> m_parameters;
    std::unique_ptr<CredentialStore> m_credentials;
    std::unique_ptr<JobPanels> m_panels;
    std::unique_ptr<DebugLog> m_log;
    std::unique_ptr<PipelineEngine> m_engine;
    std::unique_ptr<ShopAccounts> m_accounts;
    std::unique_ptr<AccountChoice> m_accountChoice;
    std::unique_ptr<StoredSessionKey> m_sessionKeeper; // made with the login flow
    AccountListDialog *m_accountDialog = nullptr;
    AppKeyDialog *m_appKeyDialog = nullptr;
    ConfigurationWindow *m_configuration = nullptr;
    SourceTargetStatsDialog *m_statistics = nullptr;
    UniquenessCheckDialog *m_uniquenessCheck = nullptr;
    SourceListView *m_sourceList = nullptr;

    WebEngineBrowser *m_hiddenBrowser = nullptr;
    WebEngineBrowser *m_visibleBrowser = nullptr;
    LoginFlow *m_login = nullptr;
    bool m_appKeyCheck = false;

    WindowCommands m_commands{this};
    // The uploads and the plan, made with the window.
    WindowUploads *m_uploads = nullptr;
    SyncPlanPresenter *m_planPresenter = nullptr;
    QToolBar *m_sourceToolbar = nullptr;
    QToolBar *m_hiddenToolbar = nullptr;
    QWidget *m_sourcePane = nullptr;
    TargetPane *m_targetPane = nullptr;
    QSplitter *m_splitter = nullptr;
    QTabWidget *m_sourceTabs = nullptr;
    ComparisonView *m_comparison = nullptr; // the target pane's
    WelcomePanel *m_welcome = nullptr;
    std::function<bool()> m_startDemo;
    ProgressPanel *m_panel1 = nullptr;
    ProgressPanel *m_panel2 = nullptr;
    QWidget *m_browserPanel = nullptr;
    QPlainTextEdit *m_debug = nullptr;
    QLabel *m_versionPane = nullptr;
    MarqueeLabel *m_marquee = nullptr;
    std::unique_ptr<TipsRefresh> m_tipsRefresh;
    QTimer m_startupTimer;
    QTimer m_tipsTimer;
    bool m_shownOnce = false;
    // Height of the source pane while its list is shown; the user may drag it.
    int m_expandedSourceHeight = 0;
};
