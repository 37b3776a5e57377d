/*
 * Exercises the shop-account store, its list model and the account chooser against a database
 * opened by AccountsFixture. init opens the fixture before every test function and data row, and
 * cleanup closes it afterwards. Each test adds the accounts it needs through m_fx.add, which
 * returns the new row's id. Drafts pass through ShopAccounts::check before save, and results are
 * read back through find, names and passwordOf, or through raw SQL on m_fx.data->db().
 * AccountChoice shares that database and m_fx.settings: it keeps the last chosen name in parameter
 * 3 and writes the current account, its stored password and the tower suffix into the settings.
 */
#include "AccountsFixture.h"

#include "target/AccountChoice.h"
#include "target/AccountListModel.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

class TestShopAccounts : public QObject
{
    Q_OBJECT

private slots:
    // A failed open fails the current test, since QVERIFY returns from init.
    void init() { QVERIFY(m_fx.open()); }
    void cleanup() { m_fx.close(); }

    void checksComeInOrder_data();
    void checksComeInOrder();
    void modifyKeepsOrReplacesThePassword_data();
    void modifyKeepsOrReplacesThePassword();
    void passwordNeverReachesTheDatabaseInClear();
    void quotesInNameAndRemarkAreKept();
    void removeDeletesExactlyTheGivenRows();
    void renameCarriesRowsAndRemoveMayTakeThem();
    void listModelMasksThePassword();
    void choiceIsRestoredFromTheLastChoice_data();
    void choiceIsRestoredFromTheLastChoice();
    void chooseRemembersTheAccountAndRebuildsTheSuffix();
    void towerSuffixEncodesTheNameAsUtf8_data();
    void towerSuffixEncodesTheNameAsUtf8();

private:
    // The fixture holds the ShopAccounts object (accounts), the data module (data), its directory
    // (dir) and the settings. Tests use and even reset these members directly.
    AccountsFixture m_fx;
};

void TestShopAccounts::checksComeInOrder_data()
{
    QTest::addColumn<QString>("editing"); // empty when adding
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("field"); // -1: accepted
    QTest::addColumn<QString>("message");

    // The enum values travel as ints because the data column is declared int. The test casts
    // problem->field the same way before comparing.
    const int name = int(AccountProblem::Field::Name);
    const int password = int(AccountProblem::Field::Password);
    // Each of the first two rows breaks two rules at once, so the expected field shows which check
    // runs first. A name of only blanks is reported before the empty password, and an empty
    // password before the name "alice", which already exists.
    QTest::newRow("blank name before empty password") << ""
                                                      << "   "
                                                      << "" << name << "请输入淘宝会员名.";
    QTest::newRow("empty password before duplicate") << ""
                                                     << "alice"
                                                     << "" << password << "请输入密码.";
    // The name is trimmed before the duplicate lookup, so "  alice\t" collides with "alice", and
    // the message quotes the trimmed text.
    QTest::newRow("blanks around an existing name")
        << ""
        << "  alice\t"
        << "pw" << name << "淘宝会员名:\"alice\" 已存在,请重新输入.";
    // The lookup ignores letter case, yet the message quotes the name as typed, "ALICE".
    QTest::newRow("other letter case of an existing name")
        << ""
        << "ALICE"
        << "pw" << name << "淘宝会员名:\"ALICE\" 已存在,请重新输入.";
    QTest::newRow("new name") << ""
                              << "carol"
                              << "pw" << -1 << "";
    // A draft carrying the row's own id may keep that row's name, even with blanks around it.
    // Editing bob to "alice" still collides with the other row.
    QTest::newRow("edited row keeps its own name") << "alice"
                                                   << " alice "
                                                   << "pw" << -1 << "";
    QTest::newRow("edited row takes another's name")
        << "bob"
        << "alice"
        << "pw" << name << "淘宝会员名:\"alice\" 已存在,请重新输入.";
}

void TestShopAccounts::checksComeInOrder()
{
    QFETCH(QString, editing);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, field);
    QFETCH(QString, message);

    const qint64 alice = m_fx.add("alice", "a-pass");
    const qint64 bob = m_fx.add("bob", "b-pass");
    // Rows that add a new account use id 0; editing rows take the id that add returned for that
    // name.
    const qint64 id = editing == "alice" ? alice : editing == "bob" ? bob : 0;
    // The draft is {id, name, password, remark} with an empty remark. check gives an empty result
    // when the draft is accepted, and otherwise one problem naming the field and the message.
    const auto problem = m_fx.accounts->check({id, name, password, {}});
    if (field < 0) {
        // On an unexpected rejection, the problem's message becomes the failure text.
        QVERIFY2(!problem, qPrintable(problem ? problem->message : QString()));
        return;
    }
    QVERIFY(problem);
    QCOMPARE(int(problem->field), field);
    QCOMPARE(problem->message, message);
}

