#pragma once

#include "store/InstallSecret.h"
#include "store/SixBitCodec.h"

#include <QString>

// The stored form of a password or secret: the DES cipher text of its GBK bytes under the
// account key, written in the 6-bit text encoding.
class TextCipher final
{
public:
    explicit TextCipher(const InstallSecret &secret);

    // Empty text stays empty. A text ending in NUL cannot be stored: the result is empty and
    // `error` explains.
    QString store(const QString &plain, QString *error = nullptr) const;
    QString reveal(const QString &stored) const;

    const SixBitCodec &codec() const { return m_codec; }

private:
    SixBitCodec m_codec;
    QByteArray m_key;
};
