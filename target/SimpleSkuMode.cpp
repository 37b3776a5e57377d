/*
 * Reads and writes parameter 6 through ParameterStore. store seeds the row and writes the value
 * inside one transaction when it can open one; when db.transaction() fails, nothing is committed
 * or rolled back here.
 */
#include "target/SimpleSkuMode.h"

#include "store/ParameterStore.h"

#include <QSqlError>

namespace SimpleSkuMode {

namespace {
constexpr int kParameter = 6;
}

bool load(QSqlDatabase db, QString *error)
{
    // Any value other than "0" counts as on.
    return ParameterStore(db).read(kParameter, error) != QLatin1String("0");
}

bool store(QSqlDatabase db, bool on, QString *error)
{
    ParameterStore parameters(db);
    const bool own = db.transaction();
    const bool ok =
        parameters.seed(kParameter, QStringLiteral("1"), QStringLiteral("使用简易sku(尺码)"),
                        error) &&
        parameters.write(kParameter, on ? QStringLiteral("1") : QStringLiteral("0"), error);
    if (own) {
        // A failed commit is rolled back and reports the driver's error; a failed seed or write
        // keeps whatever error that call left.
        if (ok && !db.commit()) {
            if (error)
                *error = db.lastError().text();
            db.rollback();
            return false;
        }
        if (!ok)
            db.rollback();
    }
    return ok;
}

} // namespace SimpleSkuMode
