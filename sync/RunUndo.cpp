/*
 * Puts a finished run's quantity writes back in the store. linesOf collapses the run's accepted
 * journal lines into one line per row, holding the value the run left and the value before it, and
 * notes earlier undos and later runs. takeLaterWritten and brakeVerdict then screen those lines
 * before RunUndoJob works through them. The job reads current quantities in batches and queues one
 * increment write per row right behind its read. It marks each write in flight before sending, and
 * on an answer or a confirmed read-back updates the local row, the undone mark, the journal and
 * the mark in one transaction. ended counts whatever is left in m_queue as never reached.
 */
#include "sync/RunUndo.h"

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "session/Prompter.h"
#include "sync/SyncBrakeSettings.h"
#include "sync/SyncBrakeSettings.h"

#include <QSet>
#include <QSqlError>
#include <QXmlStreamReader>

namespace RunUndo {

bool linesOf(QSqlDatabase db, const QString &runId, QList<UndoLine> *lines,
             QList<UndoLine> *notCovered, QString *error)
{
    // Both lists start empty; an empty runId or a failed journal read returns false with nothing
    // collected.
    lines->clear();
    notCovered->clear();
    QList<SyncJournalEntry> entries;
    SyncJournal::Filter filter;
    filter.runId = runId;
    if (runId.isEmpty() || !SyncJournal::read(db, filter, &entries, error))
        return false;
    // Newest first: a row's first line here is its last write; its last one its first.
    QHash<QString, qsizetype> rowAt;
    QList<UndoLine> found;
    for (const SyncJournalEntry &e : std::as_const(entries)) {
        // Refused or failed journal lines changed nothing in the store, so they have nothing to
        // undo.
        if (!e.accepted())
            continue;
        const QString key =
            e.account + u'\n' + e.numIid + u'\n' + e.skuId + u'\n' + SyncJournal::fieldKey(e.field);
        if (const auto at = rowAt.constFind(key); at != rowAt.cend()) {
            found[*at].restore = e.oldValue;
            continue;
        }
        rowAt.insert(key, found.size());
        found.append({e.account,
                      e.numIid,
                      e.skuId,
                      e.title,
                      e.color,
                      e.sku,
                      e.field,
                      e.newValue,
                      e.oldValue,
                      runId,
                      {},
                      {}});
    }
    QSqlQuery undone(db);
    if (!undone.prepare(QStringLiteral("select UndoRunId from TB_UndoneRow where RunId=? and "
                                       "UserID=? and num_iid=? and sku_id=?"))) {
        *error = undone.lastError().text();
        return false;
    }
    // Only quantity rows go on to be undone; price and listing rows land in notCovered for a
    // manual check.
    for (UndoLine &line : found) {
        if (line.field != SyncJournalEntry::Field::Quantity) {
            notCovered->append(line);
            continue;
        }
        // Bound in the order of the placeholders: run, account, item, SKU.
        for (const QString &value : {runId, line.account, line.numIid, line.skuId})
            undone.addBindValue(value);
        if (!undone.exec()) {
            *error = undone.lastError().text();
            return false;
        }
        // A row this run already had undone carries the undo run's id, which later makes
        // writeReply pass it over.
        if (undone.next())
            line.undoneBy = undone.value(0).toString();
        lines->append(line);
    }
    // A later run that wrote the row (an undo of this run aside).
    QSqlQuery later(db);
    // Finds the highest later run id with an error-free write of the same row and field. Undo runs
    // of this very run are left out, so undoing twice does not count the first undo as a later
    // change.
    if (!later.prepare(QStringLiteral(
            "select max(RunId) from TB_SyncJournal where RunId>? and UserID=? and num_iid=? and "
            "sku_id=? and Field=? and Error='' and RunId not in (select UndoRunId from "
            "TB_UndoneRow where RunId=?)"))) {
        *error = later.lastError().text();
        return false;
    }
    for (UndoLine &line : *lines) {
        for (const QString &value : {runId, line.account, line.numIid, line.skuId,
                                     SyncJournal::fieldKey(line.field), runId})
            later.addBindValue(value);
        if (!later.exec()) {
            *error = later.lastError().text();
            return false;
        }
        // With no such run, laterRun stays empty.
        if (later.next())
            line.laterRun = later.value(0).toString();
    }
    return true;
}

QList<RunSummaryRow> takeLaterWritten(QList<UndoLine> *lines, bool force)
{
    QList<RunSummaryRow> skipped;
    // With force, every line stays and nothing is reported.
    if (force)
        return skipped;
    for (qsizetype i = 0; i < lines->size();) {
        const UndoLine &line = lines->at(i);
        // Lines already undone stay, so the job reports them with their own reason rather than a
        // later-run one. The index advances only when a line is kept, since removeAt shifts the
        // next line into place.
        if (line.laterRun.isEmpty() || !line.undoneBy.isEmpty()) {
            ++i;
            continue;
        }
        skipped.append(skippedRow(line, laterRunReason(line.laterRun)));
        lines->removeAt(i);
    }
    return skipped;
}

QHash<QString, QString> quantitiesIn(const QString &replyText, bool items)
{
    // items selects the item reply shape (item, num_iid, num) over the SKU shape (sku, sku_id,
    // quantity).
    const QString element = items ? QStringLiteral("item") : QStringLiteral("sku");
    const QString idName = items ? QStringLiteral("num_iid") : QStringLiteral("sku_id");
    const QString quantityName = items ? QStringLiteral("num") : QStringLiteral("quantity");
    QHash<QString, QString> found;
    QXmlStreamReader reader(replyText);
    QString id;
    QString quantity;
    // depth counts open elements inside the current record; 0 means between records, so id and
    // quantity are taken only from its direct children.
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (depth == 0 && reader.name() == element) {
                depth = 1;
                id.clear();
                quantity.clear();
            } else if (depth == 1 && reader.name() == idName) {
                id = reader.readElementText().trimmed();
            } else if (depth == 1 && reader.name() == quantityName) {
                quantity = reader.readElementText().trimmed();
            } else if (depth >= 1) {
                ++depth;
            }
        } else if (reader.isEndElement() && depth >= 1) {
            // A record is kept at its end tag when it had an id. A missing quantity is stored as
            // empty, and a repeated id keeps the last value. <sku><sku_id>7</sku_id><quantity> 4
            // </quantity></sku> yields 7 → 4.
            if (--depth == 0 && !id.isEmpty())
                found.insert(id, quantity);
        }
    }
    return found;
}

