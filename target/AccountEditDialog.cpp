/*
 * One dialog serves both adding and modifying. prepareAdd or prepareModify fills the fields and
 * the account id, the caller runs the dialog, and confirm hands a draft of the fields to
 * ShopAccounts for checking and saving. The dialog closes as accepted only after a save succeeds;
 * a refusal or a save error leaves it open with the input kept. An event filter on the three
 * fields turns Enter into a move to the next field.
 */
#include "target/AccountEditDialog.h"

#include "session/Prompter.h"
#include "target/ShopAccounts.h"
#include "ui/WindowPlacement.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AccountEditDialog::AccountEditDialog(ShopAccounts &accounts, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_accounts(accounts)
    , m_prompter(prompter)
    , m_name(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_remark(new QPlainTextEdit(this))
    , m_confirm(new QPushButton(u"确认"_s, this))
{
    WindowPlacement::centreOnShow(this);
    setObjectName(u"TfrmAccountModi"_s);
    setWindowTitle(u"添加店铺帐号"_s);
    m_name->setObjectName(u"_UserName"_s);
    m_password->setObjectName(u"_Password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(u"lineedit-password-character: 42"_s); // "*"
    m_remark->setObjectName(u"_Remark"_s);
    // Tab in the remark moves focus instead of inserting a tab character, so it behaves as Enter
    // does there.
    m_remark->setTabChangesFocus(true);
    m_remark->setFixedHeight(80);

    auto *cancel = new QPushButton(u"取消"_s, this);
    // Enter belongs to the fields, never to a default button.
    m_confirm->setAutoDefault(false);
    cancel->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(u"淘宝会员名:"_s, this), 0, 0);
    fields->addWidget(m_name, 0, 1);
    fields->addWidget(new QLabel(u"密码"_s, this), 1, 0);
    fields->addWidget(m_password, 1, 1);
    fields->addWidget(new QLabel(u"描述:"_s, this), 2, 0, Qt::AlignTop);
    fields->addWidget(m_remark, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_confirm);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    // Focus moves in creation order, so Enter in the remark goes on to the confirm button; the
    // buttons themselves are not filtered.
    for (QWidget *field : std::initializer_list<QWidget *>{m_name, m_password, m_remark})
        field->installEventFilter(this);
    connect(m_confirm, &QPushButton::clicked, this, &AccountEditDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &AccountEditDialog::reject);
}

void AccountEditDialog::prepareAdd()
{
    setWindowTitle(u"添加店铺帐号"_s);
    m_name->clear();
    m_password->clear();
    m_remark->clear();
    // m_id survives between showings, so it is reset here; otherwise an add after a modify would
    // put the old id into the draft.
    m_id = 0;
}

void AccountEditDialog::prepareModify(const ShopAccount &account)
{
    setWindowTitle(u"修改店铺帐号"_s);
    m_name->setText(account.userName);
    // The stored password is never put into the field; the placeholder goes into the draft as it
    // is unless the user types over it.
    m_password->setText(ShopAccounts::passwordPlaceholder());
    m_remark->setPlainText(account.remark);
    m_id = account.uniqid;
}

void AccountEditDialog::confirm()
{
    AccountDraft draft{m_id, m_name->text(), m_password->text(), m_remark->toPlainText()};
    // A refusal names the field at fault: a password problem focuses the password field, and any
    // other problem focuses the name and selects it for retyping.
    if (const auto problem = m_accounts.check(draft)) {
        m_prompter.warning(problem->message);
        if (problem->field == AccountProblem::Field::Password) {
            m_password->setFocus();
        } else {
            m_name->setFocus();
            m_name->selectAll();
        }
        return;
    }
    QString error;
    if (!m_accounts.save(draft, &error)) {
        m_prompter.error(error, Prompter::fatalCaption());
        return;
    }
    accept();
}

void AccountEditDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus is set after the base show, so each showing, add or modify, starts at the name field.
    m_name->setFocus();
}

bool AccountEditDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            // Returning true consumes the key, so a line edit never sees Enter and the plain text
            // edit gets no line break.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
