/*
 * Works out which shop accounts a sync plan runs for, using the names stored in _Account, and
 * finds each account's stored session key. Keys refused during the run are remembered so they are
 * not sent again. resolve turns "all", an empty choice or a comma list into stored names, and
 * choose keeps the result. The choice text itself is saved and read as a parameter under
 * ShopAccounts::kPlanAccountsCode.
 */
#include "sync/PlanAccounts.h"

#include "store/ParameterStore.h"
#include "store/TextHelpers.h"
#include "target/ShopAccounts.h"
#include "target/StoredSessionKey.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kChoiceCode = ShopAccounts::kPlanAccountsCode;
} // namespace

PlanAccounts::PlanAccounts(QSqlDatabase db, const TextCipher &cipher)
    : m_db(std::move(db))
    , m_cipher(cipher)
{
}

QStringList PlanAccounts::stored(QSqlDatabase db)
{
    QStringList names;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Names come in Uniqid order and are trimmed; empty names are dropped, and of names differing
    // only in case the first is kept.
    if (query.exec(u"select UserName from _Account order by Uniqid"_s)) {
        while (query.next()) {
            const QString name = Text::trimmed(query.value(0).toString());
            if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
                names.append(name);
        }
    }
    return names;
}

bool PlanAccounts::choose(const QString &choice, const QString &current, QString *error)
{
    return resolve(m_db, choice, current, &m_names, error);
}

bool PlanAccounts::resolve(QSqlDatabase db, const QString &choice, const QString &current,
                           QStringList *names, QString *error)
{
    QStringList &chosen = *names;
    chosen.clear();
    const QStringList known = stored(db);
    // "all" in any letter case, with surrounding spaces, picks every stored account.
    if (Text::trimmed(choice).compare(u"all"_s, Qt::CaseInsensitive) == 0) {
        chosen = known;
        return true;
    }
    // An empty choice means the current account only. Example: "A, b,a" against stored "a" and "B"
    // gives "a","B" in the stored spelling, with the duplicate dropped.
    const QStringList asked =
        choice.isEmpty() ? QStringList{current} : choice.split(u',', Qt::SkipEmptyParts);
    for (const QString &name : asked) {
        const QString wanted = Text::trimmed(name);
        if (wanted.isEmpty())
            continue;
        const auto at = std::find_if(known.cbegin(), known.cend(), [&wanted](const QString &k) {
            return k.compare(wanted, Qt::CaseInsensitive) == 0;
        });
        // One unknown name fails the whole choice and leaves the list empty.
        if (at == known.cend()) {
            *error = missingText(wanted);
            chosen.clear();
            return false;
        }
        if (!chosen.contains(*at))
            chosen.append(*at);
    }
    return true;
}

QString PlanAccounts::keyFor(const QString &account, QString *blocked) const
{
    const QString key = StoredSessionKey(m_db, m_cipher).load(account);
    *blocked = blockedText(account, key);
    return key;
}

QString PlanAccounts::blockedText(const QString &account, const QString &key) const
{
    if (key.isEmpty())
        return u"no session key kept for this account (run 'session set' with it in use)"_s;
    // Blocked only while the stored key equals the one refused, so storing a new key lifts the
    // block; names are lowercased so the match ignores case.
    if (m_refused.value(account.toLower()) == key)
        return refusedText() + u" (not sent again)"_s;
    return {};
}

QString PlanAccounts::missingText(const QString &account)
{
    return u"没有这个店铺帐号: "_s + account;
}

QString PlanAccounts::refusedText()
{
    return u"the session key was refused or has expired: keep a new one with 'session set'"_s;
}

void PlanAccounts::noteRefused(const QString &account, const QString &key)
{
    m_refused.insert(account.toLower(), key);
}

QString PlanAccounts::storedChoice(QSqlDatabase db, QString *error)
{
    return ParameterStore(db).read(kChoiceCode, error);
}

bool PlanAccounts::storeChoice(QSqlDatabase db, const QString &choice, QString *error)
{
    ParameterStore parameters(db);
    // The seed runs before the write and in the same transaction, unless a caller's transaction is
    // already open.
    const bool own = db.transaction();
    const bool ok = parameters.seed(kChoiceCode, u""_s, u"同步计划的店铺帐号"_s, error) &&
                    parameters.write(kChoiceCode, choice, error);
    if (!own)
        return ok;
    if (ok && db.commit())
        return true;
    // When the steps succeeded, the commit's error is reported; when a step failed, it has already
    // set the error.
    if (ok && error)
        *error = db.lastError().text();
    db.rollback();
    return false;
}