RunSummaryRow skippedRow(const UndoLine &line, const QString &reason)
{
    RunSummaryRow row;
    // The summary row shows the value the run left as old and the value the undo would have put
    // back as new.
    row.result = RunSummaryRow::Result::Skipped;
    row.numIid = line.numIid;
    row.skuId = line.skuId;
    row.title = line.title;
    row.color = line.color;
    row.sku = line.sku;
    row.field = line.field;
    row.oldValue = line.expected;
    row.newValue = line.restore;
    row.reason = reason;
    return row;
}

QString otherAccount(const QList<UndoLine> &lines, const QString &account)
{
    // Returns the first account that differs from account, or empty when every line belongs to it.
    for (const UndoLine &line : lines) {
        if (line.account != account)
            return line.account;
    }
    return {};
}

BrakeVerdict brakeVerdict(QSqlDatabase db, const QList<UndoLine> &lines)
{
    const SyncBrakeSettings settings = SyncBrakeSettings::load(db);
    // A disabled brake returns a default verdict.
    if (!settings.enabled)
        return {};
    QList<BrakeRow> rows;
    for (const UndoLine &line : lines) {
        // Only rows still to be put back are weighed, each as a move from the value the run left
        // to the one before it.
        if (line.field == SyncJournalEntry::Field::Quantity && line.undoneBy.isEmpty())
            rows.append({line.numIid, line.skuId, line.expected, line.restore});
    }
    // The supplier's download has nothing to do with putting a run back.
    BrakeVerdict verdict = SyncBrake::evaluate(settings, rows, SourceSkuCounts::Counts{});
    // The verdict is labelled with the undo's name.
    verdict.run = QStringLiteral("撤销");
    return verdict;
}

qint64 changeOf(const UndoLine &line)
{
    // The change an undo must make in the store: restore 10 and expected 5 give +5. A value that
    // is not a number counts as 0.
    return line.restore.trimmed().toLongLong() - line.expected.trimmed().toLongLong();
}

QString belowZeroReason(const QString &current, qint64 change)
{
    return QStringLiteral("店铺当前值 %1 加上撤销的改动 %2 会小于 0,未恢复")
        .arg(current)
        .arg(change);
}

QString undoneBeforeReason(const QString &undoRunId)
{
    return QStringLiteral("已由撤销运行 %1 恢复,不再重复撤销").arg(undoRunId);
}

