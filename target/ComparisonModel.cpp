/*
 * Holds the comparison list as column-wise storage and serves it to Qt views through the display
 * order m_order, which maps rows to storage slots. refresh checks the database and reads the whole
 * query result in one transaction into a fresh Storage, judging each line with
 * ComparisonLineRules. It then settles target rows paired with several source rows and swaps the
 * storage in under a model reset. The upload write-back finds slots by uniqid through a sorted
 * index. Deletion and clearing act on the database first and change the list only when that
 * succeeds.
 */
#include "target/ComparisonModel.h"

#include "ui/ListOrder.h"
#include "ui/PooledTextColumns.h"
#include "store/Money.h"
#include "store/ParameterStore.h"
#include "store/TextHelpers.h"
#include "store/AssociationModes.h"
#include "target/ComparisonLineRules.h"
#include "target/ComparisonQuery.h"
#include "session/SimpleSkuMode.h"
#include "target/TargetRowDeletion.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;
using namespace ComparisonLineRules;

namespace {

// Caption and width per list column, indexed by column number, ColumnCount entries.
const ColumnListModel::Column kColumns[ComparisonModel::ColumnCount] = {
    {"淘宝会员号", 100}, {"宝贝名称", 340},   {"主商家编码", 90}, {"颜色", 140},
    {"SKU(尺码)", 130},  {"数量", 40},        {"源数量", 60},     {"价格", -1},
    {"源价格", -1},      {"SKU商家编码", 90}, {"商品数字ID", 1},  {"SKUID", 1},
    {"状态", -1},        {"SKU属性值", 0},    {"货号", -1},       {"", 0},
    {"源状态", 60},
};

// The list columns kept as texts, and the query column each is read from.
enum StoredText {
    TAccount,
    TTitle,
    TOuterId,
    TColor,
    TSku,
    TOuterIdSku,
    TNumIid,
    TSkuId,
    TSkuProperties,
    TOldCode,
    StoredTextCount
};

// Indexed by StoredText, so it must keep that enum's order: appendRow stores text i from query
// column kQueryColumnOf[i].
const int kQueryColumnOf[StoredTextCount] = {
    ComparisonQuery::UserId,  ComparisonQuery::Title, ComparisonQuery::OuterId,
    ComparisonQuery::Color,   ComparisonQuery::Sku,   ComparisonQuery::OuterIdSku,
    ComparisonQuery::NumIid,  ComparisonQuery::SkuId, ComparisonQuery::SkuProperties,
    ComparisonQuery::OldCode,
};

// Maps a list column to its stored text, or -1; Storage::text uses it for every column it does not
// format itself.
int storedTextOf(int column)
{
    switch (column) {
    case ComparisonModel::Account:
        return TAccount;
    case ComparisonModel::Title:
        return TTitle;
    case ComparisonModel::OuterId:
        return TOuterId;
    case ComparisonModel::Color:
        return TColor;
    case ComparisonModel::Sku:
        return TSku;
    case ComparisonModel::OuterIdSku:
        return TOuterIdSku;
    case ComparisonModel::NumIid:
        return TNumIid;
    case ComparisonModel::SkuId:
        return TSkuId;
    case ComparisonModel::SkuProperties:
        return TSkuProperties;
    case ComparisonModel::OldCode:
        return TOldCode;
    default:
        return -1;
    }
}

// Bits of Storage::flags: Checked is the upload check mark, the others the target and source
// statuses read from the query.
enum Flag : quint8 { Checked = 1, OnSale = 2, SourceOnSale = 4, SourceInStock = 8 };

// The progress callback runs at most this often while lines are read.
constexpr qint64 kProgressIntervalMs = 200;

QString statusText(bool onSale)
{
    return onSale ? u"销售中"_s : u"已下架"_s;
}

} // namespace

