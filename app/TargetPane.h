#pragma once

#include <functional>

#include <QWidget>

class AccountChoice;
class ComparisonView;
class DataModule;
class DebugLog;
class FormulaTabView;
class JobPanels;
class ParameterStore;
class PipelineEngine;
class Prompter;
class QCheckBox;
class QComboBox;
class QTabWidget;
class QToolBar;
class QToolButton;
class QuotaBox;
class TargetDataViewerDialog;
struct SessionSettings;
struct WindowCommands;
enum class StockMode;

// The main window's lower pane, the own shop's side: the account row with its commands, the
// mode drop-downs and options, the comparison page, the formulas and the advanced options.
// It compares, downloads the own shop's items and shows the downloaded data; the window
// connects the uploads, the login and the plan to the commands it places.
class TargetPane final : public QWidget
{
    Q_OBJECT

public:
    // What the pane works with; all of it outlives the pane.
    struct Context
    {
        DataModule *data = nullptr;
        SessionSettings *settings = nullptr;
        Prompter *prompter = nullptr;
        ParameterStore *parameters = nullptr;
        JobPanels *panels = nullptr;
        DebugLog *log = nullptr;
        PipelineEngine *engine = nullptr;
        AccountChoice *accountChoice = nullptr;
        const WindowCommands *commands = nullptr;
        std::function<bool()> isBusy;
    };

    explicit TargetPane(Context context, QWidget *parent = nullptr);

    QComboBox *accountCombo() const { return m_users; }
    QComboBox *associationCombo() const { return m_uniqid; }
    QComboBox *stockModeCombo() const { return m_upgradeStock; }
    QuotaBox *quotaBox() const { return m_quotaBox; }
    ComparisonView *comparison() const { return m_comparison; }
    FormulaTabView *formulas() const { return m_formulas; }
    QTabWidget *pages() const { return m_targetTabs; }
    TargetDataViewerDialog *targetDataViewer() const { return m_targetDataViewer; }
    QList<QToolBar *> toolbars() const { return {m_row1, m_row2}; }
    // "执行失败时,跳过错误": the listing and price uploads go past a failed item.
    bool skipsErrors() const;

    // The first show: the first page, the stored modes and options.
    void restoreOptions();
    // The price functions follow the session and the page shown.
    void setSessionCommandsEnabled(bool enabled);

    // Refreshes the remaining-quota box for the current account.
    void refreshQuota();
    void reloadAccountChoices();
    // Starts the download of the own shop's items for the current account.
    void startTargetDownload();
    static QString loginNeededMessage(const QString &account);
    // "查看目标店铺当前用户所有已下载的数据": nothing while a progress panel is visible; the
    // viewer is made on first use and kept.
    void showDownloadedTargetData();

signals:
    // The comparison starts (true) or ends (false) reading its list: the window locks.
    void listLoading(bool loading);
    // "登录时检查 淘宝证书 Appkey  权限" was toggled.
    void appKeyCheckToggled(bool on);

private:
    QToolBar *buildAccountRow();
    QToolBar *buildModeRow();
    QWidget *buildAdvancedPage();
    void bindComparison();
    void chooseAccount(int index);
    void colourModeCombo(QComboBox *combo);
    void applyStockModeLook(StockMode mode);
    void handlePageChanged(int index);
    void applyOtherFunctionState();

    Context m_context;
    QToolBar *m_row1 = nullptr;
    QToolBar *m_row2 = nullptr;
    QComboBox *m_users = nullptr;
    QToolButton *m_otherFunction = nullptr;
    QComboBox *m_uniqid = nullptr;
    QComboBox *m_upgradeStock = nullptr;
    QCheckBox *m_ignoreError = nullptr;
    QuotaBox *m_quotaBox = nullptr;
    QTabWidget *m_targetTabs = nullptr;
    ComparisonView *m_comparison = nullptr;
    FormulaTabView *m_formulas = nullptr;
    QCheckBox *m_noAlias = nullptr;
    QCheckBox *m_noOuterId = nullptr;
    QCheckBox *m_ignoreCheck = nullptr;
    TargetDataViewerDialog *m_targetDataViewer = nullptr;
    bool m_sessionCommands = false;
};