QString unknownReason(const QString &current)
{
    // An empty read-back shows as 无.
    return QStringLiteral("结果未知,请核对店铺库存(读回 %1)")
        .arg(current.isEmpty() ? QStringLiteral("无") : current);
}

QString notFoundReason()
{
    return QStringLiteral("店铺中已找不到该宝贝或SKU,未恢复");
}

QString inFlightReason()
{
    return QStringLiteral("该SKU有结果未知的写入,请先核对店铺库存(journal --unresolved),未恢复");
}

QString laterRunReason(const QString &laterRunId)
{
    return QStringLiteral("之后的运行 %1 又修改过该SKU,未撤销(--force 仍撤销)").arg(laterRunId);
}

QString notCoveredReason()
{
    return QStringLiteral("撤销只恢复库存,价格和上下架请手动核对");
}

} // namespace RunUndo

RunUndoJob::RunUndoJob(Context context, QList<UndoLine> lines)
    : m_context(std::move(context))
    , m_lines(std::move(lines))
    , m_journal(m_context.db)
    , m_update(m_context.db)
    , m_inFlight(m_context.db)
{
}

UploadLine RunUndoJob::markLine(const Step &write) const
{
    const UndoLine &line = m_lines.at(write.lines.first());
    UploadLine upload;
    upload.account = line.account;
    upload.numIid = line.numIid;
    upload.skuId = line.skuId;
    upload.oldValue = write.current;
    // The new value is the increment sent, not a target: restore 10 and expected 5 mark 5.
    upload.newValue = QString::number(RunUndo::changeOf(line));
    // The downloaded row's key; a SKU no longer downloaded gets a key of its own.
    QSqlQuery row(m_context.db);
    row.prepare(QStringLiteral("select Uniqid from TB_Object where UserID=? and trim(num_iid)=? "
                               "and trim(sku_id)=? limit 1"));
    for (const QString &value : {line.account, line.numIid, line.skuId})
        row.addBindValue(value);
    // Without a matching downloaded row, the key is the hash of item and SKU, masked to 62 bits,
    // negated and lessened by one, so it is always -1 or below.
    if (row.exec() && row.next())
        upload.uniqid = row.value(0).toLongLong();
    else
        upload.uniqid =
            -qint64(qHash(line.numIid + u'\n' + line.skuId) & 0x3fffffffffffffffULL) - 1;
    return upload;
}

void RunUndoJob::clearMark(const Step &write)
{
    QString error;
    // A mark that cannot be cleared is only logged.
    if (!m_inFlight.clear(markLine(write), &error))
        note(error);
}

void RunUndoJob::note(const QString &text) const
{
    if (m_context.log)
        m_context.log->append(text);
}

bool RunUndoJob::prepare()
{
    // Each prepare starts a fresh result under a new run id, which this undo's journal lines and
    // undone marks carry.
    m_result = {};
    m_result.runId = SyncJournal::newRunId();
    // Without the marks a write could repeat one whose answer was lost: nothing is sent.
    if (QString error; !m_inFlight.load(&error)) {
        if (m_context.prompter)
            m_context.prompter->error(
                QStringLiteral("无法读取未确认的库存写入记录,没有撤销任何数据.\r\n") + error);
        return false;
    }
    m_steps.clear();
    m_queue.clear();
    // One read per batch of items of a kind (with SKUs or without), in the order the lines
    // come: newest first.
    QHash<QString, int> readOf; // item and kind -> its read
    // Item reads and SKU reads never share a step, since they use different API methods.
    int openRead[2] = {-1, -1}; // the read still taking items, per kind
    QHash<int, QSet<QString>> itemsOf;
    for (int i = 0; i < m_lines.size(); ++i) {
        const UndoLine &line = m_lines.at(i);
        const int kind = line.skuId.isEmpty() ? 0 : 1;
        const QString key = line.numIid + (kind == 0 ? u'-' : u'+');
        // A further line of the same item and kind joins the read that already has that item, even
        // if the read is full.
        if (const auto at = readOf.constFind(key); at != readOf.cend()) {
            m_steps[*at].lines.append(i);
            continue;
        }
        int &open = openRead[kind];
        // SKU reads hold up to readBatch distinct items, item reads up to the item batch derived
        // from it. With a limit of 2 and lines for items A, A, B, C, the first read gets A, A and
        // B, and the second gets C.
        const int limit =
            kind == 1 ? m_context.readBatch : ReadBatch::itemReadBatch(m_context.readBatch);
        if (open < 0 || itemsOf.value(open).size() >= limit) {
            open = int(m_steps.size());
            m_queue.push_back(open);
            m_steps.push_back({true, {}, {}});
        }
        readOf.insert(key, open);
        itemsOf[open].insert(line.numIid);
        m_steps[open].lines.append(i);
    }
    // False when there are no lines, so nothing runs.
    return !m_queue.empty();
}