// Column-wise storage of the listed lines: slot i is the i-th line kept by appendRow, and each
// per-line vector gets one entry per slot, so they must all be appended together.
struct ComparisonModel::Storage
{
    PooledTextColumns<StoredTextCount> texts;
    // Target row key; several slots share one when a target row is paired with several source
    // rows.
    std::vector<qint64> uniqid;
    std::vector<qint32> num;
    std::vector<qint64> priceCents;
    // Holds 0 where the value cannot be computed; the slot's hold bits tell that apart from a real
    // 0.
    std::vector<qint32> sourceNum;
    std::vector<qint64> sourcePriceCents;
    std::vector<quint8> flags;
    // The query's IsFenxiao value; data() picks a mark icon for 0 and 1.
    std::vector<qint32> fenxiao;
    // ComparisonLineRules Hold bits per slot.
    std::vector<quint8> holds;
    // The reasons of the holds: per slot for a value that cannot be computed, per target row
    // for the disagreeing source values ("3 / 5").
    QHash<int, QString> quantityNotes;
    QHash<int, QString> priceNotes;
    QHash<qint64, QString> quantityConflicts;
    QHash<qint64, QString> priceConflicts;
    // Slots ordered by uniqid, for the uploads' write-back.
    std::vector<int> slotsByUniqid;

    // Counted from uniqid, which every kept row appends to.
    int size() const { return int(uniqid.size()); }

    void reserve(int rows)
    {
        texts.reserve(rows);
        uniqid.reserve(rows);
        num.reserve(rows);
        priceCents.reserve(rows);
        sourceNum.reserve(rows);
        sourcePriceCents.reserve(rows);
        flags.reserve(rows);
        fenxiao.reserve(rows);
        holds.reserve(rows);
    }

    // Drops spare capacity after reading, since reserve used the expected count and appendRow can
    // leave rows out.
    void squeeze()
    {
        texts.squeeze();
        uniqid.shrink_to_fit();
        num.shrink_to_fit();
        priceCents.shrink_to_fit();
        sourceNum.shrink_to_fit();
        sourcePriceCents.shrink_to_fit();
        flags.shrink_to_fit();
        fenxiao.shrink_to_fit();
        holds.shrink_to_fit();
    }

    // Must run after all rows are appended and before slotsOf. stable_sort keeps the slots of one
    // uniqid in list order, so settleChecks keeps the first checked line in that order.
    void indexUniqids()
    {
        slotsByUniqid.resize(uniqid.size());
        std::iota(slotsByUniqid.begin(), slotsByUniqid.end(), 0);
        std::stable_sort(slotsByUniqid.begin(), slotsByUniqid.end(),
                         [this](int a, int b) { return uniqid[a] < uniqid[b]; });
    }

    // Binary search for the slots sharing key, as a half-open range, empty when key is absent;
    // e.g. uniqids [7, 3, 7] give the index [1, 0, 2], and key 7 gives slots 0 and 2.
    std::pair<std::vector<int>::const_iterator, std::vector<int>::const_iterator>
    slotsOf(qint64 key) const
    {
        const auto first =
            std::lower_bound(slotsByUniqid.begin(), slotsByUniqid.end(), key,
                             [this](int slot, qint64 k) { return uniqid[slot] < k; });
        const auto last = std::upper_bound(first, slotsByUniqid.cend(), key,
                                           [this](qint64 k, int slot) { return k < uniqid[slot]; });
        return {first, last};
    }

    QString text(int slot, int column) const;
    bool appendRow(const QSqlQuery &query, const Rules &rules);
    // Judges the target rows paired with several source rows (`values`: uniqid -> the
    // transformed quantities and prices of its pairs): disagreeing ones are held, agreeing
    // ones keep one checked line.
    void judgeMultiplePairings(const QHash<qint64, QList<std::pair<QString, QString>>> &values);

    // Estimates the memory held from capacities, not sizes; the hash tables are not counted.
    qsizetype bytes() const
    {
        qsizetype total = texts.bytes();
        total += qsizetype(uniqid.capacity() * sizeof(qint64));
        total += qsizetype(num.capacity() * sizeof(qint32));
        total += qsizetype(priceCents.capacity() * sizeof(qint64));
        total += qsizetype(sourceNum.capacity() * sizeof(qint32));
        total += qsizetype(sourcePriceCents.capacity() * sizeof(qint64));
        total += qsizetype(flags.capacity());
        total += qsizetype(fenxiao.capacity() * sizeof(qint32));
        total += qsizetype(holds.capacity());
        total += qsizetype(slotsByUniqid.capacity() * sizeof(int));
        return total;
    }
};

