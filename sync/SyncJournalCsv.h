#pragma once

#include "sync/SyncJournal.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// The journal as a CSV file. The program's list layout (captions first, fields joined by ","
// as they are, code page 936, CR LF) when every value fits it; a title holding "," or a line
// break, or a character code page 936 has no place for, would be cut or lost there, so such
// a file is written as UTF-8 with a byte-order mark and quoted fields instead.
namespace SyncJournalCsv {

struct Encoded
{
    QByteArray bytes;
    bool utf8 = false; // UTF-8 with BOM and quoting instead of the plain code page 936 layout
};

Encoded encode(const QStringList &header, const QList<QStringList> &rows);

// The lines the filter selects, in the "同步记录" window's columns. False with the error text
// when they cannot be read or the file cannot be written (or is one of the program's own).
bool exportCsv(QSqlDatabase db, const SyncJournal::Filter &filter, const QString &path, bool *utf8,
               QString *error);

QString proposedFileName();

} // namespace SyncJournalCsv
