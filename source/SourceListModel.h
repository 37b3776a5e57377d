#pragma once

#include "source/SourceListQuery.h"
#include "ui/ColumnListModel.h"

#include <functional>
#include <vector>

#include <QIcon>
#include <QSqlDatabase>
#include <QStringList>

// The downloaded source SKUs as the source list shows them. Built for lists of 100,000 rows
// and more: the texts of all cells share one character pool (a cell is an offset and a
// length, repeated values of consecutive rows share their characters), the numbers sit in
// plain vectors, and sorting or deleting moves only a vector of row numbers.
class SourceListModel final : public ColumnListModel
{
    Q_OBJECT

public:
    // The list's columns, in display order.
    enum Column {
        Title,
        OuterId,
        Color,
        Sku,
        Num,
        Price,
        OuterIdSku,
        NumIid,
        SkuId,
        Status,
        Nick,
        SkuProperties,
        OldCode,
        Blank,
        ColumnCount
    };
    enum Role {
        UniqidRole = Qt::UserRole + 1, // the row's database key (qlonglong)
        FenxiaoRole,                   // the distribution-item mark, 0 or 1
    };

    // Called while rows are read: rows read so far and the number expected.
    using Progress = std::function<void(int row, int count)>;

    explicit SourceListModel(QObject *parent = nullptr);
    ~SourceListModel() override;

    static QString caption(int column);
    // Width of a column in pixels; -1 for the view's default width, 0 for a hidden column.
    static int columnWidth(int column);

    // Replaces the rows with those `criteria` selects, read in one forward pass. On an SQL
    // error the rows are left as they were and `error` holds the engine's text.
    bool load(QSqlDatabase db, const SourceListQuery::Criteria &criteria, QString *error,
              const Progress &progress = {});
    void clear();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // A header click sorts descending at first (sortByClick).
    qint64 uniqid(int row) const;
    bool isChecked(int row) const;
    int fenxiao(int row) const;
    // Takes the given rows out of the list (the database is not touched).
    void removeListRows(QList<int> rows);

    // The row marks' images: ordinary items and distribution items. No image when unset.
    void setMarkIcons(const QIcon &ordinary, const QIcon &distribution);

    // Bytes held by the stored rows (character pool, cell spans, numbers and row order).
    qsizetype storedBytes() const;

private:
    // The stored rows of one load.
    struct Storage;

    QStringView cellView(int slot, int column) const;
    QString cellText(int slot, int column) const override;
    void sortSlots(int column, Qt::SortOrder order) override;
    int slotCount() const override;

    std::unique_ptr<Storage> m_storage;
    QIcon m_icons[2];
};
