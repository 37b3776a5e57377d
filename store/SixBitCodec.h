#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes as symbols of a 64-symbol alphabet, 6 bits a symbol, most significant bits
// first; a last group of 2 or 4 bits is filled with zero bits. No fill character is added.
class SixBitCodec final
{
public:
    // `alphabet` must hold 64 distinct ASCII symbols; isValid() tells whether it does.
    explicit SixBitCodec(QByteArray alphabet);

    bool isValid() const { return m_valid; }
    QString encode(const QByteArray &bytes) const;
    // Stops at the first character outside the alphabet; leftover bits are dropped.
    QByteArray decode(const QString &text) const;

    static bool isValidAlphabet(const QByteArray &alphabet);

private:
    QByteArray m_alphabet;
    int m_index[128];
    bool m_valid = false;
};
