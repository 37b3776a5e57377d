/*
 * Downloads the SKUs of the checked source items into the staging table, then swaps them in.
 * prepare() reads the checked IDs, starts the writer's staging table and splits the IDs into
 * comma-joined text batches. Text units are sent as item.skus.get calls and handed to SkuWriter. A
 * list unit is an item batch, queued once the last SKU batch is removed, for the items that
 * returned no SKU; those replies are written here as one row per item into the same staging table.
 * finish() swaps the staged rows in only if no reply in either read was broken or failed to write.
 * ended() reports the result and drops the staging table when nothing was replaced.
 */
#include "source/SourceDownloadJob.h"
#include "session/SimpleSkuMode.h"

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "session/Prompter.h"
#include "source/ItemLevelRows.h"
#include "source/SourceSkuCounts.h"
#include "store/ParameterStore.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

// The writer gets the same connection, so its transactions and the item-row inserts below run on
// one connection and fill one staging table.
SourceDownloadJob::SourceDownloadJob(QSqlDatabase db, Prompter &prompter, DebugLog *log,
                                     Hooks hooks)
    : m_db(db)
    , m_prompter(prompter)
    , m_log(log)
    , m_hooks(std::move(hooks))
    , m_writer(db, log, SkuWriter::Destination::sourceRows())
{
}

// Example: 45 IDs with size 20 give three texts of 20, 20 and 5 IDs. An empty list gives no
// batches. `size` is expected to be above zero.
QStringList SourceDownloadJob::batchesOf(const QStringList &itemIds, int size)
{
    QStringList batches;
    for (qsizetype i = 0; i < itemIds.size(); i += size)
        batches.append(itemIds.mid(i, size).join(u','));
    return batches;
}

QString SourceDownloadJob::completionMessage(const SourceDownloadSummary &summary)
{
    // The base text always appears; the skipped count and the list of items without SKUs are added
    // only when they are not empty.
    QString text = QStringLiteral("完成\"下载源宝贝库存数据\",请确认.");
    if (summary.skippedSkus > 0)
        text += QStringLiteral("\r\n有 %1 个SKU无法读取,已跳过.").arg(summary.skippedSkus);
    if (!summary.itemsWithoutSkus.isEmpty()) {
        // The IDs themselves, so the user can find the configured rows; a long list is cut.
        constexpr qsizetype kNamed = 10;
        // Example: with 12 items only the first 10 IDs are named, " 等" is added, and the count
        // still says 12.
        QString ids = summary.itemsWithoutSkus.mid(0, kNamed).join(u',');
        if (summary.itemsWithoutSkus.size() > kNamed)
            ids += QStringLiteral(" 等");
        text += QStringLiteral("\r\n有 %1 个宝贝没有返回SKU(宝贝ID错误或宝贝已删除?): %2")
                    .arg(summary.itemsWithoutSkus.size())
                    .arg(ids);
    }
    return text;
}

// Returns false without starting a staging table when no item is checked; if the staging table
// cannot be started, the user is told that the last data is kept.
bool SourceDownloadJob::prepare()
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Uniqid order sets the batch order, and so the order in which itemsWithoutSkus() later
    // reports items.
    query.exec(QStringLiteral("select num_iid from TB_URL where Tag=0 and bCheck=1 and "
                              "trim(num_iid)<>'' order by Uniqid"));
    QStringList ids;
    while (query.next())
        ids.append(query.value(0).toString().trimmed());
    if (ids.isEmpty()) {
        m_prompter.warning(QStringLiteral("没有配置源下载源,请进入<配置源下载源>进行配置勾选"));
        return false;
    }
    if (!m_writer.begin()) {
        m_prompter.error(incompleteMessage());
        return false;
    }
    // The batch size is whatever setReadBatch() left, kBatchSize unless it was set.
    m_batches = batchesOf(ids, m_readBatch);
    m_itemRowsWanted = ItemLevelRows::enabled(m_db);
    // Taken before any call is made, but written to parameter 1 only inside replace(), so a failed
    // run leaves the old time.
    m_startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return true;
}

