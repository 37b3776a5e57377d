/*
 * A modal dialog that lists the configured items of one of two sides (0 or 1) from the database
 * and lets the user filter them, check and uncheck them, and run commands on the selected rows.
 * prepare() fixes the side, shows or hides the commands that belong to that side and clears the
 * model. It then starts a 500 ms single-shot timer whose reloadList() fills ConfiguredItemsModel
 * from one ConfiguredItems query. Most data-changing menu commands run under a FolderWrite lock
 * taken in addCommand. A visible ProgressPanel marks the window busy, with the main panel
 * disabled. Import runs synchronously and lets events through only for Cancel, while the web-page
 * fetch runs asynchronously and carries its own lock until it finishes.
 */
#include "source/ConfigurationWindow.h"

#include "session/FolderWrite.h"
#include "session/Prompter.h"
#include "source/ConfiguredItems.h"
#include "source/ConfiguredItemsModel.h"
#include "source/MerchantCodeImport.h"
#include "source/MoveToGroupDialog.h"
#include "source/TitleCode.h"
#include "source/WebEngineBrowser.h"
#include "store/TextHelpers.h"
#include "ui/CheckComboBox.h"
#include "ui/ListClipboard.h"
#include "ui/ProgressPanel.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Wraps group names, codes and command names in double quotes inside prompt messages.
const QString kQuote = u"\""_s;

QString codeFileFilter()
{
    return u"文本文件或csv 文件(*.txt;*.csv) (*.csv *.txt)"_s;
}

