/*
 * Sets the tree view up as a flat, read-only list with whole-row extended selection. selectedRows
 * collects the selection model's selected rows.
 */
#include "ui/ListView.h"

#include <algorithm>

#include <QHeaderView>

ListView::ListView(QWidget *parent)
    : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setStretchLastSection(false);
}

QList<int> ListView::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    // Sorted so callers get rows top to bottom, whatever order they were selected in.
    std::sort(rows.begin(), rows.end());
    return rows;
}