// SKU batches come first, as text. Item batches exist only after the last SKU batch is removed.
// Both are empty at the end, which gives a null QVariant.
QVariant SourceDownloadJob::firstUnit() const
{
    if (!m_batches.isEmpty())
        return m_batches.first();
    return m_itemBatches.isEmpty() ? QVariant() : QVariant(m_itemBatches.first());
}

// The variant's type chooses the API method; both methods send the IDs joined by commas.
ApiCall SourceDownloadJob::callFor(const QVariant &unit) const
{
    if (unit.typeId() == QMetaType::QStringList)
        return {ApiMethod::ItemsListGet,
                {{QStringLiteral("num_iids"), unit.toStringList().join(u',')}}};
    return {ApiMethod::ItemSkusGet, {{QStringLiteral("num_iids"), unit.toString()}}};
}

void SourceDownloadJob::note(const QString &text)
{
    if (m_log)
        m_log->append(text);
}

// Writes one item-level reply into the source staging table. Rows are inserted in a single
// transaction. One failed insert or a failed commit rolls the whole reply back and counts a write
// error, which later stops finish() from replacing. A reply that cannot be parsed counts as
// broken, with the same effect. The counters are raised only after the commit succeeds.
void SourceDownloadJob::writeItemReply(const QStringList &asked, const QString &replyText)
{
    ItemLevelRows::Reply reply;
    QString error;
    if (!ItemLevelRows::read(replyText, QSet<QString>(asked.cbegin(), asked.cend()), &reply,
                             &error)) {
        ++m_itemBrokenReplies;
        note(QStringLiteral("A reply that is not a whole XML response document; nothing of it "
                            "is written: ") +
             error);
        return;
    }
    for (const QString &id : std::as_const(reply.foreign))
        note(QStringLiteral("Item that was not asked for, left out: num_iid ") + id);
    for (const QString &line : std::as_const(reply.unreadable))
        note(QStringLiteral("Item without SKUs that cannot be read, skipped: num_iid ") + line);
    m_itemsUnreadable += int(reply.unreadable.size());

    // This is the same staging table SkuWriter fills for source rows: the table name plus
    // "_Staging".
    const SkuWriter::Destination destination = SkuWriter::Destination::sourceRows();
    QSqlQuery lookup(m_db);
    lookup.prepare(QStringLiteral(
        "select title, outer_id, outer_id2 from TB_URL where Tag=0 and num_iid=? limit 1"));
    QSqlQuery insert(m_db);
    // The code is bound three times: to oldcode, outer_id_sku and outer_id. Colour, size,
    // properties, nick and sku_id get empty literals.
    insert.prepare(QStringLiteral("insert into %1 (title,oldcode,sku_properties,nick,outer_id_sku,"
                                  "approve_status,outer_id,color,sku,num,price,num_iid,sku_id) "
                                  "values(?,?,'','',?,?,?,'','',?,?,?,'')")
                       .arg(destination.stagingTable()));
    // Empty texts would bind as NULL; the columns are NOT NULL.
    const auto text = [](const QString &value) {
        return value.isNull() ? QStringLiteral("") : value;
    };
    // One transaction per reply, so a reply's rows are either all staged or none are.
    m_db.transaction();
    int written = 0;
    for (const ItemLevelRows::Item &item : std::as_const(reply.items)) {
        // The configured item's title and code (its override first) win over the reply's.
        QString title;
        QString code;
        lookup.addBindValue(item.numIid);
        // When no configured row is found, the title and code stay empty and fall back to the
        // reply's values below.
        if (lookup.exec() && lookup.next()) {
            title = lookup.value(0).toString();
            const QString override = lookup.value(2).toString();
            // Example: outer_id "A1" with outer_id2 "B2" gives "B2". With outer_id2 empty it gives
            // "A1".
            code = override.isEmpty() ? lookup.value(1).toString() : override;
        }
        // Releases the lookup's result before the insert runs on the same connection.
        lookup.finish();
        if (title.isEmpty())
            title = item.title;
        if (code.isEmpty())
            code = item.outerId;
        insert.addBindValue(text(title));
        insert.addBindValue(text(code));
        // The item's code is also its one "SKU merchant code": the SKU-code modes pair it.
        insert.addBindValue(text(code));
        // An empty status is stored as "onsale", which the source list shows as on sale.
        insert.addBindValue(item.approveStatus.isEmpty() ? QStringLiteral("onsale")
                                                         : item.approveStatus);
        insert.addBindValue(text(code));
        insert.addBindValue(item.num);
        insert.addBindValue(item.price.toDatabase());
        insert.addBindValue(item.numIid);
        // A failed insert discards every row already inserted for this reply. m_itemRows and
        // m_itemsRead stay unchanged.
        if (!insert.exec()) {
            ++m_itemWriteErrors;
            if (m_log)
                m_log->appendError(insert.lastError().text(), insert.lastQuery());
            m_db.rollback();
            return;
        }
        ++written;
    }
    if (!m_db.commit()) {
        ++m_itemWriteErrors;
        note(QStringLiteral("The rows of a reply could not be saved: ") + m_db.lastError().text());
        m_db.rollback();
        return;
    }
    // Counted only now, after the commit, so the summary never includes rows that were rolled
    // back.
    m_itemRows += written;
    for (const ItemLevelRows::Item &item : std::as_const(reply.items))
        m_itemsRead.insert(item.numIid);
}