// The button is text only and opens its menu on any click (InstantPopup), not just from a
// drop-down arrow. parent owns the button; the menu keeps whatever owner the caller gave it.
QToolButton *menuButton(const QString &caption, QMenu *menu, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

// Pages open through ListClipboard::openWebPage unless setUrlOpener replaces m_openUrl. The
// widgets exist after construction, but no data is read until prepare() starts the timer.
ConfigurationWindow::ConfigurationWindow(QSqlDatabase db, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_prompter(prompter)
    , m_openUrl([](const QUrl &url) { ListClipboard::openWebPage(url); })
{
    WindowPlacement::centreOnShow(this);
    setObjectName(u"TfrmFromDownload"_s);
    setWindowTitle(u"配置下载源"_s);
    setModal(true);
    setSizeGripEnabled(true);
    resize(1000, 600);
    buildLayout();

    // The delay lets the dialog appear before the first load. reloadList() stops the timer, so a
    // search made before it fires does not trigger a second load.
    m_timerInit.setSingleShot(true);
    m_timerInit.setInterval(500);
    connect(&m_timerInit, &QTimer::timeout, this, &ConfigurationWindow::reloadList);
}

ConfigurationWindow::~ConfigurationWindow() = default;

// Each action is registered under its exact caption, and command() later finds it by that text. A
// reused caption replaces the earlier entry in m_commands, so captions must stay unique and must
// match the strings prepare() looks up.
QAction *ConfigurationWindow::addCommand(QMenu *menu, const QString &caption,
                                         void (ConfigurationWindow::*handler)())
{
    QAction *action = menu->addAction(caption);
    // Commands that change the data hold the folder's lock while they run; the import takes
    // it itself once its questions are answered.
    const bool writes = handler != &ConfigurationWindow::selectAllRows &&
                        handler != &ConfigurationWindow::exportSelected &&
                        handler != &ConfigurationWindow::exportAll &&
                        handler != &ConfigurationWindow::openItemPage &&
                        handler != &ConfigurationWindow::saveImportTemplate &&
                        handler != &ConfigurationWindow::importCodes;
    if (!writes) {
        connect(action, &QAction::triggered, this, handler);
    } else {
        connect(action, &QAction::triggered, this, [this, handler, caption] {
            // The lock lives only for this if statement and is released as soon as the handler
            // returns. Work the handler leaves running afterwards is not covered by it. If the
            // lock is refused, the handler never runs.
            if (const WriteLock lock = FolderWrite::begin(m_db, caption, m_prompter); lock.isHeld())
                (this->*handler)();
        });
    }
    m_commands.insert(caption, action);
    return action;
}

void ConfigurationWindow::buildLayout()
{
    // Every control except the progress panel sits in m_mainPanel. Disabling m_mainPanel therefore
    // blocks input while the panel's Cancel button stays usable.
    m_mainPanel = new QWidget(this);

    // Toolbar.
    auto *toolbar = new QToolBar(m_mainPanel);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_searchUrl = new QToolButton(toolbar);
    m_searchUrl->setObjectName(u"_SearchURL"_s);
    m_searchUrl->setText(u"搜索添加宝贝链接(源店铺)"_s);
    // The window only emits searchUrlRequested; the search and add itself happens in whatever is
    // connected to the signal.
    connect(m_searchUrl, &QToolButton::clicked, this, &ConfigurationWindow::searchUrlRequested);
    toolbar->addWidget(m_searchUrl);

    auto *groupMenu = new QMenu(this);
    buildGroupMenu(groupMenu);
    toolbar->addWidget(menuButton(u"分组管理"_s, groupMenu, toolbar));

    m_contextMenu = new QMenu(this);
    buildContextMenu();
    toolbar->addWidget(menuButton(u"其他功能"_s, m_contextMenu, toolbar));

    // The label and line edit go onto the toolbar as one widget. The action returned by addWidget
    // is kept so prepare() can hide the whole condition field for side 0.
    m_pQ = new QWidget(toolbar);
    m_pQ->setObjectName(u"_pQ"_s);
    auto *qLayout = new QHBoxLayout(m_pQ);
    qLayout->setContentsMargins(6, 0, 0, 0);
    qLayout->addWidget(new QLabel(u"下载条件:"_s, m_pQ));
    m_q = new QLineEdit(m_pQ);
    m_q->setObjectName(u"_q"_s);
    m_q->setMaxLength(120);
    qLayout->addWidget(m_q);
    m_pQAction = toolbar->addWidget(m_pQ);

    auto *saleMenu = new QMenu(this);
    // The array is indexed by kind, so OnSaleList and WarehouseList must be 0 and 1 in this order.
    // Each action only emits downloadShopListRequested with its kind.
    const QString saleCaptions[] = {u"下载当前店铺销售中的列表(&S)"_s,
                                    u"下载当前店铺仓库中的列表(&K)"_s};
    for (int kind : {OnSaleList, WarehouseList}) {
        QAction *action = saleMenu->addAction(saleCaptions[kind]);
        m_commands.insert(saleCaptions[kind], action);
        connect(action, &QAction::triggered, this,
                [this, kind] { emit downloadShopListRequested(kind); });
    }
    m_downloadSale = menuButton(u"下载当前店铺宝贝列表"_s, saleMenu, toolbar);
    m_downloadSale->setObjectName(u"_DownloadSale"_s);
    m_downloadSaleAction = toolbar->addWidget(m_downloadSale);

    auto *importMenu = new QMenu(this);
    buildImportMenu(importMenu);
    QToolButton *import = menuButton(u"主商家编码管理"_s, importMenu, toolbar);
    import->setObjectName(u"_Import"_s);
    toolbar->addWidget(import);

    // Filter bar.
    m_select = new QCheckBox(u"宝贝列表(全部勾选/不勾选)"_s, m_mainPanel);
    m_select->setObjectName(u"_Select"_s);
    // clicked delivers the new check state, which checkAll() applies to every row of the model.
    connect(m_select, &QCheckBox::clicked, this, &ConfigurationWindow::checkAll);
    m_group = new CheckComboBox(m_mainPanel);
    m_group->setObjectName(u"_Group"_s);
    // Every change to the checked groups is written to the database at once. The list is not
    // reloaded until Search, Enter or another reload runs.
    connect(m_group, &CheckComboBox::checkedNamesChanged, this,
            &ConfigurationWindow::storeGroupSelection);
    m_keyword = new QLineEdit(m_mainPanel);
    m_keyword->setObjectName(u"_Keyword"_s);
    // Enter in the keyword field and the Search button both run the same full reload with the
    // current group, keyword and other-side filters.
    connect(m_keyword, &QLineEdit::returnPressed, this, &ConfigurationWindow::reloadList);
    m_search = new QPushButton(u"搜索"_s, m_mainPanel);
    m_search->setObjectName(u"_Search"_s);
    m_search->setAutoDefault(false);
    connect(m_search, &QPushButton::clicked, this, &ConfigurationWindow::reloadList);
    auto *filterBar = new QHBoxLayout;
    filterBar->addWidget(m_select);
    filterBar->addSpacing(12);
    filterBar->addWidget(new QLabel(u"筛选:  组:"_s, m_mainPanel));
    filterBar->addWidget(m_group);
    filterBar->addWidget(new QLabel(u"关键字:"_s, m_mainPanel));
    filterBar->addWidget(m_keyword, 1);
    filterBar->addWidget(m_search);

    // The list.
    m_model = new ConfiguredItemsModel(this);
    m_list = new ListView(m_mainPanel);
    m_list->setObjectName(u"_RzListView"_s);
    m_list->setModel(m_model);
    m_list->header()->setSectionsClickable(true);
    // The model supplies both the column count and each column's width, so the view stays in step
    // with the model's column layout.
    for (int column = 0; column < ConfiguredItemsModel::ColumnCount; ++column)
        m_list->setColumnWidth(column, ConfiguredItemsModel::columnWidth(column));
    // The right-click menu on the list is the same m_contextMenu object that the "其他功能" toolbar
    // button opens, so both places show the same actions.
    connect(m_list, &QTreeView::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_contextMenu->popup(m_list->viewport()->mapToGlobal(pos));
    });
    // A header click goes through sortByColumn(), which drives the model's own sort and then
    // updates the header's indicator.
    connect(m_list->header(), &QHeaderView::sectionClicked, this,
            &ConfigurationWindow::sortByColumn);

    // Bottom bar.
    m_chkObjectConfig = new QCheckBox(m_mainPanel);
    m_chkObjectConfig->setObjectName(u"chkObjectConfig"_s);
    // Toggling the other-side filter reloads at once, unlike the group box.
    connect(m_chkObjectConfig, &QCheckBox::clicked, this, &ConfigurationWindow::reloadList);
    auto *save = new QPushButton(u"保存配置"_s, m_mainPanel);
    save->setObjectName(u"_StartDownload"_s);
    save->setAutoDefault(false);
    // Only this button writes the check marks to the database; checking rows in the model alone is
    // not saved.
    connect(save, &QPushButton::clicked, this, &ConfigurationWindow::saveChecks);
    auto *close = new QPushButton(u"取消"_s, m_mainPanel);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &ConfigurationWindow::reject);
    auto *bottomBar = new QHBoxLayout;
    bottomBar->addWidget(m_chkObjectConfig);
    bottomBar->addStretch();
    bottomBar->addWidget(save);
    bottomBar->addWidget(close);

    auto *status = new QStatusBar(m_mainPanel);
    status->setSizeGripEnabled(false);
    m_statusText = new QLabel(status);
    status->addWidget(m_statusText, 1);

    auto *panelLayout = new QVBoxLayout(m_mainPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(toolbar);
    panelLayout->addLayout(filterBar);
    panelLayout->addWidget(m_list, 1);
    panelLayout->addLayout(bottomBar);
    panelLayout->addWidget(status);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(m_mainPanel);

    // The panel's parent is the dialog, not m_mainPanel, so it stays enabled when the main panel
    // is disabled. Whether it is visible is what isBusy() reports.
    m_panel = new ProgressPanel(this);
    m_panel->setObjectName(u"_ProcessPanel"_s);
    m_panel->setCaption(u"读取数据中..."_s);
    // m_cancel is only polled by the import's progress callback. The web fetch connects its own
    // cancel slot instead.
    connect(m_panel, &ProgressPanel::cancelClicked, this, [this] { m_cancel = true; });
}

// Row commands, copy actions and exports share this single menu. The captions given here are also
// the keys that prepare() and command() use.
void ConfigurationWindow::buildContextMenu()
{
    QMenu *menu = m_contextMenu;
    addCommand(menu, u"全选(&A)"_s, &ConfigurationWindow::selectAllRows);
    addCommand(menu, u"选中-勾选 "_s, &ConfigurationWindow::checkSelected);
    addCommand(menu, u"选中-取消勾选"_s, &ConfigurationWindow::uncheckSelected);
    menu->addSeparator();
    addCommand(menu, u"删除选中项(&D)"_s, &ConfigurationWindow::deleteSelected);
    addCommand(menu, u"清除商家编码"_s, &ConfigurationWindow::clearCodes);
    addCommand(menu, u"选中商家编码设为空"_s, &ConfigurationWindow::setCodesEmpty);
    menu->addSeparator();

    QMenu *copy = menu->addMenu(u"复制文本"_s);
    const QString copyCaptions[] = {u"复制商家编码"_s, u"复制宝贝数字ID"_s, u"复制宝贝名称"_s,
                                    u"复制宝贝链接地址(URL)"_s};
    // The loop index is passed straight to copyColumn() as a model column. The four captions
    // therefore have to follow the order of the model's first four columns.
    for (int column = 0; column < 4; ++column) {
        QAction *action = copy->addAction(copyCaptions[column]);
        m_commands.insert(copyCaptions[column], action);
        connect(action, &QAction::triggered, this, [this, column] { copyColumn(column); });
    }
    QMenu *exportMenu = menu->addMenu(u"导出(&E)"_s);
    addCommand(exportMenu, u"选中项另存为..."_s, &ConfigurationWindow::exportSelected);
    addCommand(exportMenu, u"导出列表数据(&E)..."_s, &ConfigurationWindow::exportAll);
    menu->addSeparator();

    addCommand(menu, u"移动到组..."_s, &ConfigurationWindow::moveToGroup);
    addCommand(menu, u"自定义商家编码"_s, &ConfigurationWindow::customCode);
    addCommand(menu, u"选中项-批量生成主商家编码"_s, &ConfigurationWindow::generateCodes);
    addCommand(menu, u"选中项-与源标题关联生成自定义商家编码"_s,
               &ConfigurationWindow::copyCodesFromSourceTitles);
    addCommand(menu, u"选中项-自动截取标题中商家编码(推荐)(&W)"_s,
               &ConfigurationWindow::extractTitleCodes);
    addCommand(menu, u"选中项-将宝贝数字ID设为主商家编码"_s, &ConfigurationWindow::itemIdAsCode);
    menu->addSeparator();
    addCommand(menu, u"打开所选项网页地址(&T)"_s, &ConfigurationWindow::openItemPage);
}

void ConfigurationWindow::buildGroupMenu(QMenu *menu)
{
    addCommand(menu, u"新建分组"_s, &ConfigurationWindow::newGroup);
    addCommand(menu, u"修改组名"_s, &ConfigurationWindow::renameGroup);
    addCommand(menu, u"删除分组"_s, &ConfigurationWindow::deleteGroups);
}

void ConfigurationWindow::buildImportMenu(QMenu *menu)
{
    addCommand(menu, u"从文件导入商家编码(&I)..."_s, &ConfigurationWindow::importCodes);
    addCommand(menu, u"下载导入模版"_s, &ConfigurationWindow::saveImportTemplate);
    addCommand(menu, u"从网页获取宝贝商家编码(性能较慢)..."_s,
               &ConfigurationWindow::codesFromWebPages);
}

// prepare() calls methods on the returned action without a check, so every caption it looks up
// must have been registered by addCommand or one of the build loops.
QAction *ConfigurationWindow::command(const QString &caption) const
{
    return m_commands.value(caption);
}

void ConfigurationWindow::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_openUrl = std::move(opener);
}

