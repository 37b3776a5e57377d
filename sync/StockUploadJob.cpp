#include "sync/StockUploadJob.h"

#include "sync/UploadRows.h"

#include <QHash>
#include <QSqlError>

using namespace StockWriteRules;

namespace {

// The write-backs of one reply in one transaction: the rows, the journal and the marks agree
// after a kill, and thousands of rows cost one commit per call instead of one per row.
class CallTransaction
{
public:
    explicit CallTransaction(QSqlDatabase db)
        : m_db(std::move(db))
        , m_own(m_db.transaction())
    {
    }
    ~CallTransaction()
    {
        if (m_own && !m_db.commit())
            m_db.rollback();
    }
    CallTransaction(const CallTransaction &) = delete;
    CallTransaction &operator=(const CallTransaction &) = delete;

private:
    QSqlDatabase m_db;
    bool m_own;
};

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
    // Read before the first row is taken up: a mark decides what its SKU's write is.
    if (QString error; !m_inFlight.load(&error))
        note(QStringLiteral("the writes an earlier run left in flight could not be read: %1")
                 .arg(error));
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
    for (int row = currentRow() + 1; row < m_rows.rowCount(); ++row) {
        if (!m_rows.isChecked(row) || m_takenUp.contains(m_rows.uniqid(row)) ||
            m_rows.account(row) != first.account)
            continue;
        const QString numIid = m_rows.numIid(row).trimmed();
        const QString skuId = m_rows.skuId(row).trimmed();
        const bool known = linesOf.contains(numIid);
        // An item without SKUs, or a SKU, listed twice goes in a request of its own later.
        if (skuId.isEmpty() == withSkus || (!known && items.size() >= kReadLimit) ||
            skus.contains(numIid + u'\n' + skuId))
            continue;
        if (!known)
            items.append(numIid);
        skus.insert(numIid + u'\n' + skuId);
        linesOf[numIid].append(lineFor(row));
        m_takenUp.insert(m_rows.uniqid(row));
    }
    QList<UploadLine> lines;
    for (const QString &item : std::as_const(items))
        lines += linesOf.value(item);
    m_groupRows = int(lines.size());
    m_queue.append({StockWrite::Step::Read, false, false, lines});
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
        writes.append({StockWrite::Step::Write, incremental, part.size() > 1, part});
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
    if (!m_queue.isEmpty())
        return;
    countFurtherRowsDone(m_groupRows - 1);
    CheckedRowsJob::removeUnit(unit);
    takeUpCurrentRow();
}

ApiCall StockUploadJob::readCallFor(const QList<UploadLine> &lines) const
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
    ++m_summary.sent;
    // Committed before the request goes out: a run that ends without the answer leaves it
    // for the next run to read back.
    if (QString error; !m_inFlight.mark(write.lines, write.incremental, m_summary.runId, &error))
        note(QStringLiteral("the write of item %1 could not be marked as in flight: %2")
                 .arg(first.numIid, error));
    const QString type = write.incremental ? QStringLiteral("2") : QStringLiteral("1");
    if (write.batch) {
        QStringList pairs;
        for (const UploadLine &line : write.lines)
            pairs.append(line.skuId + u':' + line.newValue.trimmed());
        return {ApiMethod::SkusQuantityUpdate,
                {{QStringLiteral("num_iid"), first.numIid},
                 {QStringLiteral("skuid_quantities"), pairs.join(u';')},
                 {QStringLiteral("type"), type}}};
    }
    ApiCall call{ApiMethod::ItemQuantityUpdate,
                 {{QStringLiteral("num_iid"), first.numIid},
                  {QStringLiteral("quantity"), first.newValue.trimmed()},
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
    CallTransaction transaction(m_context.db);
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
    if (write.step != StockWrite::Step::Write || !write.batch ||
        !batchRefusalFallsBack(replyText) || m_queue.isEmpty())
        return false;
    m_queue.removeFirst();
    // Refused: not executed; each SKU is marked again when it goes out alone.
    note(QStringLiteral("the batch write of item %1 was refused; its SKUs are written one by one")
             .arg(write.lines.first().numIid));
    QList<StockWrite> singles;
    for (const UploadLine &line : write.lines)
        singles.append({StockWrite::Step::Write, write.incremental, false, {line}});
    m_queue = singles + m_queue;
    return true;
}

void StockUploadJob::noteRefused(const QVariant &unit, const QString &errorText)
{
    const StockWrite write = writeOf(unit);
    // A refused read wrote nothing.
    if (write.step != StockWrite::Step::Write)
        return;
    CallTransaction transaction(m_context.db);
    for (const UploadLine &line : write.lines) {
        ++m_summary.failed;
        writeBackFailed(line, write.incremental, errorText);
    }
}

void StockUploadJob::writeReply(const QVariant &unit, const QString &replyText)
{
    const StockWrite write = writeOf(unit);
    CallTransaction transaction(m_context.db);
    if (write.step == StockWrite::Step::Read) {
        planWritesAfterRead(write, replyText);
        return;
    }
    if (m_readingBack) {
        m_readingBack = false;
        resolveLostWrite(write, replyText);
        return;
    }
    // The shop's own answer where it gives one; else what the write makes of the old value.
    const ReplyQuantities quantities = ReplyQuantities::read(replyText);
    for (const UploadLine &line : write.lines) {
        QString quantity = quantities.of(line);
        if (quantity.isEmpty())
            quantity = newQuantity(write.incremental ? StockMode::Incremental : StockMode::Full,
                                   line.oldValue, line.newValue);
        writeBackAccepted(line, quantity, write.incremental);
    }
}

void StockUploadJob::resolveLostWrite(const StockWrite &write, const QString &replyText)
{
    const ReplyQuantities quantities = ReplyQuantities::read(replyText);
    QList<UploadLine> again;
    for (const UploadLine &line : write.lines) {
        const QString current = quantities.of(line);
        const qint64 old = line.oldValue.trimmed().toLongLong();
        const qint64 sent = line.newValue.trimmed().toLongLong();
        const InFlightWrites::Mark mark{
            line.numIid, line.skuId, old, write.incremental ? sent : sent - old, {}};
        switch (InFlightWrites::outcomeOf(mark, current)) {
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

bool StockUploadJob::resolveEarlierMark(UploadLine &line, const QString &current)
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
        // The row's change, made: done. (Weighing a full write again against the comparison
        // would count the sale it kept a second time.)
        writeBackAccepted(earlier, current, m_mode == StockMode::Incremental);
        return false;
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
    for (UploadLine line : read.lines) {
        const QString current = quantities.of(line);
        if (!resolveEarlierMark(line, current))
            continue;
        // Not found: the write gets the marketplace's own answer.
        if (current.isEmpty()) {
            writes.append(line);
            continue;
        }
        if (!incremental) {
            const qint64 target = saleSafeQuantity(line.newValue.trimmed().toLongLong(),
                                                   line.oldValue.trimmed().toLongLong(),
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
                writeBackAccepted(line, current, false); // nothing to send
                continue;
            }
        }
        line.oldValue = current;
        writes.append(line);
    }
    // Queued behind the read, which removeUnit takes out next.
    m_queue += writesOf(writes, incremental);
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