QVariant RunUndoJob::firstUnit() const
{
    // The queue front is the next unit; an empty queue gives an invalid QVariant.
    return m_queue.empty() ? QVariant() : QVariant(m_queue.front());
}

ApiCall RunUndoJob::callFor(const QVariant &unit) const
{
    const Step &step = m_steps.at(unit.toInt());
    const UndoLine &line = m_lines.at(step.lines.first());
    if (step.read) {
        // An item without SKUs keeps its quantity in the item itself.
        const ApiMethod method =
            line.skuId.isEmpty() ? ApiMethod::ItemsSellerListGet : ApiMethod::ItemSkusGet;
        QStringList items;
        // An item listed by several lines is sent once.
        for (const int i : step.lines) {
            if (!items.contains(m_lines.at(i).numIid))
                items.append(m_lines.at(i).numIid);
        }
        return {method, {{QStringLiteral("num_iids"), items.join(u',')}}};
    }
    // Committed before the request goes out, as an upload's writes are.
    if (QString error; !m_inFlight.mark({markLine(step)}, true, m_result.runId, &error)) {
        if (!m_stopped && m_context.prompter)
            m_context.prompter->error(
                QStringLiteral("无法记录库存写入,撤销已停止,此写入未发送.\r\n") + error);
        // m_stopped keeps the error to one message; the empty call stands for a write that is not
        // sent.
        m_stopped = true;
        return {};
    }
    // The inverse of the run's change, as an increment: sales made since stay counted.
    ApiCall call{ApiMethod::ItemQuantityUpdate,
                 {{QStringLiteral("num_iid"), line.numIid},
                  {QStringLiteral("quantity"), QString::number(RunUndo::changeOf(line))},
                  {QStringLiteral("type"), QStringLiteral("2")}}};
    // Items without SKUs are updated by num_iid alone.
    if (!line.skuId.isEmpty())
        call.parameters.append({QStringLiteral("sku_id"), line.skuId});
    return call;
}

void RunUndoJob::skip(int line, const QString &reason)
{
    // Passed-over rows go into the result's skipped list and the log.
    const UndoLine &l = m_lines.at(line);
    m_result.skipped.append(RunUndo::skippedRow(l, reason));
    note(QStringLiteral("undo of run: item %1, SKU %2 passed over: %3")
             .arg(l.numIid, l.skuId, reason));
}