// If no loader is set, codesFromWebPages() creates a WebEngineBrowser and keeps a loader for it
// the first time it runs.
void ConfigurationWindow::setPageLoader(ItemDetailsFetch::PageLoader loader)
{
    m_pageLoader = std::move(loader);
}

// Only the toolbar button is disabled. Its menu actions are still reachable through command().
void ConfigurationWindow::setShopListEnabled(bool enabled)
{
    m_downloadSale->setEnabled(enabled);
}

// Reload, import and web fetch all show the panel while they run and hide it when done. A shown
// panel means one of them is in progress, and the guarded entry points return early.
bool ConfigurationWindow::isBusy() const
{
    return !m_panel->isHidden();
}

QStringList ConfigurationWindow::checkedGroupNames() const
{
    return m_group->checkedNames();
}

QString ConfigurationWindow::downloadCondition() const
{
    return m_q->text();
}

// ---- Opening and loading -------------------------------------------------------------------

void ConfigurationWindow::prepare(int side, const QString &caption)
{
    // Any value other than 1 is treated as side 0. m_side is set first because every
    // ConfiguredItems built below uses it.
    m_side = side == 1 ? 1 : 0;
    setWindowTitle(caption.isEmpty() ? u"配置下载源"_s : caption);
    m_panel->hide();
    m_chkObjectConfig->setChecked(false);

    const bool target = m_side == 1;
    m_searchUrl->setText(target ? u"搜索添加宝贝链接(目标店铺)"_s : u"搜索添加宝贝链接(源店铺)"_s);
    m_chkObjectConfig->setText(target
                                   ? u"显示[配置源下载源]没有的宝贝-以主商家编码关联判断"_s
                                   : u"显示[配置目标店铺下载源]没有的宝贝-以主商家编码关联判断"_s);
    // Three commands depend on the side. Clearing codes and copying codes from source titles exist
    // only for side 1, and generating codes exists only for side 0.
    command(u"选中商家编码设为空"_s)->setVisible(target);
    command(u"选中项-与源标题关联生成自定义商家编码"_s)->setVisible(target);
    command(u"选中项-批量生成主商家编码"_s)->setVisible(!target);
    // Widgets on a toolbar are shown and hidden through their actions.
    m_downloadSaleAction->setVisible(target);
    m_pQAction->setVisible(target);

    // The old rows are dropped and the new side is set before the first load, so the wrong side's
    // data is never shown while the timer waits.
    m_model->clear();
    m_model->setSide(m_side);
    reloadGroups();
    updateTotal();
    m_keyword->clear();
    // The list is filled 500 ms later by reloadList(), normally after exec() has shown the window.
    m_timerInit.start();
}

