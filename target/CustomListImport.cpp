/*
 * Loads a CSV file of prices or stock into TB_Source_Price or TB_Source_Stock, and supplies the
 * captions, prompts and template file that go with such an import. importFile reads the file into
 * records and hands them to importRecords. importRecords works inside one transaction: it empties
 * the table unless appending, prepares a single insert, then checks and binds each record in turn.
 * The first bad record or failed statement rolls back the whole transaction, so the table keeps
 * its earlier rows. Progress is reported every kProgressEvery records and once more after the
 * commit.
 */
#include "target/CustomListImport.h"

#include "target/CustomListTable.h"
#include "store/Gbk.h"
#include "store/Money.h"
#include "ui/ListExport.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace CustomListImport {

namespace {

// Progress is reported once per this many lines: often enough for a few captions a second,
// rare enough to cost nothing beside the inserts.
constexpr int kProgressEvery = 1024;

// An empty string counts as blank, and so does one made only of spaces or control characters below
// 0x20.
bool isBlank(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace() && c.unicode() >= 0x20)
            return false;
    }
    return true;
}

// An optional sign and digits, blanks around allowed; it must fit the quantity column.
bool parseQuantity(const QString &field, int *value)
{
    // Only ASCII digits are accepted, with a sign allowed only as the first character, so " -12 "
    // gives -12 while "1.5" is rejected. A lone "-" passes the character check but is then refused
    // by toInt, as is a number too large for an int.
    const QString text = field.trimmed();
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c.isDigit() && c.unicode() < 0x80) && !(i == 0 && (c == u'-' || c == u'+')))
            return false;
    }
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

QString lineReason(int line, const QString &reason)
{
    return u"第 "_s + QString::number(line) + u" 行: "_s + reason;
}

} // namespace

// A missing file, a file that cannot be opened and content that cannot be parsed each give a
// message that starts with the path.
bool readRecords(const QString &path, QList<QStringList> *records, QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        *error = path + u": 文件不存在"_s;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + u": "_s + file.errorString();
        return false;
    }
    QString reason;
    if (ListExport::readRecords(file.readAll(), records, &reason))
        return true;
    *error = path + u": "_s + reason;
    return false;
}

bool looksLikeData(List list, const QStringList &record)
{
    // Checks only the shape of a price or stock data line: its field count and its number field.
    // It writes nothing.
    if (list == List::Price)
        return record.size() == 2 && Money::parse(record.at(1)).has_value();
    int quantity = 0;
    return record.size() == 6 && parseQuantity(record.at(5), &quantity);
}