// Reads one result row; false when the line rules leave it out.
bool ComparisonModel::Storage::appendRow(const QSqlQuery &query, const Rules &rules)
{
    // Filled only when a transform fails, then kept by slot for the tool tip and the hold texts.
    QString quantityNote;
    QString priceNote;
    Line line;
    line.targetQuantity = query.value(ComparisonQuery::Num).toInt();
    line.sourceQuantity = transformedQuantity(
        rules, query.value(ComparisonQuery::SourceNum).toString(), &quantityNote);
    line.targetPrice = Money::fromDatabase(query.value(ComparisonQuery::Price));
    line.sourcePrice =
        transformedPrice(rules, query.value(ComparisonQuery::SourcePrice), &priceNote);
    // The Check column matters only in incremental mode; elsewhere uploadFlag stays false.
    line.uploadFlag = rules.stockMode == StockMode::Incremental &&
                      query.value(ComparisonQuery::Check).toInt() != 0;
    const LineVerdict verdict = judgeLine(rules, line);
    // A dropped line takes no slot, so slots stay dense and its notes are never stored.
    if (!verdict.listed)
        return false;

    // The new slot is the current size, taken before any vector grows.
    const int slot = size();
    if (!quantityNote.isEmpty())
        quantityNotes.insert(slot, quantityNote);
    if (!priceNote.isEmpty())
        priceNotes.insert(slot, priceNote);
    for (int i = 0; i < StoredTextCount; ++i)
        texts.append(i, query.value(kQueryColumnOf[i]).toString());
    uniqid.push_back(query.value(ComparisonQuery::Uniqid).toLongLong());
    num.push_back(line.targetQuantity);
    priceCents.push_back(line.targetPrice.cents());
    // An uncomputable value is stored as 0; its hold bit marks it, and text() shows the unknown
    // marker instead.
    sourceNum.push_back(line.sourceQuantity.value_or(0));
    sourcePriceCents.push_back(line.sourcePrice.value_or(Money()).cents());
    quint8 flag = verdict.checked ? Checked : 0;
    // The target status is trimmed before comparing and the source status is compared as read; any
    // other source value leaves both source bits clear, which shows as an empty cell.
    if (Text::trimmed(query.value(ComparisonQuery::ApproveStatus).toString()) == u"onsale")
        flag |= OnSale;
    const QString sourceStatus = query.value(ComparisonQuery::SourceApproveStatus).toString();
    if (sourceStatus == u"onsale")
        flag |= SourceOnSale;
    else if (sourceStatus == u"instock")
        flag |= SourceInStock;
    flags.push_back(flag);
    fenxiao.push_back(query.value(ComparisonQuery::IsFenxiao).toInt());
    holds.push_back(verdict.holds);
    return true;
}

void ComparisonModel::Storage::judgeMultiplePairings(
    const QHash<qint64, QList<std::pair<QString, QString>>> &values)
{
    // For each key the conflict texts are stored by uniqid, the pairing's hold bits are added to
    // every slot of that target row, and settleChecks then decides which checks survive.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const PairingVerdict verdict = judgePairings(it.value());
        if (!verdict.quantities.isEmpty())
            quantityConflicts.insert(it.key(), verdict.quantities);
        if (!verdict.prices.isEmpty())
            priceConflicts.insert(it.key(), verdict.prices);
        const auto [first, last] = slotsOf(it.key());
        std::vector<std::pair<quint8, bool>> lines;
        for (auto slot = first; slot != last; ++slot) {
            holds[*slot] |= verdict.holds();
            // Holds are read after the bits are added, so a quantity conflict unchecks every line
            // of the row.
            lines.emplace_back(holds[*slot], flags[*slot] & Checked);
        }
        const std::vector<bool> checks = settleChecks(lines);
        for (auto slot = first; slot != last; ++slot) {
            // Only clears marks: a line settleChecks keeps stays as judgeLine set it.
            if (!checks[size_t(slot - first)])
                flags[*slot] &= quint8(~Checked);
        }
    }
}

