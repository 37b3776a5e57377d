/*
 * Reads and writes the credential row of _AppKey, deciphering the App Secret on load and
 * enciphering it on save through a TextCipher that is held by reference and so must outlive the
 * store.
 */
#include "session/CredentialStore.h"

#include "store/TextCipher.h"
#include "store/TextHelpers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

CredentialStore::CredentialStore(QSqlDatabase db, const TextCipher &cipher)
    : m_db(std::move(db))
    , m_cipher(cipher)
{
}

CredentialRecord CredentialStore::load() const
{
    CredentialRecord record;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral(
            "select bCheck, appkey, AppSecret, SelectKey, IsTower, IsRetry, IP from _AppKey")) ||
        !query.next()) {
        // A failed query or a table without rows gives the default record and reports nothing.
        return record;
    }
    record.custom = query.value(0).toInt() != 0;
    record.appKey = query.value(1).toString();
    // The stored text is trimmed before it is deciphered.
    record.appSecret = m_cipher.reveal(Text::trimmed(query.value(2).toString()));
    record.selectKey = query.value(3).toInt();
    record.useTower = query.value(4).toInt() != 0;
    record.retry = query.value(5).toInt() != 0;
    record.towerAddress = query.value(6).toString();
    return record;
}

bool CredentialStore::save(const CredentialRecord &record, QString *error)
{
    QString cipherError;
    const QString storedSecret = m_cipher.store(record.appSecret, &cipherError);
    // An empty secret is allowed to store as empty, but a non-empty secret that the cipher turns
    // into empty text fails the save, and nothing is written.
    if (!record.appSecret.isEmpty() && storedSecret.isEmpty()) {
        if (error)
            *error = cipherError;
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("update _AppKey set bcheck=?, isTower=?, isRetry=?, SelectKey=?, "
                       "ip=coalesce(?,''), appkey=coalesce(?,''), appsecret=coalesce(?,'')"));
    query.addBindValue(record.custom ? 1 : 0);
    query.addBindValue(record.useTower ? 1 : 0);
    query.addBindValue(record.retry ? 1 : 0);
    // Any nonzero selectKey is saved as 1, so 2 is read back as 1.
    query.addBindValue(record.selectKey == 0 ? 0 : 1);
    query.addBindValue(record.towerAddress);
    query.addBindValue(record.appKey);
    query.addBindValue(storedSecret);
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}
