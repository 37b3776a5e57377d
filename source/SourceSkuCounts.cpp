/*
 * Keeps three parameter rows about source downloads: the SKU count of the latest download, a
 * reference count, and a flag that marks the latest count as held. read returns all three, with -1
 * for a count that is missing or not a number. record moves the latest count into the reference
 * unless that count was held, then stores the new count and clears the flag. setLatestHeld only
 * sets or clears the flag.
 */
#include "source/SourceSkuCounts.h"

#include "store/ParameterStore.h"

namespace SourceSkuCounts {

namespace {
constexpr int kLatestCode = 310;
constexpr int kReferenceCode = 311;
constexpr int kLatestHeldCode = 312;

// For example, " 42 " gives 42 and "abc" gives -1.
qint64 countOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

// ParameterStore::write leaves a missing row missing: create it first.
bool put(ParameterStore &parameters, int code, const QString &value, const char *description,
         QString *error)
{
    return parameters.seed(code, value, QString::fromUtf8(description), error) &&
           parameters.write(code, value, error);
}
} // namespace

Counts read(QSqlDatabase db, QString *error)
{
    const ParameterStore parameters(db);
    Counts counts;
    counts.latest = countOf(parameters.read(kLatestCode, error));
    counts.reference = countOf(parameters.read(kReferenceCode, error));
    // Only the exact text "1" counts as held; any other value reads as false.
    counts.latestHeld = parameters.read(kLatestHeldCode, error).trimmed() == QLatin1String("1");
    return counts;
}

// For example, with a latest count of 500 that is not held, record(…, 620) stores 500 as the
// reference, 620 as the latest, and the flag as 0. If 500 was held, the reference keeps its old
// value.
bool record(QSqlDatabase db, qint64 count, QString *error)
{
    const Counts before = read(db, error);
    ParameterStore parameters(db);
    if (before.latest >= 0 && !before.latestHeld &&
        !put(parameters, kReferenceCode, QString::number(before.latest), "源下载SKU数(上一次)",
             error))
        return false;
    return put(parameters, kLatestCode, QString::number(count), "源下载SKU数(最近一次)", error) &&
           put(parameters, kLatestHeldCode, QStringLiteral("0"), "源下载SKU数已被保护拦截", error);
}

bool setLatestHeld(QSqlDatabase db, bool held, QString *error)
{
    ParameterStore parameters(db);
    return put(parameters, kLatestHeldCode, held ? QStringLiteral("1") : QStringLiteral("0"),
               "源下载SKU数已被保护拦截", error);
}

} // namespace SourceSkuCounts