// prepare() must run before exec() so that the side, captions and groups are in place while the
// dialog is open.
int ConfigurationWindow::execFor(int side, const QString &caption)
{
    prepare(side, caption);
    return exec();
}

// The group names are set first, so the selection stored in the database is applied to the fresh
// list of names.
void ConfigurationWindow::reloadGroups()
{
    QStringList names;
    for (const ItemGroup &group : ConfiguredItems(m_db, m_side).groups())
        names.append(group.name);
    m_group->setNames(names);
    ConfiguredItems items(m_db, m_side);
    m_group->setCheckedNames(items.groupSelection());
    if (!items.lastError().isEmpty())
        reportDatabaseError(items.lastError());
}

// Stores the checked group names for the current side, so the next prepare() restores the same
// filter.
void ConfigurationWindow::storeGroupSelection()
{
    ConfiguredItems items(m_db, m_side);
    if (!items.setGroupSelection(m_group->checkedNames()))
        reportDatabaseError(items.lastError());
}

void ConfigurationWindow::updateTotal()
{
    // total counts all items of the side in the database, while rowCount() counts only the
    // filtered rows. For example, 120 items with a keyword that matches 30 shows 120 and 30.
    const int total = ConfiguredItems(m_db, m_side).total();
    m_statusText->setText(u" 共 "_s + QString::number(total) + u" 项  ,  当前显示"_s +
                          QString::number(m_model->rowCount()) + u" 项"_s);
}

void ConfigurationWindow::reloadList()
{
    // Returns silently while the panel is shown. Callers that reload after long work, such as the
    // import and the web fetch, hide the panel first so this reload runs.
    if (isBusy())
        return;
    m_timerInit.stop();
    m_mainPanel->setEnabled(false);
    m_panel->setCaption(u"读取数据中..."_s);
    m_panel->showOver(m_list);
    // The query below blocks without processing events, so the panel is repainted now or it would
    // not appear before the load.
    m_panel->repaint();
    m_model->clear();

    ConfiguredItems items(m_db, m_side);
    ConfiguredItems::Filter filter;
    filter.groupNames = m_group->checkedNames();
    filter.keyword = m_keyword->text();
    filter.otherSideLacks = m_chkObjectConfig->isChecked();
    // One query fills the model at once, so the load needs no event processing per row.
    m_model->setItems(items.load(filter));

    updateTotal();
    m_panel->hide();
    m_mainPanel->setEnabled(true);
    // The error is reported only after the panel is hidden and the main panel re-enabled, so the
    // message box never sits over a locked window.
    if (!items.lastError().isEmpty())
        reportDatabaseError(items.lastError());
}

