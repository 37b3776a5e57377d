#pragma once

#include "source/ConfiguredItems.h"

#include <QAbstractTableModel>
#include <QList>

// The configuration window's list: one row per configured item, the check mark in the first
// column, the row key in UniqidRole. Side 0 rows are coloured by row index.
class ConfiguredItemsModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { MainCode, NumIid, Title, DetailUrl, Status, Nick, ColumnCount };
    enum Role { UniqidRole = Qt::UserRole + 1 };

    explicit ConfiguredItemsModel(QObject *parent = nullptr);

    static QString columnCaption(int column);
    static int columnWidth(int column);
    // "销售中" for onsale, "已下架" for instock, otherwise the stored text.
    static QString statusText(const QString &approveStatus);

    void setSide(int side);
    int side() const { return m_side; }
    void setItems(const QList<ConfiguredItem> &items);
    void clear();

    qint64 uniqid(int row) const;
    QString text(int row, int column) const;
    bool isChecked(int row) const;
    void setChecked(const QList<int> &rows, bool checked);
    void setAllChecked(bool checked);
    void setMainCode(int row, const QString &code);
    QList<QPair<qint64, bool>> checkMarks() const;

    // Sorts by the column in the window's shared direction, then flips the direction: the
    // first sort is descending. Texts compare without regard to letter case.
    void sortToggled(int column);
    Qt::SortOrder nextSortOrder() const { return m_nextOrder; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        qint64 uniqid = 0;
        bool checked = false;
        QString cells[ColumnCount];
    };

    QList<Row> m_rows;
    int m_side = 0;
    Qt::SortOrder m_nextOrder = Qt::DescendingOrder;
};
