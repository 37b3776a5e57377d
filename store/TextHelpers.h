#pragma once

#include <functional>

#include <QString>
#include <QStringList>

// The small text routines every window uses to build messages and take API replies apart.
namespace Text {

// Every apostrophe doubled. SQL binds its values: this is for texts shown or written to files,
// and for the one column default of the schema upgrade, which cannot be bound.
QString sqlQuoted(const QString &text);

// Leading and trailing blanks and control characters removed.
QString trimmed(const QString &text);

// The text between the first `start` and the first `end` after it. An empty marker means the
// start or the end of the text; a missing marker gives empty text.
QString between(const QString &text, const QString &start, const QString &end);

// Called before each piece of a marker split, so the window can handle pending events.
using EventPump = std::function<void()>;
void setSplitEventPump(EventPump pump);

// n separators give n + 1 pieces; with limit > 0 at most `limit` pieces are cut before the rest.
QStringList splitByMarker(const QString &text, const QString &separator, int limit = 99999);
QStringList simpleSplit(const QString &text, const QString &separator);

// Number of positions at which `pattern` starts in `text`; overlapping matches count.
int occurrenceCount(const QString &pattern, const QString &text);

// 1-based position of the n-th `character` in `text`, 0 when there are fewer.
int nthCharPosition(int n, QChar character, const QString &text);

// Digits with at most one inner "."; before a "." at most one "0" character.
bool isNumber(const QString &text);
// An item ID as the marketplace gives it: 1 to 20 ASCII digits, nothing else.
bool isItemId(QStringView text);

// Each GBK byte: letters, digits and !$'()*-.@_ as they are, space as "+", others as %xx.
QString urlEncodeGbk(const QString &text);

} // namespace Text
