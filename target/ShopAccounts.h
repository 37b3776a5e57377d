#pragma once

#include <optional>

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TextCipher;

// One shop account of the own shop: a marketplace member name, its password and a remark.
struct ShopAccount
{
    qint64 uniqid = 0;
    QString userName;       // trimmed
    QString storedPassword; // enciphered; never shown
    QString remark;
};

// What the account dialog is about to save. `id` is 0 when adding.
struct AccountDraft
{
    qint64 id = 0;
    QString name; // as typed; trimmed before every use
    QString password;
    QString remark;
};

// Why a draft cannot be saved, and which field the user has to fix.
struct AccountProblem
{
    enum class Field { Name, Password };
    Field field;
    QString message;
};

// The shop accounts in "_Account". Passwords are enciphered under the installation key before
// they reach the database and are never returned in clear except through revealPassword().
class ShopAccounts final
{
public:
    ShopAccounts(QSqlDatabase db, const TextCipher &cipher);

    // What the modify dialog shows instead of the password; left as it is, the stored
    // password is kept.
    static QString passwordPlaceholder();

    // Every account in database order.
    QList<ShopAccount> load() const;
    // The account names in database order, from a connection that may be read-only.
    static QStringList names(QSqlDatabase db);
    // The account with this (trimmed) name, letter case aside.
    std::optional<ShopAccount> find(const QString &name) const;
    // Another account already has the trimmed name, letter case aside (the last choice is
    // restored ignoring case, so two names must not differ by case only); `exceptId` is the
    // edited row.
    bool nameTaken(const QString &name, qint64 exceptId) const;

    // The dialog's checks in their order: name given, password given, name not taken.
    std::optional<AccountProblem> check(const AccountDraft &draft) const;
    // Adds (id 0) or updates the account; false with `error` on a cipher or database failure,
    // or when another process writes the data folder (the error names it). On success a new
    // account's id is written back to `draft.id`. A rename carries the account's downloaded
    // rows, journal lines and place in the sync plan's kept accounts over to the new name.
    bool save(AccountDraft &draft, QString *error = nullptr);
    // How many downloaded rows of the own shop these accounts have.
    int downloadedRows(const QList<qint64> &ids) const;
    // Deletes the accounts in one transaction, with their downloaded rows when `withRows`
    // (their journal lines stay: they record what was done to the shop), under the folder's
    // lock as save() is. Names dropped from the sync plan's kept accounts go to `leftPlan`.
    bool remove(const QList<qint64> &ids, QString *error = nullptr, bool withRows = false,
                QStringList *leftPlan = nullptr);

    // The parameter that keeps the sync plan's accounts ("NAME,NAME", "all" or empty).
    static constexpr int kPlanAccountsCode = 103;

    QString revealPassword(const ShopAccount &account) const;

private:
    QSqlDatabase m_db;
    const TextCipher &m_cipher;
};
