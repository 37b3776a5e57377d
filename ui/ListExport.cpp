#include "ui/ListExport.h"

#include "session/Prompter.h"
#include "store/Gbk.h"
#include "store/OwnFiles.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace ListExport {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

bool breaksLayout(QStringView value)
{
    for (const QChar c : value) {
        if (c == u',' || c == u'\r' || c == u'\n')
            return true;
    }
    return false;
}

// The GBK bytes of a text; `lost` tells whether a character had no GBK code.
QByteArray encodeCodePage(QStringView text, bool *lost)
{
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(text);
    *lost = encoder.hasError();
    return bytes;
}

void appendQuoted(QString &text, const QString &value)
{
    if (!value.contains(u'"') && !breaksLayout(value)) {
        text += value;
        return;
    }
    text += u'"';
    for (const QChar c : value) {
        if (c == u'"')
            text += u'"';
        text += c;
    }
    text += u'"';
}

// A text a spreadsheet would read as a formula (or a DDE command) when the file is opened:
// it starts with "=", "+", "-", "@", a tab or a CR, and is not a plain number. Leading
// apostrophes are looked past, so that a value which already starts with one keeps it
// through an export and an import.
bool startsLikeFormula(QStringView value)
{
    qsizetype start = 0;
    while (start < value.size() && value.at(start) == u'\'')
        ++start;
    if (start == value.size())
        return false;
    const QChar first = value.at(start);
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' &&
        first != u'\r')
        return false;
    if (start > 0)
        return true;
    // Negative quantities and prices stay numbers.
    static const QRegularExpression plainNumber(u"^[+-][0-9]+(\\.[0-9]+)?$"_s);
    return !plainNumber.match(value).hasMatch();
}

QString neutralised(const QString &value)
{
    return startsLikeFormula(value) ? u'\'' + value : value;
}

// The import's side: the apostrophe the export put before such a text goes again.
void restoreFormulaTexts(QList<QStringList> &records)
{
    for (QStringList &fields : records) {
        for (QString &field : fields) {
            if (field.startsWith(u'\'') && startsLikeFormula(QStringView(field).mid(1)))
                field.remove(0, 1);
        }
    }
}

// Appends the fields as one line; `breaks` is set when a value holds the separator or a
// line break.
void appendLine(QString &text, const QStringList &fields, Form form, bool *breaks = nullptr)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += u',';
        const QString field = neutralised(fields.at(i));
        if (form == Form::Utf8)
            appendQuoted(text, field);
        else
            text += field;
        if (breaks && !*breaks && breaksLayout(fields.at(i)))
            *breaks = true;
    }
    text += u"\r\n"_s;
}

QList<QStringList> readPlain(const QString &decoded)
{
    QString text = decoded;
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    QList<QStringList> records;
    if (text.isEmpty())
        return records;
    QStringList lines = text.split(u'\n');
    if (text.endsWith(u'\n'))
        lines.removeLast();
    records.reserve(lines.size());
    for (const QString &line : lines)
        records.append(line.split(u','));
    return records;
}

// RFC 4180 with lenient line breaks: CR LF, LF or CR end a record outside quotes.
QList<QStringList> readQuoted(QStringView text)
{
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool inRecord = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < size && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            inRecord = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
            inRecord = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            fields.append(field);
            records.append(fields);
            fields.clear();
            field.clear();
            inRecord = false;
        } else {
            field += c;
            inRecord = true;
        }
    }
    if (inRecord) {
        fields.append(field);
        records.append(fields);
    }
    return records;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The number (from 1) of the first line GBK cannot decode, 0 when every line decodes. CR and
// LF never occur inside a GBK character, so the bytes can be split at them.
int firstNonGbkLine(QByteArrayView bytes)
{
    int line = 1;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && bytes.at(i) != '\r' && bytes.at(i) != '\n')
            continue;
        QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
        [[maybe_unused]] const QString text = decoder.decode(bytes.sliced(start, i - start));
        if (decoder.hasError())
            return line;
        if (i + 1 < size && bytes.at(i) == '\r' && bytes.at(i + 1) == '\n')
            ++i;
        ++line;
        start = i + 1;
    }
    return 0;
}

} // namespace

Command exportAllCommand()
{
    return {u"sExport"_s, true, u"完成导出列表数据,请确认"_s, {}};
}

Command exportSelectedCommand()
{
    return {u"sExport"_s, true, u"完成选中项另存为,请确认"_s, {}};
}

namespace {

QString joinedText(const ListContent &content, bool withHeader, Form form, bool *breaks = nullptr)
{
    QString text;
    if (withHeader)
        appendLine(text, content.header, form, breaks);
    for (const QStringList &row : content.rows)
        appendLine(text, row, form, breaks);
    return text;
}

} // namespace