void TestShopAccounts::modifyKeepsOrReplacesThePassword_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    // A draft whose password equals this placeholder leaves the stored password as it is; any
    // other text replaces it.
    const QString placeholder = ShopAccounts::passwordPlaceholder();
    QTest::newRow("untouched") << "alice" << placeholder << "old secret";
    QTest::newRow("untouched with a rename") << "alicia" << placeholder << "old secret";
    QTest::newRow("new password") << "alice"
                                  << "new secret"
                                  << "new secret";
    QTest::newRow("new password with a rename") << "alicia"
                                                << "new secret"
                                                << "new secret";
}

void TestShopAccounts::modifyKeepsOrReplacesThePassword()
{
    QFETCH(QString, newName);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    QCOMPARE(ShopAccounts::passwordPlaceholder().size(), 16);
    // alice gets a remark so the save can be seen replacing it. bob is a second row that must come
    // through the save unchanged.
    const qint64 id = m_fx.add("alice", "old secret", "remark");
    m_fx.add("bob", "bob secret");
    AccountDraft draft{id, newName, typed, "changed"};
    // The draft must pass check before it is saved; the rename to "alicia" collides with no other
    // row.
    QVERIFY(!m_fx.accounts->check(draft));
    QVERIFY(m_fx.accounts->save(draft));

    // The renamed row keeps its place before bob in names().
    QCOMPARE(m_fx.names(), QStringList({newName, "bob"}));
    // The placeholder keeps "old secret" and any other text replaces it; bob's password is
    // untouched either way.
    QCOMPARE(m_fx.passwordOf(newName), expected);
    QCOMPARE(m_fx.passwordOf("bob"), QString("bob secret"));
    QCOMPARE(m_fx.accounts->find(newName)->remark, QString("changed"));
}

void TestShopAccounts::passwordNeverReachesTheDatabaseInClear()
{
    const QString clear = "Clear-Pass-7319";
    const qint64 id = m_fx.add("alice", clear);
    QVERIFY(id > 0);

    // The column is read with raw SQL, past ShopAccounts, to see exactly what was written.
    QSqlQuery q(m_fx.data->db());
    QVERIFY(q.exec("select Password from _Account"));
    QVERIFY(q.next());
    const QString stored = q.value(0).toString();
    QVERIFY(!stored.isEmpty());
    // The stored text is neither empty nor the clear password, yet passwordOf still recovers it.
    // So ShopAccounts can turn the stored form back into the clear one.
    QVERIFY(!stored.contains(clear));
    QCOMPARE(m_fx.passwordOf("alice"), clear);

    // Whatever is on disk (database and its write-ahead log) holds no trace of it either.
    m_fx.accounts.reset();
    // With the accounts object and then the data module released, nothing keeps the database files
    // open while their raw bytes are scanned.
    m_fx.data.reset();
    QDirIterator files(m_fx.dir->path(), QDir::Files);
    int checked = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains(clear.toUtf8()), qPrintable(file.fileName()));
        // The Base64 form is checked too, so storing the password merely Base64-encoded would also
        // fail here.
        QVERIFY2(!bytes.contains(clear.toUtf8().toBase64()), qPrintable(file.fileName()));
        ++checked;
    }
    // Requiring at least two files stops the loop from passing on an empty directory without
    // checking anything.
    QVERIFY(checked >= 2);
}

void TestShopAccounts::quotesInNameAndRemarkAreKept()
{
    // The name holds an apostrophe; the remark holds quotes, SQL text and a line break. Both must
    // come back from find exactly as given.
    const QString name = "o'neil";
    const QString remark = "it's \"ours\"'); drop table _Account; --\nsecond line";
    QVERIFY(m_fx.add(name, "pw", remark) > 0);
    const auto account = m_fx.accounts->find(name);
    QVERIFY(account);
    QCOMPARE(account->userName, name);
    QCOMPARE(account->remark, remark);
    // check with id 0 reports this name as taken, so the duplicate lookup also finds a name
    // containing an apostrophe.
    QVERIFY(m_fx.accounts->check({0, name, "pw", {}}));
}

