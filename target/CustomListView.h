#pragma once

#include "target/CustomListImport.h"
#include "target/CustomListModel.h"
#include "ui/ListView.h"

#include <functional>

#include <QSqlDatabase>
#include <QWidget>

class DebugLog;
class ProgressState;
class Prompter;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTabWidget;
class QTreeView;

// What the custom list tabs need from the main window.
struct CustomListContext
{
    QSqlDatabase db;
    Prompter &prompter;
    ProgressState &panel;                    // the source area's progress panel
    std::function<bool()> isBusy;            // either progress panel visible
    std::function<QString()> currentAccount; // the text of the account selector
    DebugLog *log = nullptr;                 // may be null
};

// One custom list tab: its top bar (filled by the subclass), the list, the footer and the
// context menu with the commands both lists share (select all, copy, edit a cell, export,
// delete, empty, refresh), and the import and template commands of the top bar.
class CustomListView : public QWidget
{
    Q_OBJECT

public:
    ~CustomListView() override;

    // Adds the price and the stock tab to the source area's tabs; selecting a tab loads its
    // list without keyword.
    static void addTabs(QTabWidget *tabs, const CustomListContext &context);

    CustomListImport::List listKind() const { return m_kind; }
    CustomListModel *model() const { return m_model; }
    QTreeView *list() const { return m_list; }
    QMenu *contextMenu() const { return m_menu; }
    QLabel *footer() const { return m_footer; }

    // Loads the list with the top bar's filters. Does nothing while busy.
    void loadList(const QString &keyword);
    // "刷新(&F)" and selecting the tab: the list without keyword.
    void reload();

    void importFile();
    void saveTemplate();
    void editCell(int column);
    void deleteSelected();
    void emptyTable();
    void exportList();
    // Copies one column of the selected rows.
    void copyColumn(int column);

protected:
    CustomListView(const CustomListContext &context, CustomListImport::List kind,
                   CustomListModel *model, const QString &listName, QWidget *parent);

    // Reads the rows for `keyword` with the subclass's filters.
    virtual bool readRows(const QString &keyword, QString *error,
                          const CustomListModel::Progress &progress) = 0;
    // The keyword the tab reloads with after a change.
    virtual QString keywordText() const = 0;
    // The import options of the top bar.
    virtual CustomListImport::Options importOptions() const = 0;

    bool busy() const;
    // The top bar's layout, for the subclass to fill.
    QHBoxLayout *topBar() const { return m_topBar; }
    // A "下载导入格式模版" link for the top bar.
    QLabel *templateLink(const QString &objectName);
    // Adds the "复制文本" items: caption and list column.
    void addCopyItems(const QList<std::pair<QString, int>> &items);

    CustomListContext m_context;

private:
    void buildMenu();
    void updateFooter();

    CustomListImport::List m_kind;
    CustomListModel *m_model;
    QHBoxLayout *m_topBar = nullptr;
    ListView *m_list = nullptr;
    QLabel *m_footer = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_copyMenu = nullptr;
    bool m_loading = false;
};