void SourceDownloadJob::writeReply(const QVariant &unit, const QString &replyText)
{
    if (unit.typeId() == QMetaType::QStringList) {
        writeItemReply(unit.toStringList(), replyText);
        return;
    }
    // The option "下载时不使用别名属性" is read as each reply is handled, with the default
    // `config show` states.
    const bool useAliases = !SimpleSkuMode::load(m_db);
    // The batch text is split back into IDs so the writer knows which items were asked for and can
    // leave out the rest.
    m_writer.write(replyText, unit.toString().split(u','), useAliases);
}

// Once the last SKU batch is removed, the item batches are built from the writer's items without
// SKUs. The flag makes sure this happens only once. If every item had a SKU, the list is empty and
// no units are left.
void SourceDownloadJob::removeUnit(const QVariant &unit)
{
    if (unit.typeId() == QMetaType::QStringList) {
        m_itemBatches.removeOne(unit.toStringList());
        return;
    }
    m_batches.removeOne(unit.toString());
    // Once every SKU batch is in, the items that had no SKU are read as items.
    if (m_batches.isEmpty() && m_itemRowsWanted && !m_itemBatchesQueued) {
        m_itemBatchesQueued = true;
        m_itemBatches = ItemLevelRows::batchesOf(m_writer.itemsWithoutSkus());
    }
}

QString SourceDownloadJob::progressCaption(int percent) const
{
    return QStringLiteral("正在下载源宝贝库存数据...(%1%)").arg(percent);
}

