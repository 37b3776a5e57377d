#include "target/ComparisonModel.h"

#include "source/ListOrder.h"
#include "source/PooledTextColumns.h"
#include "store/Money.h"
#include "store/ParameterStore.h"
#include "store/TextHelpers.h"
#include "target/AssociationModes.h"
#include "target/ComparisonQuery.h"
#include "target/SimpleSkuMode.h"

#include <algorithm>
#include <numeric>

#include <QColor>
#include <QElapsedTimer>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

struct ColumnInfo
{
    const char *caption;
    int width;
};

const ColumnInfo kColumns[ComparisonModel::ColumnCount] = {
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

const int kQueryColumnOf[StoredTextCount] = {
    ComparisonQuery::UserId,  ComparisonQuery::Title, ComparisonQuery::OuterId,
    ComparisonQuery::Color,   ComparisonQuery::Sku,   ComparisonQuery::OuterIdSku,
    ComparisonQuery::NumIid,  ComparisonQuery::SkuId, ComparisonQuery::SkuProperties,
    ComparisonQuery::OldCode,
};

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

enum Flag : quint8 { Checked = 1, OnSale = 2, SourceOnSale = 4, SourceInStock = 8 };

// The progress callback runs at most this often while lines are read.
constexpr qint64 kProgressIntervalMs = 200;

// What decides, row by row, the cells and whether a row is listed.
struct RowRules
{
    explicit RowRules(const ComparisonCriteria &criteria)
        : criteria(criteria)
        , formulasApply(!criteria.usesCustomList())
        , filterAfterFormula(ComparisonQuery::filtersQuantityAfterFormula(criteria))
    {
    }

    const ComparisonCriteria &criteria;
    bool formulasApply;
    bool filterAfterFormula;
};

QString statusText(bool onSale)
{
    return onSale ? u"销售中"_s : u"已下架"_s;
}

} // namespace

struct ComparisonModel::Storage
{
    PooledTextColumns<StoredTextCount> texts;
    std::vector<qint64> uniqid;
    std::vector<qint32> num;
    std::vector<qint64> priceCents;
    std::vector<qint32> sourceNum;
    std::vector<qint64> sourcePriceCents;
    std::vector<quint8> flags;
    std::vector<qint32> fenxiao;
    // Slots ordered by uniqid, for the uploads' write-back.
    std::vector<int> slotsByUniqid;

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
    }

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
    }

    void indexUniqids()
    {
        slotsByUniqid.resize(uniqid.size());
        std::iota(slotsByUniqid.begin(), slotsByUniqid.end(), 0);
        std::stable_sort(slotsByUniqid.begin(), slotsByUniqid.end(),
                         [this](int a, int b) { return uniqid[a] < uniqid[b]; });
    }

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
    bool appendRow(const QSqlQuery &query, const RowRules &rules);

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
        total += qsizetype(slotsByUniqid.capacity() * sizeof(int));
        return total;
    }
};

