#pragma once

#include <QString>

// Finds the merchant code at the right end of an item title: scanning the title's GBK bytes
// from the last one, separators (space - / _) and other bytes are passed over until a letter
// or digit is met; from there letters, digits and separators are collected leftwards up to
// the first other byte. Single bytes are tested, so the second byte of a double-byte
// character outside GB2312 can count as a letter. The caller trims the result.
namespace TitleCode {

QString extract(const QString &title);

} // namespace TitleCode