void RunUndoJob::writeReply(const QVariant &unit, const QString &replyText)
{
    const int index = unit.toInt();
    if (m_steps.at(index).read) {
        // A copy, not a reference, because push_back below may reallocate m_steps.
        const Step read = m_steps.at(index);
        const UndoLine &first = m_lines.at(read.lines.first());
        // All lines of a read share one kind, so the first line chooses the reply shape.
        const QHash<QString, QString> current =
            RunUndo::quantitiesIn(replyText, first.skuId.isEmpty());
        // The writes go right after the read, ahead of the next item's read.
        std::vector<int> writes;
        for (const int i : read.lines) {
            const UndoLine &line = m_lines.at(i);
            const QString id = line.skuId.isEmpty() ? line.numIid : line.skuId;
            const auto value = current.constFind(id);
            const qint64 change = RunUndo::changeOf(line);
            // probe fills only item and SKU for the in-flight lookup.
            UploadLine probe;
            probe.numIid = line.numIid;
            probe.skuId = line.skuId;
            // The checks run in order: undone before, an unresolved write, gone from the store,
            // nothing to change, then a result below zero. Current 2 with change -3 would give -1,
            // so that row is skipped.
            if (!line.undoneBy.isEmpty())
                skip(i, RunUndo::undoneBeforeReason(line.undoneBy));
            else if (m_inFlight.markOf(probe))
                skip(i, RunUndo::inFlightReason());
            else if (value == current.cend())
                skip(i, RunUndo::notFoundReason());
            else if (change == 0)
                journal(line, *value, *value, {}); // nothing to send: the run changed nothing
            else if (value->trimmed().toLongLong() + change < 0)
                skip(i, RunUndo::belowZeroReason(*value, change));
            else {
                // A write step carries its single line and the quantity just read, which gives the
                // expected value and the baseline for a read-back.
                writes.push_back(int(m_steps.size()));
                m_steps.push_back({false, {i}, *value});
            }
        }
        // The read is still at the front, so its writes go right behind it. Queue [0,1] with
        // writes 2 and 3 becomes [0,2,3,1], and [2,3,1] once the read is removed.
        m_queue.insert(m_queue.begin() + 1, writes.begin(), writes.end());
        return;
    }
    const Step &write = m_steps.at(index);
    const UndoLine &line = m_lines.at(write.lines.first());
    // Current 8 with change +2 expects 10.
    const qint64 expected = write.current.trimmed().toLongLong() + RunUndo::changeOf(line);
    QString after = QString::number(expected);
    // When the read-back shows the expected value, the mark is cleared and the write-back below
    // goes ahead. Any other value is recorded as unknown and journalled with that reason, and the
    // row is marked undone so no later undo sends it again.
    if (m_readingBack) {
        // The read-back of a write whose answer was lost.
        m_readingBack = false;
        const QString now = readBackOf(line, replyText);
        if (now == after)
            clearMark(write);
        if (now != after) {
            skip(write.lines.first(), RunUndo::unknownReason(now));
            journal(line, write.current, after, RunUndo::unknownReason(now));
            markUndone(line);
            return;
        }
    } else if (const QString answered = readBackOf(line, replyText); !answered.isEmpty()) {
        // An answer that carries the row's quantity overrides the computed value; without one, the
        // computed value stays.
        after = answered;
    }
    m_update.prepare(QStringLiteral(
        "update TB_Object set num=? where UserID=? and trim(num_iid)=? and trim(sku_id)=?"));
    const bool written = [&] {
        QSqlDatabase db = m_context.db;
        // When no transaction can be started here, the steps below run without a commit or
        // rollback from this block.
        const bool own = db.transaction();
        m_update.addBindValue(after.toLongLong());
        m_update.addBindValue(line.account);
        m_update.addBindValue(line.numIid);
        m_update.addBindValue(line.skuId);
        // The row is marked as undone with its journal line: a second undo of the run leaves
        // it alone.
        QSqlQuery undone(db);
        undone.prepare(QStringLiteral("insert or replace into TB_UndoneRow "
                                      "(RunId, UserID, num_iid, sku_id, UndoRunId) "
                                      "values(?,?,?,?,?)"));
        for (const QString &value :
             {line.runId, line.account, line.numIid, line.skuId, m_result.runId})
            undone.addBindValue(value);
        QString markError;
        // The local quantity, the undone mark, the journal line and the mark's removal are meant
        // to stand or fall together; short-circuiting stops at the first failure.
        if (m_update.exec() && undone.exec() && journal(line, write.current, after, {}) &&
            m_inFlight.clear(markLine(write), &markError) && (!own || db.commit()))
            return true;
        if (own)
            db.rollback();
        return false;
    }();
    // A failed write-back is only logged.
    if (!written)
        note(QStringLiteral("the write-back of the undone item %1, SKU %2 was not kept: %3")
                 .arg(line.numIid, line.skuId, m_update.lastError().text()));
}

QString RunUndoJob::readBackOf(const UndoLine &line, const QString &replyText)
{
    const QHash<QString, QString> found = RunUndo::quantitiesIn(replyText, line.skuId.isEmpty());
    // Empty when the reply does not hold the row.
    return found.value(line.skuId.isEmpty() ? line.numIid : line.skuId).trimmed();
}

bool RunUndoJob::isRepeatUnsafe(const QVariant &unit) const
{
    // Reads may be repeated freely, while a repeated write would add the increment twice.
    return !m_steps.at(unit.toInt()).read;
}

ApiCall RunUndoJob::checkCallFor(const QVariant &unit) const
{
    const Step &write = m_steps.at(unit.toInt());
    const UndoLine &line = m_lines.at(write.lines.first());
    const ApiMethod method =
        line.skuId.isEmpty() ? ApiMethod::ItemsSellerListGet : ApiMethod::ItemSkusGet;
    // The check reads just this item, in the same shape as a batch read.
    return {method, {{QStringLiteral("num_iids"), line.numIid}}};
}

