/*
 * Reads and writes the brake settings as numbered entries of the parameter store. There is one
 * code for the on/off switch and one code per number, each tied by a member pointer to its field
 * of SyncBrakeSettings. Loading starts from the struct's defaults and overwrites only the values
 * that are stored and readable. Storing writes every entry inside one database transaction and
 * rolls the whole batch back on the first failure.
 */
#include "sync/SyncBrakeSettings.h"

#include "store/ParameterStore.h"

#include <QSqlError>

namespace {
// A parameter code, the description stored with it, and the settings member it holds.
struct Key
{
    int code;
    const char *description;
    int SyncBrakeSettings::*value;
};

// The on/off switch is kept as 0/1 beside the numbers.
constexpr int kEnabledCode = 300;
const Key kNumbers[] = {
    {301, "同步保护:变为0的行占比(%)", &SyncBrakeSettings::zeroPercent},
    {302, "同步保护:比例规则的最少行数", &SyncBrakeSettings::minimumRows},
    {303, "同步保护:单行减少上限", &SyncBrakeSettings::dropLimit},
    {304, "同步保护:源SKU数不少于上次的(%)", &SyncBrakeSettings::sourcePercent},
    {320, "同步保护:单行增加上限", &SyncBrakeSettings::riseLimit},
    {321, "同步保护:成倍变化的行占比(%)", &SyncBrakeSettings::jumpPercent},
    {322, "同步保护:成倍变化的倍数", &SyncBrakeSettings::jumpFactor},
    {323, "同步保护:新价格不低于现价的(%)", &SyncBrakeSettings::priceFloorPercent},
    {324, "同步保护:大幅改价的行占比(%)", &SyncBrakeSettings::priceRowsPercent},
    {325, "同步保护:大幅改价的幅度(%)", &SyncBrakeSettings::priceChangePercent},
    {326, "同步保护:下架宝贝占在售的(%)", &SyncBrakeSettings::delistPercent},
};

// Calls seed with the description and then write with the value. The && skips write when seed
// fails, so the error text is the one from the call that failed.
bool put(ParameterStore &parameters, int code, const QString &value, const char *description,
         QString *error)
{
    return parameters.seed(code, value, QString::fromUtf8(description), error) &&
           parameters.write(code, value, error);
}
} // namespace

SyncBrakeSettings SyncBrakeSettings::load(QSqlDatabase db, QString *error)
{
    const ParameterStore parameters(db);
    SyncBrakeSettings settings;
    QString readError;
    // A switch that is empty or never stored keeps the default, on. Any other text except "0"
    // turns the brake on, for example "1".
    const QString enabled = parameters.read(kEnabledCode, &readError).trimmed();
    if (!enabled.isEmpty())
        settings.enabled = enabled != QLatin1String("0");
    for (const Key &key : kNumbers) {
        // After the first read error, no further codes are read and the remaining numbers keep
        // their defaults. The error is still reported through `error`.
        if (!readError.isEmpty())
            break;
        bool ok = false;
        const int value = parameters.read(key.code, &readError).trimmed().toInt(&ok);
        // Text that is not an integer, and any negative number, is ignored so the default stays.
        // For example, "abc" or "-5" under code 303 leaves dropLimit at 100.
        if (ok && value >= 0)
            settings.*key.value = value;
    }
    if (error)
        *error = readError;
    return settings;
}

bool SyncBrakeSettings::store(QSqlDatabase db, QString *error) const
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    ParameterStore parameters(db);
    bool written = put(parameters, kEnabledCode,
                       enabled ? QStringLiteral("1") : QStringLiteral("0"), "同步保护:开启", error);
    // Once `written` is false, the && short-circuits: no later put runs, and the first error text
    // is kept.
    for (const Key &key : kNumbers)
        written = written && put(parameters, key.code, QString::number(this->*key.value),
                                 key.description, error);
    if (written && db.commit())
        return true;
    // The connection's error text replaces `error` only when every put succeeded and commit
    // failed. A failed put has already filled it.
    if (written && error)
        *error = db.lastError().text();
    // Reached on any failure, so none of the values written so far in this transaction remain.
    db.rollback();
    return false;
}
