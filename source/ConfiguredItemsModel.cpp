/*
 * Holds a snapshot of configured items as display rows for the window's tree view: setItems()
 * copies and formats every cell once, after which the view reads only those strings. Check marks
 * are kept in the rows and change through setData(), setChecked() or setAllChecked(); checkMarks()
 * returns them, in row order, for saving. sortToggled() reorders rows in place and remaps
 * persistent indices by item key, alternating direction between calls.
 */
#include "source/ConfiguredItemsModel.h"

#include "ui/ListOrder.h"
#include "store/TextHelpers.h"

#include <QColor>
#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

ConfiguredItemsModel::ConfiguredItemsModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString ConfiguredItemsModel::columnCaption(int column)
{
    switch (column) {
    case MainCode:
        return u"主商家编码"_s;
    case NumIid:
        return u"宝贝数字ID"_s;
    case Title:
        return u"宝贝名称"_s;
    case DetailUrl:
        return u"宝贝链接地址(URL)"_s;
    case Status:
        return u"宝贝状态"_s;
    case Nick:
        return u"卖家昵称"_s;
    default:
        return {};
    }
}

int ConfiguredItemsModel::columnWidth(int column)
{
    // Default widths in column order, MainCode through Nick; any other column gives 0.
    static const int widths[ColumnCount] = {100, 100, 200, 344, 80, 120};
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

QString ConfiguredItemsModel::statusText(const QString &approveStatus)
{
    const QString status = Text::trimmed(approveStatus);
    // The status is trimmed before comparing, so " onsale " maps too; any other text, empty
    // included, is shown trimmed as it is.
    if (status == u"onsale"_s)
        return u"销售中"_s;
    if (status == u"instock"_s)
        return u"已下架"_s;
    return status;
}

void ConfiguredItemsModel::setSide(int side)
{
    if (m_side == side)
        return;
    m_side = side;
    // Only the background depends on the side, so only that role is reported, for every cell.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::BackgroundRole});
}

void ConfiguredItemsModel::setItems(const QList<ConfiguredItem> &items)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(items.size());
    for (const ConfiguredItem &item : items) {
        Row row;
        row.uniqid = item.uniqid;
        row.checked = item.checked;
        // Cells are formatted once here; a change in the database shows only after another
        // setItems().
        row.cells[MainCode] = item.mainCode();
        row.cells[NumIid] = Text::trimmed(item.numIid);
        row.cells[Title] = Text::trimmed(item.title);
        row.cells[DetailUrl] = Text::trimmed(item.detailUrl);
        row.cells[Status] = statusText(item.approveStatus);
        row.cells[Nick] = Text::trimmed(item.nick);
        m_rows.append(std::move(row));
    }
    endResetModel();
}

void ConfiguredItemsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

qint64 ConfiguredItemsModel::uniqid(int row) const
{
    // An out-of-range row gives key 0.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).uniqid : 0;
}

QString ConfiguredItemsModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return {};
    return m_rows.at(row).cells[column];
}

bool ConfiguredItemsModel::isChecked(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).checked;
}

void ConfiguredItemsModel::setChecked(const QList<int> &rows, bool checked)
{
    for (int row : rows) {
        // Out-of-range rows and rows already in the wanted state are skipped without a signal;
        // each changed row sends its own signal for the first column.
        if (row < 0 || row >= m_rows.size() || m_rows.at(row).checked == checked)
            continue;
        m_rows[row].checked = checked;
        emit dataChanged(index(row, MainCode), index(row, MainCode), {Qt::CheckStateRole});
    }
}

void ConfiguredItemsModel::setAllChecked(bool checked)
{
    if (m_rows.isEmpty())
        return;
    for (Row &row : m_rows)
        row.checked = checked;
    // One signal covers the whole first column, even when no mark changed.
    emit dataChanged(index(0, MainCode), index(rowCount() - 1, MainCode), {Qt::CheckStateRole});
}

void ConfiguredItemsModel::setMainCode(int row, const QString &code)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Only the shown cell changes; nothing is written to the database here.
    m_rows[row].cells[MainCode] = code;
    emit dataChanged(index(row, MainCode), index(row, MainCode), {Qt::DisplayRole});
}

QList<QPair<qint64, bool>> ConfiguredItemsModel::checkMarks() const
{
    QList<QPair<qint64, bool>> marks;
    marks.reserve(m_rows.size());
    for (const Row &row : m_rows)
        marks.append({row.uniqid, row.checked});
    return marks;
}

void ConfiguredItemsModel::sortToggled(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // The direction is read before it is flipped: the first call sorts descending, the second
    // ascending, whichever columns they use.
    const bool descending = m_nextOrder == Qt::DescendingOrder;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indices such as the selection are recorded by item key before the rows move and
    // mapped to each key's new row afterwards, which relies on keys being unique.
    const QModelIndexList before = persistentIndexList();
    QList<qint64> keys;
    keys.reserve(before.size());
    for (const QModelIndex &index : before)
        keys.append(m_rows.at(index.row()).uniqid);

    // A stable sort keeps rows whose texts compare equal, ignoring letter case, in their previous
    // order, so an earlier sort still orders the ties.
    std::stable_sort(
        m_rows.begin(), m_rows.end(), [column, descending](const Row &a, const Row &b) {
            const int order = a.cells[column].compare(b.cells[column], Qt::CaseInsensitive);
            return descending ? order > 0 : order < 0;
        });

    QHash<qint64, int> rowOf;
    rowOf.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        rowOf.insert(m_rows.at(i).uniqid, i);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOf.value(keys.at(i)), before.at(i).column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    m_nextOrder = descending ? Qt::AscendingOrder : Qt::DescendingOrder;
}

int ConfiguredItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ConfiguredItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConfiguredItemsModel::data(const QModelIndex &index, int role) const
{
    // A row past the end, as a stale index could name, gives no data.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.cells[index.column()];
    case Qt::CheckStateRole:
        if (index.column() == MainCode)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        // The colour is chosen by row position, so after a sort colours stay with positions, not
        // items.
        if (m_side == 0)
            return ListOrder::rowColour(index.row());
        return {};
    case UniqidRole:
        return row.uniqid;
    default:
        return {};
    }
}

bool ConfiguredItemsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != MainCode || role != Qt::CheckStateRole)
        return false;
    // Any check-state value other than Qt::Checked, partially checked included, unticks the row.
    setChecked({index.row()}, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ConfiguredItemsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == MainCode)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ConfiguredItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display captions are supplied; row headers and other roles fall back to the
    // base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnCaption(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
