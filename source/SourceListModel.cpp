/*
 * Holds the source list as column arrays: pooled texts for the text columns, and number and flag
 * vectors, all indexed by a storage slot. Display rows map to slots through m_order, so sorting
 * and row removal reorder indexes and never move stored data. load() fills a new Storage off to
 * the side and swaps it in inside a model reset only on success, so a failed load keeps the old
 * rows. Cells are built on request from the slot's arrays, and the computed columns are formatted
 * from numbers and flags.
 */
#include "source/SourceListModel.h"

#include "ui/ListOrder.h"
#include "ui/PooledTextColumns.h"
#include "store/Money.h"
#include "store/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QColor>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// One caption and width per list column, read through captionOf() and widthOf() by column number.
const ColumnListModel::Column kColumns[SourceListModel::ColumnCount] = {
    {"宝贝名称", 340},   {"主商家编码", 90},
    {"颜色", 120},       {"SKU(尺码)", 130},
    {"数量", 40},        {"价格", -1},
    {"SKU商家编码", 90}, {"商品数字ID", 80},
    {"SKUID", 1},        {"状态", 55},
    {"卖家昵称", -1},    {"SKU属性值", 0},
    {"货号", -1},        {"", 0},
};

// The list columns kept as texts, and the query column each is read from.
enum StoredText {
    TTitle,
    TOuterId,
    TColor,
    TSku,
    TOuterIdSku,
    TNumIid,
    TSkuId,
    TNick,
    TSkuProperties,
    TOldCode,
    StoredTextCount
};

// Must follow StoredText's order. Example: TNumIid, index 5, reads SourceListQuery::NumIid.
const int kQueryColumnOf[StoredTextCount] = {
    SourceListQuery::Title,   SourceListQuery::OuterId,    SourceListQuery::Color,
    SourceListQuery::Sku,     SourceListQuery::OuterIdSku, SourceListQuery::NumIid,
    SourceListQuery::SkuId,   SourceListQuery::Nick,       SourceListQuery::SkuProperties,
    SourceListQuery::OldCode,
};

// List column -> stored text, or -1 for the columns computed from numbers and flags.
int storedTextOf(int column)
{
    // Num, Price, Status and Blank fall to -1; cellText() builds them from the number and flag
    // arrays.
    switch (column) {
    case SourceListModel::Title:
        return TTitle;
    case SourceListModel::OuterId:
        return TOuterId;
    case SourceListModel::Color:
        return TColor;
    case SourceListModel::Sku:
        return TSku;
    case SourceListModel::OuterIdSku:
        return TOuterIdSku;
    case SourceListModel::NumIid:
        return TNumIid;
    case SourceListModel::SkuId:
        return TSkuId;
    case SourceListModel::Nick:
        return TNick;
    case SourceListModel::SkuProperties:
        return TSkuProperties;
    case SourceListModel::OldCode:
        return TOldCode;
    default:
        return -1;
    }
}

// Bits packed into one byte per row. Example: a checked, on-sale row stores 1|4 = 5.
enum Flag : quint8 { Checked = 1, Fenxiao = 2, OnSale = 4 };

} // namespace

// Parallel arrays in which index i of each belongs to the same row; the row count is taken from
// uniqid.
struct SourceListModel::Storage
{
    PooledTextColumns<StoredTextCount> texts;
    std::vector<qint64> uniqid;
    std::vector<qint32> num;
    std::vector<qint64> priceCents;
    std::vector<quint8> flags;

    int size() const { return int(uniqid.size()); }

    void reserve(int rows)
    {
        texts.reserve(rows);
        uniqid.reserve(rows);
        num.reserve(rows);
        priceCents.reserve(rows);
        flags.reserve(rows);
    }

    // Any nonzero Check sets Checked, but only IsFenxiao equal to 1 sets Fenxiao. The status must
    // be exactly "onsale" after trimming.
    void append(const QSqlQuery &query)
    {
        for (int i = 0; i < StoredTextCount; ++i)
            texts.append(i, query.value(kQueryColumnOf[i]).toString());
        uniqid.push_back(query.value(SourceListQuery::Uniqid).toLongLong());
        num.push_back(query.value(SourceListQuery::Num).toInt());
        priceCents.push_back(Money::fromDatabase(query.value(SourceListQuery::Price)).cents());
        quint8 flag = 0;
        if (query.value(SourceListQuery::Check).toInt() != 0)
            flag |= Checked;
        if (query.value(SourceListQuery::IsFenxiao).toInt() == 1)
            flag |= Fenxiao;
        if (Text::trimmed(query.value(SourceListQuery::ApproveStatus).toString()) == u"onsale")
            flag |= OnSale;
        flags.push_back(flag);
    }

    // Releases the spare capacity left when the reserved count did not match the rows read.
    void squeeze()
    {
        texts.squeeze();
        uniqid.shrink_to_fit();
        num.shrink_to_fit();
        priceCents.shrink_to_fit();
        flags.shrink_to_fit();
    }

    // Counts capacity, not size, so reserved but unused space is included.
    qsizetype bytes() const
    {
        qsizetype total = texts.bytes();
        total += qsizetype(uniqid.capacity() * sizeof(qint64));
        total += qsizetype(num.capacity() * sizeof(qint32));
        total += qsizetype(priceCents.capacity() * sizeof(qint64));
        total += qsizetype(flags.capacity());
        return total;
    }
};

