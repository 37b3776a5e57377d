/*
 * Reads and writes the configured items (TB_URL) and their groups (TB_Groups) of one side over the
 * given database connection. Listing is driven by groups: load() turns the ticked names into group
 * keys through groups() and builds one query with a placeholder per key, while total() counts by
 * the side tag alone. Every multi-row command goes through begin(), a prepared statement run once
 * per row, and finish(), so a failing row rolls the whole batch back and leaves its text in
 * m_lastError. The ticked group names live in the parameter store under a per-side code.
 */
#include "source/ConfiguredItems.h"

#include "store/ParameterStore.h"
#include "store/TextHelpers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// Qt SQL binds a null QString as NULL; the text columns are NOT NULL.
QString nonNull(const QString &text)
{
    // A default-constructed QString is null, while u""_s is empty but not null, so the bound value
    // becomes '' instead of NULL.
    return text.isNull() ? u""_s : text;
}

// Builds one "?" per parameter, comma-separated; count 3 gives "?,?,?" and count 0 gives an empty
// string, which is why load() returns before using it when there are no groups.
QString placeholders(qsizetype count)
{
    QString list;
    for (qsizetype i = 0; i < count; ++i)
        list += i == 0 ? u"?"_s : u",?"_s;
    return list;
}

} // namespace

QString ConfiguredItem::mainCode() const
{
    // The override is trimmed before the marker test, so " null " also counts as the marker.
    // Example: outerId2 "" with outerId " A1 " gives "A1"; outerId2 " B2" gives "B2" whatever
    // outerId holds.
    const QString override = Text::trimmed(outerId2);
    if (override == ConfiguredItems::emptyCodeMarker())
        return {};
    return override.isEmpty() ? Text::trimmed(outerId) : override;
}

QString ConfiguredItems::generatedCode(qint64 uniqid)
{
    // Field width 10, base 10, zero padding: uniqid 42 gives "QN0000000042"; a key of more than
    // ten digits is written in full, since the width is only a minimum.
    return u"QN"_s + QStringLiteral("%1").arg(uniqid, 10, 10, QLatin1Char('0'));
}

ConfiguredItems::ConfiguredItems(QSqlDatabase db, int side)
    : m_db(std::move(db))
    , m_side(side)
{
}

QList<ConfiguredItem> ConfiguredItems::load(const Filter &filter) const
{
    // The side is decided by the group alone: an item whose group is gone is never listed.
    const QList<qint64> ids = groupIds(filter.groupNames);
    // No matching group means no items: the side has no groups or none of the ticked names exists.
    // Returning here also keeps an empty "in ()" list out of the SQL.
    if (ids.isEmpty())
        return {};

    QString sql = u"select u.Uniqid, u.bCheck, u.num_iid, u.title, u.detail_url, "
                  u"u.approve_status, u.nick, u.outer_id, u.outer_id2 from TB_URL u "
                  u"where u.uGroup in ("_s +
                  placeholders(ids.size()) + u')';
    // The same pattern is tested against five text columns; the bind loop below must add exactly
    // five values.
    if (!filter.keyword.isEmpty()) {
        sql += u" and (u.outer_id like ? or u.outer_id2 like ? or u.num_iid like ? "
               u"or u.title like ? or u.detail_url like ?)"_s;
    }
    if (filter.otherSideLacks) {
        // The other side's effective code per item: its override when not empty, else its
        // downloaded code. Each of this row's two codes is checked against it, and an empty code
        // on this side never excludes the row.
        const QString otherCodes =
            u"(select case when o.outer_id2 <> '' then o.outer_id2 else o.outer_id end "
            u"from TB_URL o where o.Tag = ?)"_s;
        sql += u" and (u.outer_id = '' or u.outer_id not in "_s + otherCodes + u')' +
               u" and (u.outer_id2 = '' or u.outer_id2 not in "_s + otherCodes + u')';
    }
    sql += u" order by u.outer_id, u.Uniqid"_s;

    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Values are bound by position, so the order below must follow the placeholders: the group
    // keys, then the five keyword patterns, then the other side's tag twice, once per subquery.
    query.prepare(sql);
    for (qint64 id : ids)
        query.addBindValue(id);
    if (!filter.keyword.isEmpty()) {
        const QString pattern = u'%' + filter.keyword + u'%';
        for (int i = 0; i < 5; ++i)
            query.addBindValue(pattern);
    }
    if (filter.otherSideLacks) {
        // Side 0 binds 1 and side 1 binds 0.
        query.addBindValue(1 - m_side);
        query.addBindValue(1 - m_side);
    }
    QList<ConfiguredItem> items;
    // On failure the error text is kept and the list is returned empty.
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return items;
    }
    while (query.next()) {
        ConfiguredItem item;
        item.uniqid = query.value(0).toLongLong();
        item.checked = query.value(1).toInt() != 0;
        item.numIid = query.value(2).toString();
        item.title = query.value(3).toString();
        item.detailUrl = query.value(4).toString();
        item.approveStatus = query.value(5).toString();
        item.nick = query.value(6).toString();
        item.outerId = query.value(7).toString();
        item.outerId2 = query.value(8).toString();
        items.append(std::move(item));
    }
    return items;
}

