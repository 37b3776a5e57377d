#include "sync/StockUploadJob.h"

#include "api/ErrorReply.h"
#include "session/Prompter.h"
#include "sync/UploadRows.h"

#include <QHash>
#include <QSqlError>

using namespace StockWriteRules;

namespace {

QString skuName(const UploadLine &line)
{
    return line.skuId.isEmpty() ? line.numIid : line.numIid + u':' + line.skuId;
}

} // namespace

StockUploadJob::StockUploadJob(Context context, StockMode mode, StockWriteOptions options)
    : CheckedRowsJob(std::move(context))
    , m_mode(mode)
    , m_options(options)
    , m_update(m_context.db)
    , m_inFlight(m_context.db)
{
}

QString StockUploadJob::journalMode() const
{
    return m_journalIncremental ? QStringLiteral("增量") : QStringLiteral("全量");
}

QString StockUploadJob::newQuantity(StockMode mode, const QString &target, const QString &sent)
{
    if (mode == StockMode::Full)
        return sent;
    return QString::number(target.trimmed().toLongLong() + sent.trimmed().toLongLong());
}

UploadLine StockUploadJob::lineFor(int row) const
{
    UploadLine line = commonLine(row);
    line.oldValue = m_rows.targetQuantity(row);
    line.newValue = m_rows.sourceQuantity(row);
    return line;
}

bool StockUploadJob::prepare()
{
    // Read before the first row is taken up: a mark decides what its SKU's write is. Without
    // them a write could repeat one whose answer was lost: nothing is sent.
    if (QString error; !m_inFlight.load(&error)) {
        m_prompter.error(QStringLiteral("无法读取上次未确认的库存写入记录,没有上传任何数据.\r\n") +
                         error);
        return false;
    }
    if (!CheckedRowsJob::prepare())
        return false;
    takeUpCurrentRow();
    return true;
}

void StockUploadJob::takeUpCurrentRow()
{
    m_queue.clear();
    m_groupRows = 0;
    const QVariant current = CheckedRowsJob::firstUnit();
    if (!current.isValid())
        return;
    const UploadLine first = lineOf(current);
    const bool withSkus = !first.skuId.isEmpty();
    // Lines by item, in the order the items come.
    QList<QString> items{first.numIid};
    QHash<QString, QList<UploadLine>> linesOf{{first.numIid, {first}}};
    QSet<QString> skus{first.numIid + u'\n' + first.skuId};
    m_takenUp.insert(first.uniqid);
    m_taken.insert(first.uniqid, first);
    for (int row = currentRow() + 1; row < m_rows.rowCount(); ++row) {
        // The cheap tests first: once the read is full, most rows are passed over here.
        if (!m_rows.isChecked(row) || m_takenUp.contains(m_rows.uniqid(row)))
            continue;
        const QString numIid = m_rows.numIid(row).trimmed();
        const bool known = linesOf.contains(numIid);
        if (!known && items.size() >= readLimit(withSkus))
            continue;
        // A row held now is journalled when the run reaches it.
        if (m_rows.account(row) != first.account || !holdOf(row).isEmpty())
            continue;
        const QString skuId = m_rows.skuId(row).trimmed();
        // An item without SKUs, or a SKU, listed twice goes in a request of its own later.
        if (skuId.isEmpty() == withSkus || skus.contains(numIid + u'\n' + skuId))
            continue;
        if (!known)
            items.append(numIid);
        skus.insert(numIid + u'\n' + skuId);
        const UploadLine line = lineFor(row);
        linesOf[numIid].append(line);
        m_takenUp.insert(line.uniqid);
        m_taken.insert(line.uniqid, line);
    }
    QList<UploadLine> lines;
    for (const QString &item : std::as_const(items))
        lines += linesOf.value(item);
    m_groupRows = int(lines.size());
    m_queue.append({StockWrite::Step::Read, false, false, false, false, lines});
}

