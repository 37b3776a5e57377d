#include "ui/ListExport.h"

#include "session/Prompter.h"
#include "store/Gbk.h"
#include "store/OwnFiles.h"

#include <QFileInfo>
#include <QSaveFile>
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

// Code page 936 keeps the text when it reads back the same; this also catches characters the
// encoder replaces without reporting it.
bool codePageHolds(QStringView text)
{
    return Gbk::toUnicode(Gbk::fromUnicode(text)) == text;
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

void appendLine(QString &text, const QStringList &fields, Form form)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += u',';
        if (form == Form::Utf8)
            appendQuoted(text, fields.at(i));
        else
            text += fields.at(i);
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

} // namespace

Command exportAllCommand()
{
    return {u"sExport"_s, true, u"完成导出列表数据,请确认"_s, {}};
}

Command exportSelectedCommand()
{
    return {u"sExport"_s, true, u"完成选中项另存为,请确认"_s, {}};
}

QByteArray bytes(const ListContent &content, bool withHeader, Form form)
{
    QString text;
    if (withHeader)
        appendLine(text, content.header, form);
    for (const QStringList &row : content.rows)
        appendLine(text, row, form);
    if (form == Form::Utf8)
        return kBom + text.toUtf8();
    return Gbk::fromUnicode(text);
}

bool codePageLoses(const QString &value)
{
    return breaksLayout(value) || !codePageHolds(value);
}

bool codePageLoses(const ListContent &content, bool withHeader)
{
    // One conversion of the whole text is much cheaper than one per value.
    QString all;
    auto scan = [&all](const QStringList &fields) {
        for (const QString &field : fields) {
            if (breaksLayout(field))
                return true;
            all += field;
        }
        return false;
    };
    if (withHeader && scan(content.header))
        return true;
    for (const QStringList &row : content.rows) {
        if (scan(row))
            return true;
    }
    return !codePageHolds(all);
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

QList<QStringList> readRecords(const QByteArray &bytes)
{
    if (bytes.startsWith(kBom))
        return readQuoted(QString::fromUtf8(bytes.mid(kBom.size())));
    return readPlain(Gbk::toUnicode(bytes));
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
    Form form = Form::CodePage;
    if (codePageLoses(content, command.withHeader) &&
        prompter.question(Prompter::defaultCaption(), lossQuestion(), Prompter::Icon::Warning))
        form = Form::Utf8;
    QString error;
    if (!writeFile(withCsvSuffix(chosen), bytes(content, command.withHeader, form), &error)) {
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
