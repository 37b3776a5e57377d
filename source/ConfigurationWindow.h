#pragma once

#include "source/ItemDetailsFetch.h"
#include "ui/ListExport.h"
#include "ui/ListView.h"

#include <functional>

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QTimer>

class Browser;
class CheckComboBox;
class ConfiguredItemsModel;
class MoveToGroupDialog;
class ProgressPanel;
class Prompter;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeView;
class QUrl;

// The configuration window (TfrmFromDownload) of the configured items of one shop: side 0
// the source shop, side 1 the own shop. Created once and kept; each opening re-reads the
// side, the groups and the list. Check marks are saved by "保存配置"; every other command
// writes at once. Item discovery is not done here: its buttons emit signals.
class ConfigurationWindow final : public QDialog
{
    Q_OBJECT

public:
    // Kinds of the shop list download menu.
    enum ShopList { OnSaleList = 0, WarehouseList = 1 };

    ConfigurationWindow(QSqlDatabase db, Prompter &prompter, QWidget *parent = nullptr);
    ~ConfigurationWindow() override;

    // Sets the side and caption and runs the opening steps; the list loads 500 ms later.
    void prepare(int side, const QString &caption);
    // prepare() and show modally; the result of exec().
    int execFor(int side, const QString &caption);

    int side() const { return m_side; }
    // Side 1: the shop list download needs a logged-in account.
    void setShopListEnabled(bool enabled);

    // Reloads the list with the group, keyword and other-side filters (nothing while busy).
    void reloadList();
    // Refills the group drop-down from the side's groups and the stored selection.
    void reloadGroups();
    // Refreshes the status bar count.
    void updateTotal();

    QStringList checkedGroupNames() const;
    // Text of the "下载条件:" edit, as typed.
    QString downloadCondition() const;
    // The long actions of this window and the shop list download show this panel.
    ProgressPanel *progressPanel() const { return m_panel; }
    bool isBusy() const;

    ConfiguredItemsModel *model() const { return m_model; }
    QTreeView *list() const { return m_list; }
    CheckComboBox *groupBox() const { return m_group; }
    QLineEdit *keywordEdit() const { return m_keyword; }
    QCheckBox *otherSideLacksBox() const { return m_chkObjectConfig; }
    QLabel *statusLabel() const { return m_statusText; }
    // A command of the menus by its caption.
    QAction *command(const QString &caption) const;
    // How item pages are opened; by default the desktop's URL handler.
    void setUrlOpener(std::function<void(const QUrl &)> opener);
    // How item pages are loaded for their titles and codes; by default an embedded browser,
    // created on first use.
    void setPageLoader(ItemDetailsFetch::PageLoader loader);

    // Button handlers, public so that the other windows and tests can drive them.
    void saveChecks();
    void checkAll(bool checked);

signals:
    // "搜索添加宝贝链接(...)": open the add-URL dialog for this side.
    void searchUrlRequested();
    // "下载当前店铺宝贝列表" menu, side 1 only.
    void downloadShopListRequested(int kind);

private:
    void buildLayout();
    QAction *addCommand(QMenu *menu, const QString &caption,
                        void (ConfigurationWindow::*handler)());
    void buildContextMenu();
    void buildGroupMenu(QMenu *menu);
    void buildImportMenu(QMenu *menu);

    QList<qint64> idsOf(const QList<int> &rows) const;
    int focusedRow() const;
    bool warnWithoutFocus(const QString &text);
    QString rowUrl(int row) const;

    void selectAllRows();
    void checkSelected();
    void uncheckSelected();
    void deleteSelected();
    void clearCodes();
    void setCodesEmpty();
    void customCode();
    void generateCodes();
    void copyCodesFromSourceTitles();
    void extractTitleCodes();
    void itemIdAsCode();
    void moveToGroup();
    void openItemPage();
    void copyColumn(int column);
    void exportAll();
    void exportSelected();
    void exportRows(const QList<int> &rows, const ListExport::Command &command);

    void newGroup();
    void renameGroup();
    void deleteGroups();
    void storeGroupSelection();

    void importCodes();
    void saveImportTemplate();
    void codesFromWebPages();

    void sortByColumn(int column);
    void reportDatabaseError(const QString &text);

    QSqlDatabase m_db;
    Prompter &m_prompter;
    int m_side = 0;
    bool m_cancel = false;
    std::function<void(const QUrl &)> m_openUrl;
    ItemDetailsFetch::PageLoader m_pageLoader;
    Browser *m_browser = nullptr;

    QWidget *m_mainPanel = nullptr;
    QToolButton *m_searchUrl = nullptr;
    QWidget *m_pQ = nullptr;
    QAction *m_pQAction = nullptr;
    QLineEdit *m_q = nullptr;
    QToolButton *m_downloadSale = nullptr;
    QAction *m_downloadSaleAction = nullptr;
    QCheckBox *m_select = nullptr;
    CheckComboBox *m_group = nullptr;
    QLineEdit *m_keyword = nullptr;
    QPushButton *m_search = nullptr;
    ListView *m_list = nullptr;
    ConfiguredItemsModel *m_model = nullptr;
    QCheckBox *m_chkObjectConfig = nullptr;
    QLabel *m_statusText = nullptr;
    ProgressPanel *m_panel = nullptr;
    QMenu *m_contextMenu = nullptr;
    MoveToGroupDialog *m_moveDialog = nullptr;
    QHash<QString, QAction *> m_commands;
    QTimer m_timerInit;
};
