/*
 * Drives the account edit and list dialogs the way a user would, against an AccountsFixture that
 * is reopened before each test and closed after it. Prompts are checked through the fixture's
 * FakePrompter, whose queued answers supply the replies to its questions. Data-driven tests feed
 * in typed fields with the expected warning and focus, or selections with the expected question
 * and the names that remain. Dialogs that the list opens modally are handled by whileModal, while
 * select builds multi-row selections directly through the selection model.
 */
#include "AccountsFixture.h"

#include "target/AccountEditDialog.h"
#include "target/AccountListDialog.h"
#include "target/AccountListModel.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

class TestAccountDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a new data folder and account store, so accounts added by one test never
    // reach the next.
    void init() { QVERIFY(m_fx.open()); }
    void cleanup() { m_fx.close(); }

    void confirmChecksInOrderAndFocusesTheField_data();
    void confirmChecksInOrderAndFocusesTheField();
    void enterMovesOnAsTab();
    void escapeCancelsWithoutWriting();
    void listShowsAccountsAndCount();
    void modifyFillsTheDialogAndKeepsThePassword();
    void modifyAndDeleteNeedASelection_data();
    void modifyAndDeleteNeedASelection();
    void deleteAsksAndRemovesTheSelectedRows_data();
    void deleteAsksAndRemovesTheSelectedRows();
    void deleteAsksWhetherToRemoveTheRows();

private:
    // Runs `step` on the modal dialog that `open` shows.
    void whileModal(const std::function<void()> &open, const std::function<void(QWidget *)> &step);
    void select(AccountListDialog &dialog, const QList<int> &rows);

    AccountsFixture m_fx;
};

void TestAccountDialogs::whileModal(const std::function<void()> &open,
                                    const std::function<void(QWidget *)> &step)
{
    // ran proves that the timer fired while open() was blocking. If open() returns without
    // entering a modal loop, the single shot has not run yet and the final check fails.
    bool ran = false;
    // A zero-delay timer fires inside the modal dialog's own event loop once it is running, and at
    // that point activeModalWidget returns the dialog.
    QTimer::singleShot(0, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // A failed QVERIFY here only returns from the lambda. ran then stays false, so the check
        // after open() reports the failure.
        QVERIFY(modal);
        step(modal);
        ran = true;
        // Escape closes a dialog that the step left open, so open() returns instead of blocking
        // the test.
        if (modal->isVisible())
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    open();
    QVERIFY(ran);
}

void TestAccountDialogs::select(AccountListDialog &dialog, const QList<int> &rows)
{
    // Clearing first makes the given rows the whole selection. The Rows flag widens each selected
    // index from column 0 to the full row.
    dialog.list()->clearSelection();
    for (int row : rows) {
        dialog.list()->selectionModel()->select(
            dialog.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void TestAccountDialogs::confirmChecksInOrderAndFocusesTheField_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");

    // Rows follow the order in which the dialog validates: an empty or blank name, then a missing
    // password, then a taken name. A name typed with surrounding blanks is matched, and quoted, in
    // its trimmed form.
    QTest::newRow("nothing typed") << ""
                                   << ""
                                   << "请输入淘宝会员名."
                                   << "_UserName";
    QTest::newRow("only blanks as name") << "  "
                                         << "pw"
                                         << "请输入淘宝会员名."
                                         << "_UserName";
    QTest::newRow("no password") << "carol"
                                 << ""
                                 << "请输入密码."
                                 << "_Password";
    QTest::newRow("taken name with blanks") << " alice "
                                            << "pw"
                                            << "淘宝会员名:\"alice\" 已存在,请重新输入."
                                            << "_UserName";
    QTest::newRow("accepted") << "carol"
                              << "pw"
                              << ""
                              << "";
}

void TestAccountDialogs::confirmChecksInOrderAndFocusesTheField()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focused);

    // alice is added beforehand so that the taken-name row collides with it.
    m_fx.add("alice", "a-pass");
    AccountEditDialog dialog(*m_fx.accounts, m_fx.prompter);
    dialog.prepareAdd();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("添加店铺帐号"));
    QVERIFY(dialog.nameField()->hasFocus());
    dialog.nameField()->setText(name);
    dialog.passwordField()->setText(password);
    // Focus is moved away first, so the check below shows that the dialog itself returns focus to
    // the offending field.
    dialog.remarkField()->setFocus();
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);

    if (message.isEmpty()) {
        QVERIFY(m_fx.prompter.shown.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_fx.names(), QStringList({"alice", "carol"}));
        return;
    }
    // Expects exactly one warning with the expected caption and icon, while the dialog stays open
    // for correction.
    QCOMPARE(m_fx.prompter.texts(), QStringList{message});
    QCOMPARE(m_fx.prompter.shown.first().caption, QString("提示"));
    QCOMPARE(m_fx.prompter.shown.first().icon, Prompter::Icon::Warning);
    QVERIFY(dialog.isVisible());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    // For a taken name, the whole typed text including blanks is selected, so the next typing
    // replaces it.
    if (message.contains("已存在"))
        QCOMPARE(dialog.nameField()->selectedText(), name);
    QCOMPARE(m_fx.names(), QStringList{"alice"});
}

