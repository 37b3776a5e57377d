/*
 * Encodes bytes into symbols of a 64-symbol alphabet and back. The constructor builds a 128-entry
 * reverse table from each symbol to its 6-bit value. Both directions stream bits through a small
 * accumulator and keep no state between calls.
 */
#include "store/SixBitCodec.h"

#include <algorithm>

SixBitCodec::SixBitCodec(QByteArray alphabet)
    : m_alphabet(std::move(alphabet))
{
    // Every entry starts at -1, so characters outside the alphabet make decode stop; with an
    // invalid alphabet that means every character.
    std::fill(std::begin(m_index), std::end(m_index), -1);
    m_valid = isValidAlphabet(m_alphabet);
    if (m_valid) {
        for (int i = 0; i < 64; ++i)
            m_index[static_cast<unsigned char>(m_alphabet.at(i))] = i;
    }
}

bool SixBitCodec::isValidAlphabet(const QByteArray &alphabet)
{
    if (alphabet.size() != 64)
        return false;
    bool seen[128] = {};
    for (const char c : alphabet) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || seen[b])
            return false;
        seen[b] = true;
    }
    return true;
}

QString SixBitCodec::encode(const QByteArray &bytes) const
{
    QString text;
    text.reserve((bytes.size() * 8 + 5) / 6);
    unsigned bits = 0;
    int bitCount = 0;
    for (const char c : bytes) {
        // Bits shifted past the top of the accumulator are never read again: at most 13 live bits
        // remain, and each symbol masks 6 of them.
        bits = (bits << 8) | static_cast<unsigned char>(c);
        bitCount += 8;
        while (bitCount >= 6) {
            bitCount -= 6;
            text.append(QChar::fromLatin1(m_alphabet.at((bits >> bitCount) & 0x3F)));
        }
    }
    // Example: one byte 0xFF emits index 63 and keeps 2 bits, which are padded to 110000, index
    // 48, giving two symbols as reserved.
    if (bitCount > 0)
        text.append(QChar::fromLatin1(m_alphabet.at((bits << (6 - bitCount)) & 0x3F)));
    return text;
}

QByteArray SixBitCodec::decode(const QString &text) const
{
    QByteArray bytes;
    bytes.reserve(text.size() * 6 / 8);
    unsigned bits = 0;
    int bitCount = 0;
    for (const QChar c : text) {
        const int value = c.unicode() < 128 ? m_index[c.unicode()] : -1;
        if (value < 0)
            break;
        bits = (bits << 6) | unsigned(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.append(static_cast<char>((bits >> bitCount) & 0xFF));
        }
    }
    return bytes;
}