void ConfigurationWindow::reportDatabaseError(const QString &text)
{
    m_prompter.error(text);
}

// ---- Rows ------------------------------------------------------------------------------------

QList<qint64> ConfigurationWindow::idsOf(const QList<int> &rows) const
{
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (int row : rows)
        ids.append(m_model->uniqid(row));
    return ids;
}

// Returns -1 when the view has no current index, for example after the model was cleared.
int ConfigurationWindow::focusedRow() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Returns true when the caller should stop. It tests the current index, not the selection, and
// moves focus back to the list so the user can pick a row.
bool ConfigurationWindow::warnWithoutFocus(const QString &text)
{
    if (focusedRow() >= 0)
        return false;
    m_prompter.warning(text);
    m_list->setFocus();
    return true;
}

QString ConfigurationWindow::rowUrl(int row) const
{
    return m_model->text(row, ConfiguredItemsModel::DetailUrl);
}

// ---- Check marks -----------------------------------------------------------------------------

void ConfigurationWindow::saveChecks()
{
    if (isBusy())
        return;
    const WriteLock lock = FolderWrite::begin(m_db, u"保存配置下载源"_s, m_prompter);
    if (!lock.isHeld())
        return;
    ConfiguredItems items(m_db, m_side);
    if (!items.saveChecks(m_model->checkMarks())) {
        reportDatabaseError(items.lastError());
        return;
    }
    m_prompter.information(u"保存配置下载源完成,请确认"_s);
}

// Does nothing while busy. The box is set explicitly so that a direct call keeps it in step with
// the rows.
void ConfigurationWindow::checkAll(bool checked)
{
    if (isBusy())
        return;
    m_select->setChecked(checked);
    m_model->setAllChecked(checked);
}

void ConfigurationWindow::selectAllRows()
{
    m_list->selectAll();
}

// Only the model's check marks change; they reach the database through saveChecks().
void ConfigurationWindow::checkSelected()
{
    m_model->setChecked(m_list->selectedRows(), true);
}

void ConfigurationWindow::uncheckSelected()
{
    m_model->setChecked(m_list->selectedRows(), false);
}

void ConfigurationWindow::sortByColumn(int column)
{
    // The order is taken before sortToggled() runs, and that order is the one the header indicator
    // shows.
    const Qt::SortOrder order = m_model->nextSortOrder();
    m_model->sortToggled(column);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(column, order);
}

// ---- Commands on selected rows -----------------------------------------------------------

void ConfigurationWindow::deleteSelected()
{
    if (warnWithoutFocus(u"请选择要删除的项"_s))
        return;
    const QList<int> rows = m_list->selectedRows();
    const QString text = rows.size() == 1
                             ? u"是否要删除: "_s + rowUrl(focusedRow())
                             : u"是否要删除选中的 "_s + QString::number(rows.size()) + u" 个项?"_s;
    if (!m_prompter.question(Prompter::defaultCaption(), text))
        return;
    ConfiguredItems items(m_db, m_side);
    if (!items.remove(idsOf(rows)))
        reportDatabaseError(items.lastError());
    reloadList();
}

// Uses the same flow as deleteSelected(). The command name is quoted inside the question, and the
// list is reloaded afterwards to show the cleared codes.
void ConfigurationWindow::clearCodes()
{
    if (warnWithoutFocus(u"请选择要清除的项"_s))
        return;
    const QList<int> rows = m_list->selectedRows();
    const QString command = kQuote + u"清除商家编码"_s + kQuote;
    const QString text = rows.size() == 1 ? u"是否要对: "_s + rowUrl(focusedRow()) + u" 进行 "_s +
                                                command + u" 操作?"_s
                                          : u"是否要对选中的 "_s + QString::number(rows.size()) +
                                                u" 个项进行 "_s + command + u" 操作?"_s;
    if (!m_prompter.question(Prompter::defaultCaption(), text))
        return;
    ConfiguredItems items(m_db, m_side);
    if (!items.clearCodes(idsOf(rows)))
        reportDatabaseError(items.lastError());
    reloadList();
}

// The database is written first. Only after it succeeds are the same rows' main codes blanked in
// the model, with no full reload.
void ConfigurationWindow::setCodesEmpty()
{
    if (warnWithoutFocus(u"请选择项"_s))
        return;
    const QList<int> rows = m_list->selectedRows();
    if (!m_prompter.question(Prompter::defaultCaption(), u"是否要将选中的 "_s +
                                                             QString::number(rows.size()) +
                                                             u" 个项主商家编码设为空?"_s))
        return;
    ConfiguredItems items(m_db, m_side);
    if (!items.setEmptyCodeMarker(idsOf(rows))) {
        reportDatabaseError(items.lastError());
        return;
    }
    for (int row : rows)
        m_model->setMainCode(row, QString());
}

