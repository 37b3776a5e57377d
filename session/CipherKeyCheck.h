#pragma once

#include <optional>

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class InstallSecret;

// Notices when the enciphered credentials in the database (account passwords, the custom App
// Secret) were stored under another key than the installation secret's, typically because
// the secret file was lost and a new one was made. Such values cannot be deciphered: they are
// cleared, so that nothing ever signs or logs in with what a wrong key makes of them, and the
// user is told which ones to enter again.
class CipherKeyCheck final
{
public:
    struct Lost
    {
        bool appSecret = false;
        QStringList accounts;  // names of the accounts whose password was cleared
        bool alertUrl = false; // the sync plan's alert receiver address

        bool isEmpty() const { return !appSecret && accounts.isEmpty() && !alertUrl; }
        // What the user must enter again; `secretFileName` names the missing file.
        QString message(const QString &secretFileName) const;
    };

    // Compares the secret's fingerprint with the one kept in the database and records it
    // there. `secretIsNew`: the secret file was created by this start. A database without a
    // fingerprint (written by an older version) is trusted when the secret file is not new.
    // The clearing and the new fingerprint are one transaction. Nothing on an SQL error, with
    // the engine's text in `error`.
    static std::optional<Lost> verify(QSqlDatabase db, const InstallSecret &secret,
                                      bool secretIsNew, QString *error);

    // The parameter code that keeps the fingerprint.
    static constexpr int kFingerprintCode = 9000;
    // The parameter code of the alert receiver's address, stored enciphered (a webhook's
    // token is a secret).
    static constexpr int kAlertUrlCode = 2302;
};
