/*
 * Turns the configured marketplace hosts into item page prefixes, and checks, normalizes and
 * stores pasted item lines of the form "address[,title]". parse accepts a line when its address
 * starts with an accepted prefix under either scheme and carries exactly one all-digit "id", which
 * has its leading zeros removed. add parses each line and, in one transaction, inserts into TB_URL
 * the items of the side that are not stored yet. autoCorrect reduces an address to its path and
 * its single id and does not check the prefix.
 */
#include "source/ItemUrlList.h"

#include "session/SessionSetup.h"
#include "store/AppConfig.h"
#include "store/TextHelpers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {
// The host's own scheme; HTTPS when the setting names none.
QString pagePrefix(const QString &host)
{
    const QUrl url(host.contains(QStringLiteral("://")) ? host : QStringLiteral("https://") + host);
    return url.scheme() + QStringLiteral("://") + url.authority() + QStringLiteral("/item.htm?id=");
}

QStringView withoutScheme(QStringView address)
{
    // Case-insensitive, and at most one leading scheme is removed.
    for (const QStringView scheme : {QStringView(u"https://"), QStringView(u"http://")}) {
        if (address.startsWith(scheme, Qt::CaseInsensitive))
            return address.mid(scheme.size());
    }
    return address;
}

// Item pages run scripts in the embedded browser and decide the merchant codes the pairing
// uses: a page of the marketplace is asked over HTTPS, plain HTTP only on this machine.
QString secured(const QString &address)
{
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        SessionSetup::isLocalAddress(QUrl(address)))
        return address;
    return QStringLiteral("https://") + address.mid(7);
}

// The values of the query parameters named exactly "id", as written.
QStringList idValues(const QString &address)
{
    // "?a=1&id=7&id=8#x" gives ["7", "8"]; the name must be exactly "id", so "ID" is ignored, and
    // a bare "id" without "=" adds an empty value.
    const qsizetype question = address.indexOf(u'?');
    if (question < 0)
        return {};
    QString query = address.mid(question + 1);
    const qsizetype hash = query.indexOf(u'#');
    if (hash >= 0)
        query.truncate(hash);
    QStringList values;
    for (const QString &pair : query.split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        if (QStringView(pair).left(equals < 0 ? pair.size() : equals) == u"id")
            values.append(equals < 0 ? QString() : pair.mid(equals + 1));
    }
    return values;
}
} // namespace

ItemUrlList::ItemUrlList(QString itemPrefix, QString mallItemPrefix, QStringList alsoAccepted)
    : m_itemPrefix(std::move(itemPrefix))
    , m_mallPrefix(std::move(mallItemPrefix))
    , m_accepted(std::move(alsoAccepted))
{
    // Prefixes are tried in this order: item, mall, then the extra ones.
    m_accepted.prepend(m_mallPrefix);
    m_accepted.prepend(m_itemPrefix);
}

ItemUrlList ItemUrlList::fromConfig(const AppConfig &config)
{
    // Saved and pasted addresses of the marketplace stay good while the sandbox stands in.
    QStringList fromFile;
    // When a host's effective value differs from the file's, the file host's prefix is accepted as
    // well.
    for (const AppConfig::Key key : {AppConfig::Key::MarketHost, AppConfig::Key::MallItemHost}) {
        if (config.value(key) != config.fileValue(key))
            fromFile.append(pagePrefix(config.fileValue(key)));
    }
    return ItemUrlList(pagePrefix(config.value(AppConfig::Key::MarketHost)),
                       pagePrefix(config.value(AppConfig::Key::MallItemHost)), fromFile);
}

QString ItemUrlList::autoCorrect(const QString &rawLine)
{
    const QString line = Text::trimmed(rawLine);
    // The address ends at the first ","; a line that starts with "," has none to correct.
    const qsizetype comma = line.indexOf(u',');
    // Only the part before the first comma is rewritten, and ",title" is put back afterwards.
    QString address = comma < 0 ? line : line.left(comma);
    const qsizetype question = address.indexOf(u'?');
    const QStringList ids = idValues(address);
    if (question < 0 || ids.size() != 1 || ids.first().isEmpty())
        return line;
    address = secured(address.left(question) + QStringLiteral("?id=") + ids.first());
    return comma < 0 ? address : address + line.mid(comma);
}

std::optional<QString> ItemUrlList::itemIdOf(const QString &address)
{
    const QStringList values = idValues(address);
    if (values.size() != 1)
        return std::nullopt;
    const QString &value = values.first();
    // Up to 20 digits; leading zeros are removed, so "007" gives "7" and "000" is rejected.
    if (value.isEmpty() || value.size() > 20)
        return std::nullopt;
    for (const QChar c : value) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    qsizetype first = 0;
    while (first < value.size() && value.at(first) == u'0')
        ++first;
    if (first == value.size())
        return std::nullopt;
    return value.mid(first);
}

QString ItemUrlList::emptyListWarning() const
{
    return QStringLiteral("请输入淘宝的宝贝链接地址.格式如:") + m_itemPrefix +
           QStringLiteral("数字或 ") + m_mallPrefix +
           QStringLiteral("数字\r\n(提示:可添加多个宝贝链接地址,一行一个宝贝链接地址)");
}

bool ItemUrlList::hasAcceptedPrefix(const QString &address) const
{
    // Either scheme: an address typed with "http://" is asked over HTTPS (see secured()).
    for (const QString &prefix : m_accepted) {
        if (withoutScheme(address).startsWith(withoutScheme(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString ItemUrlList::invalidLinesWarning(const QStringList &lines) const
{
    QString errors;
    // Blank lines are skipped but still counted, so the reported line numbers, which start at 1,
    // match what the user typed.
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = Text::trimmed(lines.at(n));
        if (!line.isEmpty() && !parse(line))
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
    const qsizetype comma = line.indexOf(u',');
    const QString address = comma < 0 ? line : line.left(comma);
    if (address.isEmpty() || !hasAcceptedPrefix(address))
        return std::nullopt;
    const std::optional<QString> id = itemIdOf(address);
    if (!id)
        return std::nullopt;
    // The title is everything after the first comma, further commas included; the stored address
    // is the secured form, not the corrected one.
    return Line{*id, secured(address), comma < 0 ? QString() : line.mid(comma + 1)};
}

int ItemUrlList::add(QSqlDatabase db, int side, qint64 groupId, const QStringList &lines,
                     const std::function<void(int, int)> &progress, QString *error) const
{
    // Each query is prepared once and reused for every line; finish() releases the result so the
    // check can run again.
    QSqlQuery exists(db);
    exists.prepare(QStringLiteral("select 1 from TB_URL where Tag=? and num_iid=? limit 1"));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into TB_URL(Tag,uGroup,num_iid,detail_url,title) "
                                  "values(?,?,?,?,coalesce(?,''))"));
    int added = 0;
    // The check runs inside the same transaction, so a repeated ID among the lines sees the
    // earlier insert and is skipped.
    db.transaction();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Called before each line with an index that starts at 0, and never with the full count.
        if (progress)
            progress(int(i), int(lines.size()));
        const auto line = parse(lines.at(i));
        if (!line)
            continue;
        exists.addBindValue(side);
        exists.addBindValue(line->numIid);
        // A failed check counts as not known, so the insert is tried anyway.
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
            // One failed insert undoes every earlier insert of the call; lines that do not parse
            // are skipped without an error.
            db.rollback();
            return -1;
        }
        ++added;
    }
    db.commit();
    return added;
}