// Without a current row it returns silently. The input starts with the row's current main code.
void ConfigurationWindow::customCode()
{
    const int row = focusedRow();
    if (row < 0)
        return;
    QString code = m_model->text(row, ConfiguredItemsModel::MainCode);
    if (!m_prompter.textInput(u"自定义商家编码 URL:"_s + rowUrl(row),
                              u"请输入商家编码:"_s + QString(13, u' '), &code))
        return;
    ConfiguredItems items(m_db, m_side);
    QString value;
    // The model is updated from value, the code ConfiguredItems reports as stored, rather than
    // from the raw input. AlreadyUsed also fills value, which names the code that already exists.
    switch (items.setCustomCode(m_model->uniqid(row), code, &value)) {
    case ConfiguredItems::CustomCodeResult::Empty:
        m_prompter.warning(u"自定义商家编码不能为空,请重新输入."_s);
        break;
    case ConfiguredItems::CustomCodeResult::AlreadyUsed:
        m_prompter.warning(u"自定义商家编码失败,原因:"_s + kQuote + value + kQuote +
                           u"商家编码已存在."_s);
        break;
    case ConfiguredItems::CustomCodeResult::Failed:
        reportDatabaseError(items.lastError());
        break;
    case ConfiguredItems::CustomCodeResult::Saved:
        m_model->setMainCode(row, value);
        break;
    }
}

void ConfigurationWindow::generateCodes()
{
    if (warnWithoutFocus(u"请选择项"_s))
        return;
    const QList<int> rows = m_list->selectedRows();
    if (!m_prompter.question(Prompter::defaultCaption(), u"是否要将选中的 "_s +
                                                             QString::number(rows.size()) +
                                                             u" 个项批量生成主商家编码?"_s))
        return;
    // Code generation happens in ConfiguredItems, so the list is reloaded to show the new codes.
    ConfiguredItems items(m_db, m_side);
    if (!items.generateCodes(idsOf(rows)))
        reportDatabaseError(items.lastError());
    reloadList();
}

void ConfigurationWindow::copyCodesFromSourceTitles()
{
    if (warnWithoutFocus(u"请选择项"_s))
        return;
    const QList<int> rows = m_list->selectedRows();
    if (!m_prompter.question(Prompter::defaultCaption(),
                             u"是否要将选中的 "_s + QString::number(rows.size()) +
                                 u" 个项-与源标题关联生成自定义商家编码?"_s))
        return;
    // Each uniqid is paired with the title as the model shows it, so ConfiguredItems works from
    // the displayed titles rather than reading them again.
    QList<QPair<qint64, QString>> titles;
    for (int row : rows)
        titles.append({m_model->uniqid(row), m_model->text(row, ConfiguredItemsModel::Title)});
    ConfiguredItems items(m_db, m_side);
    if (!items.copyCodesFromSourceTitles(titles))
        reportDatabaseError(items.lastError());
    reloadList();
}

void ConfigurationWindow::extractTitleCodes()
{
    if (warnWithoutFocus(u"请选择要处理的项"_s))
        return;
    if (!m_prompter.question(
            Prompter::defaultCaption(),
            u"是否要 选中项自动截取标题中商家编码 ?\r\n(软件处理逻辑：自动根据标题从右到左进行识别是否为字母、数字及- _ / 空格，如遇到非以上内容即结束)"_s))
        return;
    QList<QPair<qint64, QString>> codes;
    // The model is updated row by row before the one database write, so a failed write leaves
    // codes on screen that are not stored until the next reload.
    for (int row : m_list->selectedRows()) {
        const QString title = Text::trimmed(m_model->text(row, ConfiguredItemsModel::Title));
        const QString code = Text::trimmed(TitleCode::extract(title));
        m_model->setMainCode(row, code);
        codes.append({m_model->uniqid(row), code});
    }
    ConfiguredItems items(m_db, m_side);
    if (!items.setOverrides(codes))
        reportDatabaseError(items.lastError());
}

void ConfigurationWindow::itemIdAsCode()
{
    if (warnWithoutFocus(u"请选择要处理的项"_s))
        return;
    if (!m_prompter.question(Prompter::defaultCaption(),
                             u"是否要 选中项-将宝贝数字ID设为主商家编码 ?"_s))
        return;
    QList<QPair<qint64, QString>> codes;
    for (int row : m_list->selectedRows()) {
        // Uses the same flow as extractTitleCodes(), but the code is the trimmed numeric ID column
        // instead of text taken from the title.
        const QString code = Text::trimmed(m_model->text(row, ConfiguredItemsModel::NumIid));
        m_model->setMainCode(row, code);
        codes.append({m_model->uniqid(row), code});
    }
    ConfiguredItems items(m_db, m_side);
    if (!items.setOverrides(codes))
        reportDatabaseError(items.lastError());
}

// Uses the selection, not the current row, so a warning appears only when nothing is selected.
void ConfigurationWindow::moveToGroup()
{
    const QList<int> rows = m_list->selectedRows();
    if (rows.isEmpty()) {
        m_prompter.warning(u"请选择要移动到组的项"_s);
        return;
    }
    // The dialog is created once and reused. prepare() gives it the side and the ids before each
    // exec(), and the list reloads only when it is accepted.
    if (!m_moveDialog)
        m_moveDialog = new MoveToGroupDialog(m_db, m_prompter, this);
    m_moveDialog->prepare(m_side, idsOf(rows));
    if (m_moveDialog->exec() == QDialog::Accepted)
        reloadList();
}

void ConfigurationWindow::openItemPage()
{
    const int row = focusedRow();
    if (row < 0)
        return;
    // Only web pages: a stored address never starts a program or opens a local file.
    const QUrl url(rowUrl(row), QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s))
        m_openUrl(url);
}

