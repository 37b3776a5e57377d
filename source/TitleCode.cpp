/*
 * Finds a title's trailing code in one backward pass over its GBK bytes, using the two byte-class
 * helpers below.
 */
#include "source/TitleCode.h"

#include "store/Gbk.h"

namespace TitleCode {

namespace {

bool isSeparator(char byte)
{
    return byte == ' ' || byte == '-' || byte == '/' || byte == '_';
}

bool isAccepted(char byte)
{
    return isSeparator(byte) || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

} // namespace

QString extract(const QString &title)
{
    const QByteArray bytes = Gbk::fromUnicode(title);
    qsizetype end = -1; // one past the last collected byte
    qsizetype start = -1;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        const char byte = bytes.at(i);
        if (isAccepted(byte)) {
            // Separators are skipped only until the first letter or digit. For a title ending in a
            // GB2312 character followed by " AB-12 ", the last space is passed over, end lands
            // after '2', and the scan stops at the GBK byte, giving " AB-12".
            if (end < 0 && isSeparator(byte))
                continue;
            if (end < 0)
                end = i + 1;
            start = i;
        } else if (end >= 0) {
            break;
        }
    }
    if (end < 0)
        return {};
    return QString::fromLatin1(bytes.mid(start, end - start));
}

} // namespace TitleCode
