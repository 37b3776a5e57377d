#include "sync/SyncJournalCsv.h"

#include "source/ListCopyExport.h"
#include "store/Gbk.h"
#include "sync/SyncJournalModel.h"

#include <QDateTime>

namespace SyncJournalCsv {

namespace {
bool needsQuoting(const QString &value)
{
    return value.contains(u',') || value.contains(u'"') || value.contains(u'\r') ||
           value.contains(u'\n');
}

bool fitsCodePage(const QString &value)
{
    return Gbk::toUnicode(Gbk::fromUnicode(value)) == value;
}

QString quoted(const QString &value)
{
    if (!needsQuoting(value))
        return value;
    QString text = value;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}
} // namespace

Encoded encode(const QStringList &header, const QList<QStringList> &rows)
{
    bool plain = true;
    for (const QStringList &row : rows) {
        for (const QString &value : row) {
            if (needsQuoting(value) || !fitsCodePage(value)) {
                plain = false;
                break;
            }
        }
        if (!plain)
            break;
    }
    if (plain)
        return {ListCopyExport::csv(header, true, rows), false};

    QString text;
    const auto appendLine = [&text](const QStringList &values) {
        QStringList fields;
        fields.reserve(values.size());
        for (const QString &value : values)
            fields.append(quoted(value));
        text += fields.join(u',') + QStringLiteral("\r\n");
    };
    appendLine(header);
    for (const QStringList &row : rows)
        appendLine(row);
    return {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), true};
}

bool exportCsv(QSqlDatabase db, const SyncJournal::Filter &filter, const QString &path, bool *utf8,
               QString *error)
{
    SyncJournalModel model;
    if (!model.load(db, filter, error))
        return false;
    QList<QStringList> rows;
    rows.reserve(model.rowCount());
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(model.rowTexts(row));
    const Encoded encoded = encode(SyncJournalModel::captions(), rows);
    if (utf8)
        *utf8 = encoded.utf8;
    QString reason;
    if (ListCopyExport::writeFile(path, encoded.bytes, &reason))
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + reason;
    return false;
}

QString proposedFileName()
{
    return ListCopyExport::proposedFileName(QStringLiteral("SyncJournal"),
                                            QDateTime::currentDateTime());
}

} // namespace SyncJournalCsv