QByteArray bytes(const ListContent &content, bool withHeader, Form form)
{
    if (form == Form::Utf8)
        return kBom + joinedText(content, withHeader, form).toUtf8();
    bool lost = false;
    return encodeCodePage(joinedText(content, withHeader, form), &lost);
}

QByteArray codePageBytes(const ListContent &content, bool withHeader, bool *loses)
{
    // One pass over the values and one conversion of the whole text: the check costs next
    // to nothing beside the bytes themselves.
    bool breaks = false;
    bool lost = false;
    QByteArray bytes =
        encodeCodePage(joinedText(content, withHeader, Form::CodePage, &breaks), &lost);
    *loses = breaks || lost;
    return bytes;
}

bool codePageLoses(const QString &value)
{
    bool lost = false;
    encodeCodePage(value, &lost);
    return lost || breaksLayout(value);
}

bool codePageLoses(const ListContent &content, bool withHeader)
{
    bool loses = false;
    codePageBytes(content, withHeader, &loses);
    return loses;
}

QString proposedFileName(const QString &prefix, const QDateTime &now)
{
    return prefix + now.toString(u"yyyyMMddHHmmss"_s) + u".csv"_s;
}

QString fileFilter()
{
    return u"csv 文件(*.csv)"_s;
}

QString withCsvSuffix(const QString &path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + u".csv"_s : path;
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    if (const QString refusal = OwnFiles::writeRefusal(path); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

bool write(const QString &path, const ListContent &content, bool withHeader, Form form,
           QString *error)
{
    QString reason;
    if (writeFile(path, bytes(content, withHeader, form), &reason))
        return true;
    if (error)
        *error = path + u": "_s + reason;
    return false;
}

bool readRecords(const QByteArray &bytes, QList<QStringList> *records, QString *error)
{
    if (bytes.startsWith(kBom)) {
        *records = readQuoted(QString::fromUtf8(bytes.mid(kBom.size())));
        restoreFormulaTexts(*records);
        return true;
    }
    // Today's editors and spreadsheets mostly save UTF-8 without a mark; GBK text with
    // Chinese in it is hardly ever valid UTF-8 by chance.
    if (!isAscii(bytes) && isUtf8(bytes)) {
        *records = readQuoted(QString::fromUtf8(bytes));
        restoreFormulaTexts(*records);
        return true;
    }
    if (const int line = firstNonGbkLine(bytes); line > 0) {
        records->clear();
        if (error)
            *error = u"第 "_s + QString::number(line) +
                     u" 行既不是UTF-8也不是GBK编码的文本,未导入任何内容."_s;
        return false;
    }
    *records = readPlain(Gbk::toUnicode(bytes));
    restoreFormulaTexts(*records);
    return true;
}

QList<QStringList> readRecords(const QByteArray &bytes)
{
    QList<QStringList> records;
    if (!readRecords(bytes, &records, nullptr))
        return readPlain(Gbk::toUnicode(bytes));
    return records;
}

QString lossQuestion()
{
    return u"要导出的数据中有含逗号\",\"、换行或GBK编码无法保存的字符的内容,"
           "按原格式(GBK,不加引号)保存会使这些内容错位或丢失.\r\n\r\n"
           "是否改为以UTF-8(带BOM,标准CSV引号)格式保存? 电子表格程序和本程序的导入都能读取.\r\n"
           "(选\"否\"则仍按原格式保存)"_s;
}

Outcome run(Prompter &prompter, const Command &command, const ListContent &content,
            const QDateTime &now)
{
    const QString chosen = prompter.saveFile(
        command.dialogTitle,
        proposedFileName(command.prefix, now.isValid() ? now : QDateTime::currentDateTime()),
        fileFilter());
    if (chosen.isEmpty())
        return Outcome::Cancelled;
    bool loses = false;
    QByteArray data = codePageBytes(content, command.withHeader, &loses);
    if (loses &&
        prompter.question(Prompter::defaultCaption(), lossQuestion(), Prompter::Icon::Warning))
        data = bytes(content, command.withHeader, Form::Utf8);
    QString error;
    if (!writeFile(withCsvSuffix(chosen), data, &error)) {
        prompter.error(error);
        return Outcome::Failed;
    }
    if (!command.doneMessage.isEmpty())
        prompter.information(command.doneMessage);
    return Outcome::Saved;
}

QString clipboardText(const QStringList &values)
{
    QString text;
    for (const QString &value : values) {
        if (!text.isEmpty())
            text += u"\r\n"_s;
        text += value;
    }
    return text;
}

QString itemPageUrl(const QString &marketHost, const QString &itemId)
{
    QUrl url(marketHost + u"/item.htm"_s);
    QUrlQuery query;
    query.addQueryItem(u"id"_s, itemId);
    url.setQuery(query);
    return url.toString();
}

} // namespace ListExport