void TestAccountDialogs::enterMovesOnAsTab()
{
    AccountEditDialog dialog(*m_fx.accounts, m_fx.prompter);
    dialog.prepareAdd();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClicks(dialog.nameField(), "carol");
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    QVERIFY(dialog.passwordField()->hasFocus());
    QTest::keyClicks(dialog.passwordField(), "pw");
    QTest::keyClick(dialog.passwordField(), Qt::Key_Enter);
    QVERIFY(dialog.remarkField()->hasFocus());
    QTest::keyClicks(dialog.remarkField(), "one");
    // In the multi-line remark field, Return also moves focus on rather than inserting a line
    // break, as the unchanged text shows.
    QTest::keyClick(dialog.remarkField(), Qt::Key_Return);
    QCOMPARE(dialog.remarkField()->toPlainText(), QString("one"));
    QVERIFY(!dialog.remarkField()->hasFocus());
    // Enter never confirms.
    QVERIFY(dialog.isVisible());
    QVERIFY(m_fx.names().isEmpty());
    QCOMPARE(dialog.passwordField()->echoMode(), QLineEdit::Password);
}

void TestAccountDialogs::escapeCancelsWithoutWriting()
{
    AccountEditDialog dialog(*m_fx.accounts, m_fx.prompter);
    dialog.prepareAdd();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.nameField()->setText("carol");
    dialog.passwordField()->setText("pw");
    // Escape pressed in a child field still reaches the dialog and rejects it.
    QTest::keyClick(dialog.passwordField(), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(m_fx.names().isEmpty());
}

void TestAccountDialogs::listShowsAccountsAndCount()
{
    // The remark holds both quote kinds to check that it is displayed verbatim.
    m_fx.add("alice", "a-pass", "it's \"main\"");
    m_fx.add("bob", "b-pass");
    AccountListDialog dialog(*m_fx.accounts, m_fx.prompter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("店铺帐号管理"));
    QCOMPARE(dialog.statusText()->text(), QString(" 共 2 项"));
    // Column 1 shows a fixed eight stars in place of the password. Column 2 shows the remark.
    QCOMPARE(dialog.model()->index(0, 1).data().toString(), QString("********"));
    QCOMPARE(dialog.model()->index(0, 2).data().toString(), QString("it's \"main\""));

    QStringList popup;
    // Separators are skipped, so only the command texts are compared, in menu order.
    for (QAction *action : dialog.popupMenu()->actions()) {
        if (!action->isSeparator())
            popup.append(action->text());
    }
    QCOMPARE(popup, QStringList({"添加店铺帐号", "修改店铺帐号", "删除店铺帐号", "全选"}));
    // The last action is select-all, so with two accounts both rows must end up selected.
    dialog.popupMenu()->actions().constLast()->trigger();
    QCOMPARE(dialog.list()->selectionModel()->selectedRows().size(), 2);

    // The add action opens the edit dialog modally. After confirm, the count must rise to three
    // and the new password must read back unmasked.
    whileModal([&] { dialog.findChild<QAction *>("_Add")->trigger(); },
               [](QWidget *modal) {
                   auto *edit = qobject_cast<AccountEditDialog *>(modal);
                   QVERIFY(edit);
                   QCOMPARE(edit->windowTitle(), QString("添加店铺帐号"));
                   QVERIFY(edit->nameField()->text().isEmpty());
                   edit->nameField()->setText("carol");
                   edit->passwordField()->setText("c-pass");
                   edit->confirm();
               });
    QCOMPARE(dialog.statusText()->text(), QString(" 共 3 项"));
    QCOMPARE(m_fx.passwordOf("carol"), QString("c-pass"));
}

void TestAccountDialogs::modifyFillsTheDialogAndKeepsThePassword()
{
    m_fx.add("alice", "a-pass", "first");
    m_fx.add("bob", "b-pass", "second");
    AccountListDialog dialog(*m_fx.accounts, m_fx.prompter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    select(dialog, {1});
    whileModal([&] { dialog.modifyAccount(); },
               [](QWidget *modal) {
                   auto *edit = qobject_cast<AccountEditDialog *>(modal);
                   QVERIFY(edit);
                   QCOMPARE(edit->windowTitle(), QString("修改店铺帐号"));
                   QCOMPARE(edit->nameField()->text(), QString("bob"));
                   // The real password is never placed in the field. Confirming with the
                   // placeholder left untouched must keep the stored password, as the read-back
                   // below checks.
                   QCOMPARE(edit->passwordField()->text(), ShopAccounts::passwordPlaceholder());
                   QCOMPARE(edit->remarkField()->toPlainText(), QString("second"));
                   edit->nameField()->setText("robert");
                   edit->confirm();
               });
    QVERIFY(m_fx.prompter.shown.isEmpty());
    QCOMPARE(dialog.model()->index(1, 0).data().toString(), QString("robert"));
    QCOMPARE(m_fx.passwordOf("robert"), QString("b-pass"));
}

void TestAccountDialogs::modifyAndDeleteNeedASelection_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    // Actions are named by object name because the test triggers them through findChild.
    QTest::newRow("modify") << "_Modi"
                            << "请选择要修改的店铺帐号.";
    QTest::newRow("delete") << "_Del"
                            << "请选择要删除的项";
}

void TestAccountDialogs::modifyAndDeleteNeedASelection()
{
    QFETCH(QString, command);
    QFETCH(QString, message);
    m_fx.add("alice", "a-pass");
    AccountListDialog dialog(*m_fx.accounts, m_fx.prompter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // No row is selected, so each command must warn and leave the store unchanged.
    dialog.findChild<QAction *>(command)->trigger();
    QCOMPARE(m_fx.prompter.texts(), QStringList{message});
    QCOMPARE(m_fx.prompter.shown.first().caption, QString("提示"));
    QCOMPARE(m_fx.prompter.shown.first().icon, Prompter::Icon::Warning);
    QCOMPARE(m_fx.names(), QStringList{"alice"});
}

void TestAccountDialogs::deleteAsksAndRemovesTheSelectedRows_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("left");

    // Names a to e occupy rows 0 to 4. A single row names the account in the question, while
    // several rows give only the count. The unsorted list 4, 0, 2 removes a, c and e.
    QTest::newRow("one row") << QList<int>{1} << true << "是否要删除: b"
                             << QStringList({"a", "c", "d", "e"});
    QTest::newRow("three rows") << QList<int>{4, 0, 2} << true << "是否要删除选中的 3 个项?"
                                << QStringList({"b", "d"});
    QTest::newRow("answered no") << QList<int>{0, 1} << false << "是否要删除选中的 2 个项?"
                                 << QStringList({"a", "b", "c", "d", "e"});
}

void TestAccountDialogs::deleteAsksAndRemovesTheSelectedRows()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QStringList, left);

    for (const char *name : {"a", "b", "c", "d", "e"})
        m_fx.add(name, "pw");
    AccountListDialog dialog(*m_fx.accounts, m_fx.prompter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    select(dialog, rows);
    m_fx.prompter.answers = {yes};
    dialog.findChild<QAction *>("_Del")->trigger();

    QCOMPARE(m_fx.prompter.texts(), QStringList{question});
    QCOMPARE(m_fx.prompter.shown.first().caption, QString("提示"));
    QCOMPARE(m_fx.prompter.shown.first().icon, Prompter::Icon::Question);
    QCOMPARE(m_fx.names(), left);
    QCOMPARE(dialog.statusText()->text(), " 共 " + QString::number(left.size()) + " 项");
}

