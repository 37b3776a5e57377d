#pragma once

#include <span>
#include <vector>

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The base of the long lists whose rows are stored in columns (the source list, the comparison
// list): the column table with captions and widths, and the display order, a vector of stored
// slots, so that sorting and taking rows out move only row numbers. A derived model stores the
// cells and says how a slot's cell reads and how slots sort.
class ColumnListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        const char *caption;
        // Width in pixels; -1 for the view's default width, 0 (or 1) for a hidden column.
        int width;
    };

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Keeps the selection and the current row on their rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // A header click: sorts with the list's direction flag and flips the flag, whichever
    // column is clicked. Returns the order used.
    Qt::SortOrder sortByClick(int column);

    // The text a cell shows, as the export and the clipboard write it; empty out of range.
    QString text(int row, int column) const;
    // The row's cells in column order.
    QStringList rowTexts(int row) const;

protected:
    // `columns` outlives the model (a static table); the first header click sorts in
    // `firstClick` order.
    ColumnListModel(std::span<const Column> columns, Qt::SortOrder firstClick,
                    QObject *parent = nullptr);

    static QString captionOf(std::span<const Column> columns, int column);
    static int widthOf(std::span<const Column> columns, int column);

    // A stored slot's cell text.
    virtual QString cellText(int slot, int column) const = 0;
    // Stable-sorts m_order by `column`; `slotCount` is the number of stored slots.
    virtual void sortSlots(int column, Qt::SortOrder order) = 0;
    virtual int slotCount() const = 0;
    // The display order changed (sorted, rows taken out): what depends on it is stale.
    virtual void orderChanged() {}

    // The stored slot of a display row, -1 out of range.
    int slotOf(int row) const;
    // Shows the slots 0..count-1 in stored order; call between begin/endResetModel.
    void resetOrder(int count);
    // Takes these display rows out of the list, in as few moves as the runs allow; rows out
    // of range are ignored. Row colours follow the row number, so the rows below change.
    void removeDisplayRows(QList<int> rows);
    qsizetype orderBytes() const { return qsizetype(m_order.capacity() * sizeof(int)); }

    // Display row -> stored slot.
    std::vector<int> m_order;

private:
    std::span<const Column> m_columns;
    bool m_descendingNext;
};