// Starts with an empty Storage, so the accessors work before the first refresh.
ComparisonModel::ComparisonModel(QObject *parent)
    : ColumnListModel(kColumns, Qt::AscendingOrder, parent)
    , m_storage(std::make_unique<Storage>())
{
}

ComparisonModel::~ComparisonModel() = default;

QString ComparisonModel::caption(int column)
{
    return captionOf(kColumns, column);
}

int ComparisonModel::columnWidth(int column)
{
    return widthOf(kColumns, column);
}

qint64 ComparisonModel::currentDataVersion(QSqlDatabase db)
{
    QSqlQuery query(db);
    if (!query.exec(u"pragma data_version"_s) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

ComparisonModel::RefreshResult ComparisonModel::refresh(QSqlDatabase db,
                                                        const ComparisonCriteria &criteria,
                                                        const Progress &progress)
{
    // The old list goes at once, so every early return below leaves an empty list.
    clear();
    m_criteria = criteria;
    // Before any read of the list: a commit by another process from here on shows.
    m_dataVersion = currentDataVersion(db);
    // Each database failure clears again and reports the error text with DatabaseError.
    const auto failed = [this](const QString &text) {
        clear();
        return RefreshResult{RefreshStatus::DatabaseError, text};
    };
    QString error;

    // An empty list would read as "in sync".
    if (const QString reason =
            SimpleSkuMode::missingColumnsReason(db, criteria.account, criteria.mode);
        !reason.isEmpty())
        return {RefreshStatus::MissingColumns, reason};

    // A pairing index is ensured only when a paired table is named.
    const QString table = ComparisonQuery::pairedTable(criteria);
    if (!table.isEmpty() && !AssociationModes::ensurePairingIndex(db, table, criteria.mode, &error))
        return failed(error);

    if (ComparisonQuery::needsDuplicateCheck(criteria)) {
        QSqlQuery check(db);
        if (!ComparisonQuery::duplicateCount(criteria).run(check, &error))
            return failed(error);
        // Only the first row's count is read; more than kToleratedDuplicates stops the refresh
        // with its own status and message.
        if (check.next() && check.value(0).toInt() > ComparisonQuery::kToleratedDuplicates)
            return {RefreshStatus::TooManyDuplicates, tooManyDuplicatesMessage()};
    }

    // Sizes only the reservation and the progress total; it stays 0 when the count returns no row.
    int expected = 0;
    {
        QSqlQuery count(db);
        if (!ComparisonQuery::targetRowCount(criteria).run(count, &error))
            return failed(error);
        if (count.next())
            expected = count.value(0).toInt();
    }

    // The price list's codes group on its pairing index.
    if (criteria.uniqueOnly) {
        // Both the paired table and TB_Object get a key index, except an empty name or
        // TB_Source_Price.
        for (const QString &keyed : {table, QStringLiteral("TB_Object")}) {
            if (!keyed.isEmpty() && keyed != QLatin1String("TB_Source_Price") &&
                !AssociationModes::ensureKeyIndex(db, keyed, criteria.mode, &error))
                return failed(error);
        }
    }

    // The key tables and the query that reads them see the same data.
    if (!db.transaction())
        return failed(db.lastError().text());
    // Lines are read into a separate Storage, which replaces the model's only after the commit and
    // the parameter store succeed.
    auto storage = std::make_unique<Storage>();
    // uniqid -> the transformed quantity and price texts of each of its pairs, filled only when
    // multiple pairings are queried.
    QHash<qint64, QList<std::pair<QString, QString>>> multiple;
    // Every failing step returns false to one place, which rolls the transaction back.
    const bool read = [&] {
        if (criteria.uniqueOnly) {
            for (const ComparisonQuery::Statement &statement :
                 ComparisonQuery::uniqueValueFill(criteria)) {
                QSqlQuery fill(db);
                if (!statement.run(fill, &error))
                    return false;
            }
        }
        QSqlQuery query(db);
        // Forward-only, since the rows are read once.
        query.setForwardOnly(true);
        if (!ComparisonQuery::select(criteria).run(query, &error))
            return false;
        storage->reserve(expected);
        const Rules rules(criteria);
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        if (progress)
            progress(0, expected);
        int rows = 0;
        while (query.next()) {
            if (storage->appendRow(query, rules))
                ++rows;
            // The clock is checked only when the kept count is a multiple of 256, and progress is
            // reported at most every kProgressIntervalMs; the total is at least the kept count,
            // since expected can be lower.
            if (progress && (rows & 255) == 0 && sinceProgress.elapsed() >= kProgressIntervalMs) {
                progress(rows, std::max(rows, expected));
                sinceProgress.restart();
            }
        }
        // next() also ends on an error, so the error type is checked before the read counts as
        // complete.
        if (query.lastError().type() != QSqlError::NoError) {
            error = query.lastError().text();
            return false;
        }
        if (progress)
            progress(rows, std::max(rows, expected));
        // When anyDuplicateSourceKey yields no row, the pairings query is skipped and the read
        // succeeds.
        if (const auto pairings = ComparisonQuery::multiplePairings(criteria)) {
            QSqlQuery any(db);
            if (!ComparisonQuery::anyDuplicateSourceKey(criteria).run(any, &error))
                return false;
            if (!any.next())
                return true;
            QSqlQuery more(db);
            more.setForwardOnly(true);
            if (!pairings->run(more, &error))
                return false;
            QString why;
            while (more.next()) {
                // Column 0 is the uniqid, 1 the source quantity and 2 the source price. An
                // uncomputable value becomes "?" and a missing price stays empty, as judgePairings
                // expects; the reason left in `why` is not used.
                const auto quantity = transformedQuantity(rules, more.value(1).toString(), &why);
                QString price;
                if (!more.value(2).toString().isEmpty()) {
                    const auto money = transformedPrice(rules, more.value(2), &why);
                    price = money ? money->toText() : u"?"_s;
                }
                multiple[more.value(0).toLongLong()].append(
                    {quantity ? QString::number(*quantity) : u"?"_s, price});
            }
        }
        return true;
    }();
    // The rollback discards the transaction, and the partly filled storage is dropped with it.
    if (!read) {
        db.rollback();
        return failed(error);
    }
    if (!db.commit()) {
        error = db.lastError().text();
        db.rollback();
        return failed(error);
    }
    // Stored only after a successful commit, outside the transaction.
    if (!ComparisonParameters::storeUniqueOnly(db, criteria.uniqueOnly, &error))
        return failed(error);

    // Order matters: squeeze, then the uniqid index, which judgeMultiplePairings needs for
    // slotsOf.
    storage->squeeze();
    storage->indexUniqids();
    storage->judgeMultiplePairings(multiple);
    // The reset brackets the swap and resetOrder, so views never see the new storage with the old
    // order.
    beginResetModel();
    m_storage = std::move(storage);
    resetOrder(m_storage->size());
    endResetModel();
    return {};
}

void ComparisonModel::clear()
{
    beginResetModel();
    m_storage = std::make_unique<Storage>();
    resetOrder(0);
    endResetModel();
}

const ComparisonCriteria &ComparisonModel::criteria() const
{
    return m_criteria;
}

// Formats a slot's cell; the source columns show the unknown marker for an uncomputable value
// instead of the stored 0.
QString ComparisonModel::Storage::text(int slot, int column) const
{
    switch (column) {
    case Num:
        return QString::number(num[slot]);
    case SourceNum:
        if (holds[slot] & QuantityUnknown)
            return u"无法计算"_s;
        return QString::number(sourceNum[slot]);
    case Price:
        return Money::fromCents(priceCents[slot]).toText();
    case SourcePrice:
        if (holds[slot] & PriceUnknown)
            return u"无法计算"_s;
        return Money::fromCents(sourcePriceCents[slot]).toText();
    case Status:
        return statusText(flags[slot] & OnSale);
    // Empty when the source status was neither of the two values appendRow recognises.
    case SourceStatus:
        if (flags[slot] & SourceOnSale)
            return statusText(true);
        if (flags[slot] & SourceInStock)
            return statusText(false);
        return {};
    case Blank:
        return {};
    default:
        return texts.view(storedTextOf(column), slot).toString();
    }
}

QString ComparisonModel::cellText(int slot, int column) const
{
    return m_storage->text(slot, column);
}

QVariant ComparisonModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return text(row, index.column());
    case Qt::BackgroundRole:
        return ListOrder::rowColour(row);
    case Qt::ForegroundRole:
        return isRed(row) ? QVariant(QColor(Qt::red)) : QVariant();
    case Qt::ToolTipRole: {
        // Why a line is not sent, wherever the pointer rests on it.
        const QStringList why{quantityHold(row), priceHold(row)};
        // The pattern keeps only non-empty reasons, so a line held for one value shows one line of
        // text and an unheld line shows no tip.
        const QString text = why.filter(QRegularExpression(u"."_s)).join(u'\n');
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::CheckStateRole:
        // Only the account column carries the check box and the mark icon.
        if (index.column() == Account)
            return isChecked(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() == Account) {
            const int image = fenxiao(row);
            // Icons exist only for fenxiao 0 and 1; any other value, or a null icon, shows none.
            if (image >= 0 && image < 2 && !m_icons[image].isNull())
                return m_icons[image];
        }
        return {};
    case UniqidRole:
        return qlonglong(uniqid(row));
    case FenxiaoRole:
        return fenxiao(row);
    default:
        return {};
    }
}

bool ComparisonModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Refused while the lock callback reports locked; an accepted change goes through
    // setRowsChecked, which repaints the whole line.
    if (role != Qt::CheckStateRole || index.column() != Account ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        (m_checkLocked && m_checkLocked()))
        return false;
    setRowsChecked({index.row()}, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ComparisonModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The check box is offered only while not locked, as setData requires.
    if (index.column() == Account && !(m_checkLocked && m_checkLocked()))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

int ComparisonModel::slotCount() const
{
    return m_storage->size();
}

void ComparisonModel::sortSlots(int column, Qt::SortOrder order)
{
    // The account column compares as text only; the others pass the number check first.
    ListOrder::sortSlots(
        m_order, slotCount(), [this, column](int slot) { return m_storage->text(slot, column); },
        column != Account, order);
}

QString ComparisonModel::totalsText() const
{
    // Only the all-lines display counts differences; other displays show just the count.
    if (m_criteria.display != ComparisonDisplay::All)
        return shortTotalsText();
    const int n = rowCount();
    int differing = 0;
    // Counts displayed slots whose source quantity is unknown or differs from the target; e.g. 10
    // lines with 3 differing report 3 and 7.
    for (const int slot : m_order)
        differing += (m_storage->holds[slot] & QuantityUnknown) ||
                             m_storage->num[slot] != m_storage->sourceNum[slot]
                         ? 1
                         : 0;
    return u" 共 "_s + QString::number(n) + u" 项,其中有库存差异宝贝 "_s +
           QString::number(differing) + u" 项,"_s + u"无库存差异宝贝 "_s +
           QString::number(n - differing) + u" 项"_s;
}

QString ComparisonModel::shortTotalsText() const
{
    return u" 当前显示共 "_s + QString::number(rowCount()) + u" 项"_s;
}

QString ComparisonModel::updateLabelText(QSqlDatabase db)
{
    return u"目标店铺更新时间:"_s + ParameterStore(db).read(2);
}

QString ComparisonModel::account(int row) const
{
    return text(row, Account);
}

QString ComparisonModel::numIid(int row) const
{
    return text(row, NumIid);
}

QString ComparisonModel::skuId(int row) const
{
    return text(row, SkuId);
}

QString ComparisonModel::skuProperties(int row) const
{
    return text(row, SkuProperties);
}

// 0 for a row with no slot.
qint64 ComparisonModel::uniqid(int row) const
{
    const int slot = slotOf(row);
    return slot < 0 ? 0 : m_storage->uniqid[slot];
}

QString ComparisonModel::targetQuantity(int row) const
{
    return text(row, Num);
}

QString ComparisonModel::targetPrice(int row) const
{
    return text(row, Price);
}

QString ComparisonModel::sourceQuantity(int row) const
{
    return text(row, SourceNum);
}

QString ComparisonModel::sourcePrice(int row) const
{
    return text(row, SourcePrice);
}

QString ComparisonModel::targetStatus(int row) const
{
    return text(row, Status);
}

QString ComparisonModel::sourceStatus(int row) const
{
    return text(row, SourceStatus);
}

bool ComparisonModel::isChecked(int row) const
{
    const int slot = slotOf(row);
    return slot >= 0 && (m_storage->flags[slot] & Checked);
}

int ComparisonModel::fenxiao(int row) const
{
    const int slot = slotOf(row);
    return slot < 0 ? 0 : m_storage->fenxiao[slot];
}

bool ComparisonModel::isRed(int row) const
{
    const int slot = slotOf(row);
    if (slot < 0)
        return false;
    const Storage &s = *m_storage;
    return ComparisonLineRules::isRed(
        s.holds[slot], m_criteria.stockMode, m_criteria.display, s.flags[slot] & Checked,
        s.priceCents[slot] != s.sourcePriceCents[slot], s.num[slot] != s.sourceNum[slot]);
}

QString ComparisonModel::quantityHold(int row) const
{
    const int slot = slotOf(row);
    if (slot < 0)
        return {};
    const Storage &s = *m_storage;
    return quantityHoldText(s.holds[slot], s.quantityNotes.value(slot),
                            s.quantityConflicts.value(s.uniqid[slot]));
}

QString ComparisonModel::priceHold(int row) const
{
    const int slot = slotOf(row);
    if (slot < 0)
        return {};
    const Storage &s = *m_storage;
    return priceHoldText(s.holds[slot], s.priceNotes.value(slot),
                         s.priceConflicts.value(s.uniqid[slot]));
}

// Maps a uniqid to the sorted display rows of its slots, skipping slots not in the display order.
// The slot-to-row table is built on first use and reused while it is non-empty.
QList<int> ComparisonModel::rowsOfUniqid(qint64 key) const
{
    const auto [first, last] = m_storage->slotsOf(key);
    if (first == last)
        return {};
    if (m_rowOfSlot.empty()) {
        m_rowOfSlot.assign(m_storage->size(), -1);
        for (int row = 0; row < int(m_order.size()); ++row)
            m_rowOfSlot[m_order[row]] = row;
    }
    QList<int> rows;
    for (auto it = first; it != last; ++it) {
        if (const int row = m_rowOfSlot[*it]; row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Sends one dataChanged from the lowest to the highest row, covering any rows between them.
void ComparisonModel::emitRowsChanged(const QList<int> &rows, int firstColumn, int lastColumn)
{
    if (rows.isEmpty())
        return;
    const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    emit dataChanged(index(*low, firstColumn), index(*high, lastColumn));
}

void ComparisonModel::setTargetQuantity(qint64 key, const QString &quantity)
{
    const QList<int> rows = rowsOfUniqid(key);
    // Trimmed and parsed as int; text that cannot be read stores 0.
    for (const int row : rows)
        m_storage->num[m_order[row]] = Text::trimmed(quantity).toInt();
    emitRowsChanged(rows, 0, ColumnCount - 1);
}

void ComparisonModel::setTargetPrice(qint64 key, const QString &price)
{
    const QList<int> rows = rowsOfUniqid(key);
    // Parsed once as a database value for all rows of the key.
    const qint64 cents = Money::fromDatabase(price).cents();
    for (const int row : rows)
        m_storage->priceCents[m_order[row]] = cents;
    emitRowsChanged(rows, 0, ColumnCount - 1);
}

void ComparisonModel::setTargetOnSale(qint64 key, bool onSale)
{
    const QList<int> rows = rowsOfUniqid(key);
    for (const int row : rows) {
        quint8 &flag = m_storage->flags[m_order[row]];
        flag = onSale ? (flag | OnSale) : (flag & ~OnSale);
    }
    // Only the status column shows the on-sale flag.
    emitRowsChanged(rows, Status, Status);
}

void ComparisonModel::setChecked(qint64 key, bool checked)
{
    setRowsChecked(rowsOfUniqid(key), checked);
}

// Marks every displayed slot; slots outside m_order keep their mark.
void ComparisonModel::setAllChecked(bool checked)
{
    QList<int> rows;
    // The first and last rows suffice, since emitRowsChanged spans from the lowest to the highest.
    if (!m_order.empty())
        rows = {0, int(m_order.size()) - 1};
    for (const int slot : m_order) {
        quint8 &flag = m_storage->flags[slot];
        flag = checked ? (flag | Checked) : (flag & ~Checked);
    }
    emitRowsChanged(rows, 0, ColumnCount - 1);
}

void ComparisonModel::setRowsChecked(const QList<int> &rows, bool checked)
{
    QList<int> valid;
    for (const int row : rows) {
        // Rows without a slot are skipped and not reported as changed.
        const int slot = slotOf(row);
        if (slot < 0)
            continue;
        quint8 &flag = m_storage->flags[slot];
        flag = checked ? (flag | Checked) : (flag & ~Checked);
        valid.append(row);
    }
    // The red font follows the check mark in incremental mode: the whole line changes.
    emitRowsChanged(valid, 0, ColumnCount - 1);
}

QString ComparisonModel::noSelectionWarning()
{
    return u"请选择要删除的项"_s;
}

QString ComparisonModel::deleteQuestion(const QList<int> &rows) const
{
    // One row is named by its title and account; several are given as a count.
    if (rows.size() == 1)
        return u"是否要删除:"_s + text(rows.first(), Title) + u'.' + account(rows.first());
    return u"是否要删除选中的 "_s + QString::number(rows.size()) + u" 条记录"_s;
}

// Collects keys in a set, so several selected lines of one target row count once; an empty set
// succeeds without touching the database.
bool ComparisonModel::deleteRows(QSqlDatabase db, const QList<int> &rows, QString *error)
{
    QSet<qint64> keys;
    for (const int row : rows) {
        if (slotOf(row) >= 0)
            keys.insert(uniqid(row));
    }
    if (keys.isEmpty())
        return true;
    // The list changes only after the database deletion succeeded.
    if (!TargetRowDeletion::deleteRows(db, keys.values(), error))
        return false;

    // Every line of a deleted target row goes, not only the selected one: a line left behind
    // would let an upload address a row that no longer exists.
    QList<int> gone;
    for (int row = 0; row < int(m_order.size()); ++row) {
        if (keys.contains(m_storage->uniqid[m_order[row]]))
            gone.append(row);
    }
    removeDisplayRows(gone);
    return true;
}

QString ComparisonModel::clearQuestion()
{
    return u"是否要清空目标店铺所有已下载数据?"_s;
}

QString ComparisonModel::clearDoneMessage()
{
    return u"完成清空目标店铺所有已下载数据，请确认."_s;
}

// Deletes every tb_object row of the account through a bound parameter, then empties the list; on
// failure the list stays and the error text goes to `error` when given.
bool ComparisonModel::clearAccountRows(QSqlDatabase db, const QString &account, QString *error)
{
    QSqlQuery query(db);
    bool ok = query.prepare(u"delete from tb_object\nwhere userid=?"_s);
    if (ok) {
        query.addBindValue(account);
        ok = query.exec();
    }
    if (!ok) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    clear();
    return true;
}

QString ComparisonModel::modeChangeQuestion()
{
    return u"是否要更改\"关联值设定\"?\n\n(提示:关联值是作为同步的唯一识别标志,如源与目标不一致,将不能同步到数据)"_s;
}

QString ComparisonModel::tooManyDuplicatesMessage()
{
    return u"检查到目标店铺过多关联值不是唯一的，请维护或改变关联值设定,确保商品可以一一对应.\n\n"
           "(可通过“关联值自动检查工具”查看哪些关联值不唯一)"_s;
}

void ComparisonModel::setMarkIcons(const QIcon &ordinary, const QIcon &distribution)
{
    m_icons[0] = ordinary;
    m_icons[1] = distribution;
    // Repaints only the account column's decorations, and only when rows are shown.
    if (!m_order.empty())
        emit dataChanged(index(0, Account), index(int(m_order.size()) - 1, Account),
                         {Qt::DecorationRole});
}

qsizetype ComparisonModel::storedBytes() const
{
    // The storage estimate plus the display order's own bytes.
    return m_storage->bytes() + orderBytes();
}
