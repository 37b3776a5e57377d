/*
 * Runs a pipeline job that reads the current quantities of an account's paired rows from the own
 * shop and writes them into TB_Object. pairedRows() builds the row list, and prepare() splits it
 * into batches of row indexes. The unit overrides work one batch at a time: firstUnit() hands out
 * the next index list, callFor() builds its read, writeReply() collects quantities in m_read and
 * counts gone or unreadable rows, and removeUnit() drops the batch. finish() stores everything in
 * one transaction only when nothing was unreadable, and ended() passes the summary to the caller's
 * callback.
 */
#include "sync/TargetRefreshJob.h"

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "api/SkuValues.h"
#include "sync/StockUploadJob.h"
#include "sync/StockUploadList.h"
#include "sync/StockWriteRules.h"
#include "target/ComparisonModel.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

QString rowName(const UploadLine &row)
{
    // Example: item 123 with SKU 456 is named "123:456", and an item without a SKU is just "123".
    // This name is both the dedupe key and the name used in log lines.
    return row.skuId.isEmpty() ? row.numIid : row.numIid + u':' + row.skuId;
}

} // namespace

QString TargetRefreshSummary::detail() const
{
    // Example: 40 items with 3 changed gives "items read: 40, quantities changed: 3". If gone
    // holds five names, ", no longer in the shop: 5 (a b c ...)" is appended.
    QString text = stored ? u"items read: %1, quantities changed: %2"_s.arg(items).arg(changed)
                          : u"items: %1, nothing kept"_s.arg(items);
    // The first few by name: the debug log names each of them.
    if (!gone.isEmpty())
        text += u", no longer in the shop: %1 (%2%3)"_s.arg(gone.size())
                    .arg(gone.mid(0, 3).join(u' '), gone.size() > 3 ? u" ..."_s : QString());
    if (unreadable > 0)
        text += u", unreadable: %1"_s.arg(unreadable);
    return text;
}

TargetRefreshJob::TargetRefreshJob(QSqlDatabase db, QList<UploadLine> rows, DebugLog *log,
                                   Ended ended)
    : m_db(std::move(db))
    , m_rows(std::move(rows))
    , m_log(log)
    , m_ended(std::move(ended))
{
}

bool TargetRefreshJob::pairedRows(QSqlDatabase db, const QString &account, QList<UploadLine> *rows,
                                  QString *error)
{
    // The criteria start from those that the account's stock upload uses.
    ComparisonCriteria criteria = StockUploadList::criteria(db, account);
    // Every pair, not only the lines that differ now: a line equal at the download may differ
    // from the shop by now.
    criteria.display = ComparisonDisplay::All;
    ComparisonModel list;
    if (const auto built = list.refresh(db, criteria); !built.ok()) {
        *error = built.message;
        return false;
    }
    QSet<QString> seen;
    rows->clear();
    // There is one UploadLine per distinct item and SKU. Each carries the stored quantity as
    // oldValue so that store() can spot changed rows. Rows without an item id are skipped.
    for (int row = 0; row < list.rowCount(); ++row) {
        UploadLine line;
        line.account = list.account(row);
        line.numIid = list.numIid(row).trimmed();
        line.skuId = list.skuId(row).trimmed();
        line.oldValue = list.targetQuantity(row).trimmed();
        // A target row paired with several source rows is read once.
        if (line.numIid.isEmpty() || seen.contains(rowName(line)))
            continue;
        seen.insert(rowName(line));
        rows->append(line);
    }
    return true;
}

void TargetRefreshJob::note(const QString &text)
{
    if (m_log)
        m_log->append(text);
}

bool TargetRefreshJob::prepare()
{
    // The upload's grouping: items with SKUs and items without are read by different calls,
    // the read batch's items a call, the rows of one item together.
    for (const bool withSkus : {true, false}) {
        // items keeps the order in which item ids are first seen. rowsOf gathers every row index
        // of an item, so a batch never splits one item's rows.
        QList<QString> items;
        QHash<QString, QList<int>> rowsOf;
        for (int index = 0; index < m_rows.size(); ++index) {
            const UploadLine &row = m_rows.at(index);
            // The first pass takes rows that have a SKU id, and the second pass takes those
            // without one.
            if (row.skuId.isEmpty() == withSkus)
                continue;
            if (!rowsOf.contains(row.numIid))
                items.append(row.numIid);
            rowsOf[row.numIid].append(index);
        }
        // Distinct item ids are counted per pass, so an item with rows of both kinds counts twice.
        m_summary.items += int(items.size());
        // Example: 45 SKU items with a read batch of 20 give batches of 20, 20 and 5 items, and
        // each batch holds all the rows of its items.
        const int limit = withSkus ? m_readBatch : ReadBatch::itemReadBatch(m_readBatch);
        for (qsizetype start = 0; start < items.size(); start += limit) {
            QList<int> batch;
            for (const QString &item : items.mid(start, limit))
                batch += rowsOf.value(item);
            m_batches.append(batch);
        }
    }
    // Returns false when there are no rows at all, so there is nothing to read.
    return !m_batches.isEmpty();
}

