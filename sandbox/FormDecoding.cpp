/*
 * Turns form-encoded bytes into an ordered list of name/value string pairs. decode splits the text
 * into pieces and names, and decodeComponent decodes each part: plus to space, then percent
 * escapes, then UTF-8.
 */
#include "sandbox/FormDecoding.h"

namespace FormDecoding {

QString decodeComponent(const QByteArray &component)
{
    QByteArray withSpaces = component;
    // Plus signs must become spaces before percent-decoding, so an encoded %2B survives as a
    // literal plus.
    withSpaces.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(withSpaces));
}

Pairs decode(const QByteArray &encoded)
{
    Pairs pairs;
    for (const QByteArray &piece : encoded.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0)
            pairs.append({decodeComponent(piece), QString()});
        else
            pairs.append(
                {decodeComponent(piece.left(equals)), decodeComponent(piece.mid(equals + 1))});
    }
    return pairs;
}

} // namespace FormDecoding
