/*
 * Stages the SKUs of XML replies in a temporary table, then swaps them into a destination table in
 * one transaction. begin() resets the per-download state and creates an empty staging table with
 * the destination's columns. write() is called once per reply: it filters and counts each <sku>
 * and inserts rows into staging inside its own transaction. replace() clears the destination,
 * either all of it or one account's rows, copies staging over with the indexes dropped and
 * rebuilt, and drops staging; discard() only drops staging. The tally, asked items, written SKU
 * IDs and item cache last across write() calls until the next begin().
 */
#include "source/SkuWriter.h"

#include "api/DebugLog.h"
#include "api/SkuElement.h"
#include "api/SkuProperties.h"
#include "api/SkuValues.h"
#include "store/Money.h"
#include "store/TextHelpers.h"

#include <optional>

#include <QSqlError>
#include <QSqlQuery>
#include <QXmlStreamReader>

namespace {

using SkuFields = SkuElement::Fields;

// The names a source row is made of.
const SkuFields kSourceFields{u"num_iid", u"sku_id",          u"quantity",
                              u"price",   u"properties_name", u"property_alias",
                              u"barcode", u"title",           u"outer_id"};

// Every <sku> of a reply, at any depth. False, with the reason, when the text is not one
// whole, well-formed XML document whose document element is a response.
bool readSkus(const QString &text, QList<SkuFields> *skus, QString *error)
{
    // The callback claims only elements named sku, reading each into the kSourceFields names;
    // every other element is left to walkResponse().
    return SkuElement::walkResponse(
        text,
        [skus](QXmlStreamReader &reader) {
            if (reader.name() != u"sku")
                return false;
            skus->append(SkuElement::read(reader, kSourceFields));
            return true;
        },
        error);
}

// Names a SKU in log notes by its raw num_iid and sku_id.
QString skuName(const SkuFields &sku)
{
    return QStringLiteral("num_iid %1, sku_id %2").arg(sku.value(u"num_iid"), sku.value(u"sku_id"));
}

} // namespace

// No account: columnList() uses "nick", and replace() clears the whole table.
SkuWriter::Destination SkuWriter::Destination::sourceRows()
{
    return {QStringLiteral("TB_Source"), {}};
}

// With an account, columnList() uses "userid", and replace() deletes only that account's rows.
SkuWriter::Destination SkuWriter::Destination::accountRows(const QString &account)
{
    return {QStringLiteral("TB_Object"), account};
}

SkuWriter::SkuWriter(QSqlDatabase db, DebugLog *log, Destination destination)
    : m_db(std::move(db))
    , m_log(log)
    , m_destination(std::move(destination))
{
}

// The column order must match the placeholders in write(). The fourth column is the account;
// sku_properties and approve_status get literals, and the barcode goes to outer_id_sku.
QString SkuWriter::columnList() const
{
    return QStringLiteral("title,oldcode,sku_properties,%1,outer_id_sku,approve_status,outer_id,"
                          "color,sku,num,price,num_iid,sku_id")
        .arg(m_destination.account.isEmpty() ? QStringLiteral("nick") : QStringLiteral("userid"));
}

// Failures are logged with the statement and return false, so callers can chain steps with &&.
bool SkuWriter::run(const QString &sql)
{
    QSqlQuery query(m_db);
    if (query.exec(sql))
        return true;
    if (m_log)
        m_log->appendError(query.lastError().text(), sql);
    return false;
}

void SkuWriter::note(const QString &text)
{
    if (m_log)
        m_log->append(text);
}

// The && chain stops at the first failing step. "where 0" copies the columns but no rows.
bool SkuWriter::begin()
{
    m_tally = {};
    m_askedInOrder.clear();
    m_writtenSkuIds.clear();
    m_items.clear();
    // Made from the destination itself, so the staged columns keep its column types. A
    // temporary table is this connection's own: no other process sees it or can drop it,
    // and a killed run leaves nothing in the file. (Older versions left a table of the same
    // name in the file; it is dropped.)
    const QString staging = m_destination.stagingTable();
    return run(QStringLiteral("drop table if exists temp.") + staging) &&
           run(QStringLiteral("drop table if exists main.") + staging) &&
           run(QStringLiteral("create temp table %1 as select %2 from main.%3 where 0")
                   .arg(staging, columnList(), m_destination.table));
}

