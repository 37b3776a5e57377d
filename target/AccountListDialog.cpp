/*
 * Lists the shop accounts from ShopAccounts in an AccountListModel and drives one lazily created
 * AccountEditDialog for adding and modifying. Every change goes through ShopAccounts; reload then
 * refills the model from it and updates the count in the status bar, and each showing reloads as
 * well. The three commands are shared actions, so the toolbar and the right-click menu run the
 * same slots.
 */
#include "target/AccountListDialog.h"

#include "session/Prompter.h"
#include "target/AccountEditDialog.h"
#include "target/AccountListModel.h"
#include "target/ShopAccounts.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

AccountListDialog::AccountListDialog(ShopAccounts &accounts, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_accounts(accounts)
    , m_prompter(prompter)
    , m_model(new AccountListModel(this))
    , m_list(new ListView(this))
    , m_status(new QLabel(this))
    , m_popup(new QMenu(this))
{
    WindowPlacement::centreOnShow(this);
    setObjectName(u"TfrmAccountAdmin"_s);
    setWindowTitle(u"店铺帐号管理"_s);

    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Object name, caption and slot of each command; the loop adds one action to the toolbar and
    // puts that same action into the popup menu.
    const struct
    {
        const char *name;
        QString caption;
        void (AccountListDialog::*slot)();
    } commands[] = {{"_Add", u"添加店铺帐号"_s, &AccountListDialog::addAccount},
                    {"_Modi", u"修改店铺帐号"_s, &AccountListDialog::modifyAccount},
                    {"_Del", u"删除店铺帐号"_s, &AccountListDialog::deleteAccounts}};
    for (const auto &command : commands) {
        QAction *action = toolbar->addAction(command.caption, this, command.slot);
        action->setObjectName(QLatin1String(command.name));
        m_popup->addAction(action);
    }
    toolbar->addSeparator();
    QAction *close = toolbar->addAction(u"关闭"_s, this, &AccountListDialog::reject);
    close->setObjectName(u"_Close"_s);
    m_popup->addSeparator();
    // "全选" exists only in the popup and selects every row of the list view.
    m_popup->addAction(u"全选"_s, m_list, &QTreeView::selectAll);

    m_list->setObjectName(u"_RzListView"_s);
    m_list->setModel(m_model);
    // The few account columns fill the dialog's width.
    m_list->header()->setStretchLastSection(true);
    // Starting widths come from the model; the last column is stretched to the remaining width
    // anyway.
    for (int column = 0; column < AccountListModel::ColumnCount; ++column)
        m_list->header()->resizeSection(column, AccountListModel::columnWidth(column));
    // The position is in viewport coordinates and is mapped to the screen before the popup opens
    // there.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popup->popup(m_list->viewport()->mapToGlobal(at)); });

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(m_status, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_list, 1);
    layout->addWidget(status);
    resize(560, 340);
}

AccountEditDialog *AccountListDialog::editDialog()
{
    // Parented to this dialog and reused for every add and modify, so each use must begin with
    // prepareAdd or prepareModify.
    if (!m_edit)
        m_edit = new AccountEditDialog(m_accounts, m_prompter, this);
    return m_edit;
}

void AccountListDialog::reload()
{
    m_model->setAccounts(m_accounts.load());
    // Example: three accounts show " 共 3 项".
    m_status->setText(u" 共 "_s + QString::number(m_model->rowCount()) + u" 项"_s);
}

void AccountListDialog::addAccount()
{
    editDialog()->prepareAdd();
    runEditDialog();
}

void AccountListDialog::modifyAccount()
{
    const QList<int> rows = m_list->selectedRows();
    if (rows.isEmpty()) {
        m_prompter.warning(u"请选择要修改的店铺帐号."_s);
        return;
    }
    // With several rows selected, only the first one is opened for modifying.
    editDialog()->prepareModify(m_model->account(rows.first()));
    runEditDialog();
}

void AccountListDialog::deleteAccounts()
{
    const QList<int> rows = m_list->selectedRows();
    if (rows.isEmpty()) {
        m_prompter.warning(u"请选择要删除的项"_s);
        m_list->setFocus();
        return;
    }
    QList<qint64> ids;
    for (int row : rows)
        ids.append(m_model->account(row).uniqid);
    // One row is named in the question, and several are counted: two selected rows ask "是否要删除选中的 2
    // 个项?".
    const QString question =
        rows.size() == 1 ? u"是否要删除: "_s + m_model->account(rows.first()).userName
                         : u"是否要删除选中的 "_s + QString::number(rows.size()) + u" 个项?"_s;
    if (!m_prompter.question(Prompter::defaultCaption(), question))
        return;
    // Rows nobody can reach without the account would only take room; the user decides.
    const int rowsLeft = m_accounts.downloadedRows(ids);
    // The rows question comes only when the chosen accounts have downloaded rows; otherwise
    // withRows stays false without asking.
    const bool withRows =
        rowsLeft > 0 && m_prompter.question(Prompter::defaultCaption(), rowsQuestion(rowsLeft));
    QString error;
    QStringList leftPlan;
    if (!m_accounts.remove(ids, &error, withRows, &leftPlan))
        m_prompter.error(error, Prompter::fatalCaption());
    else if (!leftPlan.isEmpty())
        m_prompter.information(u"已从同步计划的店铺帐号中移除: "_s + leftPlan.join(u"、"_s));
    // The list is reloaded even after a failed removal, so it shows what is stored.
    reload();
}

QString AccountListDialog::rowsQuestion(int rows)
{
    return u"是否同时删除这些帐号已下载的目标店铺数据(共 %1 条)?"_s.arg(rows);
}

void AccountListDialog::showEvent(QShowEvent *event)
{
    // Reloading before the base show makes the list current by the time the dialog appears.
    reload();
    QDialog::showEvent(event);
}

void AccountListDialog::runEditDialog()
{
    // A cancelled edit leaves the list untouched.
    if (editDialog()->exec() == QDialog::Accepted)
        reload();
}
