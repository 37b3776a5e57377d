/*
 * Builds the clipboard and CSV forms of list content and writes export files: CSV text is turned
 * into bytes by Gbk::fromUnicode, and files go through QSaveFile once OwnFiles has not refused the
 * path.
 */
#include "source/ListCopyExport.h"

#include "store/Gbk.h"
#include "store/OwnFiles.h"

#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace ListCopyExport {

QString clipboardText(const QStringList &values)
{
    QString text;
    for (const QString &value : values) {
        // The separator depends on the text built so far, so ["", "a", "", "b"] gives
        // "a\r\n\r\nb".
        if (!text.isEmpty())
            text += u"\r\n"_s;
        text += value;
    }
    return text;
}

QByteArray csv(const QStringList &header, bool withHeader, const QList<QStringList> &rows)
{
    QString text;
    if (withHeader)
        text += header.join(u',') + u"\r\n"_s;
    for (const QStringList &row : rows)
        text += row.join(u',') + u"\r\n"_s;
    return Gbk::fromUnicode(text);
}

QString proposedFileName(const QString &prefix, const QDateTime &now)
{
    return prefix + now.toString(u"yyyyMMddHHmmss"_s) + u".csv"_s;
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    if (const QString refusal = OwnFiles::writeRefusal(path); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit(); a short write skips commit and leaves the
    // old file in place.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

} // namespace ListCopyExport