QList<StockWrite> StockUploadJob::writesOf(const QList<UploadLine> &lines, bool incremental) const
{
    QList<StockWrite> writes;
    const qsizetype size = m_options.batches() ? m_options.skuBatchLimit : 1;
    // Lines of one item follow each other (takeUpCurrentRow keeps them so).
    for (qsizetype start = 0; start < lines.size();) {
        qsizetype end = start + 1;
        while (end < lines.size() && end - start < size &&
               lines.at(end).numIid == lines.at(start).numIid && !lines.at(end).skuId.isEmpty())
            ++end;
        const QList<UploadLine> part = lines.mid(start, end - start);
        writes.append({StockWrite::Step::Write, incremental, part.size() > 1, false, false, part});
        start = end;
    }
    return writes;
}

QVariant StockUploadJob::firstUnit() const
{
    return m_queue.isEmpty() ? QVariant() : QVariant::fromValue(m_queue.first());
}

void StockUploadJob::removeUnit(const QVariant &unit)
{
    if (!m_queue.isEmpty())
        m_queue.removeFirst();
    takeUpNextRowIfDone(unit);
}

void StockUploadJob::takeUpNextRowIfDone(const QVariant &unit)
{
    if (!m_queue.isEmpty())
        return;
    countFurtherRowsDone(m_groupRows - 1);
    CheckedRowsJob::removeUnit(unit);
    takeUpCurrentRow();
}

qint64 StockUploadJob::intendedQuantity(const StockWrite &write, const UploadLine &line)
{
    const qint64 sent = line.newValue.trimmed().toLongLong();
    return write.incremental ? line.oldValue.trimmed().toLongLong() + sent : sent;
}

qint64 StockUploadJob::changeOf(const StockWrite &write, const UploadLine &line)
{
    return intendedQuantity(write, line) - line.oldValue.trimmed().toLongLong();
}

ApiCall StockUploadJob::readCallFor(const QList<UploadLine> &lines) const
{
    return shopReadCall(lines);
}

ApiCall StockUploadJob::shopReadCall(const QList<UploadLine> &lines)
{
    QStringList items;
    for (const UploadLine &line : lines) {
        if (items.isEmpty() || items.last() != line.numIid)
            items.append(line.numIid);
    }
    items.removeDuplicates();
    // An item without SKUs keeps its quantity in the item itself.
    const ApiMethod method =
        lines.first().skuId.isEmpty() ? ApiMethod::ItemsSellerListGet : ApiMethod::ItemSkusGet;
    return {method, {{QStringLiteral("num_iids"), items.join(u',')}}};
}

ApiCall StockUploadJob::callFor(const QVariant &unit) const
{
    const StockWrite write = writeOf(unit);
    const UploadLine &first = write.lines.first();
    if (write.step != StockWrite::Step::Write)
        return readCallFor(write.lines);
    // Committed before the request goes out: a run that ends without the answer leaves it
    // for the next run to read back. Unmarked, it is not sent at all.
    if (QString error; !m_inFlight.mark(write.lines, write.incremental, m_summary.runId, &error)) {
        note(QStringLiteral("the write of item %1 could not be marked as in flight: %2")
                 .arg(first.numIid, error));
        if (!m_stopped)
            m_prompter.error(
                QStringLiteral("无法记录库存写入(宝贝 %1),上传已停止,此写入未发送.\r\n")
                    .arg(first.numIid) +
                error);
        m_stopped = true;
        return {};
    }
    ++m_summary.sent;
    // Always the change from the quantity read: a sale made since is not written over.
    const QString type = QStringLiteral("2");
    if (write.batch) {
        QStringList pairs;
        for (const UploadLine &line : write.lines)
            pairs.append(line.skuId + u':' + QString::number(changeOf(write, line)));
        return {ApiMethod::SkusQuantityUpdate,
                {{QStringLiteral("num_iid"), first.numIid},
                 {QStringLiteral("skuid_quantities"), pairs.join(u';')},
                 {QStringLiteral("type"), type}}};
    }
    ApiCall call{ApiMethod::ItemQuantityUpdate,
                 {{QStringLiteral("num_iid"), first.numIid},
                  {QStringLiteral("quantity"), QString::number(changeOf(write, first))},
                  {QStringLiteral("type"), type}}};
    if (!first.skuId.isEmpty())
        call.parameters.append({QStringLiteral("sku_id"), first.skuId});
    return call;
}

