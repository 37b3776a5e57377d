#pragma once

#include <QByteArray>
#include <QString>

// Conversions to and from code page 936 (GBK), used wherever the system reads or writes
// GBK bytes: CSV files, the tips file, keyword URL encoding and byte scans of titles.
namespace Gbk {

QByteArray fromUnicode(QStringView text);
QString toUnicode(QByteArrayView bytes);

} // namespace Gbk