// The merchant code overrides as one statement (the last configured row of an item wins, as
// row by row updates in table order would have it), and the download time.
bool SourceDownloadJob::applyOverridesAndTime(QSqlDatabase &db, const QString &stagingTable)
{
    QSqlQuery update(db);
    // Example: TB_URL rows for num_iid 123 have Uniqid 5 with outer_id2 "X" and Uniqid 9 with "Y",
    // so staged rows of 123 get "Y". Items without any override are kept out by the where clause,
    // so their outer_id is left as it is.
    const QString sql =
        QStringLiteral("update %1 set outer_id=(select u.outer_id2 from TB_URL u where u.Tag=0 "
                       "and u.outer_id2<>'' and u.num_iid=%1.num_iid order by u.Uniqid desc "
                       "limit 1) where num_iid in (select num_iid from TB_URL where Tag=0 and "
                       "outer_id2<>'')")
            .arg(stagingTable);
    // Returning false here makes replace() roll back the whole swap.
    if (!update.exec(sql)) {
        if (m_log)
            m_log->appendError(update.lastError().text(), sql);
        return false;
    }
    // With the data it describes, for the brake on a source that suddenly returns far fewer.
    const SkuWriter::Tally &tally = m_writer.tally();
    QString error;
    // Records every SKU or item seen, written or unreadable, from both reads. Example: 100
    // written, 2 unreadable, 5 item rows and 1 unreadable item give 108. A failure here is only
    // logged and does not stop the swap.
    if (!SourceSkuCounts::record(
            db, tally.written + tally.unreadable + m_itemRows + m_itemsUnreadable, &error) &&
        m_log)
        m_log->append(error);
    // Parameter 1 is the value SourceListData::lastDownloadTime() shows. Its write result decides
    // the step.
    return ParameterStore(db).write(1, m_startTime);
}

void SourceDownloadJob::finish(ProgressState &panel)
{
    // One transaction of a few set-based statements: nothing to pump events for, and nothing
    // a Cancel could stop half-way.
    panel.setCaption(QStringLiteral("下载完毕,正在刷新并保存数据..."));
    const SkuWriter::Tally &tally = m_writer.tally();
    // Any broken reply or write error in either read leaves m_replaced false, so ended() drops the
    // staging table and the old rows stay.
    if (tally.brokenReplies > 0 || tally.writeErrors > 0 || m_itemBrokenReplies > 0 ||
        m_itemWriteErrors > 0)
        return;
    m_replaced = m_writer.replace([this](QSqlDatabase &db, const QString &staging) {
        return applyOverridesAndTime(db, staging);
    });
}

void SourceDownloadJob::ended(JobOutcome outcome)
{
    SourceDownloadSummary summary;
    summary.outcome = outcome;
    summary.replaced = m_replaced;
    // The rows count covers both reads. The skipped count adds the unreadable SKUs to the
    // unreadable items.
    summary.rows = m_writer.tally().written + m_itemRows;
    summary.itemRows = m_itemRows;
    summary.skippedSkus = m_writer.tally().unreadable + m_itemsUnreadable;
    // Example: the writer reports 101, 102 and 103 without SKUs, and the item read wrote 102, so
    // the summary lists 101 and 103.
    for (const QString &id : m_writer.itemsWithoutSkus()) {
        if (!m_itemsRead.contains(id))
            summary.itemsWithoutSkus.append(id);
    }
    // A run that was not replaced (cancelled, failed or blocked in finish) ends with its staging
    // table dropped.
    if (!m_replaced)
        m_writer.discard();

    if (!summary.itemsWithoutSkus.isEmpty() && m_log) {
        m_log->append(QStringLiteral("Items that came back from neither read: ") +
                      summary.itemsWithoutSkus.join(u','));
    }
    // Quiet only when the hook is set and returns true.
    const bool quiet = m_hooks.quiet && m_hooks.quiet();
    if (!quiet) {
        // Replaced and whole: information. Replaced with skips: warning. Not replaced: information
        // when cancelled, warning when completed, nothing when failed.
        if (m_replaced && summary.skippedSkus == 0)
            m_prompter.information(completionMessage(summary));
        else if (m_replaced)
            m_prompter.warning(completionMessage(summary));
        else if (outcome == JobOutcome::Cancelled)
            m_prompter.information(incompleteMessage());
        else if (outcome == JobOutcome::Completed) // a reply could not be read or written
            m_prompter.warning(incompleteMessage());
        // A failed job: the engine's failure message already said it.
    }
    if (m_hooks.ended)
        m_hooks.ended(summary);
}