bool StockUploadJob::isRepeatUnsafe(const QVariant &unit) const
{
    // A full write sent again after a sale would overwrite the sale; an increment would add
    // twice.
    return writeOf(unit).step == StockWrite::Step::Write;
}

ApiCall StockUploadJob::checkCallFor(const QVariant &unit) const
{
    return readCallFor(writeOf(unit).lines);
}

bool StockUploadJob::tookEffect(const QVariant &unit, const QString &checkReplyText) const
{
    Q_UNUSED(unit);
    Q_UNUSED(checkReplyText);
    m_readingBack = true;
    return true;
}

void StockUploadJob::unitLeftUnresolved(const QVariant &unit)
{
    const StockWrite write = writeOf(unit);
    CallTransaction transaction(*this);
    for (const UploadLine &line : write.lines) {
        note(QStringLiteral("the write of item %1, SKU %2 (%3) failed in transit and was not read "
                            "back before the run ended: whether the shop took it is unknown")
                 .arg(line.numIid, line.skuId, line.newValue));
        writeBackUnknown(line, write.incremental, unresolvedText());
    }
}

bool StockUploadJob::replacedRefusedUnit(const QVariant &unit, const QString &replyText)
{
    const StockWrite write = writeOf(unit);
    if (write.step != StockWrite::Step::Write || m_queue.isEmpty())
        return false;
    // A full-mode change the shop refuses as going below zero: a sale took more than the
    // change since the read. Read again once and recompute; refused again, held.
    if (!write.incremental && !write.batch && refusedBelowZero(replyText)) {
        m_queue.removeFirst();
        CallTransaction transaction(*this);
        const QString reason = ErrorReply::errorText(replyText);
        for (const UploadLine &line : write.lines) {
            if (write.reread) {
                holdLine(line, reason);
            } else if (QString error; !m_inFlight.clear(line, &error)) {
                note(
                    QStringLiteral("the in-flight mark of item %1, SKU %2 could not be removed: %3")
                        .arg(line.numIid, line.skuId, error));
            }
        }
        if (!write.reread) {
            note(QStringLiteral("the change of item %1, SKU %2 would take it below zero: read "
                                "again")
                     .arg(write.lines.first().numIid, write.lines.first().skuId));
            StockWrite read{StockWrite::Step::Read, false, false, true, false, write.lines};
            m_queue.prepend(read);
        }
        takeUpNextRowIfDone(unit);
        return true;
    }
    if (!write.batch || !batchRefusalFallsBack(replyText))
        return false;
    m_queue.removeFirst();
    // Refused: not executed; each SKU is marked again when it goes out alone.
    note(QStringLiteral("the batch write of item %1 was refused; its SKUs are written one by one")
             .arg(write.lines.first().numIid));
    QList<StockWrite> singles;
    for (const UploadLine &line : write.lines)
        singles.append(
            {StockWrite::Step::Write, write.incremental, false, write.reread, false, {line}});
    m_queue = singles + m_queue;
    return true;
}

void StockUploadJob::noteRefused(const QVariant &unit, const QString &errorText)
{
    const StockWrite write = writeOf(unit);
    // A refused read wrote nothing.
    if (write.step != StockWrite::Step::Write)
        return;
    CallTransaction transaction(*this);
    for (const UploadLine &line : write.lines) {
        ++m_summary.failed;
        writeBackFailed(line, write.incremental, errorText);
    }
}