Result importRecords(QSqlDatabase db, List list, const QList<QStringList> &records,
                     const Options &options, const Progress &progress)
{
    Result result;
    const bool price = list == List::Price;
    const QString table = price ? u"TB_Source_Price"_s : u"TB_Source_Stock"_s;
    const int fieldCount = price ? 2 : 6;
    // Rolling back also undoes the initial delete and every insert made so far, so imported is
    // reset to 0. A line of 0 marks an error not tied to a record, and its reason carries no line
    // prefix.
    auto fail = [&](int line, const QString &reason) {
        db.rollback();
        result.ok = false;
        result.imported = 0;
        result.failedLine = line;
        result.reason = line > 0 ? lineReason(line, reason) : reason;
        return result;
    };

    if (!db.transaction()) {
        result.reason = db.lastError().text();
        return result;
    }
    QSqlQuery query(db);
    // Clearing the table inside the transaction means a failed import leaves the old contents in
    // place.
    if (!options.append && !query.exec(u"delete from "_s + table))
        return fail(0, query.lastError().text());
    const bool prepared =
        price ? query.prepare(u"insert into TB_Source_Price(outer_id,Price) values(?,?)"_s)
              : query.prepare(u"insert into TB_Source_Stock"
                              "(outer_id,color,sku,outer_id_sku,oldcode,num) "
                              "values(?,?,?,?,?,?)"_s);
    if (!prepared)
        return fail(0, query.lastError().text());

    const int total = int(records.size());
    for (int i = 0; i < total; ++i) {
        // Progress is reported before the header and blank checks, with 1-based positions. For
        // 3000 records the calls are (1,3000), (1025,3000), (2049,3000), and then (3000,3000)
        // after the commit.
        if (progress && i % kProgressEvery == 0)
            progress(i + 1, total);
        if (i == 0 && options.hasHeader)
            continue;
        const QStringList &fields = records.at(i);
        // A line holding one blank field is skipped without an error and is not counted as
        // imported.
        if (fields.size() == 1 && isBlank(fields.first()))
            continue;
        // The reported line is the record's 1-based index among the parsed records.
        if (fields.size() != fieldCount)
            return fail(i + 1, u"应有 "_s + QString::number(fieldCount) + u" 个字段,实有 "_s +
                                   QString::number(fields.size()) + u" 个"_s);
        if (price) {
            const std::optional<Money> value = Money::parse(fields.at(1));
            if (!value)
                return fail(i + 1, u"价格 \""_s + fields.at(1) + u"\" 不是数字"_s);
            query.bindValue(0, CustomListTable::textValue(fields.at(0)));
            query.bindValue(1, value->toDatabase());
        } else {
            int quantity = 0;
            if (!parseQuantity(fields.at(5), &quantity))
                return fail(i + 1, u"数量 \""_s + fields.at(5) + u"\" 不是整数"_s);
            // The first five fields are stored as text, and the sixth as the parsed integer.
            for (int f = 0; f < 5; ++f)
                query.bindValue(f, CustomListTable::textValue(fields.at(f)));
            query.bindValue(5, quantity);
        }
        if (!query.exec())
            return fail(i + 1, query.lastError().text());
        ++result.imported;
    }
    if (!db.commit())
        return fail(0, db.lastError().text());
    // The final report is sent only after a successful commit and only when there was at least one
    // record.
    if (progress && total > 0)
        progress(total, total);
    result.ok = true;
    return result;
}

Result importFile(QSqlDatabase db, List list, const QString &path, const Options &options,
                  const Progress &progress)
{
    QList<QStringList> records;
    Result result;
    if (!readRecords(path, &records, &result.reason))
        return result;
    return importRecords(db, list, records, options, progress);
}

QString progressCaption(List list)
{
    return list == List::Price ? u"正在从文件导入商品价格数据..."_s
                               : u"正在从文件导入商品库存数据..."_s;
}

QString progressCaption(List list, int line, int total)
{
    // For example, "正在从文件导入商品库存数据...(1025/3000)".
    return progressCaption(list) + u'(' + QString::number(line) + u'/' + QString::number(total) +
           u')';
}

QString confirmation(List list)
{
    return list == List::Price ? u"请确认是否要从文件导入商品价格数据?"_s
                               : u"请确认是否要从文件导入商品库存数据?"_s;
}

QString openTitle(List list)
{
    return list == List::Price
               ? u"导入商品价格列表-csv格式: 主商家编码,价格"_s
               : u"导入商品库存列表-csv格式: 主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量"_s;
}

QString openFilter()
{
    return u"*.csv(csv格式) (*.csv *.txt)"_s;
}

QString doneText(List list, int count)
{
    return (list == List::Price ? u"导入商品价格数据,请确认. 共 "_s
                                : u"导入商品库存数据,请确认. 共 "_s) +
           QString::number(count) + u" 项"_s;
}

QString failureText(const Result &result)
{
    return u"导入失败请检查csv文件内容是否正确.\r\n其中 "_s + QString::number(result.imported) +
           u" 项已被导入."_s + u"ERROR:"_s + result.reason;
}

QString templateLine(List list)
{
    return list == List::Price ? u"主商家编码(或SKU商家编码),价格"_s
                               : u"主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量"_s;
}

QString templateFileName(List list)
{
    return list == List::Price ? u"导入商品价格模版.csv"_s : u"导入商品库存模版.csv"_s;
}

bool writeTemplate(const QString &path, List list, QString *error)
{
    // The template holds just the header line, GBK-encoded and ending with CRLF.
    return ListExport::writeFile(path, Gbk::fromUnicode(templateLine(list) + u"\r\n"_s), error);
}

} // namespace CustomListImport