// Each num_iid hits TB_URL at most once per download. A miss is cached as an empty item, so the
// reply's own title and code are used for it.
SkuWriter::ConfiguredItem SkuWriter::configuredItem(const QString &numIid)
{
    auto found = m_items.constFind(numIid);
    if (found != m_items.constEnd())
        return *found;
    QSqlQuery lookup(m_db);
    lookup.prepare(QStringLiteral(
        "select title, outer_id, outer_id2 from TB_URL where Tag=? and num_iid=? limit 1"));
    // Tag 0 is looked up for source rows, 1 for account rows.
    lookup.addBindValue(m_destination.account.isEmpty() ? 0 : 1);
    lookup.addBindValue(numIid);
    ConfiguredItem item;
    if (lookup.exec() && lookup.next()) {
        item.title = lookup.value(0).toString();
        // outer_id2, when not empty, takes the place of outer_id as the item's code.
        const QString override = lookup.value(2).toString();
        item.code = override.isEmpty() ? lookup.value(1).toString() : override;
    }
    m_items.insert(numIid, item);
    return item;
}

bool SkuWriter::write(const QString &replyText, const QStringList &askedList, bool useAliases)
{
    QList<SkuFields> skus;
    QString error;
    // A broken reply is rejected whole; this is the only false result.
    if (!readSkus(replyText, &skus, &error)) {
        ++m_tally.brokenReplies;
        note(QStringLiteral("A reply that is not a whole XML response document; nothing of it "
                            "is written: ") +
             error);
        return false;
    }
    // The set checks this reply's SKUs. The list below records asked IDs across replies, once each
    // in first-asked order, for itemsWithoutSkus().
    const QSet<QString> itemsAsked(askedList.cbegin(), askedList.cend());
    for (const QString &id : askedList) {
        if (!m_tally.itemsAsked.contains(id)) {
            m_tally.itemsAsked.insert(id);
            m_askedInOrder.append(id);
        }
    }

    QSqlQuery insert(m_db);
    insert.prepare(QStringLiteral("insert into %1 (%2) values(?,?,'',?,?,'onsale',?,?,?,?,?,?,?)")
                       .arg(m_destination.stagingTable(), columnList()));
    // One transaction per reply, so its rows are saved or dropped together.
    m_db.transaction();
    for (const SkuFields &sku : std::as_const(skus)) {
        const QString numIid = Text::trimmed(sku.value(u"num_iid"));
        // A SKU without a num_iid passes this test and is then judged by unreadableReason(), which
        // requires an item ID.
        if (!numIid.isEmpty() && !itemsAsked.contains(numIid)) {
            ++m_tally.foreign;
            note(QStringLiteral("SKU of an item that was not asked for, left out: ") +
                 skuName(sku));
            continue;
        }
        // The item counts as answered even if this SKU is then skipped as unreadable or duplicate.
        if (!numIid.isEmpty())
            m_tally.itemsAnswered.insert(numIid);
        const QString reason = SkuElement::unreadableReason(sku, SkuElement::ItemId::Required);
        if (!reason.isEmpty()) {
            ++m_tally.unreadable;
            note(QStringLiteral("SKU that cannot be read (%1), skipped: ").arg(reason) +
                 skuName(sku));
            continue;
        }
        // Duplicates are judged by the SkuValues::id() form of sku_id, across all replies since
        // begin().
        const QString skuId = *SkuValues::id(sku.value(u"sku_id"));
        if (m_writtenSkuIds.contains(skuId)) {
            ++m_tally.duplicates;
            note(QStringLiteral("SKU already written in this download, left out: ") + skuName(sku));
            continue;
        }

        const ConfiguredItem item = configuredItem(numIid);
        // The configured title and code from TB_URL win over the reply's own.
        const QString title = item.title.isEmpty() ? sku.value(u"title") : item.title;
        const QString code = item.code.isEmpty() ? sku.value(u"outer_id") : item.code;
        const SkuColourSize colourSize = SkuProperties::split(
            sku.value(u"properties_name"), sku.value(u"property_alias"), useAliases);
        // Empty texts would bind as NULL; the columns are NOT NULL.
        const auto text = [](const QString &value) {
            return value.isNull() ? QStringLiteral("") : value;
        };
        insert.addBindValue(text(title));
        insert.addBindValue(text(code)); // oldcode: the item's merchant code, as outer_id
        insert.addBindValue(text(m_destination.account));
        insert.addBindValue(text(sku.value(u"barcode")));
        insert.addBindValue(text(code));
        insert.addBindValue(text(colourSize.colour));
        insert.addBindValue(text(colourSize.size));
        insert.addBindValue(*SkuValues::quantity(sku.value(u"quantity")));
        insert.addBindValue(SkuValues::price(sku.value(u"price"))->toDatabase());
        insert.addBindValue(numIid);
        insert.addBindValue(skuId);
        // A failed insert rolls back every row this reply already inserted and ends the reply;
        // true still means the reply was read.
        if (!insert.exec()) {
            ++m_tally.writeErrors;
            if (m_log)
                m_log->appendError(insert.lastError().text(), insert.lastQuery());
            m_db.rollback();
            return true;
        }
        // Recorded only after a successful insert, so a skipped SKU can still be written from a
        // later reply.
        m_writtenSkuIds.insert(skuId);
        ++m_tally.written;
    }
    if (!m_db.commit()) {
        ++m_tally.writeErrors;
        note(QStringLiteral("The rows of a reply could not be saved: ") + m_db.lastError().text());
        m_db.rollback();
    }
    return true;
}

