/*
 * Turns a password into its stored text and back: its GBK bytes are DES-encrypted under the first
 * 8 bytes of the decoded account key and written through the 6-bit codec; reveal undoes this in
 * reverse order.
 */
#include "store/TextCipher.h"

#include "store/DesCipher.h"
#include "store/Gbk.h"

TextCipher::TextCipher(const InstallSecret &secret)
    : m_codec(secret.alphabet())
    , m_key(m_codec.decode(secret.accountKeyText()).left(8))
{
}

QString TextCipher::store(const QString &plain, QString *error) const
{
    if (plain.isEmpty())
        return {};
    const auto cipher = DesCipher::encrypt(Gbk::fromUnicode(plain), m_key, error);
    return cipher ? m_codec.encode(*cipher) : QString();
}

QString TextCipher::reveal(const QString &stored) const
{
    if (stored.isEmpty())
        return {};
    return Gbk::toUnicode(DesCipher::decrypt(m_codec.decode(stored), m_key));
}
