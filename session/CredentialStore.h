#pragma once

#include <QSqlDatabase>
#include <QString>

class TextCipher;

// The stored API credential settings: the single row of "_AppKey".
struct CredentialRecord
{
    bool custom = false; // bCheck: custom App Key and App Secret in use
    QString appKey;
    QString appSecret;     // in clear here; enciphered in the database
    int selectKey = 0;     // 0 = built-in pair 1, 1 = pair 2
    bool useTower = false; // IsTower
    bool retry = false;    // IsRetry
    QString towerAddress;  // IP
};

class CredentialStore final
{
public:
    CredentialStore(QSqlDatabase db, const TextCipher &cipher);

    // The first row; a table without a row gives the defaults.
    CredentialRecord load() const;
    // Updates every row of the table, as the credential dialog does.
    bool save(const CredentialRecord &record, QString *error = nullptr);

private:
    QSqlDatabase m_db;
    const TextCipher &m_cipher;
};