void TestShopAccounts::removeDeletesExactlyTheGivenRows()
{
    // ids keeps the returned ids in the order added, so ids[0], ids[2] and ids[3] are a, c and d.
    QList<qint64> ids;
    for (const char *name : {"a", "b", "c", "d", "e"})
        ids.append(m_fx.add(name, "pw"));
    // Only a, c and d go. e's password still reads back, so removal leaves the other rows' data
    // alone.
    QVERIFY(m_fx.accounts->remove({ids[0], ids[2], ids[3]}));
    QCOMPARE(m_fx.names(), QStringList({"b", "e"}));
    QCOMPARE(m_fx.passwordOf("e"), QString("pw"));
}

// The downloaded rows and journal lines belong to the account, not to its old name.
void TestShopAccounts::renameCarriesRowsAndRemoveMayTakeThem()
{
    const qint64 alice = m_fx.add("alice", "pw");
    const qint64 bob = m_fx.add("bob", "pw");
    QSqlQuery setUp(m_fx.data->db());
    // The rows for 'alice' and 'Alice' both count as the alice account's: the rename matches the
    // owner name without regard to letter case.
    QVERIFY(setUp.exec("insert into TB_Object(UserID,sku_id) values('alice','1'),('Alice','2'),"
                       "('bob','3')"));
    QVERIFY(setUp.exec("insert into TB_SyncJournal(UserID,sku_id) values('alice','1'),"
                       "('bob','3')"));
    // Lists a table's UserID values comma-joined in Uniqid order; gives an empty string when the
    // query yields no row.
    auto owners = [&](const QString &table) {
        QSqlQuery query(m_fx.data->db());
        query.exec("select group_concat(UserID,',') from (select UserID from " + table +
                   " order by Uniqid)");
        return query.next() ? query.value(0).toString() : QString();
    };

    // The new name has blanks around it and is stored trimmed; the placeholder keeps the old
    // password.
    AccountDraft rename{alice, " 小美 ", ShopAccounts::passwordPlaceholder(), {}};
    QVERIFY(m_fx.accounts->save(rename));
    QCOMPARE(owners("TB_Object"), QString("小美,小美,bob"));
    QCOMPARE(owners("TB_SyncJournal"), QString("小美,bob"));
    QCOMPARE(m_fx.passwordOf("小美"), QString("pw"));
    // downloadedRows counts TB_Object rows by account id after the rename: alice's two rows, or
    // three once bob's row is added.
    QCOMPARE(m_fx.accounts->downloadedRows({alice}), 2);
    QCOMPARE(m_fx.accounts->downloadedRows({alice, bob}), 3);

    // Kept unless asked for; the journal always keeps its lines.
    QVERIFY(m_fx.accounts->remove({bob}));
    QCOMPARE(owners("TB_Object"), QString("小美,小美,bob"));
    // Passing true as the third argument takes the account's TB_Object rows as well: both rows now
    // under 小美 go. bob's row, kept by the plain removal above, stays.
    QVERIFY(m_fx.accounts->remove({alice}, nullptr, true));
    QCOMPARE(owners("TB_Object"), QString("bob"));
    QCOMPARE(owners("TB_SyncJournal"), QString("小美,bob"));
}

void TestShopAccounts::listModelMasksThePassword()
{
    // Only the first account has a remark, shown in the third column.
    const qint64 first = m_fx.add("alice", "secret-a", "main shop");
    const qint64 second = m_fx.add("bob", "secret-b", "");
    AccountListModel model;
    model.setAccounts(m_fx.accounts->load());

    QCOMPARE(model.rowCount(), 2);
    const QStringList headers = {model.headerData(0, Qt::Horizontal).toString(),
                                 model.headerData(1, Qt::Horizontal).toString(),
                                 model.headerData(2, Qt::Horizontal).toString()};
    QCOMPARE(headers, QStringList({"淘宝会员名", "密码", "描述"}));
    QCOMPARE(model.index(0, 0).data().toString(), QString("alice"));
    // The password column shows eight asterisks whatever the stored password is, here "secret-a".
    QCOMPARE(model.index(0, 1).data().toString(), QString("********"));
    QCOMPARE(model.index(0, 2).data().toString(), QString("main shop"));
    // UniqidRole gives the account id from any column of the row, here the first and the third.
    QCOMPARE(model.index(0, 0).data(AccountListModel::UniqidRole).toLongLong(), first);
    QCOMPARE(model.index(1, 2).data(AccountListModel::UniqidRole).toLongLong(), second);
    // The model's copy of an account carries no stored password at all, not merely a masked
    // display.
    QVERIFY(model.account(1).storedPassword.isEmpty());
}

