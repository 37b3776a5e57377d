#pragma once

#include <functional>

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The CSV files of the custom price and stock lists: reading them into the lists, and the
// one-line template of each format.
//
// A file is GBK text, or UTF-8 when it starts with a byte-order mark; lines end with CR LF, LF
// or CR; fields are separated by "," with no quoting. The whole file goes in as one
// transaction: a line that fails leaves the list exactly as it was, in replace mode too.
namespace CustomListImport {

enum class List { Price, Stock };

struct Options
{
    bool append = false;   // keep the rows already in the list
    bool hasHeader = true; // the first line is a header and is skipped
};

struct Result
{
    bool ok = false;
    int imported = 0;   // rows written (0 after a failure: the transaction was undone)
    int failedLine = 0; // 1-based line of the file that failed, 0 when no line is to blame
    QString reason;
};

// Called now and then while lines are imported, with the 1-based line and the line count.
using Progress = std::function<void(int line, int total)>;

// The file's records, in either form of the list export (ListExport::readRecords): code
// page 936 lines split at ",", or UTF-8 with a byte-order mark and quoted fields.
bool readRecords(const QString &path, QList<QStringList> *records, QString *error);

// Whether a record is a data line of the list (a header's captions are not): the price or
// the quantity field reads as a number. A file whose first line looks like data has no header.
bool looksLikeData(List list, const QStringList &record);

// One record per line of the file, its fields in the import layout.
Result importRecords(QSqlDatabase db, List list, const QList<QStringList> &records,
                     const Options &options, const Progress &progress = {});
Result importFile(QSqlDatabase db, List list, const QString &path, const Options &options,
                  const Progress &progress = {});

// "正在从文件导入商品价格数据..." and the same with "(line/total)".
QString progressCaption(List list);
QString progressCaption(List list, int line, int total);
// The question before an import and the open dialog's title.
QString confirmation(List list);
QString openTitle(List list);
QString openFilter();
// "导入商品价格数据,请确认. 共 n 项"
QString doneText(List list, int count);
// "导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:第 n 行: reason"
QString failureText(const Result &result);

// The template's one line (the list's captions without "序号") and its suggested file name.
QString templateLine(List list);
QString templateFileName(List list);
// Writes the template line in GBK with CR LF, replacing the file.
bool writeTemplate(const QString &path, List list, QString *error);

} // namespace CustomListImport
