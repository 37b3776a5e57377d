#pragma once

#include "ui/ListView.h"

#include <functional>

#include <QColor>
#include <QSqlDatabase>
#include <QWidget>

class ComparisonModel;
class KeywordBar;
struct ComparisonCriteria;
enum class ComparisonDisplay;
enum class StockMode;
class Prompter;
class QAction;
class QIcon;
class QUrl;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeView;

// The comparison page of the target pane: the bar with the display choices and the keyword
// search, the comparison list, its totals and update label, and the list's popup menu. It
// holds the association mode and the stock update mode in force, asks before changing them,
// and turns its controls into criteria for the model.
//
// The main window owns the progress panels and the busy rule, as for the source list: this
// page asks `isBusy` before every refresh and command, and reports a refresh through
// loadingStarted / loadingProgress / loadingFinished. A refresh that fails reports its error
// and still ends with loadingFinished, so the window never stays locked.
class ComparisonView final : public QWidget
{
    Q_OBJECT

public:
    // Fills what the window's other controls decide: the account, the formulas, the
    // uniqueness check options.
    using CriteriaSource = std::function<void(ComparisonCriteria &)>;

    ComparisonView(QSqlDatabase db, Prompter &prompter, std::function<bool()> isBusy,
                   QWidget *parent = nullptr);
    ~ComparisonView() override;

    void setCriteriaSource(CriteriaSource source);
    ComparisonCriteria criteria(const QString &keyword) const;

    static QString loadingCaption();  // "读取数据中..."
    static QString checkingCaption(); // "读取数据中...(检查关联值)"
    // The page's tab caption for a stock update mode.
    static QString tabCaption(StockMode mode);
    // The drop-down colour of an association mode or a stock update mode.
    static QColor modeColour(int index);

    // Rebuilds the list with this keyword. Ignored while busy; asked for during a refresh, it
    // runs once that refresh ends.
    void refresh(const QString &keyword);
    // With the trimmed keyword of the field (the page's own commands).
    void refreshWithKeyword();
    // Without keyword ("刷新", logins, downloads, start-up).
    void reload();
    // Empties the list (a login starts).
    void clearList();
    QString keyword() const;

    // Start-up: the stored modes and "不显示不是唯一关联值的宝贝"; the secondary drop-downs
    // back to their first entry.
    void restoreOptions(int mode, StockMode stockMode, bool uniqueOnly);
    int mode() const { return m_mode; }
    StockMode stockMode() const { return m_stockMode; }
    // A choice of the association mode or the stock update mode drop-down: asks, stores and
    // refreshes. False when nothing changed (busy, same mode, No, or a store error): the
    // caller puts its drop-down back to mode() / stockMode().
    bool changeMode(int mode);
    bool changeStockMode(StockMode mode);

    ComparisonDisplay display() const;
    // Chooses a display as a click on its choice does (the list is rebuilt unless it is the
    // one shown), and puts the focus on that choice.
    void chooseDisplay(ComparisonDisplay display);

    // The popup menu's commands.
    void selectAll();
    void checkAll();
    void uncheckAll();
    void checkSelected();
    void uncheckSelected();
    void deleteSelected();
    void clearAccountRows();
    // Copies a column of the selected lines (-1: their item page addresses).
    void copyColumn(int column);
    void exportAll();
    void exportSelected();
    // Opens the focused line's item page; nothing without a focused line.
    void openItemPage();

    // Item page addresses: the market host with scheme (AppConfig::Key::MarketHost).
    void setMarketHost(const QString &host) { m_marketHost = host; }
    // How an item page is opened; tests record instead of starting a browser.
    void setUrlOpener(std::function<void(const QUrl &)> opener);
    // The line marks: grey for an ordinary item, orange for a distribution item.
    static QIcon markIcon(bool distribution);

    ComparisonModel *model() const { return m_model; }
    QTreeView *list() const { return m_list; }
    QMenu *contextMenu() const { return m_menu; }
    // The popup menu's entries of the two tools, which the main window enables and connects.
    QAction *statisticsCommand() const { return m_statisticsCommand; }
    QAction *uniquenessCommand() const { return m_uniquenessCommand; }
    QLabel *totalsLabel() const { return m_totals; }
    QLabel *updateLabel() const { return m_update; }

signals:
    // "查看目标店铺当前用户所有已下载的数据" in the popup menu's "高级功能".
    void downloadedDataRequested();
    void loadingStarted(const QString &caption);
    void loadingProgress(const QString &caption);
    void loadingFinished();
    // The display choice changed (the formula tab follows whether a custom list is used).
    void displayChanged(ComparisonDisplay display);
    // The stock update mode in force changed (the tab's caption and colour follow).
    void stockModeChanged(StockMode mode);
    // After clearing the account's rows: the remaining API allowance is shown again.
    void quotaRefreshRequested();

private:
    void buildBar();
    void buildList();
    void buildTotalsBar();
    void buildContextMenu();
    void applyDisplayChoice();
    void applyStockModeLook();
    bool busy() const;
    void showContextMenu(const QPoint &position);
    void sortByHeader(int column);

    QSqlDatabase m_db;
    Prompter &m_prompter;
    std::function<bool()> m_isBusy;
    CriteriaSource m_criteriaSource;
    ComparisonModel *m_model = nullptr;

    int m_mode = 0;
    StockMode m_stockMode;

    QWidget *m_bar = nullptr;
    QButtonGroup *m_displays = nullptr;
    QComboBox *m_showPrice = nullptr;
    QComboBox *m_showDigit = nullptr;
    QCheckBox *m_uniqueOnly = nullptr;
    KeywordBar *m_keywordBar = nullptr;
    ListView *m_list = nullptr;
    QLabel *m_totals = nullptr;
    QLabel *m_update = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_statisticsCommand = nullptr;
    QAction *m_uniquenessCommand = nullptr;
    QString m_marketHost;
    std::function<void(const QUrl &)> m_openUrl;

    bool m_loading = false;
    bool m_reloadPending = false;
    QString m_pendingKeyword;
};