bool StockUploadJob::skipFailedUnit(const QVariant &unit, const QString &replyText)
{
    const StockWrite write = writeOf(unit);
    if (!(m_options.skipRefusedItems || m_context.inPlan) ||
        write.step != StockWrite::Step::Write || !ErrorReply::isItemRefusal(replyText) ||
        m_queue.isEmpty())
        return false;
    // The item's rows (this write's are journalled as refused already) are passed over, left
    // checked; the run goes on with the next item.
    const QString numIid = write.lines.first().numIid;
    const QString reason = ErrorReply::errorText(replyText);
    m_queue.removeFirst();
    CallTransaction transaction(*this);
    for (qsizetype i = 0; i < m_queue.size();) {
        const StockWrite &queued = m_queue.at(i);
        if (queued.step != StockWrite::Step::Write || queued.lines.first().numIid != numIid) {
            ++i;
            continue;
        }
        for (const UploadLine &line : queued.lines) {
            ++m_summary.failed;
            writeBackFailed(line, queued.incremental, reason);
        }
        m_queue.removeAt(i);
    }
    const QString named = numIid + u' ' + reason;
    if (!m_summary.refused.contains(named))
        m_summary.refused.append(named);
    note(QStringLiteral("item %1 was refused (%2): its rows are passed over").arg(numIid, reason));
    takeUpNextRowIfDone(unit);
    return true;
}

void StockUploadJob::writeReply(const QVariant &unit, const QString &replyText)
{
    const StockWrite write = writeOf(unit);
    CallTransaction transaction(*this);
    if (write.step == StockWrite::Step::Read) {
        if (write.readBack)
            resolveLostWrite(write, replyText);
        else
            planWritesAfterRead(write, replyText);
        return;
    }
    if (m_readingBack) {
        m_readingBack = false;
        resolveLostWrite(write, replyText);
        return;
    }
    checkWriteReply(write, replyText);
}

void StockUploadJob::checkWriteReply(const StockWrite &write, const QString &replyText)
{
    const ReplyQuantities quantities = ReplyQuantities::read(replyText);
    QList<UploadLine> doubtful;
    for (const UploadLine &line : write.lines) {
        const QString quantity = quantities.of(line);
        const bool itemNamed = quantities.namesItem(line.numIid);
        if (itemNamed && quantity == QString::number(intendedQuantity(write, line))) {
            writeBackAccepted(line, quantity, write.incremental);
            continue;
        }
        note(QStringLiteral("the reply to the write of item %1, SKU %2 names %3, not %4: read back")
                 .arg(line.numIid, line.skuId,
                      itemNamed && !quantity.isEmpty() ? quantity : QStringLiteral("nothing"))
                 .arg(intendedQuantity(write, line)));
        if (itemNamed && !quantity.isEmpty())
            m_replied.insert(skuKey(line), quantity);
        doubtful.append(line);
    }
    if (doubtful.isEmpty())
        return;
    // Right behind the write, which removeUnit takes out next. The marks stay until the read.
    StockWrite readBack{StockWrite::Step::Read, write.incremental, false, false, true, doubtful};
    m_queue.insert(qMin<qsizetype>(1, m_queue.size()), readBack);
}