// An account with downloaded rows: a second question decides whether they go too.
void TestAccountDialogs::deleteAsksWhetherToRemoveTheRows()
{
    // Runs once keeping the rows and once removing them, each pass on a freshly reopened fixture
    // so the first pass leaves nothing behind.
    for (const bool removeRows : {false, true}) {
        m_fx.close();
        QVERIFY(m_fx.open());
        // Closes after the last pass as well, even when a check returns early. cleanup's later
        // close then resets pointers that are already empty.
        auto closeLast = qScopeGuard([this] { m_fx.close(); });
        m_fx.add("a", "pw");
        m_fx.add("b", "pw");
        // Account a owns two downloaded rows and b owns one, so only a's rows may change.
        QVERIFY(QSqlQuery(m_fx.data->db())
                    .exec("insert into TB_Object(UserID,sku_id) values('a','1'),('a','2'),"
                          "('b','3')"));
        AccountListDialog dialog(*m_fx.accounts, m_fx.prompter);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        select(dialog, {0});
        // The first answer confirms deleting the account and the second decides its rows.
        // rowsQuestion(2) is expected because a has two rows.
        m_fx.prompter.answers = {true, removeRows};
        dialog.findChild<QAction *>("_Del")->trigger();
        QCOMPARE(m_fx.prompter.texts(),
                 (QStringList{"是否要删除: a", AccountListDialog::rowsQuestion(2)}));
        QCOMPARE(m_fx.names(), QStringList{"b"});
        {
            QSqlQuery count(m_fx.data->db());
            QVERIFY(count.exec("select count(*) from TB_Object where UserID='a'"));
            QVERIFY(count.next());
            // Both passes delete the account, and only the second answer decides whether a's two
            // rows are removed.
            QCOMPARE(count.value(0).toInt(), removeRows ? 0 : 2);
        }
    }
}

QTEST_MAIN(TestAccountDialogs)
#include "TestAccountDialogs.moc"