bool RunUndoJob::tookEffect(const QVariant &unit, const QString &checkReplyText) const
{
    const Step &write = m_steps.at(unit.toInt());
    const UndoLine &line = m_lines.at(write.lines.first());
    // Still the value read before: not taken, sent again. Anything else is resolved in
    // writeReply (taken, or unknown and never sent again).
    if (readBackOf(line, checkReplyText) == write.current.trimmed())
        return false;
    // m_readingBack tells the next writeReply that its reply is this check read rather than the
    // write's answer. With current 8 and change +2, a read of 8 resends, 10 confirms and 9 ends as
    // unknown.
    m_readingBack = true;
    return true;
}

void RunUndoJob::unitLeftUnresolved(const QVariant &unit)
{
    const Step &write = m_steps.at(unit.toInt());
    const UndoLine &line = m_lines.at(write.lines.first());
    // Recorded so that ended does not also count the unit as never reached.
    m_unresolved.append(unit.toInt());
    skip(write.lines.first(), RunUndo::unknownReason({}));
    journal(line, write.current,
            QString::number(write.current.trimmed().toLongLong() + RunUndo::changeOf(line)),
            RunUndo::unknownReason({}));
    // Unknown is no licence to send the inverse again in a second undo.
    markUndone(line);
}

bool RunUndoJob::markUndone(const UndoLine &line)
{
    QSqlQuery undone(m_context.db);
    undone.prepare(QStringLiteral("insert or replace into TB_UndoneRow "
                                  "(RunId, UserID, num_iid, sku_id, UndoRunId) values(?,?,?,?,?)"));
    for (const QString &value : {line.runId, line.account, line.numIid, line.skuId, m_result.runId})
        undone.addBindValue(value);
    // Returns false and logs when the mark cannot be stored.
    if (undone.exec())
        return true;
    note(QStringLiteral("the undone mark of item %1, SKU %2 was not kept: %3")
             .arg(line.numIid, line.skuId, undone.lastError().text()));
    return false;
}

bool RunUndoJob::journal(const UndoLine &line, const QString &current, const QString &after,
                         const QString &error)
{
    SyncJournalEntry entry;
    entry.runId = m_result.runId;
    entry.time = SyncJournal::timeText();
    entry.account = line.account;
    entry.numIid = line.numIid;
    entry.skuId = line.skuId;
    entry.title = line.title;
    entry.color = line.color;
    entry.sku = line.sku;
    entry.field = line.field;
    entry.oldValue = current;
    entry.newValue = after;
    // Undo lines are journalled as increments.
    entry.mode = QStringLiteral("增量");
    entry.error = error;
    QString journalError;
    // Returns whether the line was kept; a failure is only logged.
    if (m_journal.append(entry, &journalError))
        return true;
    note(journalError);
    return false;
}

void RunUndoJob::noteRefused(const QVariant &unit, const QString &errorText)
{
    const Step &step = m_steps.at(unit.toInt());
    if (step.read)
        return; // nothing was written; the rows count as not reached if the job ends here
    // Listed once even when refused again, so ended leaves it out of the rows never reached.
    if (!m_refused.contains(unit.toInt()))
        m_refused.append(unit.toInt());
    clearMark(step); // refused: not executed
    const UndoLine &line = m_lines.at(step.lines.first());
    // The refusal's text goes in as the error, which lets the summary list the row as failed with
    // that reason.
    journal(line, step.current,
            QString::number(step.current.trimmed().toLongLong() + RunUndo::changeOf(line)),
            errorText);
}

void RunUndoJob::removeUnit(const QVariant &unit)
{
    // Only the front is removed; any other unit stays queued.
    if (!m_queue.empty() && m_queue.front() == unit.toInt())
        m_queue.pop_front();
}

QString RunUndoJob::progressCaption(int percent) const
{
    return QStringLiteral("正在撤销库存上传...(%1%)").arg(percent);
}

void RunUndoJob::finish(ProgressState &panel)
{
    panel.setCaption(QStringLiteral("撤销完成."));
}

void RunUndoJob::ended(JobOutcome outcome)
{
    m_result.outcome = outcome;
    // Rows of reads never answered and writes never sent.
    for (const int index : m_queue) {
        if (m_refused.contains(index) || m_unresolved.contains(index))
            continue; // reported as failed or skipped
        const Step &step = m_steps.at(index);
        m_result.notReached += step.read ? int(step.lines.size()) : 1;
    }
    // The callback receives the whole result, skipped rows and notReached included.
    if (m_context.ended)
        m_context.ended(m_result);
}
