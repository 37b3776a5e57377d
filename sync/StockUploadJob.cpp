#include "sync/StockUploadJob.h"

#include "sync/UploadRows.h"

#include <QSet>

#include <algorithm>

using namespace StockWriteRules;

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
    if (!CheckedRowsJob::prepare())
        return false;
    loadInFlightMarks();
    takeUpCurrentRow();
    return true;
}

void StockUploadJob::loadInFlightMarks()
{
    if (QString error; !m_inFlight.load(dryRun(), &error))
        note(QStringLiteral("the increments an earlier run left in flight could not be read: %1")
                 .arg(error));
}

void StockUploadJob::takeUpCurrentRow()
{
    m_queue.clear();
    m_groupRows = 0;
    const QVariant current = CheckedRowsJob::firstUnit();
    if (!current.isValid())
        return;
    const UploadLine first = lineOf(current);
    QList<UploadLine> lines{first};
    const bool fullMode = m_mode == StockMode::Full;
    if (!first.skuId.isEmpty() && (m_options.batches() || (fullMode && m_options.saleSafe))) {
        // Rows above were passed over unchecked; one checked since is taken up on its own.
        QSet<QString> skuIds{first.skuId};
        QSet<qint64> uniqids{first.uniqid};
        for (int row = currentRow() + 1; row < m_rows.rowCount(); ++row) {
            if (!m_rows.isChecked(row) || m_rows.numIid(row).trimmed() != first.numIid ||
                m_rows.account(row) != first.account)
                continue;
            const UploadLine line = lineFor(row);
            // A SKU listed twice in the shop goes in a request of its own later.
            if (line.skuId.isEmpty() || skuIds.contains(line.skuId) ||
                uniqids.contains(line.uniqid))
                continue;
            skuIds.insert(line.skuId);
            uniqids.insert(line.uniqid);
            lines.append(line);
        }
    }
    m_groupRows = int(lines.size());
    const bool inDoubt = std::any_of(lines.cbegin(), lines.cend(), [this](const UploadLine &line) {
        return m_inFlight.isInDoubt(line);
    });
    if (fullMode && m_options.saleSafe)
        m_queue.append({StockWrite::Step::Read, false, false, lines});
    else if (!fullMode && inDoubt)
        m_queue.append({StockWrite::Step::ReadBack, true, false, lines});
    else
        m_queue = writesOf(lines, m_mode == StockMode::Incremental);
}

