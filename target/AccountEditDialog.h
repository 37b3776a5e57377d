#pragma once

#include <QDialog>

class Prompter;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ShopAccounts;
struct ShopAccount;

// Adds or modifies one shop account. Enter in any field moves on as Tab does, so the remark
// never gets a line break from Enter; Escape cancels.
class AccountEditDialog final : public QDialog
{
    Q_OBJECT

public:
    AccountEditDialog(ShopAccounts &accounts, Prompter &prompter, QWidget *parent = nullptr);

    // Empty fields, account id 0.
    void prepareAdd();
    // The account's name and remark; the password placeholder in the password field.
    void prepareModify(const ShopAccount &account);
    qint64 accountId() const { return m_id; }

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *passwordField() const { return m_password; }
    QPlainTextEdit *remarkField() const { return m_remark; }
    QPushButton *confirmButton() const { return m_confirm; }

    // "确认": checks the fields, saves and closes; a refusal keeps the dialog open.
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ShopAccounts &m_accounts;
    Prompter &m_prompter;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QPlainTextEdit *m_remark;
    QPushButton *m_confirm;
    qint64 m_id = 0;
};
