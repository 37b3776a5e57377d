#include "source/MerchantCodeImport.h"

#include "store/Gbk.h"
#include "store/OwnFiles.h"
#include "store/TextHelpers.h"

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

bool MerchantCodeImport::readLines(const QString &path, QStringList *lines, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QString text = Gbk::toUnicode(file.readAll());
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    lines->clear();
    if (text.isEmpty())
        return true;
    *lines = text.split(u'\n');
    // A line break at the very end closes the last line rather than opening a new one.
    if (text.endsWith(u'\n'))
        lines->removeLast();
    return true;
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
    Result result;
    if (lines.isEmpty()) {
        result.status = Result::Status::NoContent;
        return result;
    }
    if (!m_db.transaction()) {
        result.status = Result::Status::Failed;
        result.error = m_db.lastError().text();
        return result;
    }
    QSqlQuery update(m_db);
    bool ok =
        update.prepare(u"update TB_URL set outer_id2=coalesce(?, '') where Tag=? and num_iid=?"_s);
    const int total = static_cast<int>(lines.size());
    for (int n = 1; ok && n < total; ++n) {
        if (progress && !progress(n, total)) {
            result.status = Result::Status::Cancelled;
            break;
        }
        const QString line = Text::trimmed(lines.at(n));
        if (line.isEmpty())
            continue;
        const qsizetype comma = line.indexOf(u',');
        QString code;
        QString id;
        if (comma >= 0) {
            code = line.left(comma);
            const qsizetype next = line.indexOf(u',', comma + 1);
            id = next < 0 ? line.mid(comma + 1) : line.mid(comma + 1, next - comma - 1);
        }
        if (!Text::isNumber(id)) {
            result.status = Result::Status::Interrupted;
            result.badLine = n;
            break;
        }
        update.bindValue(0, code);
        update.bindValue(1, m_side);
        update.bindValue(2, id);
        ok = update.exec();
    }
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
    QStringList lines;
    Result result;
    if (!readLines(path, &lines, &result.error)) {
        result.status = Result::Status::Failed;
        return result;
    }
    return apply(lines, progress);
}
