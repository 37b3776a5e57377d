#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// The per-installation secret: the 64-symbol alphabet of the 6-bit text encoding and the
// account key under which stored passwords and secrets are enciphered. It lives in a file of
// its own beside the database, created on first start with random content and owner-only
// permissions, so a copy of the database file alone does not reveal any password.
class InstallSecret final
{
public:
    // Reads the file, or creates it when missing. An unreadable or damaged file is an error:
    // it is never replaced, as that would make every stored password unreadable.
    static std::optional<InstallSecret> loadOrCreate(const QString &filePath, QString *error);
    static InstallSecret generate();

    QByteArray alphabet() const { return m_alphabet; }
    // The account key as written in the 6-bit text encoding.
    QString accountKeyText() const { return m_accountKeyText; }
    // A one-way check value of alphabet and key: equal fingerprints, same secret. Kept in the
    // database to notice a secret file that was lost and made anew.
    QString fingerprint() const;

private:
    QByteArray m_alphabet;
    QString m_accountKeyText;
};
