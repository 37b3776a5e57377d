/*
 * Keeps an enciphered session key in the SessionKey column of _Account, matched to the account by
 * trimmed, case-insensitive name. set trims the key and enciphers it through TextCipher before
 * write. clear sends an empty string through the same write. load deciphers what the first
 * matching row holds. dropRefused combines load and clear: it clears the key only when the refused
 * one is the one kept.
 */
#include "target/StoredSessionKey.h"

#include "store/TextCipher.h"
#include "store/TextHelpers.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

StoredSessionKey::StoredSessionKey(QSqlDatabase db, const TextCipher &cipher)
    : m_db(std::move(db))
    , m_cipher(cipher)
{
}

bool StoredSessionKey::isWellFormed(const QString &key)
{
    // An empty key, or one over 256 characters, fails before any character is checked; "ab.c-1_"
    // passes, while "ab c" fails at the space.
    if (key.isEmpty() || key.size() > 256)
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

bool StoredSessionKey::set(const QString &account, const QString &sessionKey, QString *error)
{
    const QString key = Text::trimmed(sessionKey);
    if (key.isEmpty()) {
        *error = u"没有输入SessionKey."_s;
        return false;
    }
    // An empty enciphered text stops here, before the database is touched.
    const QString stored = m_cipher.store(key, error);
    if (stored.isEmpty())
        return false;
    return write(account, stored, error);
}

bool StoredSessionKey::clear(const QString &account, QString *error)
{
    return write(account, {}, error);
}

// Account names are matched trimmed and without regard to letter case, as everywhere else.
bool StoredSessionKey::write(const QString &account, const QString &stored, QString *error)
{
    QSqlQuery update(m_db);
    update.prepare(u"update _Account set SessionKey=? where lower(trim(UserName))=lower(?)"_s);
    // The null string from clear is bound as an empty string, so the column holds empty text
    // rather than NULL.
    update.addBindValue(stored.isNull() ? u""_s : stored);
    update.addBindValue(Text::trimmed(account));
    if (!update.exec()) {
        *error = update.lastError().text();
        return false;
    }
    // No affected row means that no account name matched, trimmed and case aside.
    if (update.numRowsAffected() == 0) {
        *error = u"没有这个店铺帐号: "_s + account;
        return false;
    }
    return true;
}

QString StoredSessionKey::load(const QString &account) const
{
    QSqlQuery query(m_db);
    query.prepare(
        u"select SessionKey from _Account where lower(trim(UserName))=lower(?) order by Uniqid"_s);
    query.addBindValue(Text::trimmed(account));
    if (!query.exec() || !query.next())
        return {};
    return m_cipher.reveal(query.value(0).toString());
}

bool StoredSessionKey::dropRefused(const QString &account, const QString &key)
{
    QString error;
    // The order matters: an empty key never clears, a key that differs from the kept one leaves
    // the kept one alone, and the clear's error text is discarded.
    return !key.isEmpty() && load(account) == key && clear(account, &error);
}

QString StoredSessionKey::droppedText()
{
    return u"The marketplace refused the stored session key; it has been dropped. Keep a new "
           "one with 'stocksync session set'."_s;
}
