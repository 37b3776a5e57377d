/*
 * Reads and writes the sync plan's settings as numbered entries in the parameter store, one code
 * per field, with booleans stored as "1" or "0". load() stops reading at the first failure, and
 * the fields after it keep their defaults. store() writes every field inside one database
 * transaction and rolls all of them back if any write or the commit fails.
 */
#include "sync/SyncPlanSettings.h"

#include "store/ParameterStore.h"

#include <QSqlError>

namespace {
constexpr int kMinutesCode = 100;
constexpr int kDownloadCode = 101;
constexpr int kUploadCode = 102;
constexpr int kRefreshTargetCode = 104;

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

SyncPlanSettings SyncPlanSettings::load(QSqlDatabase db, QString *error)
{
    const ParameterStore parameters(db);
    SyncPlanSettings settings;
    QString readError;
    // The interval is trimmed and parsed, and text that is not an integer parses as 0.
    settings.minutes = parameters.read(kMinutesCode, &readError).trimmed().toInt();
    // Each later read runs only while no error has been seen, so after a failure the remaining
    // fields keep their defaults: download and upload on, refresh off.
    if (readError.isEmpty())
        settings.downloadSource = parameters.read(kDownloadCode, &readError) == QLatin1String("1");
    if (readError.isEmpty())
        settings.uploadStock = parameters.read(kUploadCode, &readError) == QLatin1String("1");
    if (readError.isEmpty())
        settings.refreshTarget =
            parameters.read(kRefreshTargetCode, &readError) == QLatin1String("1");
    if (error)
        *error = readError;
    return settings;
}

bool SyncPlanSettings::store(QSqlDatabase db, QString *error) const
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    ParameterStore parameters(db);
    // The chain stops at the first failed call, whose error text is already in error. The refresh
    // code is seeded with its caption before it is written.
    const bool written = parameters.write(kMinutesCode, QString::number(minutes), error) &&
                         parameters.write(kDownloadCode, flag(downloadSource), error) &&
                         parameters.write(kUploadCode, flag(uploadStock), error) &&
                         parameters.seed(kRefreshTargetCode, flag(refreshTarget),
                                         QStringLiteral("同步计划上传前读取本店铺库存"), error) &&
                         parameters.write(kRefreshTargetCode, flag(refreshTarget), error);
    if (written && db.commit())
        return true;
    // Only a failed commit still needs its error text here, because a failed write has already
    // filled it.
    if (written && error)
        *error = db.lastError().text();
    db.rollback();
    return false;
}
