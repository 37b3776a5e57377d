/*
 * Implements the service commands of the tools and help menus as free functions that reach the
 * user only through a Prompter. They cover index optimisation and an SQLite health check on a
 * given connection, starting the external updater through a launcher the caller supplies, and
 * building the quota page address and its display text. No function keeps state between calls:
 * each result is either returned or reported through the prompter.
 */
#include "app/ServiceCommands.h"

#include "session/Prompter.h"
#include "session/SessionSetup.h"
#include "store/SchemaUpgrade.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace ServiceCommands {

QStringList optimisedIndexes()
{
    // Gives thirteen names in this order: IX_TB_Source_Price_01, then IX_Source_01 to
    // IX_Source_05, then IX_Object_01 to IX_Object_07.
    QStringList names{QStringLiteral("IX_TB_Source_Price_01")};
    for (int i = 1; i <= 5; ++i)
        names.append(QStringLiteral("IX_Source_0%1").arg(i));
    for (int i = 1; i <= 7; ++i)
        names.append(QStringLiteral("IX_Object_0%1").arg(i));
    return names;
}

bool optimiseDatabase(QSqlDatabase db, Prompter &prompter)
{
    // Declining returns true, because nothing was attempted, so nothing failed.
    if (!prompter.question(Prompter::defaultCaption(), QStringLiteral("是否对本机数据库进行优化?")))
        return true;
    QString error;
    SchemaUpgrade schema(db, QString());
    if (!schema.ensureIndexes(optimisedIndexes(), &error)) {
        prompter.error(error);
        return false;
    }
    // Fresh statistics help the planner with the large comparison joins.
    QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
    prompter.information(QStringLiteral("完成对本机数据库优化"));
    return true;
}

void checkDatabaseDriver(QSqlDatabase db, Prompter &prompter)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        prompter.error(QStringLiteral("未找到 SQLite 数据库驱动(Qt SQLite 插件),请安装 "
                                      "libqt6sql6-sqlite 后重新运行."));
        return;
    }
    QSqlQuery query(db);
    QString version;
    // The one query object is reused, so if quick_check fails, the lastError shown below is the
    // error of quick_check. A failed version query only leaves the version blank in the message.
    if (query.exec(QStringLiteral("select sqlite_version()")) && query.next())
        version = query.value(0).toString();
    QString integrity;
    if (query.exec(QStringLiteral("PRAGMA quick_check")) && query.next())
        integrity = query.value(0).toString();
    // quick_check returns the single row "ok" for a sound file and one row per problem otherwise,
    // and only the first row is read here.
    if (integrity == QLatin1String("ok")) {
        prompter.information(
            QStringLiteral("SQLite 数据库驱动正常 (版本 %1),数据库文件检查通过.").arg(version));
    } else {
        prompter.warning(
            QStringLiteral("SQLite 数据库驱动正常 (版本 %1),但数据库文件检查发现问题:\r\n%2")
                .arg(version, integrity.isEmpty() ? query.lastError().text() : integrity));
    }
}

QString updaterPath(const QString &exeDir)
{
    // exeDir must already end with a separator, since nothing is inserted: "/opt/app/" gives
    // "/opt/app/stocksync-update".
    return exeDir + QStringLiteral("stocksync-update");
}

bool onlineUpgrade(const QString &exeDir, Prompter &prompter, const StartDetached &start)
{
    // The caller gets true only after the user has said yes and the launcher has reported success.
    if (!prompter.question(QStringLiteral("在线升级"), QStringLiteral("是否要执行在线升级?")))
        return false;
    const QString updater = updaterPath(exeDir);
    const QFileInfo info(updater);
    if (!info.isFile() || !info.isExecutable()) {
        prompter.warning(
            QStringLiteral("未找到升级程序:\r\n%1\r\n请从官方网站下载新版本.").arg(updater),
            QStringLiteral("在线升级"));
        return false;
    }
    if (!start(updater)) {
        prompter.error(QStringLiteral("无法启动升级程序:\r\n%1").arg(updater),
                       QStringLiteral("在线升级"));
        return false;
    }
    return true;
}

QString quotaUrl(const SessionSettings &settings, const AppConfig &config, const QString &account)
{
    const QString origin = SessionSetup::towerOrigin(settings);
    if (account.isEmpty() || !settings.UseTower || origin.isEmpty() ||
        SessionSetup::isSandboxRun(config))
        return {};
    return origin + QStringLiteral("/FerrowPDR/getflow.asp?codeid=") +
           QString::fromLatin1(QUrl::toPercentEncoding(account));
}

QString quotaText(const QString &answer)
{
    if (answer.isEmpty())
        return QStringLiteral("当月淘宝API剩余流量: - ");
    return QStringLiteral("当月淘宝API剩余流量:") + answer;
}

} // namespace ServiceCommands
