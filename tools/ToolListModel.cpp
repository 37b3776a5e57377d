/*
 * Holds a tool list's captions and lines and serves them to views. text builds each cell,
 * computing the running number from the row instead of storing it, and data, content and the chart
 * all read through it. setLines replaces the whole list at once, so attached views reset their
 * rows and selection.
 */
#include "tools/ToolListModel.h"

#include "ui/ListOrder.h"

#include <QColor>

ToolListModel::ToolListModel(QStringList captions, QObject *parent)
    : QAbstractTableModel(parent)
    , m_captions(std::move(captions))
{
}

void ToolListModel::setCaption(int column, const QString &caption)
{
    // An unchanged caption sends no header signal.
    if (m_captions.value(column) == caption)
        return;
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ToolListModel::setLines(QList<Line> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

QString ToolListModel::text(int row, int column) const
{
    if (column == 0)
        return QString::number(row + 1);
    // A line with fewer texts than the column asks for yields an empty string; the row itself must
    // exist.
    return m_lines.at(row).texts.value(column - 1);
}

ListContent ToolListModel::content() const
{
    ListContent content{m_captions, {}};
    content.rows.reserve(m_lines.size());
    for (int row = 0; row < m_lines.size(); ++row)
        content.rows.append(QStringList{QString::number(row + 1)} + m_lines.at(row).texts);
    return content;
}

int ToolListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int ToolListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant ToolListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::BackgroundRole:
        return ListOrder::rowColour(index.row());
    case Qt::ForegroundRole:
        // Unmarked rows return an empty variant and keep the view's default text colour.
        return m_lines.at(index.row()).marked ? QVariant(QColor(Qt::red)) : QVariant();
    default:
        return {};
    }
}

QVariant ToolListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_captions.value(section);
    return {};
}
