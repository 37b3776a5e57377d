/*
 * Reads merchant-code files and writes their codes into outer_id2 of the TB_URL rows of one side
 * (Tag), all in one transaction. importFile reads records with ListExport::readRecords and passes
 * them to applyRecords, and apply does the same for lines already in memory. findBadLine uses the
 * same header and blank-line rules as applyRecords, so a file can be checked before anything is
 * written. The database and side are fixed at construction.
 */
#include "source/MerchantCodeImport.h"

#include "store/Gbk.h"
#include "store/OwnFiles.h"
#include "store/TextHelpers.h"
#include "ui/ListExport.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

MerchantCodeImport::MerchantCodeImport(QSqlDatabase db, int side)
    : m_db(std::move(db))
    , m_side(side)
{
}

bool MerchantCodeImport::readRecords(const QString &path, QList<QStringList> *records,
                                     QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        *error = path + u": 文件不存在"_s;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QString reason;
    if (ListExport::readRecords(file.readAll(), records, &reason))
        return true;
    *error = path + u": "_s + reason;
    return false;
}

bool MerchantCodeImport::writeTemplate(const QString &path, QString *error)
{
    if (const QString refusal = OwnFiles::writeRefusal(path); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(Gbk::fromUnicode(templateHeader() + u"\r\n"_s)) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

MerchantCodeImport::Result MerchantCodeImport::apply(const QStringList &lines,
                                                     const Progress &progress)
{
    QList<QStringList> records;
    records.reserve(lines.size());
    for (const QString &line : lines)
        records.append(line.split(u','));
    return applyRecords(records, progress);
}

namespace {

// A data line's fields; blanks around the whole line do not count, as when the line is
// trimmed first.
QStringList dataFields(const QStringList &record)
{
    QStringList fields = record;
    // Appending '|' before trimming protects the field's end, so only leading blanks go: " 12 "
    // becomes "12 ". The last field loses only trailing blanks the same way, and a one-field
    // record loses both.
    fields.first() = Text::trimmed(fields.first() + u'|').chopped(1);
    fields.last() = Text::trimmed(u'|' + fields.last()).mid(1);
    return fields;
}

bool startsWithData(const QList<QStringList> &records, bool detectHeader)
{
    // The first record is tested untrimmed, and only with detectHeader; without it record 0 is
    // skipped as the header.
    return detectHeader && records.first().size() > 1 && Text::isNumber(records.first().at(1));
}

} // namespace

std::optional<MerchantCodeImport::BadLine>
MerchantCodeImport::findBadLine(const QList<QStringList> &records, bool detectHeader)
{
    if (records.isEmpty())
        return std::nullopt;
    for (qsizetype n = startsWithData(records, detectHeader) ? 0 : 1; n < records.size(); ++n) {
        const QStringList fields = dataFields(records.at(n));
        if (fields.size() == 1 && fields.first().isEmpty())
            continue;
        if (!Text::isNumber(fields.value(1)))
            return BadLine{int(n + 1), fields.size() > 1 ? fields.at(1) : fields.first()};
    }
    return std::nullopt;
}

MerchantCodeImport::Result MerchantCodeImport::applyRecords(const QList<QStringList> &records,
                                                            const Progress &progress,
                                                            bool detectHeader)
{
    Result result;
    if (records.isEmpty()) {
        result.status = Result::Status::NoContent;
        return result;
    }
    if (!m_db.transaction()) {
        result.status = Result::Status::Failed;
        result.error = m_db.lastError().text();
        return result;
    }
    QSqlQuery update(m_db);
    // A failed prepare leaves ok false, so the loop does not run and the failure path reports the
    // query's error.
    bool ok =
        update.prepare(u"update TB_URL set outer_id2=coalesce(?, '') where Tag=? and num_iid=?"_s);
    const int total = static_cast<int>(records.size());
    result.headerless = startsWithData(records, detectHeader);
    // With a header the loop starts at record 1, so progress gets 1 for the first data line, and
    // total counts the header too.
    for (int n = result.headerless ? 0 : 1; ok && n < total; ++n) {
        if (progress && !progress(n, total)) {
            result.status = Result::Status::Cancelled;
            break;
        }
        const QStringList fields = dataFields(records.at(n));
        if (fields.size() == 1 && fields.first().isEmpty())
            continue;
        // A one-field line binds a null string as the code, and coalesce stores '' in place of a
        // NULL.
        const QString code = fields.size() > 1 ? fields.at(0) : QString();
        const QString id = fields.value(1);
        if (!Text::isNumber(id)) {
            result.status = Result::Status::Interrupted;
            result.badLine = n;
            // Example: a header, then a bad third data line: n is 3, so badLine is 3 and
            // badFileLine is 4.
            result.badFileLine = n + 1;
            break;
        }
        update.bindValue(0, code);
        update.bindValue(1, m_side);
        update.bindValue(2, id);
        ok = update.exec();
        ++result.linesRead;
        // One ID can match several items of the side, and each of them counts in codesSet; zero
        // matches count the line as unknown.
        if (ok && update.numRowsAffected() > 0)
            result.codesSet += update.numRowsAffected();
        else if (ok)
            ++result.unknownIds;
    }
    // Cancelled and Interrupted leave ok true, so the lines before the stop are committed; any SQL
    // failure rolls back every line.
    if (ok && m_db.commit())
        return result;
    result.status = Result::Status::Failed;
    result.error = ok ? m_db.lastError().text() : update.lastError().text();
    m_db.rollback();
    return result;
}

MerchantCodeImport::Result MerchantCodeImport::importFile(const QString &path,
                                                          const Progress &progress)
{
    QList<QStringList> records;
    Result result;
    if (!readRecords(path, &records, &result.error)) {
        result.status = Result::Status::Failed;
        return result;
    }
    return applyRecords(records, progress);
}