// Reads one result row; false when the row rules leave it out.
bool ComparisonModel::Storage::appendRow(const QSqlQuery &query, const RowRules &rules)
{
    const ComparisonCriteria &criteria = rules.criteria;
    const qint32 targetNum = query.value(ComparisonQuery::Num).toInt();
    QString sourceQuantity = query.value(ComparisonQuery::SourceNum).toString();
    QString sourcePrice = Money::fromDatabase(query.value(ComparisonQuery::SourcePrice)).toText();
    // With a custom list its values are shown unchanged.
    if (rules.formulasApply) {
        sourceQuantity = Formulas::applyQuantity(criteria.formulas.quantity, sourceQuantity);
        sourcePrice = Formulas::applyPrice(criteria.formulas.price, sourcePrice);
    }
    const qint32 sourceNumber = sourceQuantity.toInt();
    const Money sourceMoney = Money::fromDatabase(sourcePrice);
    const bool quantityDiffers = sourceNumber != targetNum;

    if (criteria.display == ComparisonDisplay::QuantityDiffers && sourceNumber == 0 &&
        targetNum == 0)
        return false;
    // The quantity filters compare the transformed quantity here rather than with SQL's own
    // rounding (half away from zero, no clamp at 0), so the rows shown and their cells agree.
    if (rules.filterAfterFormula &&
        quantityDiffers != (criteria.display == ComparisonDisplay::QuantityDiffers))
        return false;

    const Money price = Money::fromDatabase(query.value(ComparisonQuery::Price));
    bool checked = false;
    if (criteria.stockMode == StockMode::Incremental)
        checked = query.value(ComparisonQuery::Check).toInt() != 0;
    else if (criteria.display == ComparisonDisplay::PriceList)
        checked = sourceMoney != price;
    else
        checked = quantityDiffers;

    for (int i = 0; i < StoredTextCount; ++i)
        texts.append(i, query.value(kQueryColumnOf[i]).toString());
    uniqid.push_back(query.value(ComparisonQuery::Uniqid).toLongLong());
    num.push_back(targetNum);
    priceCents.push_back(price.cents());
    sourceNum.push_back(sourceNumber);
    sourcePriceCents.push_back(sourceMoney.cents());
    quint8 flag = checked ? Checked : 0;
    if (Text::trimmed(query.value(ComparisonQuery::ApproveStatus).toString()) == u"onsale")
        flag |= OnSale;
    const QString sourceStatus = query.value(ComparisonQuery::SourceApproveStatus).toString();
    if (sourceStatus == u"onsale")
        flag |= SourceOnSale;
    else if (sourceStatus == u"instock")
        flag |= SourceInStock;
    flags.push_back(flag);
    fenxiao.push_back(query.value(ComparisonQuery::IsFenxiao).toInt());
    return true;
}

ComparisonModel::ComparisonModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_storage(std::make_unique<Storage>())
{
}

ComparisonModel::~ComparisonModel() = default;

QString ComparisonModel::caption(int column)
{
    if (column < 0 || column >= ColumnCount)
        return {};
    return QString::fromUtf8(kColumns[column].caption);
}

int ComparisonModel::columnWidth(int column)
{
    if (column < 0 || column >= ColumnCount)
        return -1;
    return kColumns[column].width;
}

ComparisonModel::RefreshResult ComparisonModel::refresh(QSqlDatabase db,
                                                        const ComparisonCriteria &criteria,
                                                        const Progress &progress)
{
    clear();
    m_criteria = criteria;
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

    const QString table = ComparisonQuery::pairedTable(criteria);
    if (!table.isEmpty() && !AssociationModes::ensurePairingIndex(db, table, criteria.mode, &error))
        return failed(error);

    if (ComparisonQuery::needsDuplicateCheck(criteria)) {
        QSqlQuery check(db);
        if (!ComparisonQuery::duplicateCount(criteria).run(check, &error))
            return failed(error);
        if (check.next() && check.value(0).toInt() > ComparisonQuery::kToleratedDuplicates)
            return {RefreshStatus::TooManyDuplicates, tooManyDuplicatesMessage()};
    }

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
        for (const QString &keyed : {table, QStringLiteral("TB_Object")}) {
            if (!keyed.isEmpty() && keyed != QLatin1String("TB_Source_Price") &&
                !AssociationModes::ensureKeyIndex(db, keyed, criteria.mode, &error))
                return failed(error);
        }
    }

    // The key tables and the query that reads them see the same data.
    if (!db.transaction())
        return failed(db.lastError().text());
    auto storage = std::make_unique<Storage>();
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
        query.setForwardOnly(true);
        if (!ComparisonQuery::select(criteria).run(query, &error))
            return false;
        storage->reserve(expected);
        const RowRules rules(criteria);
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        if (progress)
            progress(0, expected);
        int rows = 0;
        while (query.next()) {
            if (storage->appendRow(query, rules))
                ++rows;
            if (progress && (rows & 255) == 0 && sinceProgress.elapsed() >= kProgressIntervalMs) {
                progress(rows, std::max(rows, expected));
                sinceProgress.restart();
            }
        }
        if (query.lastError().type() != QSqlError::NoError) {
            error = query.lastError().text();
            return false;
        }
        if (progress)
            progress(rows, std::max(rows, expected));
        return true;
    }();
    if (!read) {
        db.rollback();
        return failed(error);
    }
    if (!db.commit()) {
        error = db.lastError().text();
        db.rollback();
        return failed(error);
    }
    if (!ComparisonParameters::storeUniqueOnly(db, criteria.uniqueOnly, &error))
        return failed(error);

    storage->squeeze();
    storage->indexUniqids();
    beginResetModel();
    m_storage = std::move(storage);
    m_order.resize(m_storage->size());
    m_order.shrink_to_fit();
    std::iota(m_order.begin(), m_order.end(), 0);
    m_rowOfSlot.clear();
    endResetModel();
    return {};
}

