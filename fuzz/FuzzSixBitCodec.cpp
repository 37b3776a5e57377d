// Any text through the 6-bit decoder, with the first 64 bytes as the alphabet when they make
// one; what the decoder gives must encode back to the same symbols.

#include "store/SixBitCodec.h"

#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray standard =
        QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QByteArray input = FuzzSupport::bytes(data, size);
    QByteArray alphabet = standard;
    if (input.size() >= 64 && SixBitCodec::isValidAlphabet(input.left(64))) {
        alphabet = input.left(64);
        input.remove(0, 64);
    }
    const SixBitCodec codec(alphabet);
    if (!codec.isValid())
        std::abort();
    const QString text = QString::fromUtf8(input);
    const QByteArray decoded = codec.decode(text);
    // Whole bytes come back as the same leading symbols the decoder read them from.
    const QString again = codec.encode(decoded);
    if (!text.startsWith(again.left(decoded.size() * 8 / 6)))
        std::abort();
    // Any bytes survive a round trip.
    if (codec.decode(codec.encode(input)) != input)
        std::abort();
    return 0;
}
