#pragma once

#include "ui/ListView.h"

#include <functional>

#include <QDialog>
#include <QSqlDatabase>

class Prompter;
class ProgressPanel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeView;
class QUrl;
class TargetDataViewer;

// "目标店铺(我的店铺)已下载数据": the own shop's downloaded rows of the current account,
// unpaired, with search, the first-200-rows limit, copy, export, item pages and delete. It
// has its own cancel flag: the main window's jobs and this list never share one.
class TargetDataViewerDialog final : public QDialog
{
    Q_OBJECT

public:
    // `accounts` gives the current account text when the list loads; `marketHost` the item
    // page host with scheme (AppConfig::Key::MarketHost).
    TargetDataViewerDialog(QSqlDatabase db, Prompter &prompter, std::function<QString()> accounts,
                           QString marketHost, QWidget *parent = nullptr);
    ~TargetDataViewerDialog() override;

    // Loads the list with the keyword in the edit ("刷新", "搜索", the 200-row box, showing).
    void loadList();
    void cancelLoading();
    void copyColumn(int column); // -1: item page addresses
    void deleteSelected();
    void exportAll();
    void exportSelected();
    void openItemPage();
    void selectAll();

    void setUrlOpener(std::function<void(const QUrl &)> opener);

    TargetDataViewer *model() const { return m_model; }
    QTreeView *list() const { return m_list; }
    QMenu *contextMenu() const { return m_menu; }
    QLabel *totalsLabel() const { return m_totals; }
    QCheckBox *first200Box() const { return m_first200; }
    QCheckBox *fieldSearchBox() const { return m_fieldSearch; }
    QComboBox *fieldChoice() const { return m_fields; }
    QLineEdit *keywordEdit() const { return m_keyword; }
    ProgressPanel *progressPanel() const { return m_panel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildToolbar();
    void buildSearchPanel();
    void buildList();
    void buildContextMenu();
    void updateTotals();

    QSqlDatabase m_db;
    Prompter &m_prompter;
    std::function<QString()> m_accounts;
    QString m_marketHost;
    std::function<void(const QUrl &)> m_openUrl;
    TargetDataViewer *m_model;
    QCheckBox *m_first200 = nullptr;
    QCheckBox *m_fieldSearch = nullptr;
    QComboBox *m_fields = nullptr;
    QLineEdit *m_keyword = nullptr;
    ListView *m_list = nullptr;
    QLabel *m_totals = nullptr;
    QMenu *m_menu = nullptr;
    ProgressPanel *m_panel = nullptr;
    bool m_cancel = false;
};
