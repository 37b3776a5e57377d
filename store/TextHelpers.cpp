/*
 * Holds plain string helpers for quoting, trimming, cutting text between markers, splitting,
 * counting, checking numbers and IDs, and form-encoding GBK text. They keep no state except one
 * process-wide event pump, which setSplitEventPump installs and splitByMarker calls while it cuts.
 */
#include "store/TextHelpers.h"

#include "store/Gbk.h"

namespace Text {

namespace {
EventPump &splitPump()
{
    // As a function-local static, the pump exists before any caller sets it and starts empty,
    // which split checks before calling it.
    static EventPump pump;
    return pump;
}

bool isBlankOrControl(QChar c)
{
    // This covers the space and every code below it, so tabs and line breaks count; characters
    // above U+0020 are kept.
    return c.unicode() <= 0x20;
}
} // namespace

QString sqlQuoted(const QString &text)
{
    QString quoted = text;
    return quoted.replace(u'\'', QStringLiteral("''"));
}

QString trimmed(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlankOrControl(text.at(first)))
        ++first;
    while (last > first && isBlankOrControl(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

QString between(const QString &text, const QString &start, const QString &end)
{
    qsizetype from = 0;
    if (!start.isEmpty()) {
        const qsizetype at = text.indexOf(start);
        if (at < 0)
            return {};
        from = at + start.size();
    }
    qsizetype to = text.size();
    if (!end.isEmpty()) {
        // The end marker is searched for only after the start marker: between("a]b[c]d", "[", "]")
        // gives "c".
        to = text.indexOf(end, from);
        if (to < 0)
            return {};
    }
    return text.mid(from, to - from);
}

void setSplitEventPump(EventPump pump)
{
    splitPump() = std::move(pump);
}

static QStringList split(const QString &text, const QString &separator, int limit, bool pump)
{
    QStringList pieces;
    // An empty separator would match at every position, so the whole text comes back as one piece
    // without calling the pump.
    if (separator.isEmpty())
        return {text};
    qsizetype from = 0;
    for (;;) {
        // The pump runs once before each piece is cut and once more before the loop ends.
        if (pump && splitPump())
            splitPump()();
        // Example: "a,b,c" with limit 1 cuts "a" and stops, and the rest, "b,c", becomes the last
        // piece, two pieces in all.
        if (limit > 0 && pieces.size() >= limit)
            break;
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        pieces.append(text.mid(from, at - from));
        from = at + separator.size();
    }
    pieces.append(text.mid(from));
    return pieces;
}

QStringList splitByMarker(const QString &text, const QString &separator, int limit)
{
    return split(text, separator, limit, true);
}

QStringList simpleSplit(const QString &text, const QString &separator)
{
    return split(text, separator, 0, false);
}

int occurrenceCount(const QString &pattern, const QString &text)
{
    if (pattern.isEmpty())
        return 0;
    int count = 0;
    // The search restarts one past each match, so "aa" in "aaa" counts 2.
    for (qsizetype at = text.indexOf(pattern); at >= 0; at = text.indexOf(pattern, at + 1))
        ++count;
    return count;
}

int nthCharPosition(int n, QChar character, const QString &text)
{
    if (n <= 0)
        return 0;
    int seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == character && ++seen == n)
            return int(i + 1);
    }
    return 0;
}

bool isItemId(QStringView text)
{
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool isNumber(const QString &text)
{
    if (text.isEmpty() || text.startsWith(u'.') || text.endsWith(u'.'))
        return false;
    int dots = 0;
    for (const QChar c : text) {
        if (c == u'.')
            ++dots;
        else if (c < u'0' || c > u'9')
            return false;
    }
    if (dots > 1)
        return false;
    if (dots == 1) {
        const QString whole = text.left(text.indexOf(u'.'));
        if (whole.count(u'0') > 1)
            return false;
    }
    return true;
}

QString urlEncodeGbk(const QString &text)
{
    static const QByteArray kept = QByteArrayLiteral("!$'()*-.@_");
    static const char hex[] = "0123456789abcdef";
    QString encoded;
    const QByteArray bytes = Gbk::fromUnicode(text);
    encoded.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            kept.contains(ch)) {
            encoded.append(QChar::fromLatin1(char(b)));
        } else if (b == ' ') {
            encoded.append(u'+');
        } else {
            encoded.append(u'%');
            // Bytes are written in lowercase hex: the byte 0xC4 becomes "%c4".
            encoded.append(QChar::fromLatin1(hex[b >> 4]));
            encoded.append(QChar::fromLatin1(hex[b & 0xF]));
        }
    }
    return encoded;
}

} // namespace Text
