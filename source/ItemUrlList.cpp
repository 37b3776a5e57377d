#include "source/ItemUrlList.h"

#include "store/AppConfig.h"
#include "store/TextHelpers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {
QString pagePrefix(const QString &host)
{
    const QUrl url(host.contains(QStringLiteral("://")) ? host : QStringLiteral("http://") + host);
    return QStringLiteral("http://") + url.authority() + QStringLiteral("/item.htm?id=");
}
} // namespace

ItemUrlList::ItemUrlList(QString itemPrefix, QString mallItemPrefix)
    : m_itemPrefix(std::move(itemPrefix))
    , m_mallPrefix(std::move(mallItemPrefix))
{
}

ItemUrlList ItemUrlList::fromConfig(const AppConfig &config)
{
    return ItemUrlList(pagePrefix(config.value(AppConfig::Key::MarketHost)),
                       pagePrefix(config.value(AppConfig::Key::MallItemHost)));
}

QString ItemUrlList::autoCorrect(const QString &rawLine)
{
    const QString line = Text::trimmed(rawLine);
    const qsizetype question = line.indexOf(u'?');
    if (question < 0)
        return line;
    const QString base = line.left(question);
    QString id = Text::between(line, QStringLiteral("id="), QStringLiteral("&"));
    if (id.isEmpty())
        id = Text::between(line, QStringLiteral("id="), QStringLiteral(","));
    if (id.isEmpty())
        id = Text::between(line, QStringLiteral("id="), QString());
    if (id.isEmpty())
        return line;
    const qsizetype comma = line.indexOf(u',');
    const QString part = comma < 0 ? line : line.left(comma);
    QString corrected = line;
    corrected.replace(part, base + QStringLiteral("?id=") + id);
    return corrected.replace(QStringLiteral("https://"), QStringLiteral("http://"));
}

QString ItemUrlList::emptyListWarning() const
{
    return QStringLiteral("请输入淘宝的宝贝链接地址.格式如:") + m_itemPrefix +
           QStringLiteral("数字或 ") + m_mallPrefix +
           QStringLiteral("数字\r\n(提示:可添加多个宝贝链接地址,一行一个宝贝链接地址)");
}

QString ItemUrlList::prefixOf(const QString &line) const
{
    if (line.startsWith(m_itemPrefix, Qt::CaseInsensitive))
        return m_itemPrefix;
    if (line.startsWith(m_mallPrefix, Qt::CaseInsensitive))
        return m_mallPrefix;
    return {};
}

QString ItemUrlList::invalidLinesWarning(const QStringList &lines) const
{
    QString errors;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = Text::trimmed(lines.at(n));
        if (line.isEmpty())
            continue;
        const QString prefix = prefixOf(line);
        const QString id =
            prefix.isEmpty() ? QString() : line.mid(prefix.size()).section(u',', 0, 0);
        if (prefix.isEmpty() || !Text::isNumber(id))
            errors += QStringLiteral("第 %1 行:").arg(n + 1) + line + QStringLiteral("\r\n\r\n");
    }
    if (errors.isEmpty())
        return {};
    return QStringLiteral("以下淘宝宝贝链接地址格式不正确,请重新输入.格式如: ") + m_itemPrefix +
           QStringLiteral("数字\r\n或 ") + m_mallPrefix + QStringLiteral("数字\"\r\n\r\n") + errors;
}

std::optional<ItemUrlList::Line> ItemUrlList::parse(const QString &rawLine) const
{
    const QString line = Text::trimmed(rawLine);
    const QString prefix = prefixOf(line);
    if (line.isEmpty() || prefix.isEmpty())
        return std::nullopt;
    const QString afterPrefix = line.mid(prefix.size());
    Line parsed;
    const qsizetype comma = line.indexOf(u',');
    if (afterPrefix.contains(u',')) {
        parsed.numIid = afterPrefix.section(u',', 0, 0);
        parsed.title = line.mid(comma + 1);
        parsed.url = line.left(comma);
    } else {
        parsed.numIid = afterPrefix;
        parsed.url = line;
    }
    if (!Text::isNumber(parsed.numIid))
        return std::nullopt;
    return parsed;
}

int ItemUrlList::add(QSqlDatabase db, int side, qint64 groupId, const QStringList &lines,
                     const std::function<void(int, int)> &progress, QString *error) const
{
    QSqlQuery exists(db);
    exists.prepare(QStringLiteral("select 1 from TB_URL where Tag=? and num_iid=? limit 1"));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into TB_URL(Tag,uGroup,num_iid,detail_url,title) "
                                  "values(?,?,?,?,coalesce(?,''))"));
    int added = 0;
    db.transaction();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (progress)
            progress(int(i), int(lines.size()));
        const auto line = parse(lines.at(i));
        if (!line)
            continue;
        exists.addBindValue(side);
        exists.addBindValue(line->numIid);
        const bool known = exists.exec() && exists.next();
        exists.finish();
        if (known)
            continue;
        insert.addBindValue(side);
        insert.addBindValue(groupId);
        insert.addBindValue(line->numIid);
        insert.addBindValue(line->url);
        insert.addBindValue(line->title);
        if (!insert.exec()) {
            if (error)
                *error = insert.lastError().text();
            db.rollback();
            return -1;
        }
        ++added;
    }
    db.commit();
    return added;
}