QVariant TargetRefreshJob::firstUnit() const
{
    // A unit is one batch's index list wrapped in a QVariant; an empty QVariant means no batches
    // are left.
    return m_batches.isEmpty() ? QVariant() : QVariant::fromValue(m_batches.first());
}

QList<UploadLine> TargetRefreshJob::linesOf(const QVariant &unit) const
{
    QList<UploadLine> lines;
    for (const int index : unit.value<QList<int>>())
        lines.append(m_rows.at(index));
    return lines;
}

ApiCall TargetRefreshJob::callFor(const QVariant &unit) const
{
    // The read is the stock upload's own shop read, built from the batch's lines.
    return StockUploadJob::shopReadCall(linesOf(unit));
}

void TargetRefreshJob::writeReply(const QVariant &unit, const QString &replyText)
{
    const StockWriteRules::ReplyQuantities quantities =
        StockWriteRules::ReplyQuantities::read(replyText);
    // A reply that is not a whole document counts as one unreadable and keeps nothing of its
    // batch. Because of that count, finish() then stores nothing for the whole job.
    if (!quantities.isWhole()) {
        ++m_summary.unreadable;
        note(u"The shop's quantities came in a reply that is not a whole XML document; none of "
             "it is kept"_s);
        return;
    }
    for (const int index : unit.value<QList<int>>()) {
        const UploadLine &row = m_rows.at(index);
        const QString current = quantities.of(row);
        // An empty answer for a row means the shop no longer returned it. Its stored row is left
        // untouched, and its name is added to gone.
        if (current.isEmpty()) {
            m_summary.gone.append(rowName(row));
            note(
                u"%1 of account %2 is no longer in the shop: its stored row is left as it is"_s.arg(
                    rowName(row), row.account));
            continue;
        }
        const std::optional<int> quantity = SkuValues::quantity(current);
        if (!quantity) {
            ++m_summary.unreadable;
            note(u"The shop's quantity of %1 (\"%2\") is not a whole number; not kept"_s.arg(
                rowName(row), current.left(40)));
            continue;
        }
        ++m_summary.read;
        // The quantity is kept as the decimal text of the parsed number, which is the form
        // compared with oldValue and bound in store().
        m_read.insert(index, QString::number(*quantity));
    }
}

void TargetRefreshJob::removeUnit(const QVariant &unit)
{
    // Removes the batch equal to the unit's index list. Each row index sits in exactly one batch,
    // so this is always the batch just handled.
    m_batches.removeOne(unit.value<QList<int>>());
}

QString TargetRefreshJob::progressCaption(int percent) const
{
    return u"正在读取目标店铺最新库存...(%1%)"_s.arg(percent);
}

// Every quantity read in one transaction, by account, item and SKU: the rows as the target
// download tagged them.
bool TargetRefreshJob::store()
{
    // A failed transaction start is only logged, and stored stays false.
    if (!m_db.transaction()) {
        note(u"The shop's quantities could not be kept: "_s + m_db.lastError().text());
        return false;
    }
    QSqlQuery update(m_db);
    bool ok = update.prepare(u"update TB_Object set num=? where UserID=? and trim(num_iid)=? and "
                             "trim(sku_id)=?"_s);
    int changed = 0;
    // The loop stops at the first failed prepare or update, and ok then stays false so that the
    // transaction is rolled back.
    for (auto it = m_read.cbegin(); ok && it != m_read.cend(); ++it) {
        const UploadLine &row = m_rows.at(it.key());
        update.addBindValue(it.value().toLongLong());
        update.addBindValue(row.account);
        update.addBindValue(row.numIid);
        update.addBindValue(row.skuId);
        ok = update.exec();
        // A row counts as changed when its stored text differs from the read one, for example
        // stored "5" and shop 3. Such a row is also logged.
        if (ok && row.oldValue != it.value()) {
            ++changed;
            note(u"%1 of account %2 holds %3 in the shop, %4 as stored"_s.arg(
                rowName(row), row.account, it.value(), row.oldValue));
        }
    }
    if (!ok && m_log)
        m_log->appendError(update.lastError().text(), update.lastQuery());
    // A failed commit undoes even a run in which every update succeeded.
    if (ok && !m_db.commit()) {
        note(u"The shop's quantities could not be kept: "_s + m_db.lastError().text());
        ok = false;
    }
    if (!ok) {
        m_db.rollback();
        return false;
    }
    // changed is recorded only after a commit, so a rolled-back store reports 0.
    m_summary.changed = changed;
    return true;
}

// The panel is not used here; finishing only decides whether to store.
void TargetRefreshJob::finish(ProgressState &panel)
{
    Q_UNUSED(panel);
    // A reply that could not be read leaves the comparison as stale as before: nothing is kept
    // from a refresh that is not whole.
    if (m_summary.unreadable == 0)
        m_summary.stored = store();
}

void TargetRefreshJob::ended(JobOutcome outcome)
{
    // The outcome is recorded before the callback runs, so the summary it receives is final. The
    // callback may be empty.
    m_summary.outcome = outcome;
    if (m_ended)
        m_ended(m_summary);
}
