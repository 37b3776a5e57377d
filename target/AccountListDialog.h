#pragma once

#include "ui/ListView.h"

#include <QDialog>
#include <QList>

class AccountEditDialog;
class AccountListModel;
class Prompter;
class QAction;
class QLabel;
class QMenu;
class QTreeView;
class ShopAccounts;

// The list of shop accounts with add, modify and delete. Created once and reused; each
// showing reloads the list.
class AccountListDialog final : public QDialog
{
    Q_OBJECT

public:
    AccountListDialog(ShopAccounts &accounts, Prompter &prompter, QWidget *parent = nullptr);

    void reload();
    void addAccount();
    void modifyAccount();
    void deleteAccounts();
    // Asked after the delete question when the accounts have downloaded rows.
    static QString rowsQuestion(int rows);

    QTreeView *list() const { return m_list; }
    AccountListModel *model() const { return m_model; }
    QLabel *statusText() const { return m_status; }
    // Created on first use.
    AccountEditDialog *editDialog();
    QMenu *popupMenu() const { return m_popup; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Selected rows, top to bottom.
    void runEditDialog();

    ShopAccounts &m_accounts;
    Prompter &m_prompter;
    AccountListModel *m_model;
    ListView *m_list;
    QLabel *m_status;
    QMenu *m_popup;
    AccountEditDialog *m_edit = nullptr;
};
