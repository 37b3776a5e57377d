#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// Standard DES (FIPS 46) in ECB mode over NUL-filled 8-byte blocks.
namespace DesCipher {

// The key text is NUL-filled to 8 bytes; only its first 8 bytes count, parity bits ignored.
// A text whose last byte is NUL is refused (it could not be told from the fill): the result is
// empty and `error` says "Error: the last char is NULL char.".
std::optional<QByteArray> encrypt(const QByteArray &text, const QByteArray &key,
                                  QString *error = nullptr);

// Whole blocks only (a trailing partial block is ignored); trailing NUL bytes removed.
QByteArray decrypt(const QByteArray &cipher, const QByteArray &key);

} // namespace DesCipher
