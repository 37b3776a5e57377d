#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Decodes "application/x-www-form-urlencoded" text (a query string or a form body) the way
// the marketplace gateway does: pairs split at "&", name and value at the first "=", "+" is a
// space, %XX escapes are bytes, the bytes are UTF-8. A piece without "=" is a name with an
// empty value; empty pieces are skipped. Order is kept.
namespace FormDecoding {

using Pairs = QList<QPair<QString, QString>>;

Pairs decode(const QByteArray &encoded);
QString decodeComponent(const QByteArray &component);

} // namespace FormDecoding
