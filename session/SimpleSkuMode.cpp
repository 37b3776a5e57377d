/*
 * Keeps the simple-SKU switch in parameter row 6, and for each account the mode of its last
 * own-shop download in the TargetDownloadMode column of _Account. missingColumnsReason joins the
 * two: for an association mode that pairs by article number, it walks the listed accounts and
 * returns a message for the first whose last download was simple.
 */
#include "session/SimpleSkuMode.h"

#include "store/ParameterStore.h"
#include "store/AssociationModes.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace SimpleSkuMode {

namespace {
constexpr int kParameter = 6;
}

bool load(QSqlDatabase db, QString *error)
{
    // Only exactly "0" reads as off; any other text the store returns reads as on.
    return ParameterStore(db).read(kParameter, error) != QLatin1String("0");
}

bool store(QSqlDatabase db, bool on, QString *error)
{
    return ParameterStore(db).storeSwitch(kParameter, on, QStringLiteral("使用简易sku(尺码)"),
                                          error);
}

LastDownload lastDownload(QSqlDatabase db, const QString &account)
{
    QSqlQuery query(db);
    // Names are matched case-insensitively after trimming; when several rows match, ordering by
    // Uniqid makes the earliest row decide.
    query.prepare(QStringLiteral("select TargetDownloadMode from _Account where "
                                 "lower(trim(UserName))=lower(trim(?)) order by Uniqid"));
    query.addBindValue(account);
    // A failed query and an account with no row both give Unknown, which missingColumnsReason lets
    // pass.
    if (!query.exec() || !query.next())
        return LastDownload::Unknown;
    const QString mode = query.value(0).toString();
    if (mode == QLatin1String("full"))
        return LastDownload::Full;
    if (mode == QLatin1String("simple"))
        return LastDownload::Simple;
    return LastDownload::Unknown;
}

bool storeLastDownload(QSqlDatabase db, const QString &account, bool full, QString *error)
{
    QSqlQuery update(db);
    // Every row matching the name is updated; a name matching no row still succeeds and stores
    // nothing.
    update.prepare(QStringLiteral("update _Account set TargetDownloadMode=? where "
                                  "lower(trim(UserName))=lower(trim(?))"));
    update.addBindValue(full ? QStringLiteral("full") : QStringLiteral("simple"));
    update.addBindValue(account);
    if (update.exec())
        return true;
    if (error)
        *error = update.lastError().text();
    return false;
}

QString missingColumnsReason(QSqlDatabase db, const QString &accounts, int mode)
{
    if (!AssociationModes::usesArticleNumber(mode))
        return {};
    // Pieces are passed untrimmed because the query trims; an empty piece between commas matches
    // only a blank user name.
    for (const QString &account : accounts.split(QLatin1Char(','))) {
        // Unknown and Full both pass; the first account found with a simple download ends the
        // walk.
        if (lastDownload(db, account) != LastDownload::Simple)
            continue;
        return QStringLiteral("关联值\"") + AssociationModes::caption(mode) +
               QStringLiteral("\"需要目标店铺宝贝的货号,而帐号 ") + account.trimmed() +
               QStringLiteral(" 上次是按简易sku(尺码)方式下载的,没有货号.\r\n"
                              "请取消\"使用简易sku(尺码)\"后重新下载目标店铺宝贝.");
    }
    return {};
}

} // namespace SimpleSkuMode
