#pragma once

#include <QString>
#include <QStringList>

// The word a mistyped one most likely meant, for "did you mean" hints.
namespace NearestWord {

// Edits (insert, delete, replace) between two words.
qsizetype editDistance(QStringView a, QStringView b);

// The choice closest to `word` (letter case ignored), fewer than 3 edits away; empty when
// none is that close.
QString among(const QString &word, const QStringList &choices);

// "expected 'a', 'b' or 'c'", and " (did you mean 'b'?)" when `typed` is close to one.
QString expected(const QString &typed, const QStringList &choices);

} // namespace NearestWord