void StockUploadJob::resolveLostWrite(const StockWrite &write, const QString &replyText)
{
    const ReplyQuantities quantities = ReplyQuantities::read(replyText);
    QList<UploadLine> again;
    for (const UploadLine &line : write.lines) {
        const QString current = quantities.of(line);
        const qint64 old = line.oldValue.trimmed().toLongLong();
        const InFlightWrites::Mark mark{line.numIid, line.skuId, old, changeOf(write, line), {}};
        // A reply that named the SKU with another quantity, and the shop holding just that:
        // the change was taken, and something else (a sale) moved the SKU in between.
        const QString replied = m_replied.take(skuKey(line));
        InFlightWrites::Outcome outcome = InFlightWrites::outcomeOf(mark, current);
        if (!replied.isEmpty() && replied == current)
            outcome = InFlightWrites::Outcome::Applied;
        switch (outcome) {
        case InFlightWrites::Outcome::Applied:
            note(QStringLiteral("read back after a lost answer: item %1, SKU %2 holds %3: the "
                                "write was taken")
                     .arg(line.numIid, line.skuId, current));
            writeBackAccepted(line, current, write.incremental);
            break;
        case InFlightWrites::Outcome::NotApplied:
            note(QStringLiteral("read back after a lost answer: item %1, SKU %2 still holds %3: "
                                "sent again")
                     .arg(line.numIid, line.skuId, current));
            again.append(line);
            break;
        case InFlightWrites::Outcome::Unknown:
            note(QStringLiteral("read back after a lost answer: item %1, SKU %2 holds %3, neither "
                                "%4 nor %5: unknown, not sent again")
                     .arg(line.numIid, line.skuId, current)
                     .arg(old)
                     .arg(old + mark.increment));
            writeBackUnknown(line, write.incremental, unknownText(current));
            break;
        }
    }
    // Right behind the write, which removeUnit takes out next.
    const QList<StockWrite> writes = writesOf(again, write.incremental);
    for (qsizetype i = 0; i < writes.size(); ++i)
        m_queue.insert(1 + i, writes.at(i));
}

bool StockUploadJob::resolveEarlierMark(UploadLine &line, const QString &current,
                                        std::optional<qint64> *earlierChange)
{
    const InFlightWrites::Mark *mark = m_inFlight.markOf(line);
    if (!mark)
        return true;
    const InFlightWrites::Mark held = *mark;
    UploadLine earlier = line;
    earlier.oldValue = QString::number(held.oldQuantity);
    switch (InFlightWrites::outcomeOf(held, current)) {
    case InFlightWrites::Outcome::Applied:
        note(QStringLiteral("read back a write an earlier run left in flight: item %1, SKU %2 "
                            "holds %3, held %4 before: it was taken")
                 .arg(line.numIid, line.skuId, current)
                 .arg(held.oldQuantity));
        // Journalled as taken. In full mode the row's change is then computed again against
        // the shop as read (the earlier write is no sale); an increment is the row's change
        // itself, made: done.
        earlier.newValue = current;
        writeBackAccepted(earlier, current, m_mode == StockMode::Incremental);
        if (m_mode == StockMode::Incremental)
            return false;
        *earlierChange = held.increment;
        m_rows.setChecked(line.uniqid, true);
        return true;
    case InFlightWrites::Outcome::NotApplied:
        note(QStringLiteral("read back a write an earlier run left in flight: item %1, SKU %2 "
                            "still holds %3: not taken")
                 .arg(line.numIid, line.skuId, current));
        return true; // the new write replaces the mark
    case InFlightWrites::Outcome::Unknown:
        break;
    }
    earlier.newValue = m_mode == StockMode::Incremental
                           ? QString::number(held.increment)
                           : QString::number(held.oldQuantity + held.increment);
    writeBackUnknown(earlier, m_mode == StockMode::Incremental, unknownText(current));
    return false;
}