void ComparisonModel::clear()
{
    beginResetModel();
    m_storage = std::make_unique<Storage>();
    m_order.clear();
    m_order.shrink_to_fit();
    m_rowOfSlot.clear();
    endResetModel();
}

const ComparisonCriteria &ComparisonModel::criteria() const
{
    return m_criteria;
}

int ComparisonModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

int ComparisonModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ComparisonModel::Storage::text(int slot, int column) const
{
    switch (column) {
    case Num:
        return QString::number(num[slot]);
    case SourceNum:
        return QString::number(sourceNum[slot]);
    case Price:
        return Money::fromCents(priceCents[slot]).toText();
    case SourcePrice:
        return Money::fromCents(sourcePriceCents[slot]).toText();
    case Status:
        return statusText(flags[slot] & OnSale);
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

QString ComparisonModel::text(int row, int column) const
{
    if (row < 0 || row >= int(m_order.size()) || column < 0 || column >= ColumnCount)
        return {};
    return m_storage->text(m_order[row], column);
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
    case Qt::CheckStateRole:
        if (index.column() == Account)
            return isChecked(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() == Account) {
            const int image = fenxiao(row);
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
    if (role != Qt::CheckStateRole || index.column() != Account ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    setRowsChecked({index.row()}, value.toInt() == Qt::Checked);
    return true;
}

QVariant ComparisonModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return caption(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ComparisonModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == Account)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void ComparisonModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> persistentSlots;
    persistentSlots.reserve(persistent.size());
    for (const QModelIndex &index : persistent)
        persistentSlots.push_back(m_order[index.row()]);

    const int slotCount = m_storage->size();
    // The account column compares as text only; the others pass the number check first.
    ListOrder::sortSlots(
        m_order, slotCount, [this, column](int slot) { return m_storage->text(slot, column); },
        column != Account, order);
    m_rowOfSlot.clear();

    std::vector<int> rowOfSlot(slotCount, -1);
    for (int row = 0; row < int(m_order.size()); ++row)
        rowOfSlot[m_order[row]] = row;
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i)
        moved.append(index(rowOfSlot[persistentSlots[i]], persistent[i].column()));
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

Qt::SortOrder ComparisonModel::sortByClick(int column)
{
    const Qt::SortOrder order = m_descendingNext ? Qt::DescendingOrder : Qt::AscendingOrder;
    sort(column, order);
    m_descendingNext = !m_descendingNext;
    return order;
}

QString ComparisonModel::totalsText() const
{
    if (m_criteria.display != ComparisonDisplay::All)
        return shortTotalsText();
    const int n = rowCount();
    int differing = 0;
    for (const int slot : m_order)
        differing += m_storage->num[slot] != m_storage->sourceNum[slot] ? 1 : 0;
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

QStringList ComparisonModel::rowTexts(int row) const
{
    QStringList texts;
    texts.reserve(ColumnCount);
    for (int column = 0; column < ColumnCount; ++column)
        texts.append(text(row, column));
    return texts;
}

int ComparisonModel::slotOf(int row) const
{
    return row >= 0 && row < int(m_order.size()) ? m_order[row] : -1;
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
    if (m_criteria.stockMode == StockMode::Incremental)
        return s.flags[slot] & Checked;
    if (m_criteria.display == ComparisonDisplay::PriceList)
        return s.priceCents[slot] != s.sourcePriceCents[slot];
    return s.num[slot] != s.sourceNum[slot];
}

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
    for (const int row : rows)
        m_storage->num[m_order[row]] = Text::trimmed(quantity).toInt();
    emitRowsChanged(rows, 0, ColumnCount - 1);
}

void ComparisonModel::setTargetPrice(qint64 key, const QString &price)
{
    const QList<int> rows = rowsOfUniqid(key);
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
    emitRowsChanged(rows, Status, Status);
}

void ComparisonModel::setChecked(qint64 key, bool checked)
{
    setRowsChecked(rowsOfUniqid(key), checked);
}

void ComparisonModel::setAllChecked(bool checked)
{
    QList<int> rows;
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
    if (rows.size() == 1)
        return u"是否要删除:"_s + text(rows.first(), Title) + u'.' + account(rows.first());
    return u"是否要删除选中的 "_s + QString::number(rows.size()) + u" 条记录"_s;
}

bool ComparisonModel::deleteRows(QSqlDatabase db, const QList<int> &rows, QString *error)
{
    QSet<qint64> keys;
    for (const int row : rows) {
        if (slotOf(row) >= 0)
            keys.insert(uniqid(row));
    }
    if (keys.isEmpty())
        return true;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    bool ok = query.prepare(u"Delete From TB_Object where Uniqid=?"_s);
    for (auto it = keys.cbegin(); ok && it != keys.cend(); ++it) {
        query.addBindValue(*it);
        ok = query.exec();
    }
    QString failure = ok ? QString() : query.lastError().text();
    if (ok && !db.commit()) {
        ok = false;
        failure = db.lastError().text();
    }
    if (!ok) {
        db.rollback();
        if (error)
            *error = failure;
        return false;
    }

    // Every line of a deleted target row goes, not only the selected one: a line left behind
    // would let an upload address a row that no longer exists.
    const int count = int(m_order.size());
    std::vector<int> kept;
    kept.reserve(count);
    QList<std::pair<int, int>> runs; // removed rows, first and last, top down
    for (int row = 0; row < count; ++row) {
        if (!keys.contains(m_storage->uniqid[m_order[row]])) {
            kept.push_back(m_order[row]);
        } else if (!runs.isEmpty() && runs.last().second == row - 1) {
            runs.last().second = row;
        } else {
            runs.append({row, row});
        }
    }
    if (runs.size() > 64) {
        // Many scattered rows: one reset beats one move per run.
        beginResetModel();
        m_order = std::move(kept);
        m_rowOfSlot.clear();
        endResetModel();
    } else {
        for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
            beginRemoveRows({}, it->first, it->second);
            m_order.erase(m_order.begin() + it->first, m_order.begin() + it->second + 1);
            m_rowOfSlot.clear();
            endRemoveRows();
        }
        // Row colours follow the row number, so the rows below the removal change colour.
        const int top = runs.first().first;
        if (top < int(m_order.size()))
            emit dataChanged(index(top, 0), index(int(m_order.size()) - 1, ColumnCount - 1),
                             {Qt::BackgroundRole});
    }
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
    if (!m_order.empty())
        emit dataChanged(index(0, Account), index(int(m_order.size()) - 1, Account),
                         {Qt::DecorationRole});
}

qsizetype ComparisonModel::storedBytes() const
{
    return m_storage->bytes() + qsizetype(m_order.capacity() * sizeof(int));
}
