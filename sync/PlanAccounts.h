#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TextCipher;

// The own shop accounts a sync plan writes to, and which of them may write in a cycle: an
// account needs a session key kept for it, and a key the marketplace refused stays refused
// until another one is kept, so the plan asks with it once and then only says so.
class PlanAccounts final
{
public:
    PlanAccounts(QSqlDatabase db, const TextCipher &cipher);

    // "NAME,NAME" or "all" as the stored accounts' names (letter case aside, each once, in the
    // order given; "all" in the order they were added). An empty choice is the current account.
    // False with `error` for a name no account has.
    bool choose(const QString &choice, const QString &current, QString *error);
    // The same, as a list of names, without keeping it.
    static bool resolve(QSqlDatabase db, const QString &choice, const QString &current,
                        QStringList *names, QString *error);
    const QStringList &names() const { return m_names; }

    // The key kept for `account` now (empty when none), and why the account cannot write this
    // cycle (empty when it can).
    QString keyFor(const QString &account, QString *blocked) const;
    // The same for a key from elsewhere (the window's login): why it cannot write.
    QString blockedText(const QString &account, const QString &key) const;
    // The marketplace refused `key` for `account`.
    void noteRefused(const QString &account, const QString &key);
    // What an account's line says when no account by its name exists any more.
    static QString missingText(const QString &account);
    // What an account's line says of a refused key.
    static QString refusedText();

    // The names of every stored account, in the order they were added.
    static QStringList stored(QSqlDatabase db);

    // The kept choice of a plan's accounts, as choose() takes it: empty for the current
    // account (the default), "all", or names joined by ",".
    static QString storedChoice(QSqlDatabase db, QString *error = nullptr);
    static bool storeChoice(QSqlDatabase db, const QString &choice, QString *error);

private:
    QSqlDatabase m_db;
    const TextCipher &m_cipher;
    QStringList m_names;
    QHash<QString, QString> m_refused; // lower-case account name -> the refused key
};
