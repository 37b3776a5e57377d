/*
 * Keeps the shop accounts in the _Account table, with each password enciphered through TextCipher
 * and the names trimmed on the way in and out. Reads (load, names, find, check) query the table
 * directly. save and remove first take the data folder's write lock and then run inside one
 * transaction. That transaction carries a rename or a removal into the AccountTags rows and into
 * the plan's account list, which is kept under kPlanAccountsCode in ParameterStore. Any failing
 * step rolls the whole change back.
 */
#include "target/ShopAccounts.h"

#include "store/AccountTags.h"
#include "store/ParameterStore.h"
#include "store/TextCipher.h"
#include "store/TextHelpers.h"
#include "store/WriteLock.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

ShopAccount accountFrom(const QSqlQuery &query)
{
    // Column positions follow the select in load: Uniqid, UserName, Password, remark.
    ShopAccount account;
    account.uniqid = query.value(0).toLongLong();
    account.userName = Text::trimmed(query.value(1).toString());
    account.storedPassword = query.value(2).toString();
    account.remark = query.value(3).toString();
    return account;
}

bool fail(const QSqlQuery &query, QString *error)
{
    if (error)
        *error = query.lastError().text();
    return false;
}

} // namespace

ShopAccounts::ShopAccounts(QSqlDatabase db, const TextCipher &cipher)
    : m_db(std::move(db))
    , m_cipher(cipher)
{
}

QString ShopAccounts::passwordPlaceholder()
{
    // An edit form shows this text in place of a stored password; save reads it back on an
    // existing account as "leave the password unchanged", but on a new account it is enciphered
    // like any other password.
    return u"****20480917****"_s;
}

QList<ShopAccount> ShopAccounts::load() const
{
    QList<ShopAccount> accounts;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // A failing query gives an empty list, the same as an empty table.
    if (!query.exec(u"select Uniqid, UserName, Password, remark from _Account"_s))
        return accounts;
    while (query.next())
        accounts.append(accountFrom(query));
    return accounts;
}

QStringList ShopAccounts::names(QSqlDatabase db)
{
    QStringList names;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(u"select UserName from _Account"_s))
        return names;
    while (query.next())
        names.append(Text::trimmed(query.value(0).toString()));
    return names;
}

std::optional<ShopAccount> ShopAccounts::find(const QString &name) const
{
    // Loads every account and compares the trimmed names case-insensitively; the first match wins.
    const QString wanted = Text::trimmed(name);
    for (const ShopAccount &account : load()) {
        if (account.userName.compare(wanted, Qt::CaseInsensitive) == 0)
            return account;
    }
    return std::nullopt;
}

bool ShopAccounts::nameTaken(const QString &name, qint64 exceptId) const
{
    QSqlQuery query(m_db);
    // collate nocase refuses names that differ only in case. exceptId leaves out the account being
    // edited; a new draft has id 0, so every row whose Uniqid is not 0 counts.
    query.prepare(u"select count(*) from _Account where UserName=? collate nocase and Uniqid<>?"_s);
    query.addBindValue(Text::trimmed(name));
    query.addBindValue(exceptId);
    // A failing query reports the name as free.
    return query.exec() && query.next() && query.value(0).toInt() != 0;
}

std::optional<AccountProblem> ShopAccounts::check(const AccountDraft &draft) const
{
    const QString name = Text::trimmed(draft.name);
    // The checks run in order (empty name, empty password, duplicate name), and only the first
    // problem is returned. The password is not trimmed, so a password of spaces passes.
    if (name.isEmpty())
        return AccountProblem{AccountProblem::Field::Name, u"请输入淘宝会员名."_s};
    if (draft.password.isEmpty())
        return AccountProblem{AccountProblem::Field::Password, u"请输入密码."_s};
    if (nameTaken(name, draft.id)) {
        return AccountProblem{AccountProblem::Field::Name,
                              u"淘宝会员名:\""_s + name + u"\" 已存在,请重新输入."_s};
    }
    return std::nullopt;
}

namespace {

// Account changes take the folder's lock: a plan in another process must not see an account
// renamed or gone in the middle of its cycle.
WriteLock takeLock(QSqlDatabase db, QString *error)
{
    QString refusal;
    WriteLock lock = WriteLock::take(db.databaseName(), u"account change"_s, &refusal);
    if (!lock.isHeld() && error)
        *error = refusal;
    return lock;
}

// The plan's kept accounts with `oldName` renamed to `newName`, or dropped when `newName` is
// empty. Names that are not `oldName` stay as they are.
bool updatePlanChoice(QSqlDatabase db, const QString &oldName, const QString &newName,
                      bool *changed, QString *error)
{
    ParameterStore parameters(db);
    QString readError;
    const QString choice = parameters.read(ShopAccounts::kPlanAccountsCode, &readError);
    // A read failure stops the change, so the plan list is never rewritten from an unread value.
    if (!readError.isEmpty()) {
        if (error)
            *error = readError;
        return false;
    }
    QStringList names;
    *changed = false;
    // Example: "a, Shop,b" with oldName "shop" and newName "new" gives "a,new,b". Unmatched
    // entries keep their own spacing.
    for (const QString &name : choice.split(u',', Qt::SkipEmptyParts)) {
        if (Text::trimmed(name).compare(oldName, Qt::CaseInsensitive) != 0) {
            names.append(name);
            continue;
        }
        *changed = true;
        if (!newName.isEmpty())
            names.append(newName);
    }
    // The list is written back only when an entry matched, so with no match, empty parts such as
    // "a,,b" stay untouched.
    return !*changed || parameters.write(ShopAccounts::kPlanAccountsCode, names.join(u','), error);
}

} // namespace