// ---- Copy and export ---------------------------------------------------------------------

void ConfigurationWindow::copyColumn(int column)
{
    QStringList values;
    for (int row : m_list->selectedRows())
        values.append(m_model->text(row, column));
    ListClipboard::copy(values);
}

// Exports every row now in the model, which is the filtered view, not every item the database
// holds for the side.
void ConfigurationWindow::exportAll()
{
    QList<int> rows;
    rows.reserve(m_model->rowCount());
    for (int row = 0; row < m_model->rowCount(); ++row)
        rows.append(row);
    exportRows(rows, {u"sExport"_s, true, u"完成导出列表数据,请确认"_s, u"导出"_s});
}

void ConfigurationWindow::exportSelected()
{
    // The address list for other tools: rows only, and no message.
    exportRows(m_list->selectedRows(), {u"urlExport"_s, false, {}, u"导出"_s});
}

// The header comes from the model's column captions, and each row carries every column as
// displayed text. Choosing the file, writing it and any completion prompt are left to
// ListExport::run().
void ConfigurationWindow::exportRows(const QList<int> &rows, const ListExport::Command &command)
{
    ListContent content;
    for (int column = 0; column < ConfiguredItemsModel::ColumnCount; ++column)
        content.header.append(ConfiguredItemsModel::columnCaption(column));
    content.rows.reserve(rows.size());
    for (int row : rows) {
        QStringList fields;
        for (int column = 0; column < ConfiguredItemsModel::ColumnCount; ++column)
            fields.append(m_model->text(row, column));
        content.rows.append(fields);
    }
    ListExport::run(m_prompter, command, content);
}

// ---- Groups ------------------------------------------------------------------------------

void ConfigurationWindow::newGroup()
{
    QString name;
    if (!m_prompter.textInput(u"新建组"_s, u"请输入新组名:"_s + QString(6, u' '), &name))
        return;
    if (name.isEmpty()) {
        m_prompter.information(u"新建失败,组名不能为空."_s);
        return;
    }
    ConfiguredItems items(m_db, m_side);
    if (items.groupExists(name)) {
        m_prompter.warning(kQuote + name + kQuote + u"该组已存在,请重新输入组名."_s);
        return;
    }
    if (!items.addGroup(name)) {
        reportDatabaseError(items.lastError());
        return;
    }
    m_prompter.information(u"新建组完成,请确认."_s);
    m_group->addName(Text::trimmed(name));
}

// Only the first checked group is renamed. Cancelling or leaving the name unchanged returns
// without a message.
void ConfigurationWindow::renameGroup()
{
    const QStringList checked = m_group->checkedNames();
    if (checked.isEmpty()) {
        m_prompter.warning(u"请选择组.(如果选择多组,将以第一个组为准)"_s);
        return;
    }
    const QString oldName = checked.first();
    QString newName = oldName;
    if (!m_prompter.textInput(u"修改组名:"_s + kQuote + oldName + kQuote,
                              u"请输入新组名:"_s + QString(7, u' '), &newName) ||
        newName == oldName)
        return;
    if (newName.isEmpty()) {
        m_prompter.information(u"修改失败,组名不能为空."_s);
        return;
    }
    ConfiguredItems items(m_db, m_side);
    if (items.groupExists(newName)) {
        m_prompter.warning(kQuote + newName + kQuote + u"该组已存在,请重新输入组名."_s);
        return;
    }
    if (!items.renameGroup(oldName, newName)) {
        reportDatabaseError(items.lastError());
        return;
    }
    m_prompter.information(u"修改组名完成,请确认."_s);
    reloadGroups();
}

// Groups are reloaded and then the list, because the confirmation tells the user that the group's
// items are deleted along with it.
void ConfigurationWindow::deleteGroups()
{
    const QStringList checked = m_group->checkedNames();
    if (checked.isEmpty()) {
        m_prompter.warning(u"请选择组."_s);
        return;
    }
    if (!m_prompter.question(Prompter::defaultCaption(),
                             u"是否要删除所选组:"_s + kQuote + m_group->checkedText() + kQuote +
                                 u"\r\n\r\n"_s + u"注意:删除组将会删除该组下所有人员,是否继续?"_s,
                             Prompter::Icon::Warning))
        return;
    ConfiguredItems items(m_db, m_side);
    if (!items.deleteGroups(checked)) {
        reportDatabaseError(items.lastError());
        return;
    }
    m_prompter.information(u"删除组完成,请确认."_s);
    reloadGroups();
    reloadList();
}

// ---- Merchant-code files -----------------------------------------------------------------

