/*
 * Shows journal entries as a read-only table with thirteen columns. load reads through
 * SyncJournal::read into a local list and swaps it in between the begin and end of a model reset.
 * rowTexts builds every cell text in one place; data uses it for display and tooltips, and the CSV
 * export uses it too.
 */
#include "sync/SyncJournalModel.h"

#include <QColor>

namespace {
// Indexed by the Column enum, so these captions must stay in its order. The array's size is
// ColumnCount.
const char *const kCaptions[SyncJournalModel::ColumnCount] = {
    "时间", "批次", "淘宝会员号", "商品数字ID", "SKUID",    "宝贝名称", "颜色",
    "尺码", "项目", "原值",       "新值",       "更新方式", "结果"};
} // namespace

SyncJournalModel::SyncJournalModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

bool SyncJournalModel::load(QSqlDatabase db, const SyncJournal::Filter &filter, QString *error)
{
    QList<SyncJournalEntry> entries;
    if (!SyncJournal::read(db, filter, &entries, error))
        return false;
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    return true;
}

QString SyncJournalModel::caption(int column)
{
    // A column outside 0 to ColumnCount-1 gives a null string instead of reading past the array.
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kCaptions[column]) : QString();
}

QStringList SyncJournalModel::captions()
{
    QStringList all;
    for (int column = 0; column < ColumnCount; ++column)
        all.append(caption(column));
    return all;
}

QStringList SyncJournalModel::rowTexts(int row) const
{
    const SyncJournalEntry &e = m_entries.at(row);
    // The list's order must follow the Column enum. The Result cell shows "成功" for an accepted
    // line and the error text otherwise.
    return {e.time,
            e.runId,
            e.account,
            e.numIid,
            e.skuId,
            e.title,
            e.color,
            e.sku,
            SyncJournal::fieldCaption(e.field),
            e.oldValue,
            e.newValue,
            e.mode,
            e.accepted() ? QStringLiteral("成功") : e.error};
}

int SyncJournalModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int SyncJournalModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SyncJournalModel::data(const QModelIndex &index, int role) const
{
    // Guards against a stale index after load replaced the lines with fewer.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    // The tooltip repeats the cell text, which helps because the view does not wrap long titles.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return rowTexts(index.row()).value(index.column());
    if (role == Qt::ForegroundRole && !m_entries.at(index.row()).accepted())
        return QColor(Qt::red);
    return {};
}

// Only horizontal display headers get captions. Other roles fall back to the base class.
QVariant SyncJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return caption(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
