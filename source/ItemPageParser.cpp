/*
 * Extracts an item page's title and article number from raw HTML with regular expressions, without
 * building a document tree. parse looks for the article number first, and its absence makes
 * pageTitle accept only the tb-main-title element. Both texts pass through plainText, which
 * removes tags and then decodes character references.
 */
#include "source/ItemPageParser.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QString decodeEntities(const QString &text)
{
    // For example "&#x4E2D;" becomes one character, while "&copy;", which is not among the six
    // names below, stays as written.
    static const QRegularExpression reference(u"&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"_s);
    QString out;
    qsizetype at = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(at, match.capturedStart() - at);
        at = match.capturedEnd();
        const QString name = match.captured(1);
        char32_t code = 0;
        // The comparison ignores case, so "#X" also counts as hexadecimal; digits that toUInt
        // cannot read give 0.
        if (name.startsWith(u"#x"_s, Qt::CaseInsensitive))
            code = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(u'#'))
            code = name.mid(1).toUInt();
        else if (name == u"amp")
            code = u'&';
        else if (name == u"lt")
            code = u'<';
        else if (name == u"gt")
            code = u'>';
        else if (name == u"quot")
            code = u'"';
        else if (name == u"apos")
            code = u'\'';
        else if (name == u"nbsp")
            code = u' ';
        // A reference whose value is 0 or above 0x10FFFF is copied unchanged.
        if (code == 0 || code > 0x10FFFF)
            out += match.captured(0); // unknown: kept as written
        else
            out += QString::fromUcs4(&code, 1);
    }
    out += text.mid(at);
    return out;
}

// Markup to plain text: tags dropped, references decoded, no-break spaces as spaces.
QString plainText(const QString &markup)
{
    static const QRegularExpression tag(u"<[^>]*>"_s);
    // Tags are removed before decoding, so "&lt;b&gt;" remains as the visible text "<b>".
    QString text = decodeEntities(QString(markup).remove(tag));
    // A decoded &nbsp; is already a space; this catches U+00A0 written literally in the page.
    text.replace(QChar(0xA0), u' ');
    return text.trimmed();
}

QString pageTitle(const QString &html, bool requireMainTitle)
{
    // Group 1 is the tag name, so \1 requires a closing tag of the same kind; group 2 holds the
    // attributes that are searched for data-title, and group 3 holds the content.
    static const QRegularExpression mainTitle(
        uR"(<(h[1-6]|div|span)\b([^>]*\bclass\s*=\s*["']?[^"'>]*\btb-main-title\b[^>]*)>(.*?)</\1\s*>)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression dataTitle(uR"(\bdata-title\s*=\s*(["'])(.*?)\1)"_s,
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression titleElement(
        u"<title\\b[^>]*>(.*?)</title\\s*>"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const auto found = mainTitle.match(html); found.hasMatch()) {
        // data-title is preferred; when it is empty after cleaning, the element's text is used,
        // and when both are empty the <title> may still serve.
        if (const auto data = dataTitle.match(found.captured(2)); data.hasMatch()) {
            const QString text = plainText(data.captured(2));
            if (!text.isEmpty())
                return text;
        }
        const QString text = plainText(found.captured(3));
        if (!text.isEmpty())
            return text;
    }
    // parse sets requireMainTitle when the page has no article number.
    if (!requireMainTitle) {
        if (const auto found = titleElement.match(html); found.hasMatch())
            return plainText(found.captured(1));
    }
    return {};
}

QString articleNumber(const QString &html)
{
    // Entries are read in document order; "<li>货号：AB-12</li>" gives "AB-12".
    static const QRegularExpression entry(u"<li\\b[^>]*>(.*?)</li\\s*>"_s,
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    // Anchored at the start of the entry's plain text, so "货号" elsewhere in an entry is not a
    // match.
    static const QRegularExpression label(u"^货号\\s*[:：]\\s*(.*)$"_s,
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto it = entry.globalMatch(html); it.hasNext();) {
        const QString text = plainText(it.next().captured(1));
        // The first labelled entry wins even when its value is empty, and then the page counts as
        // having no article number.
        if (const auto found = label.match(text); found.hasMatch())
            return found.captured(1).trimmed();
    }
    return {};
}

} // namespace

ItemPageDetails ItemPageDetails::parse(const QString &html)
{
    // An error or login page has a <title> too: it only counts on a page that is evidently an
    // item page, one with an article number.
    const QString code = articleNumber(html);
    return {pageTitle(html, code.isEmpty()), code};
}