void ConfigurationWindow::importCodes()
{
    if (isBusy())
        return;
    const QString path = m_prompter.openFile(QString(), codeFileFilter());
    if (path.isEmpty())
        return;
    if (!m_prompter.question(Prompter::defaultCaption(),
                             u"导入后，将自动更改对应宝贝的主商家编码,是否继续?"_s))
        return;
    const WriteLock lock = FolderWrite::begin(m_db, u"导入商家编码"_s, m_prompter);
    if (!lock.isHeld())
        return;

    const QString caption = u"正在处理中..."_s;
    m_panel->setCaption(caption);
    m_panel->showOver(m_list);
    // The import lets events through for Cancel: no other command may run meanwhile.
    m_mainPanel->setEnabled(false);
    m_cancel = false;
    const auto done = [this] {
        m_panel->hide();
        m_mainPanel->setEnabled(true);
    };
    // Both failure paths show the same format hint with the error appended, reset the cancel flag
    // and restore the window through done().
    const auto failed = [this, &done](const QString &error) {
        m_prompter.warning(u"导入失败.\r\n原因:请检查导入文件格式是否正确.\r\n"_s + error);
        m_cancel = false;
        done();
    };

    QList<QStringList> lines;
    QString error;
    if (!MerchantCodeImport::readRecords(path, &lines, &error)) {
        failed(error);
        return;
    }
    if (lines.isEmpty()) {
        m_prompter.warning(u"没发现任何内容，请重新选择文件导入.(注：第一行为标题行.)"_s);
        done();
        return;
    }
    const auto progress = [this, &caption](int line, int total) {
        m_panel->setCaption(caption + u'(' + QString::number(line) + u'/' + QString::number(total) +
                            u')');
        // Let Cancel and repaint through now and then; the import itself is fast.
        if (line % 200 == 1)
            QCoreApplication::processEvents();
        if (!m_cancel)
            return true;
        m_cancel = false;
        return false;
    };
    const MerchantCodeImport::Result result =
        MerchantCodeImport(m_db, m_side).applyRecords(lines, progress);
    if (result.status == MerchantCodeImport::Result::Status::Failed) {
        failed(result.error);
        return;
    }
    // An interrupted import reports the line that held no numeric item ID. It still finishes with
    // the completion message and a reload.
    if (result.status == MerchantCodeImport::Result::Status::Interrupted) {
        m_prompter.warning(u"导入被中断.\r\n原因:第 "_s + QString::number(result.badLine) +
                           u" 行 数据非宝贝数字ID"_s);
    }
    done();
    m_prompter.information(u"完成导入，请确认"_s);
    reloadList();
}

// Refuses to run while busy. The path from the dialog goes through ListExport::withCsvSuffix()
// before the template is written.
void ConfigurationWindow::saveImportTemplate()
{
    if (isBusy())
        return;
    const QString path =
        m_prompter.saveFile(u"下载导入模版"_s, u"商家编码导入模版.txt"_s, codeFileFilter());
    if (path.isEmpty())
        return;
    QString error;
    if (!MerchantCodeImport::writeTemplate(ListExport::withCsvSuffix(path), &error)) {
        m_prompter.error(error);
        return;
    }
    m_prompter.information(u"下载完成，请确认."_s);
}

void ConfigurationWindow::codesFromWebPages()
{
    // The items are read from the database before the lock is taken, so a database error ends the
    // command without locking.
    if (isBusy() || warnWithoutFocus(u"请选择要处理的项"_s))
        return;
    QString error;
    const QList<ItemDetailsFetch::Item> items =
        ItemDetailsFetch::itemsById(m_db, idsOf(m_list->selectedRows()), &error);
    if (!error.isEmpty()) {
        reportDatabaseError(error);
        return;
    }
    // m_browser and m_pageLoader are created once and kept for later fetches. An opener set
    // through setPageLoader() is used instead of the browser.
    if (!m_pageLoader) {
        // The pages run their scripts like in a browser window, so attribute lists that a
        // page fills in by script are read too.
        m_browser = new WebEngineBrowser(this);
        m_pageLoader = ItemDetailsFetch::browserLoader(*m_browser);
    }
    // The pages load after this returns: the lock goes with the fetch.
    auto heldLock =
        std::make_shared<WriteLock>(FolderWrite::begin(m_db, u"从网页获取商家编码"_s, m_prompter));
    if (!heldLock->isHeld())
        return;
    auto *fetch = new ItemDetailsFetch(m_db, m_pageLoader, this);
    const QString caption = u"正在从网页获取宝贝信息..."_s;
    m_panel->setCaption(caption);
    m_panel->showOver(m_list);
    m_mainPanel->setEnabled(false);
    // Each fetch connects its own cancel slot. The connection ends when deleteLater() destroys the
    // fetch.
    connect(m_panel, &ProgressPanel::cancelClicked, fetch, &ItemDetailsFetch::cancel);
    connect(fetch, &ItemDetailsFetch::progress, this, [this, caption](int at, int total) {
        m_panel->setCaption(caption + u'(' + QString::number(at) + u'/' + QString::number(total) +
                            u')');
    });
    // The lambda holds a copy of the shared lock, which keeps it alive until the fetch finishes.
    // The lock is then released and the panel hidden, and only after that does reloadList() run,
    // since it would return early while the panel is shown.
    connect(fetch, &ItemDetailsFetch::finished, this,
            [this, fetch, heldLock](const ItemDetailsFetch::Summary &summary) {
                fetch->deleteLater();
                heldLock->release();
                m_panel->hide();
                m_mainPanel->setEnabled(true);
                if (!summary.databaseError.isEmpty()) {
                    reportDatabaseError(summary.databaseError);
                } else {
                    m_prompter.information(
                        u"完成获取,共读取 %1 项(其中无货号 %2 项),失败 %3 项,请确认."_s
                            .arg(summary.updated)
                            .arg(summary.withoutCode)
                            .arg(summary.failed));
                }
                reloadList();
            });
    fetch->start(items);
}
