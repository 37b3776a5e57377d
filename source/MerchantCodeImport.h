#pragma once

#include <functional>
#include <optional>

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The merchant-code file: a header line, then lines "code,item ID[,...]" in GBK text. Each
// line sets the code override of the side's configured items with that item ID.
class MerchantCodeImport final
{
public:
    struct Result
    {
        enum class Status { Finished, NoContent, Interrupted, Cancelled, Failed };
        Status status = Status::Finished;
        int badLine = 0;         // for Interrupted: line number counted from 1 after the header
        int badFileLine = 0;     // the same line counted from 1 at the top of the file
        QString error;           // for Failed
        int linesRead = 0;       // data lines that were not blank
        int codesSet = 0;        // configured items whose code was set
        int unknownIds = 0;      // lines whose item ID is no configured item of the side
        bool headerless = false; // the first line held data and was imported as such
    };

    // Called before each data line with its number (from 1) and the number of lines of the
    // file (header included); returning false cancels the import.
    using Progress = std::function<bool(int line, int total)>;

    MerchantCodeImport(QSqlDatabase db, int side);

    // Reads a file in either form of the list export (ListExport::readRecords): GBK lines
    // (CR LF, LF or CR) split at ",", or UTF-8 with a byte-order mark and quoted fields.
    // False with the error text when the file cannot be read.
    static bool readRecords(const QString &path, QList<QStringList> *records, QString *error);
    // Writes the one-line template file.
    static bool writeTemplate(const QString &path, QString *error);
    static QString templateHeader() { return QStringLiteral("主商家编码,宝贝数字ID"); }

    // The first data line whose item ID is not a number, with the file's line number and the
    // value as it stands, so that a caller can refuse the whole file before applying any of
    // it; nothing when every line is good. `detectHeader` as for applyRecords().
    struct BadLine
    {
        int fileLine = 0;
        QString value;
    };
    static std::optional<BadLine> findBadLine(const QList<QStringList> &records,
                                              bool detectHeader = false);

    // Applies the lines after the header in one transaction. A line whose item ID is not a
    // number ends the import there; the lines before it stay applied.
    // With `detectHeader` the first line is read as data when its second field is an item
    // ID, instead of being skipped as the header.
    Result applyRecords(const QList<QStringList> &records, const Progress &progress = {},
                        bool detectHeader = false);
    // The same for lines of the GBK form.
    Result apply(const QStringList &lines, const Progress &progress = {});
    Result importFile(const QString &path, const Progress &progress = {});

private:
    QSqlDatabase m_db;
    int m_side;
};
