#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class Prompter;

// What a list hands to its export and copy commands: the captions of all its columns in
// display order (hidden and zero-width columns included) and, per exported row, the text of
// every column as the list shows it. Row keys the list carries without a column stay out.
struct ListContent
{
    QStringList header;
    QList<QStringList> rows;
};

// The one way every list of the program writes its content to a CSV file and to the
// clipboard. The usual layout is code page 936, fields joined by "," without quoting, CR LF
// after every line. Because that layout cannot keep a "," or a line break inside a value,
// nor a character outside the code page, the export asks first and then offers UTF-8 with a
// byte-order mark and standard CSV quoting; `readRecords` reads both forms back.
// Core only: the clipboard and the browser are reached through ui/ListClipboard.
namespace ListExport {

// One export command of a list.
struct Command
{
    QString prefix = QStringLiteral("sExport"); // file name proposal: prefix + 14 digits
    bool withHeader = true;                     // false: rows only
    QString doneMessage;                        // information after saving; none when empty
    QString dialogTitle;                        // save dialog title; the default when empty
};

// The commands most lists share: all rows with "完成导出列表数据,请确认", the selected rows
// with "完成选中项另存为,请确认", prefix "sExport", header line.
Command exportAllCommand();
Command exportSelectedCommand();

enum class Form {
    CodePage, // code page 936, no quoting
    Utf8,     // byte-order mark, UTF-8, fields quoted where needed (RFC 4180)
};

// The file's bytes; every line, the last one included, ends with CR LF.
QByteArray bytes(const ListContent &content, bool withHeader, Form form);

// The code page form's bytes, and in `loses` whether they lose or shift a value: a "," or a
// line break inside a value, or a character code page 936 cannot hold (written as "?").
QByteArray codePageBytes(const ListContent &content, bool withHeader, bool *loses);

// The same check alone.
bool codePageLoses(const ListContent &content, bool withHeader);
bool codePageLoses(const QString &value);

// Prefix, local time "yyyyMMddHHmmss" and ".csv".
QString proposedFileName(const QString &prefix, const QDateTime &now);
// The save dialog's filter.
QString fileFilter();
// The chosen path with ".csv" added when it has no suffix.
QString withCsvSuffix(const QString &path);

// Replaces the file; false with the error text when it cannot be written or is one of the
// program's own files.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error);

// Writes the content in the given form, replacing the file; false with "path: reason".
bool write(const QString &path, const ListContent &content, bool withHeader, Form form,
           QString *error);

// The texts of a file in either form, one list of fields per record: with a byte-order mark,
// or without one when the bytes are valid UTF-8 and not plain ASCII, UTF-8 with quoted
// fields; otherwise code page 936 lines split at every ",". Line breaks may be CR LF, LF or
// CR; a line break at the very end closes the last record. False, with the error naming the
// first such line, when the text is neither UTF-8 nor GBK.
bool readRecords(const QByteArray &bytes, QList<QStringList> *records, QString *error);
// The same, reading undecodable bytes as GBK anyway.
QList<QStringList> readRecords(const QByteArray &bytes);

// The question asked before saving in the code page form would lose a value; Yes saves in
// UTF-8, No keeps the usual layout.
QString lossQuestion();

enum class Outcome { Saved, Cancelled, Failed };

// The whole export command, through the prompter: the save dialog with the proposed name
// (cancel writes nothing), the question when the code page would lose a value, the file,
// the command's message. A write error is shown as an error message and gives Failed.
// `now` proposes the file name (the current local time when invalid).
Outcome run(Prompter &prompter, const Command &command, const ListContent &content,
            const QDateTime &now = {});

// Values of one column of the selected rows joined by CR LF, empty values before the first
// non-empty one dropped. An empty result means: leave the clipboard as it is.
QString clipboardText(const QStringList &values);

// The item page address of an item ID: the market host (scheme included, as in the
// settings) + "/item.htm?id=" + the ID, the ID kept inside the query.
QString itemPageUrl(const QString &marketHost, const QString &itemId);

} // namespace ListExport