// Counts every row tagged with the side, without the group lookup load() uses, so the two can
// differ. A failed query records its error and gives 0.
int ConfiguredItems::total() const
{
    QSqlQuery query(m_db);
    query.prepare(u"select count(*) from TB_URL where Tag=?"_s);
    query.addBindValue(m_side);
    if (query.exec() && query.next())
        return query.value(0).toInt();
    m_lastError = query.lastError().text();
    return 0;
}

bool ConfiguredItems::begin()
{
    if (m_db.transaction())
        return true;
    m_lastError = m_db.lastError().text();
    return false;
}

// When ok is false the caller has already stored its own error, so only a failed commit writes
// m_lastError here; rollback runs on every false path, including after a failed commit.
bool ConfiguredItems::finish(bool ok)
{
    if (ok && m_db.commit())
        return true;
    if (ok)
        m_lastError = m_db.lastError().text();
    m_db.rollback();
    return false;
}

// Runs a statement whose only parameter is the item key, once per id, inside one transaction; the
// loop stops at the first failure and finish() rolls back the rows already done. An empty id list
// commits an empty transaction and returns true.
bool ConfiguredItems::runForEach(const QString &sql, const QList<qint64> &ids)
{
    if (!begin())
        return false;
    QSqlQuery query(m_db);
    bool ok = query.prepare(sql);
    for (qsizetype i = 0; ok && i < ids.size(); ++i) {
        query.bindValue(0, ids.at(i));
        ok = query.exec();
    }
    if (!ok)
        m_lastError = query.lastError().text();
    return finish(ok);
}

bool ConfiguredItems::saveChecks(const QList<QPair<qint64, bool>> &marks)
{
    if (!begin())
        return false;
    QSqlQuery query(m_db);
    bool ok = query.prepare(u"update TB_URL set bCheck=? where Uniqid=?"_s);
    // The prepared statement is reused, rebinding both values by index on each pass.
    for (qsizetype i = 0; ok && i < marks.size(); ++i) {
        query.bindValue(0, marks.at(i).second ? 1 : 0);
        query.bindValue(1, marks.at(i).first);
        ok = query.exec();
    }
    if (!ok)
        m_lastError = query.lastError().text();
    return finish(ok);
}

bool ConfiguredItems::remove(const QList<qint64> &ids)
{
    return runForEach(u"delete from TB_URL where Uniqid=?"_s, ids);
}

bool ConfiguredItems::clearCodes(const QList<qint64> &ids)
{
    return runForEach(u"update TB_URL set outer_id='', outer_id2='' where Uniqid=?"_s, ids);
}

// Writes the marker as the override, so mainCode() shows an empty code while the downloaded
// outer_id stays stored.
bool ConfiguredItems::setEmptyCodeMarker(const QList<qint64> &ids)
{
    QList<QPair<qint64, QString>> codes;
    codes.reserve(ids.size());
    for (qint64 id : ids)
        codes.append({id, emptyCodeMarker()});
    return setOverrides(codes);
}