QList<StockWrite> StockUploadJob::writesOf(const QList<UploadLine> &lines, bool incremental) const
{
    QList<StockWrite> writes;
    const qsizetype size = m_options.batches() ? m_options.skuBatchLimit : 1;
    for (qsizetype start = 0; start < lines.size(); start += size) {
        const QList<UploadLine> part = lines.mid(start, size);
        writes.append({StockWrite::Step::Write, incremental, part.size() > 1, part});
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

ApiCall StockUploadJob::readCallFor(const UploadLine &line) const
{
    // An item without SKUs keeps its quantity in the item itself.
    const ApiMethod method =
        line.skuId.isEmpty() ? ApiMethod::ItemsSellerListGet : ApiMethod::ItemSkusGet;
    return {method, {{QStringLiteral("num_iids"), line.numIid}}};
}

ApiCall StockUploadJob::callFor(const QVariant &unit) const
{
    const StockWrite write = writeOf(unit);
    const UploadLine &first = write.lines.first();
    if (write.step != StockWrite::Step::Write)
        return readCallFor(first);
    ++m_summary.sent;
    // Committed before the request goes out: a run that ends without the answer leaves it
    // for the next run to read back.
    if (QString error; write.incremental && !m_inFlight.mark(write.lines, m_summary.runId, &error))
        note(QStringLiteral("the increment of item %1 could not be marked as in flight: %2")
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
                  {QStringLiteral("quantity"), first.newValue},
                  {QStringLiteral("type"), type}}};
    if (!first.skuId.isEmpty())
        call.parameters.append({QStringLiteral("sku_id"), first.skuId});
    return call;
}

bool StockUploadJob::isRepeatUnsafe(const QVariant &unit) const
{
    const StockWrite write = writeOf(unit);
    return write.step == StockWrite::Step::Write && write.incremental;
}

ApiCall StockUploadJob::checkCallFor(const QVariant &unit) const
{
    return readCallFor(writeOf(unit).lines.first());
}

bool StockUploadJob::tookEffect(const QVariant &unit, const QString &checkReplyText) const
{
    const ReplyQuantities quantities = ReplyQuantities::read(checkReplyText);
    // A batch is all or nothing: one changed SKU says it was executed. A SKU not found
    // cannot have taken it; sending it again gets the marketplace's own answer.
    for (const UploadLine &line : writeOf(unit).lines) {
        const QString quantity = quantities.of(line);
        if (!quantity.isEmpty() && quantity != line.oldValue.trimmed()) {
            note(QStringLiteral("read back after a failed incremental write: item %1, SKU %2 "
                                "holds %3, held %4 before")
                     .arg(line.numIid, line.skuId, quantity, line.oldValue));
            return true;
        }
    }
    return false;
}

void StockUploadJob::unitLeftUnresolved(const QVariant &unit)
{
    const StockWrite write = writeOf(unit);
    for (const UploadLine &line : write.lines) {
        note(QStringLiteral("the incremental write of item %1, SKU %2 (%3) failed in transit and "
                            "was not read back before the run ended: whether the shop took it is "
                            "unknown")
                 .arg(line.numIid, line.skuId, line.newValue));
        writeBackFailed(line, write.incremental, unresolvedText(), true);
        ++m_summary.unknown;
    }
}

bool StockUploadJob::replacedRefusedUnit(const QVariant &unit, const QString &replyText)
{
    const StockWrite write = writeOf(unit);
    const bool isRead = write.step == StockWrite::Step::Read;
    if ((!isRead && !write.batch) || !batchRefusalFallsBack(replyText) || m_queue.isEmpty())
        return false;
    m_queue.removeFirst();
    if (isRead) {
        note(QStringLiteral("the quantities of item %1 could not be read again before writing; "
                            "written without looking for sales")
                 .arg(write.lines.first().numIid));
        m_queue = writesOf(write.lines, false) + m_queue;
        return true;
    }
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
    for (const UploadLine &line : write.lines) {
        ++m_summary.failed;
        writeBackFailed(line, write.incremental, errorText, false);
    }
}

void StockUploadJob::writeReply(const QVariant &unit, const QString &replyText)
{
    const StockWrite write = writeOf(unit);
    if (write.step == StockWrite::Step::Read) {
        planWritesAfterRead(write, replyText);
        return;
    }
    if (write.step == StockWrite::Step::ReadBack) {
        planWritesAfterReadBack(write, replyText);
        return;
    }
    // The shop's own answer where it gives one (the read-back of a write that failed in
    // transit always does); else what the write makes of the old value.
    const ReplyQuantities quantities = ReplyQuantities::read(replyText);
    for (const UploadLine &line : write.lines) {
        QString quantity = quantities.of(line);
        if (quantity.isEmpty())
            quantity = newQuantity(write.incremental ? StockMode::Incremental : StockMode::Full,
                                   line.oldValue, line.newValue);
        writeBackAccepted(line, quantity, write.incremental);
    }
}

void StockUploadJob::planWritesAfterRead(const StockWrite &read, const QString &replyText)
{
    const ReplyQuantities quantities = ReplyQuantities::read(replyText);
    QList<UploadLine> full;
    QList<UploadLine> incremental;
    for (UploadLine line : read.lines) {
        const QString current = quantities.of(line);
        // An increment of an earlier run, computed against what the shop held then.
        if (const InFlightWrites::Mark *mark = m_inFlight.markOf(line);
            mark && tookIncrement(line, mark->oldQuantity, current)) {
            writeBackAccepted(line, current, true);
            continue;
        }
        // Not found: the full write gets the marketplace's own answer.
        if (current.isEmpty() || current == line.oldValue.trimmed()) {
            full.append(line);
            continue;
        }
        const SaleSafeWrite decided =
            saleSafeWrite(line.newValue.trimmed().toLongLong(),
                          line.oldValue.trimmed().toLongLong(), current.toLongLong());
        note(QStringLiteral("item %1, SKU %2 holds %3 now, %4 at the comparison: the sale is kept, "
                            "%5 is written instead of %6")
                 .arg(line.numIid, line.skuId, current, line.oldValue)
                 .arg(decided.kind == SaleSafeWrite::Kind::Incremental
                          ? QStringLiteral("%1 added").arg(decided.amount)
                          : QString::number(decided.expected))
                 .arg(line.newValue));
        line.oldValue = current;
        line.newValue = QString::number(decided.amount);
        switch (decided.kind) {
        case SaleSafeWrite::Kind::Full:
            full.append(line);
            break;
        case SaleSafeWrite::Kind::Incremental:
            incremental.append(line);
            break;
        case SaleSafeWrite::Kind::Nothing:
            writeBackAccepted(line, current, true);
            break;
        }
    }
    // Queued behind the read, which removeUnit takes out next.
    m_queue += writesOf(full, false) + writesOf(incremental, true);
}

void StockUploadJob::planWritesAfterReadBack(const StockWrite &read, const QString &replyText)
{
    const ReplyQuantities quantities = ReplyQuantities::read(replyText);
    QList<UploadLine> unsent;
    for (const UploadLine &line : read.lines) {
        const QString current = quantities.of(line);
        if (m_inFlight.isInDoubt(line) &&
            tookIncrement(line, line.oldValue.trimmed().toLongLong(), current))
            writeBackAccepted(line, current, true);
        else
            unsent.append(line);
    }
    // Queued behind the read-back, which removeUnit takes out next.
    m_queue += writesOf(unsent, true);
}

bool StockUploadJob::tookIncrement(const UploadLine &line, qint64 oldQuantity,
                                   const QString &current) const
{
    // As for a write that failed in transit within a run: a changed quantity says it was
    // executed. A SKU not found cannot have taken it.
    if (current.isEmpty() || current.toLongLong() == oldQuantity)
        return false;
    note(QStringLiteral("read back an increment an earlier run left in flight: item %1, SKU %2 "
                        "holds %3, held %4 before; not sent again")
             .arg(line.numIid, line.skuId, current)
             .arg(oldQuantity));
    return true;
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

void StockUploadJob::writeBackFailed(const UploadLine &line, bool incremental, const QString &error,
                                     bool answerLost)
{
    m_journalIncremental = incremental;
    // A refused write was not executed: its mark goes. One whose answer was lost keeps it.
    writeBack(
        line,
        [&] {
            QString markError;
            if (answerLost || m_inFlight.clear(line, &markError))
                return true;
            note(QStringLiteral("the in-flight mark of item %1, SKU %2 could not be removed: %3")
                     .arg(line.numIid, line.skuId, markError));
            return false;
        },
        error);
}

void StockUploadJob::finish(ProgressState &panel)
{
    finishRun(panel);
}
