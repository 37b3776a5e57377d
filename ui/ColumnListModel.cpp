/*
 * Implements the shared table behaviour on top of `m_order`, which maps each display row to a
 * stored slot, while the derived model supplies the cell texts, the slot sort and the slot count.
 * Sorting and removal only reorder or shrink `m_order` and then call `orderChanged` so that
 * dependent state is refreshed. `sort` keeps persistent indexes on their slots across the reorder.
 * `removeDisplayRows` either signals one row removal per contiguous run or resets the model when
 * the runs are many.
 */
#include "ui/ColumnListModel.h"

#include <algorithm>
#include <numeric>

ColumnListModel::ColumnListModel(std::span<const Column> columns, Qt::SortOrder firstClick,
                                 QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(columns)
    , m_descendingNext(firstClick == Qt::DescendingOrder)
{
}

QString ColumnListModel::captionOf(std::span<const Column> columns, int column)
{
    // `headerData` passes any section through, so an out-of-range column gives an empty caption
    // rather than an out-of-bounds read.
    if (column < 0 || column >= int(columns.size()))
        return {};
    return QString::fromUtf8(columns[size_t(column)].caption);
}

int ColumnListModel::widthOf(std::span<const Column> columns, int column)
{
    if (column < 0 || column >= int(columns.size()))
        return -1;
    return columns[size_t(column)].width;
}

int ColumnListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

int ColumnListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ColumnListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return captionOf(m_columns, section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

int ColumnListModel::slotOf(int row) const
{
    return row >= 0 && row < int(m_order.size()) ? m_order[size_t(row)] : -1;
}

QString ColumnListModel::text(int row, int column) const
{
    if (row < 0 || row >= int(m_order.size()) || column < 0 || column >= int(m_columns.size()))
        return {};
    return cellText(m_order[size_t(row)], column);
}

QStringList ColumnListModel::rowTexts(int row) const
{
    QStringList texts;
    texts.reserve(qsizetype(m_columns.size()));
    for (int column = 0; column < int(m_columns.size()); ++column)
        texts.append(text(row, column));
    return texts;
}

void ColumnListModel::resetOrder(int count)
{
    // After the resize, `std::iota` fills the order with 0..count-1; for example, count 3 gives
    // {0,1,2}. `shrink_to_fit` keeps `orderBytes` close to the real row count after a smaller
    // reset.
    m_order.resize(size_t(count));
    m_order.shrink_to_fit();
    std::iota(m_order.begin(), m_order.end(), 0);
    orderChanged();
}

void ColumnListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index's slot is recorded before the reorder, because the slot stays the same
    // while its row number changes.
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> persistentSlots;
    persistentSlots.reserve(size_t(persistent.size()));
    for (const QModelIndex &index : persistent)
        persistentSlots.push_back(m_order[size_t(index.row())]);

    sortSlots(column, order);
    orderChanged();

    // This is sized by `slotCount` rather than the row count, because removed rows leave slots
    // that are no longer displayed; those slots stay -1.
    std::vector<int> rowOfSlot(size_t(slotCount()), -1);
    for (int row = 0; row < int(m_order.size()); ++row)
        rowOfSlot[size_t(m_order[size_t(row)])] = row;
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i)
        moved.append(index(rowOfSlot[size_t(persistentSlots[size_t(i)])], persistent[i].column()));
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

Qt::SortOrder ColumnListModel::sortByClick(int column)
{
    const Qt::SortOrder order = m_descendingNext ? Qt::DescendingOrder : Qt::AscendingOrder;
    sort(column, order);
    // The flag flips after every click, whichever column was clicked.
    m_descendingNext = !m_descendingNext;
    return order;
}

void ColumnListModel::removeDisplayRows(QList<int> rows)
{
    const int count = int(m_order.size());
    // The rows are filtered to the valid range, sorted descending and deduplicated; for example,
    // {5,3,4,9,5,12} with 10 rows becomes {9,5,4,3}.
    rows.removeIf([count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty())
        return;

    // Contiguous runs, from the bottom up so that earlier runs keep their row numbers.
    QList<std::pair<int, int>> runs;
    // Each descending row either extends the last run downward or starts a new run; for example,
    // {9,5,4,3} gives the runs (9,9) and (3,5).
    for (const int row : rows) {
        if (!runs.isEmpty() && runs.last().first == row + 1)
            runs.last().first = row;
        else
            runs.append({row, row});
    }
    // Beyond 64 runs, one model reset replaces many separate begin/endRemoveRows pairs.
    if (runs.size() > 64) {
        // Many scattered rows: one pass over the order beats one move per run.
        beginResetModel();
        std::vector<bool> gone(size_t(count), false);
        for (const int row : rows)
            gone[size_t(row)] = true;
        std::vector<int> kept;
        // The rows are deduplicated and in range, so this reserve size is never negative.
        kept.reserve(size_t(count - rows.size()));
        for (int row = 0; row < count; ++row) {
            if (!gone[size_t(row)])
                kept.push_back(m_order[size_t(row)]);
        }
        m_order = std::move(kept);
        orderChanged();
        endResetModel();
        return;
    }
    // The runs come from the bottom up, so erasing one run never shifts the rows of the runs still
    // to come.
    for (const auto &[first, last] : runs) {
        beginRemoveRows({}, first, last);
        m_order.erase(m_order.begin() + first, m_order.begin() + last + 1);
        orderChanged();
        endRemoveRows();
    }
    // The last run has the smallest first row, and every row from there down has a new row number
    // and so a new background.
    const int top = runs.last().first;
    if (top < int(m_order.size()))
        emit dataChanged(index(top, 0), index(int(m_order.size()) - 1, columnCount() - 1),
                         {Qt::BackgroundRole});
}
