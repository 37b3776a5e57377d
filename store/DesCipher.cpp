#include "store/DesCipher.h"

#include <nettle/des.h>

namespace DesCipher {

namespace {
constexpr int kBlock = DES_BLOCK_SIZE;

des_ctx makeContext(const QByteArray &key)
{
    uint8_t keyBytes[DES_KEY_SIZE] = {};
    std::copy_n(key.constData(), std::min<qsizetype>(key.size(), DES_KEY_SIZE), keyBytes);
    // Parity is not part of the key: fix it so every key text gives a usable schedule.
    des_fix_parity(DES_KEY_SIZE, keyBytes, keyBytes);
    des_ctx context;
    // A weak key still gives a working schedule; the standard allows it.
    des_set_key(&context, keyBytes);
    return context;
}
} // namespace

std::optional<QByteArray> encrypt(const QByteArray &text, const QByteArray &key, QString *error)
{
    if (!text.isEmpty() && text.back() == '\0') {
        if (error)
            *error = QStringLiteral("Error: the last char is NULL char.");
        return std::nullopt;
    }
    QByteArray padded = text;
    if (padded.size() % kBlock != 0)
        padded.append(kBlock - padded.size() % kBlock, '\0');
    QByteArray cipher(padded.size(), Qt::Uninitialized);
    des_ctx context = makeContext(key);
    des_encrypt(&context, size_t(padded.size()), reinterpret_cast<uint8_t *>(cipher.data()),
                reinterpret_cast<const uint8_t *>(padded.constData()));
    return cipher;
}

QByteArray decrypt(const QByteArray &cipher, const QByteArray &key)
{
    const qsizetype whole = cipher.size() - cipher.size() % kBlock;
    QByteArray plain(whole, Qt::Uninitialized);
    des_ctx context = makeContext(key);
    des_decrypt(&context, size_t(whole), reinterpret_cast<uint8_t *>(plain.data()),
                reinterpret_cast<const uint8_t *>(cipher.constData()));
    while (!plain.isEmpty() && plain.back() == '\0')
        plain.chop(1);
    return plain;
}

} // namespace DesCipher