// Each override comes from the item's own key, e.g. id 7 gets "QN0000000007".
bool ConfiguredItems::generateCodes(const QList<qint64> &ids)
{
    QList<QPair<qint64, QString>> codes;
    codes.reserve(ids.size());
    for (qint64 id : ids)
        codes.append({id, generatedCode(id)});
    return setOverrides(codes);
}

bool ConfiguredItems::setOverrides(const QList<QPair<qint64, QString>> &codes)
{
    if (!begin())
        return false;
    QSqlQuery query(m_db);
    bool ok = query.prepare(u"update TB_URL set outer_id2=? where Uniqid=?"_s);
    for (qsizetype i = 0; ok && i < codes.size(); ++i) {
        // nonNull keeps a default QString from a caller from being written as NULL.
        query.bindValue(0, nonNull(codes.at(i).second));
        query.bindValue(1, codes.at(i).first);
        ok = query.exec();
    }
    if (!ok)
        m_lastError = query.lastError().text();
    return finish(ok);
}

bool ConfiguredItems::copyCodesFromSourceTitles(const QList<QPair<qint64, QString>> &titles)
{
    if (!begin())
        return false;
    QSqlQuery lookup(m_db);
    QSqlQuery update(m_db);
    // Only side 0 rows are searched, by exact title; when several share the title, the one with
    // the lowest key supplies the code.
    bool ok =
        lookup.prepare(
            u"select outer_id2 from TB_URL where Tag=0 and title=? order by Uniqid limit 1"_s) &&
        update.prepare(u"update TB_URL set outer_id2=? where Uniqid=?"_s);
    for (qsizetype i = 0; ok && i < titles.size(); ++i) {
        lookup.bindValue(0, nonNull(titles.at(i).second));
        ok = lookup.exec();
        QString code;
        // No match leaves code empty, so the item's override is cleared rather than kept.
        if (ok && lookup.next())
            code = Text::trimmed(lookup.value(0).toString());
        // Releases the lookup's result set so the same prepared statement can run again for the
        // next title.
        lookup.finish();
        if (!ok)
            break;
        update.bindValue(0, nonNull(code));
        update.bindValue(1, titles.at(i).first);
        ok = update.exec();
    }
    if (!ok)
        m_lastError = (lookup.lastError().isValid() ? lookup : update).lastError().text();
    return finish(ok);
}

bool ConfiguredItems::moveToGroup(const QList<qint64> &ids, qint64 groupId)
{
    if (!begin())
        return false;
    QSqlQuery query(m_db);
    bool ok = query.prepare(u"update TB_URL set uGroup=? where Uniqid=?"_s);
    // Every listed item gets the same group key, all in one transaction.
    for (qsizetype i = 0; ok && i < ids.size(); ++i) {
        query.bindValue(0, groupId);
        query.bindValue(1, ids.at(i));
        ok = query.exec();
    }
    if (!ok)
        m_lastError = query.lastError().text();
    return finish(ok);
}

ConfiguredItems::CustomCodeResult ConfiguredItems::setCustomCode(qint64 id, const QString &code,
                                                                 QString *trimmedCode)
{
    // The trimmed value is handed back through trimmedCode even when the result is Empty.
    const QString value = Text::trimmed(code);
    if (trimmedCode)
        *trimmedCode = value;
    if (value.isEmpty())
        return CustomCodeResult::Empty;

    QSqlQuery query(m_db);
    // Counts other items of the side whose override equals the new code; rows holding the marker
    // are left out, so entering the marker text itself is never refused as already used.
    query.prepare(u"select count(*) from TB_URL where Tag=? and Uniqid<>? and outer_id2=? "
                  u"and outer_id2<>?"_s);
    query.addBindValue(m_side);
    query.addBindValue(id);
    query.addBindValue(value);
    query.addBindValue(emptyCodeMarker());
    if (!query.exec() || !query.next()) {
        m_lastError = query.lastError().text();
        return CustomCodeResult::Failed;
    }
    if (query.value(0).toInt() > 0)
        return CustomCodeResult::AlreadyUsed;

    QSqlQuery update(m_db);
    // Both columns take the code, so it becomes the downloaded code and the override at once.
    update.prepare(u"update TB_URL set outer_id=?, outer_id2=? where Uniqid=?"_s);
    update.addBindValue(value);
    update.addBindValue(value);
    update.addBindValue(id);
    if (!update.exec()) {
        m_lastError = update.lastError().text();
        return CustomCodeResult::Failed;
    }
    return CustomCodeResult::Saved;
}

