#include "cli/TerminalText.h"

namespace TerminalText {

namespace {
constexpr QChar kReplacement(0xFFFD);

bool isUnsafe(QChar c)
{
    const char16_t u = c.unicode();
    // C0 and C1 controls and DEL; line and paragraph separators; the bidirectional
    // embeddings, overrides and isolates, which reorder what the terminal shows.
    return c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029 ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString replaced(const QString &text, bool keepLineBreaks)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (keepLineBreaks && c == u'\r') {
            result += u'\n';
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (keepLineBreaks && c == u'\n') {
            result += u'\n';
        } else {
            result += isUnsafe(c) ? kReplacement : c;
        }
    }
    return result;
}
} // namespace

QString oneLine(const QString &text)
{
    return replaced(text, false);
}

QString lines(const QString &text)
{
    return replaced(text, true);
}

} // namespace TerminalText