bool ShopAccounts::save(AccountDraft &draft, QString *error)
{
    const WriteLock lock = takeLock(m_db, error);
    if (!lock.isHeld())
        return false;
    const QString name = Text::trimmed(draft.name);
    // The cipher key does not depend on the name, so a kept password stays readable after a
    // rename without being deciphered here.
    const bool keepPassword = draft.id != 0 && draft.password == passwordPlaceholder();
    QString stored;
    if (!keepPassword) {
        QString cipherError;
        stored = m_cipher.store(draft.password, &cipherError);
        // An empty result for a non-empty password means the cipher failed. An empty password is
        // stored as empty.
        if (stored.isEmpty() && !draft.password.isEmpty()) {
            if (error)
                *error = cipherError;
            return false;
        }
    }

    // A renamed account keeps its downloaded rows and journal lines: they pass to the new
    // name together with the account.
    QString oldName;
    // The old name is read before the transaction and compared case-sensitively below, so a change
    // of case alone still renames the tags and the plan entry.
    if (draft.id != 0) {
        QSqlQuery old(m_db);
        old.prepare(u"select UserName from _Account where Uniqid=?"_s);
        old.addBindValue(draft.id);
        if (old.exec() && old.next())
            oldName = Text::trimmed(old.value(0).toString());
    }
    if (!m_db.transaction()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    // A null text binds as NULL, which the columns refuse: coalesce turns it into ''.
    QSqlQuery query(m_db);
    if (draft.id == 0) {
        query.prepare(u"insert into _Account(UserName, Password, remark) "
                      "values(coalesce(?,''), coalesce(?,''), coalesce(?,''))"_s);
        query.addBindValue(name);
        query.addBindValue(stored);
        query.addBindValue(draft.remark);
    } else if (keepPassword) {
        query.prepare(u"update _Account set UserName=coalesce(?,''), remark=coalesce(?,'') "
                      "where Uniqid=?"_s);
        query.addBindValue(name);
        query.addBindValue(draft.remark);
        query.addBindValue(draft.id);
    } else {
        query.prepare(u"update _Account set UserName=coalesce(?,''), Password=coalesce(?,''), "
                      "remark=coalesce(?,'') where Uniqid=?"_s);
        query.addBindValue(name);
        query.addBindValue(stored);
        query.addBindValue(draft.remark);
        query.addBindValue(draft.id);
    }
    bool ok = query.exec() || fail(query, error);
    // Inserts take the new key from lastInsertId; updates keep the draft's id.
    const qint64 newId = ok && draft.id == 0 ? query.lastInsertId().toLongLong() : draft.id;
    if (ok && !oldName.isEmpty() && oldName != name) {
        bool inPlan = false;
        ok = AccountTags::rename(m_db, oldName, name, error) &&
             updatePlanChoice(m_db, oldName, name, &inPlan, error);
    }
    if (ok && !m_db.commit()) {
        if (error)
            *error = m_db.lastError().text();
        ok = false;
    }
    if (!ok) {
        m_db.rollback();
        return false;
    }
    // draft.id changes only after a commit, so a failed insert leaves the draft a new account that
    // can be saved again.
    draft.id = newId;
    return true;
}

int ShopAccounts::downloadedRows(const QList<qint64> &ids) const
{
    int rows = 0;
    for (const ShopAccount &account : load()) {
        if (ids.contains(account.uniqid))
            rows += AccountTags::rowCount(m_db, account.userName);
    }
    return rows;
}

bool ShopAccounts::remove(const QList<qint64> &ids, QString *error, bool withRows,
                          QStringList *leftPlan)
{
    // An empty list succeeds without taking the lock.
    if (ids.isEmpty())
        return true;
    const WriteLock lock = takeLock(m_db, error);
    if (!lock.isHeld())
        return false;
    QStringList names;
    QStringList removed;
    // Names are collected before the delete, because afterwards the rows that hold them are gone;
    // row deletion uses only the names gathered when withRows is set.
    for (const ShopAccount &account : load()) {
        if (withRows && ids.contains(account.uniqid))
            names.append(account.userName);
        if (ids.contains(account.uniqid))
            removed.append(account.userName);
    }
    if (!m_db.transaction()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(u"delete from _Account where Uniqid=?"_s);
    for (qint64 id : ids) {
        query.bindValue(0, id);
        if (!query.exec()) {
            const bool failed = fail(query, error);
            m_db.rollback();
            // fail always returns false after filling in the error.
            return failed;
        }
    }
    for (const QString &name : std::as_const(names)) {
        if (!AccountTags::removeRows(m_db, name, error)) {
            m_db.rollback();
            return false;
        }
    }
    QStringList dropped;
    for (const QString &name : std::as_const(removed)) {
        bool inPlan = false;
        // An empty newName drops the account from the plan list; each name that was there is
        // reported in leftPlan.
        if (!updatePlanChoice(m_db, name, {}, &inPlan, error)) {
            m_db.rollback();
            return false;
        }
        if (inPlan)
            dropped.append(name);
    }
    if (m_db.commit()) {
        // leftPlan is filled only after a successful commit. Example: removing id 3, named "x" and
        // listed in the plan, gives ["x"].
        if (leftPlan)
            *leftPlan = dropped;
        return true;
    }
    if (error)
        *error = m_db.lastError().text();
    m_db.rollback();
    return false;
}

QString ShopAccounts::revealPassword(const ShopAccount &account) const
{
    return m_cipher.reveal(account.storedPassword);
}