bool SkuWriter::replace(const Step &beforeSwap)
{
    const QString staging = m_destination.stagingTable();
    if (!m_db.transaction()) {
        note(QStringLiteral("The downloaded rows could not be saved: ") + m_db.lastError().text());
        return false;
    }
    // The optional step runs first, inside the transaction, with the staging table's name; false
    // skips every later step.
    bool ok = !beforeSwap || beforeSwap(m_db, staging);
    if (ok && m_destination.account.isEmpty()) {
        ok = run(QStringLiteral("delete from ") + m_destination.table);
    } else if (ok) {
        QSqlQuery remove(m_db);
        remove.prepare(QStringLiteral("delete from %1 where UserID=?").arg(m_destination.table));
        remove.addBindValue(m_destination.account);
        ok = remove.exec();
        if (!ok && m_log)
            m_log->appendError(remove.lastError().text(), remove.lastQuery());
    }
    // Building an index once over all rows is several times faster than keeping eight
    // indexes up to date row by row, so the destination's indexes are dropped for the copy
    // and made again from their own definitions, inside the same transaction.
    QStringList indexes;
    // "sql is not null" leaves out SQLite's automatic indexes, which have no definition to replay.
    if (ok) {
        QSqlQuery definitions(m_db);
        definitions.prepare(QStringLiteral("select name, sql from sqlite_master where "
                                           "type='index' and tbl_name=? and sql is not null"));
        definitions.addBindValue(m_destination.table);
        ok = definitions.exec();
        QStringList names;
        while (ok && definitions.next()) {
            names.append(definitions.value(0).toString());
            indexes.append(definitions.value(1).toString());
        }
        for (const QString &name : std::as_const(names))
            ok = ok && run(QStringLiteral("drop index \"%1\"").arg(name));
    }
    // "order by rowid" copies the rows in the order write() staged them.
    ok = ok && run(QStringLiteral("insert into %1 (%2) select %2 from %3 order by rowid")
                       .arg(m_destination.table, columnList(), staging));
    for (const QString &definition : std::as_const(indexes))
        ok = ok && run(definition);
    // Staging is dropped only on success. A rollback keeps it, so discard() can still remove it.
    ok = ok && run(QStringLiteral("drop table temp.") + staging);
    if (ok && !m_db.commit()) {
        note(QStringLiteral("The downloaded rows could not be saved: ") + m_db.lastError().text());
        ok = false;
    }
    // The rollback also undoes the delete, so a failure leaves the destination as it was.
    if (!ok)
        m_db.rollback();
    return ok;
}

// Any error is only logged.
void SkuWriter::discard()
{
    run(QStringLiteral("drop table if exists temp.") + m_destination.stagingTable());
}

// Items asked but answered by no SKU, in first-asked order.
QStringList SkuWriter::itemsWithoutSkus() const
{
    QStringList items;
    for (const QString &id : m_askedInOrder) {
        if (!m_tally.itemsAnswered.contains(id))
            items.append(id);
    }
    return items;
}
