#include "cli/ReadOnlyList.h"

#include "session/DataModule.h"
#include "store/WriteLock.h"
#include "store/AssociationModes.h"
#include "target/ComparisonQuery.h"

#include <QSqlDatabase>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

// The lookup indexes ComparisonModel::refresh makes for `criteria`, as it makes them.
QList<std::pair<QString, bool>> indexesOf(const ComparisonCriteria &criteria)
{
    QList<std::pair<QString, bool>> indexes; // table, and whether it is the key index
    const QString table = ComparisonQuery::pairedTable(criteria);
    if (!table.isEmpty())
        indexes.append({table, false});
    if (criteria.uniqueOnly) {
        for (const QString &keyed : {table, u"TB_Object"_s}) {
            if (!keyed.isEmpty() && keyed != QLatin1String("TB_Source_Price"))
                indexes.append({keyed, true});
        }
    }
    return indexes;
}

// Makes the missing indexes through the command's own (writable) connection, under the lock
// when it is free.
bool makeMissingIndexes(DataModule &data, const ComparisonCriteria &criteria, QString *error)
{
    QSqlDatabase db = data.db();
    const auto has = [&](const std::pair<QString, bool> &index) {
        return index.second ? AssociationModes::hasKeyIndex(db, index.first, criteria.mode)
                            : AssociationModes::hasPairingIndex(db, index.first, criteria.mode);
    };
    QList<std::pair<QString, bool>> missing;
    for (const auto &index : indexesOf(criteria)) {
        if (!has(index))
            missing.append(index);
    }
    if (missing.isEmpty())
        return true;
    // A reader never waits for a writer: while another process writes the folder (a download
    // that will make these indexes again), the list is read without them, only slower.
    QString busy;
    const WriteLock lock =
        WriteLock::takeNow(data.databasePath(), u"compare (lookup index)"_s, &busy);
    if (!lock.isHeld())
        return true;
    for (const auto &index : std::as_const(missing)) {
        const bool made =
            index.second
                ? AssociationModes::ensureKeyIndex(db, index.first, criteria.mode, error)
                : AssociationModes::ensurePairingIndex(db, index.first, criteria.mode, error);
        if (!made)
            return false;
    }
    return true;
}

} // namespace

namespace ReadOnlyList {

ComparisonModel::RefreshResult build(DataModule &data, const ComparisonCriteria &criteria,
                                     ComparisonModel *model)
{
    using Result = ComparisonModel::RefreshResult;
    if (QString error; !makeMissingIndexes(data, criteria, &error))
        return Result{ComparisonModel::RefreshStatus::DatabaseError, error};
    static int opened = 0;
    const QString name = u"read-only list %1"_s.arg(++opened);
    Result result{ComparisonModel::RefreshStatus::DatabaseError, {}};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(data.databasePath());
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (db.open())
            result = model->refresh(db, criteria);
        else
            result.message = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace ReadOnlyList
