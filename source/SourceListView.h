#pragma once

#include "source/SourceListQuery.h"
#include "ui/ListView.h"

#include <functional>

#include <QSqlDatabase>
#include <QWidget>

class Prompter;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeView;
class KeywordBar;
class QUrl;
class SourceListModel;

// The first tab of the source pane: the downloaded source SKUs with the filter bar, the
// keyword search, the totals bar with the time of the last download, and the list's context
// menu (select all, copy, export, item page, delete, clear).
//
// The main window owns the progress panels and the busy rule. This widget asks `isBusy`
// before every load and write and does nothing while it answers true; it reports a load
// through loadingStarted / loadingProgress / loadingFinished (or loadFailed, after which the
// panel stays until the user cancels and the main window calls reload()).
class SourceListView final : public QWidget
{
    Q_OBJECT

public:
    // `marketHost` is the item page host with scheme (AppConfig::Key::MarketHost).
    SourceListView(QSqlDatabase db, Prompter &prompter, QString marketHost,
                   std::function<bool()> isBusy, QWidget *parent = nullptr);
    ~SourceListView() override;

    // Caption of the toolbar button and of the view menu item for a shown or hidden list.
    static QString toggleCaption(bool listShown);
    static QString loadingCaption();

    bool isListShown() const;
    // Shows the list (and loads it with the trimmed keyword) or hides it (and shows the
    // totals). Does nothing while busy or when already in that state.
    void setListShown(bool shown);
    // "显示源宝贝列表" / "隐藏源宝贝列表".
    void toggleList();
    // Loads the list with the filter bar's state and this keyword. Does nothing while busy.
    void loadList(const QString &keyword);
    // "刷新" and the Cancel of the reading panel: the list without keyword.
    void reload();
    // After a source download: reloads a shown list, or shows the totals of a hidden one.
    void refresh();
    // The counts line and the update label, without loading the list.
    void showTotals();

    void deleteSelected();
    void clearAll();
    void selectAll();
    // Copies one list column of the selected rows; -1 copies the item page URLs.
    void copyColumn(int column);
    void exportAll();
    void exportSelected();
    void openItemPage();

    // The height of the pane when the list is hidden: the totals bar plus 5 pixels.
    int collapsedHeight() const;
    // The pane height while the list is shown.
    static constexpr int kExpandedHeight = 319;

    // The item page of a row's item ID.
    QUrl itemPageUrl(const QString &itemId) const;
    // Opens URLs; the system's handler by default (tests replace it).
    void setUrlOpener(std::function<void(const QUrl &)> opener);

    SourceListModel *model() const { return m_model; }
    QTreeView *list() const { return m_list; }
    // The context menu; the main window appends the entries of the tools.
    QMenu *contextMenu() const { return m_menu; }
    QLabel *totalsLabel() const { return m_totals; }
    QLabel *updateLabel() const { return m_update; }

signals:
    void listShownChanged(bool shown);
    // The reading panel: show it with `caption` and lock the window.
    void loadingStarted(const QString &caption);
    void loadingProgress(const QString &caption);
    // Hide the reading panel and unlock the window.
    void loadingFinished();
    // The query failed and the error was reported: the panel stays until cancelled.
    void loadFailed(const QString &error);

private:
    void buildFilterBar();
    void buildList();
    void buildTotalsBar();
    void buildContextMenu();
    bool busy() const;
    SourceListQuery::Criteria criteria(const QString &keyword) const;
    void showContextMenu(const QPoint &position);
    void sortByHeader(int column);

    QSqlDatabase m_db;
    Prompter &m_prompter;
    QString m_marketHost;
    std::function<bool()> m_isBusy;
    std::function<void(const QUrl &)> m_openUrl;

    SourceListModel *m_model = nullptr;
    QWidget *m_filterBar = nullptr;
    QButtonGroup *m_filters = nullptr;
    KeywordBar *m_keywordBar = nullptr;
    ListView *m_list = nullptr;
    QWidget *m_totalsBar = nullptr;
    QLabel *m_totals = nullptr;
    QLabel *m_update = nullptr;
    QMenu *m_menu = nullptr;
    bool m_shown = false;
    bool m_loading = false;
    bool m_reloadPending = false;
    QString m_pendingKeyword;
};
