#pragma once

#include <QList>
#include <QTreeView>

// A flat list of rows over a table model, as every list of the program shows one: whole rows
// selected, several at a time, nothing edited in place, the focus drawn over the whole row,
// the popup menu left to the owner (customContextMenuRequested) and the columns as wide as set
// (the last one does not stretch).
class ListView : public QTreeView
{
    Q_OBJECT

public:
    explicit ListView(QWidget *parent = nullptr);

    // Selected rows in list order.
    QList<int> selectedRows() const;
};