SourceListModel::SourceListModel(QObject *parent)
    : ColumnListModel(kColumns, Qt::DescendingOrder, parent)
    , m_storage(std::make_unique<Storage>())
{
}

SourceListModel::~SourceListModel() = default;

QString SourceListModel::caption(int column)
{
    return captionOf(kColumns, column);
}

int SourceListModel::columnWidth(int column)
{
    return widthOf(kColumns, column);
}

// The count query is used only to reserve space and scale progress. A count with no row leaves
// expected at 0, and no space is reserved.
bool SourceListModel::load(QSqlDatabase db, const SourceListQuery::Criteria &criteria,
                           QString *error, const Progress &progress)
{
    int expected = 0;
    {
        QSqlQuery count(db);
        if (!SourceListQuery::count(criteria).run(count, error))
            return false;
        if (count.next())
            expected = count.value(0).toInt();
    }

    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!SourceListQuery::select(criteria).run(query, error))
        return false;
    auto storage = std::make_unique<Storage>();
    storage->reserve(expected);
    int rows = 0;
    while (query.next()) {
        storage->append(query);
        ++rows;
        // Reports every 1024 rows. The total is never below the rows done: with 1000 expected, the
        // first report is (1024, 1024).
        if (progress && rows % 1024 == 0)
            progress(rows, std::max(rows, expected));
    }
    // next() returns false both at the end and on an error; this check tells them apart, and on
    // error the model keeps its old rows.
    if (query.lastError().type() != QSqlError::NoError) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    storage->squeeze();
    if (progress)
        progress(rows, std::max(rows, expected));

    // The swap happens inside the reset, so views never see the new storage paired with the old
    // order.
    beginResetModel();
    m_storage = std::move(storage);
    resetOrder(rows);
    endResetModel();
    return true;
}

void SourceListModel::clear()
{
    beginResetModel();
    m_storage = std::make_unique<Storage>();
    resetOrder(0);
    endResetModel();
}

// Columns with no stored text give an empty view.
QStringView SourceListModel::cellView(int slot, int column) const
{
    const int stored = storedTextOf(column);
    if (stored < 0)
        return {};
    return m_storage->texts.view(stored, slot);
}

QString SourceListModel::cellText(int slot, int column) const
{
    switch (column) {
    case Num:
        return QString::number(m_storage->num[slot]);
    case Price:
        return Money::fromCents(m_storage->priceCents[slot]).toText();
    case Status:
        return (m_storage->flags[slot] & OnSale) ? u"销售中"_s : u"已下架"_s;
    case Blank:
        return {};
    default:
        return cellView(slot, column).toString();
    }
}

// The row is mapped to its slot for cell data. The background colour uses the display row, so
// striping follows the shown order. Check state and icon apply only to the Title column. A null
// icon gives no decoration.
QVariant SourceListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int slot = m_order[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(slot, index.column());
    case Qt::BackgroundRole:
        return ListOrder::rowColour(index.row());
    case Qt::CheckStateRole:
        if (index.column() == Title)
            return (m_storage->flags[slot] & Checked) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() == Title) {
            const QIcon &icon = m_icons[(m_storage->flags[slot] & Fenxiao) ? 1 : 0];
            if (!icon.isNull())
                return icon;
        }
        return {};
    case UniqidRole:
        return qlonglong(m_storage->uniqid[slot]);
    case FenxiaoRole:
        return (m_storage->flags[slot] & Fenxiao) ? 1 : 0;
    default:
        return {};
    }
}

// ItemIsUserCheckable is not set, so the view shows the check state but does not let the user
// toggle it.
Qt::ItemFlags SourceListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int SourceListModel::slotCount() const
{
    return m_storage->size();
}

void SourceListModel::sortSlots(int column, Qt::SortOrder order)
{
    // Sorts the slot order by each slot's cell text in the column; the stored arrays stay in load
    // order.
    ListOrder::sortSlots(
        m_order, slotCount(), [this, column](int slot) { return cellText(slot, column); }, true,
        order);
}

// Out-of-range rows give 0 rather than an index error.
qint64 SourceListModel::uniqid(int row) const
{
    if (row < 0 || row >= int(m_order.size()))
        return 0;
    return m_storage->uniqid[m_order[row]];
}

bool SourceListModel::isChecked(int row) const
{
    if (row < 0 || row >= int(m_order.size()))
        return false;
    return m_storage->flags[m_order[row]] & Checked;
}

int SourceListModel::fenxiao(int row) const
{
    if (row < 0 || row >= int(m_order.size()))
        return 0;
    return (m_storage->flags[m_order[row]] & Fenxiao) ? 1 : 0;
}

void SourceListModel::removeListRows(QList<int> rows)
{
    removeDisplayRows(std::move(rows));
}

// Index 1 is used for rows with the Fenxiao flag. Only the Title column of every row is signalled
// as changed.
void SourceListModel::setMarkIcons(const QIcon &ordinary, const QIcon &distribution)
{
    m_icons[0] = ordinary;
    m_icons[1] = distribution;
    if (!m_order.empty())
        emit dataChanged(index(0, Title), index(int(m_order.size()) - 1, Title),
                         {Qt::DecorationRole});
}

qsizetype SourceListModel::storedBytes() const
{
    // The storage bytes plus the order's own bytes.
    return m_storage->bytes() + orderBytes();
}