QList<ItemGroup> ConfiguredItems::groups() const
{
    QSqlQuery query(m_db);
    query.prepare(u"select Uniqid, GroupName from TB_Groups where Tag=? order by Uniqid"_s);
    query.addBindValue(m_side);
    QList<ItemGroup> list;
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return list;
    }
    while (query.next())
        list.append({query.value(0).toLongLong(), Text::trimmed(query.value(1).toString())});
    return list;
}

QList<qint64> ConfiguredItems::groupIds(const QStringList &names) const
{
    QList<qint64> ids;
    for (const ItemGroup &group : groups()) {
        // An empty name list selects every group of the side; names with no group are ignored.
        if (names.isEmpty() || names.contains(group.name))
            ids.append(group.uniqid);
    }
    return ids;
}

bool ConfiguredItems::groupExists(const QString &name) const
{
    QSqlQuery query(m_db);
    query.prepare(u"select 1 from TB_Groups where Tag=? and GroupName=?"_s);
    query.addBindValue(m_side);
    query.addBindValue(nonNull(name));
    // True when at least one row matches; a failed query also gives false, with no error recorded.
    return query.exec() && query.next();
}

bool ConfiguredItems::addGroup(const QString &name)
{
    QSqlQuery query(m_db);
    // Inserts without checking whether the name is already present.
    query.prepare(u"insert into TB_Groups(Tag, GroupName) values(?, ?)"_s);
    query.addBindValue(m_side);
    query.addBindValue(nonNull(name));
    if (query.exec())
        return true;
    m_lastError = query.lastError().text();
    return false;
}

bool ConfiguredItems::renameGroup(const QString &oldName, const QString &newName)
{
    // Every group of the side whose trimmed name equals oldName is renamed; no match commits
    // nothing and returns true. The keys are read before begin(), outside the transaction.
    const QList<qint64> ids = groupIds({oldName});
    if (!begin())
        return false;
    QSqlQuery query(m_db);
    bool ok = query.prepare(u"update TB_Groups set GroupName=? where Uniqid=?"_s);
    for (qsizetype i = 0; ok && i < ids.size(); ++i) {
        query.bindValue(0, nonNull(newName));
        query.bindValue(1, ids.at(i));
        ok = query.exec();
    }
    if (!ok)
        m_lastError = query.lastError().text();
    return finish(ok);
}

bool ConfiguredItems::deleteGroups(const QStringList &names)
{
    // An empty list would make groupIds() select every group of the side, so returning here keeps
    // them all from being deleted.
    if (names.isEmpty())
        return true;
    const QList<qint64> ids = groupIds(names);
    if (!begin())
        return false;
    QSqlQuery items(m_db);
    QSqlQuery groups(m_db);
    bool ok = items.prepare(u"delete from TB_URL where uGroup=?"_s) &&
              groups.prepare(u"delete from TB_Groups where Uniqid=?"_s);
    for (qsizetype i = 0; ok && i < ids.size(); ++i) {
        items.bindValue(0, ids.at(i));
        groups.bindValue(0, ids.at(i));
        // For each key the group's items are deleted before the group row; any failure rolls back
        // every deletion made so far.
        ok = items.exec() && groups.exec();
    }
    if (!ok)
        m_lastError = (items.lastError().isValid() ? items : groups).lastError().text();
    return finish(ok);
}

QStringList ConfiguredItems::groupSelection() const
{
    const QString stored = ParameterStore(m_db).read(groupSelectionCode(m_side), &m_lastError);
    if (stored.isEmpty())
        return {};
    // An empty stored text gives an empty list rather than split()'s single empty string, which
    // load() would treat as one ticked group with an empty name instead of all groups.
    return stored.split(u',');
}

bool ConfiguredItems::setGroupSelection(const QStringList &names)
{
    // Names are joined with commas and groupSelection() splits on the same character; nonNull
    // keeps the stored value from being NULL.
    return ParameterStore(m_db).write(groupSelectionCode(m_side), nonNull(names.join(u',')),
                                      &m_lastError);
}
