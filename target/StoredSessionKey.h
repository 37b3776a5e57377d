#pragma once

#include <QSqlDatabase>
#include <QString>

class TextCipher;

// The session key kept for an account, so that the command line can call the marketplace
// without a login window. Enciphered under the installation key like the account password;
// returned in clear only by load().
class StoredSessionKey final
{
public:
    StoredSessionKey(QSqlDatabase db, const TextCipher &cipher);

    // A session key as the marketplace issues it: letters, digits, "-", "_" and ".", at most
    // 256 of them. Anything else was cut from a page that is no answer.
    static bool isWellFormed(const QString &key);

    // False with `error` when there is no such account or the key cannot be stored.
    bool set(const QString &account, const QString &sessionKey, QString *error);
    bool clear(const QString &account, QString *error);
    // Empty when none is kept.
    QString load(const QString &account) const;

    // The marketplace refused `key` for `account`: when it is the one kept, it is dropped, as
    // it is of no further use. True when it was dropped.
    bool dropRefused(const QString &account, const QString &key);
    // What every command and the plan say when they dropped a refused key.
    static QString droppedText();

private:
    bool write(const QString &account, const QString &stored, QString *error);

    QSqlDatabase m_db;
    const TextCipher &m_cipher;
};