void StockUploadJob::planWritesAfterRead(const StockWrite &read, const QString &replyText)
{
    const ReplyQuantities quantities = ReplyQuantities::read(replyText);
    const bool incremental = m_mode == StockMode::Incremental;
    QList<UploadLine> writes;
    for (const UploadLine &readLine : read.lines) {
        // As taken up: a read again starts from the comparison and the source once more.
        UploadLine line = m_taken.value(readLine.uniqid, readLine);
        const QString current = quantities.of(line);
        std::optional<qint64> earlierChange;
        if (!resolveEarlierMark(line, current, &earlierChange))
            continue;
        // Not in the read: gone from the shop. Nothing is sent from a stale value.
        if (current.isEmpty()) {
            holdLine(line, goneText());
            continue;
        }
        if (!incremental) {
            // After an earlier write that was taken, the shop's quantity is no sale.
            // A download since then shows it (the comparison holds what the shop holds); an
            // older comparison is moved by the earlier change, so a sale it kept stays kept.
            QString compared = line.oldValue;
            if (earlierChange && line.oldValue.trimmed() != current)
                compared = QString::number(line.oldValue.trimmed().toLongLong() + *earlierChange);
            const qint64 target = saleSafeQuantity(line.newValue.trimmed().toLongLong(),
                                                   compared.trimmed().toLongLong(),
                                                   current.toLongLong(), m_options.saleSafe);
            if (QString::number(target) != line.newValue.trimmed())
                note(QStringLiteral("item %1, SKU %2 holds %3 now, %4 at the comparison: the "
                                    "sale is kept, %5 is written instead of %6")
                         .arg(line.numIid, line.skuId, current, line.oldValue)
                         .arg(target)
                         .arg(line.newValue));
            line.newValue = QString::number(target);
            if (target == current.toLongLong()) {
                line.oldValue = current;
                if (earlierChange)
                    m_rows.setChecked(line.uniqid, false); // journalled with the earlier write
                else
                    writeBackAccepted(line, current, false); // nothing to send
                continue;
            }
        }
        line.oldValue = current;
        writes.append(line);
    }
    // Queued behind the read, which removeUnit takes out next.
    QList<StockWrite> queued = writesOf(writes, incremental);
    for (StockWrite &write : queued)
        write.reread = read.reread;
    m_queue += queued;
}

void StockUploadJob::holdLine(const UploadLine &line, const QString &reason)
{
    ++m_summary.held;
    note(QStringLiteral("item %1, SKU %2 is not sent: %3").arg(line.numIid, line.skuId, reason));
    m_rows.setChecked(line.uniqid, false);
    writeBack(
        line,
        [&] {
            QString error;
            if (!m_inFlight.markOf(line) || m_inFlight.clear(line, &error))
                return true;
            note(QStringLiteral("the in-flight mark of item %1, SKU %2 could not be removed: %3")
                     .arg(line.numIid, line.skuId, error));
            return false;
        },
        notSentText(reason));
}

void StockUploadJob::writeBackAccepted(UploadLine line, const QString &quantity, bool incremental)
{
    ++m_summary.succeeded;
    m_rows.setChecked(line.uniqid, false);
    m_rows.setTargetQuantity(line.uniqid, quantity);
    line.newValue = quantity;
    m_journalIncremental = incremental;
    writeBack(line, [&] {
        // The mark of a change not uploaded yet is cleared, or a rebuild in incremental mode
        // would check (and add) the row again.
        QString error;
        if (!exec(m_update,
                  m_mode == StockMode::Incremental
                      ? QStringLiteral("update TB_Object set bcheck=0, num=? where Uniqid=?")
                      : QStringLiteral("update TB_Object set num=? where Uniqid=?"),
                  {quantity.toLongLong(), line.uniqid}))
            return false;
        if (m_inFlight.clear(line, &error))
            return true;
        note(QStringLiteral("the in-flight mark of item %1, SKU %2 could not be removed: %3")
                 .arg(line.numIid, line.skuId, error));
        return false;
    });
}

void StockUploadJob::writeBackFailed(const UploadLine &line, bool incremental, const QString &error)
{
    m_journalIncremental = incremental;
    writeBack(
        line,
        [&] {
            QString markError;
            if (m_inFlight.clear(line, &markError))
                return true;
            note(QStringLiteral("the in-flight mark of item %1, SKU %2 could not be removed: %3")
                     .arg(line.numIid, line.skuId, markError));
            return false;
        },
        error);
}

void StockUploadJob::writeBackUnknown(const UploadLine &line, bool incremental,
                                      const QString &error)
{
    m_journalIncremental = incremental;
    if (!m_summary.unknown.contains(skuName(line)))
        m_summary.unknown.append(skuName(line));
    writeBack(
        line, [] { return true; }, error);
}

void StockUploadJob::finish(ProgressState &panel)
{
    finishRun(panel);
}
