#pragma once

#include "sync/SyncJournal.h"
#include "ui/ListExport.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// The journal as a CSV file, in the lists' export layout (ListExport): captions first, code
// page 936, CR LF. A value holding "," or a line break, or a character code page 936 has no
// place for, would be cut or lost there: the window asks as every list does; `encode` and
// `exportCsv` write UTF-8 with a byte-order mark and quoted fields instead without asking.
namespace SyncJournalCsv {

struct Encoded
{
    QByteArray bytes;
    bool utf8 = false; // UTF-8 with BOM and quoting instead of the plain code page 936 layout
};

Encoded encode(const QStringList &header, const QList<QStringList> &rows);

// The lines the filter selects, in the "同步记录" window's columns.
bool loadContent(QSqlDatabase db, const SyncJournal::Filter &filter, ListContent *content,
                 QString *error);

// The same lines written with `encode`. False with the error text when they cannot be read or
// the file cannot be written (or is one of the program's own).
bool exportCsv(QSqlDatabase db, const SyncJournal::Filter &filter, const QString &path, bool *utf8,
               QString *error);

// The window's export command: prefix "SyncJournal", header, dialog title "导出",
// "完成导出列表数据,请确认".
ListExport::Command exportCommand();

QString proposedFileName();

} // namespace SyncJournalCsv
