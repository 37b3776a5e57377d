/*
 * Turns journal lines into export bytes. loadContent fills a ListContent from a SyncJournalModel
 * loaded with the filter, so the captions and cell texts match the window's table. exportCsv
 * encodes that content and writes it to the given path, reporting which encoding it used.
 */
#include "sync/SyncJournalCsv.h"

#include "sync/SyncJournalModel.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace SyncJournalCsv {

Encoded encode(const QStringList &header, const QList<QStringList> &rows)
{
    const ListContent content{header, rows};
    bool loses = false;
    // Tries the code-page form first. Only when that would lose text does it fall back to the
    // UTF-8 form, and the flag in the result says which form was chosen.
    QByteArray bytes = ListExport::codePageBytes(content, true, &loses);
    if (!loses)
        return {bytes, false};
    return {ListExport::bytes(content, true, ListExport::Form::Utf8), true};
}

bool loadContent(QSqlDatabase db, const SyncJournal::Filter &filter, ListContent *content,
                 QString *error)
{
    SyncJournalModel model;
    // On a read error, `content` is left as it was.
    if (!model.load(db, filter, error))
        return false;
    content->header = SyncJournalModel::captions();
    content->rows.clear();
    content->rows.reserve(model.rowCount());
    for (int row = 0; row < model.rowCount(); ++row)
        content->rows.append(model.rowTexts(row));
    return true;
}

bool exportCsv(QSqlDatabase db, const SyncJournal::Filter &filter, const QString &path, bool *utf8,
               QString *error)
{
    ListContent content;
    if (!loadContent(db, filter, &content, error))
        return false;
    const Encoded encoded = encode(content.header, content.rows);
    if (utf8)
        *utf8 = encoded.utf8;
    QString reason;
    if (ListExport::writeFile(path, encoded.bytes, &reason))
        return true;
    // The path goes in front of the reason, so the message names the file that could not be
    // written.
    if (error)
        *error = path + u": "_s + reason;
    return false;
}

ListExport::Command exportCommand()
{
    return {u"SyncJournal"_s, true, u"完成导出列表数据,请确认"_s, u"导出"_s};
}

QString proposedFileName()
{
    return ListExport::proposedFileName(u"SyncJournal"_s, QDateTime::currentDateTime());
}

} // namespace SyncJournalCsv
