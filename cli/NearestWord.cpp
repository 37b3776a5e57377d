/*
 * Computes the edit distance between two words with a single rolling row, and builds hint text
 * from it. among picks the closest choice within the limit, and expected lists the choices and
 * adds that hint.
 */
#include "cli/NearestWord.h"

#include <algorithm>
#include <vector>

namespace NearestWord {

qsizetype editDistance(QStringView a, QStringView b)
{
    std::vector<qsizetype> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j-1, saved before row[j] is overwritten. For
        // example, "cat" against "cut" ends with 1.
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1,
                                       diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

QString among(const QString &word, const QStringList &choices)
{
    QString best;
    // Only distances 0, 1 or 2 win. On a tie the first choice stays, since only a strictly smaller
    // distance replaces it.
    qsizetype bestDistance = 3; // more edits than this is another word
    // Only the typed word is lowercased; the choices are compared as given.
    const QString lower = word.toLower();
    for (const QString &choice : choices) {
        const qsizetype distance = editDistance(lower, choice);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = choice;
        }
    }
    return best;
}

QString expected(const QString &typed, const QStringList &choices)
{
    QStringList quoted;
    for (const QString &choice : choices)
        quoted.append(u'\'' + choice + u'\'');
    QString text = QStringLiteral("expected ");
    // Three choices give "expected 'a', 'b' or 'c'"; one gives "expected 'a'"; none gives
    // "expected " with nothing after it.
    if (quoted.size() > 1)
        text += quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", ")) +
                QStringLiteral(" or ") + quoted.last();
    else
        text += quoted.value(0);
    if (typed.isEmpty())
        return text;
    if (const QString nearest = among(typed, choices); !nearest.isEmpty())
        text += QStringLiteral(" (did you mean '%1'?)").arg(nearest);
    return text;
}

} // namespace NearestWord