void TestShopAccounts::choiceIsRestoredFromTheLastChoice_data()
{
    // lastChoice is the text put into parameter 3 before the chooser loads.
    QTest::addColumn<QString>("lastChoice");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("account");

    QTest::newRow("exact") << "bob" << 1 << "bob";
    // The saved name is matched ignoring letter case, and CurrentAccount then takes the stored
    // spelling "bob".
    QTest::newRow("other letter case") << "BOB" << 1 << "bob";
    // A saved name that matches no account, or an empty one, gives index -1 and an empty current
    // account.
    QTest::newRow("account no longer there") << "gone" << -1 << "";
    QTest::newRow("nothing chosen yet") << "" << -1 << "";
}

void TestShopAccounts::choiceIsRestoredFromTheLastChoice()
{
    QFETCH(QString, lastChoice);
    QFETCH(int, index);
    QFETCH(QString, account);

    m_fx.add("alice", "a-pass");
    m_fx.add("bob", "b-pass");
    m_fx.setParameter(3, lastChoice);
    m_fx.settings.VersionText = "3.8.0.6";
    // The stale value must be overwritten: with the chosen account's stored password, or with an
    // empty string when nothing is chosen.
    m_fx.settings.CurrentAccountPassword = "stale";
    AccountChoice choice(m_fx.data->db(), m_fx.settings);
    // After reload(false) the suffix ends with "&t=data"; after reload(true) that part is left
    // out.
    choice.reload(false);

    QCOMPARE(choice.names(), QStringList({"alice", "bob"}));
    QCOMPARE(choice.currentIndex(), index);
    QCOMPARE(m_fx.settings.CurrentAccount, account);
    const QString stored =
        account.isEmpty() ? QString() : m_fx.accounts->find(account)->storedPassword;
    QCOMPARE(m_fx.settings.CurrentAccountPassword, stored);
    // With no account chosen, the codeid part is empty. The version comes from VersionText.
    QCOMPARE(m_fx.settings.TowerSuffix, "&codeid=" + account + "&qnversion=3.8.0.6&t=data");

    choice.reload(true);
    QCOMPARE(m_fx.settings.TowerSuffix, "&codeid=" + account + "&qnversion=3.8.0.6");
}

void TestShopAccounts::chooseRemembersTheAccountAndRebuildsTheSuffix()
{
    m_fx.add("alice", "a-pass");
    m_fx.add("bob", "b-pass");
    m_fx.settings.VersionText = "3.8.0.6";
    AccountChoice choice(m_fx.data->db(), m_fx.settings);
    choice.reload(false);

    // choose writes the name into parameter 3 and fills CurrentAccount and CurrentAccountPassword.
    // The password kept in the settings is the stored form, which revealPassword turns back into
    // "a-pass".
    choice.choose(0);
    QCOMPARE(m_fx.parameter(3), QString("alice"));
    QCOMPARE(m_fx.settings.CurrentAccount, QString("alice"));
    // revealPassword takes a draft whose third field is the stored password text.
    QCOMPARE(m_fx.accounts->revealPassword({0, "", m_fx.settings.CurrentAccountPassword, ""}),
             QString("a-pass"));
    // A change of account never asks for the aliased data.
    QCOMPARE(m_fx.settings.TowerSuffix, QString("&codeid=alice&qnversion=3.8.0.6"));

    // A second chooser on the same database and settings restores index 0 from parameter 3.
    AccountChoice restarted(m_fx.data->db(), m_fx.settings);
    restarted.reload(false);
    QCOMPARE(restarted.currentIndex(), 0);
}

void TestShopAccounts::towerSuffixEncodesTheNameAsUtf8_data()
{
    // The name is trimmed and its UTF-8 bytes are percent-encoded in lower-case hex. A blank
    // becomes '+', '&' and '=' are escaped, and the signs in the last row pass through unchanged.
    // Example: " a b&c=d " becomes "a+b%26c%3dd".
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codeid");

    QTest::newRow("chinese") << "小美"
                             << "%e5%b0%8f%e7%be%8e";
    QTest::newRow("blank and signs") << " a b&c=d "
                                     << "a+b%26c%3dd";
    QTest::newRow("kept signs") << "x!$'()*-.@_y"
                                << "x!$'()*-.@_y";
}

void TestShopAccounts::towerSuffixEncodesTheNameAsUtf8()
{
    QFETCH(QString, name);
    QFETCH(QString, codeid);
    // With false as the third argument, no "&t=data" is appended.
    QCOMPARE(AccountChoice::towerSuffix(name, "3.8.0.6", false),
             "&codeid=" + codeid + "&qnversion=3.8.0.6");
}

// A core application without widgets is enough here; the runner calls each private slot in
// declaration order.
QTEST_GUILESS_MAIN(TestShopAccounts)
#include "TestShopAccounts.moc"
