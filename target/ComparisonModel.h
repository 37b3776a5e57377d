#pragma once

#include "target/ComparisonCriteria.h"
#include "ui/ColumnListModel.h"

#include <functional>
#include <memory>
#include <vector>

#include <QIcon>
#include <QSqlDatabase>
#include <QStringList>

// The comparison list: one line per pair of a target SKU of the current account with a source
// SKU (the source shop or a custom list), the target's and the source's quantity and price side
// by side, and the check mark that selects the line for the uploads. Built for 100,000 lines:
// the cell texts share one character pool, sorting and deleting move only row numbers.
//
// The uploads read and write this model through the row accessors below, never a view.
class ComparisonModel final : public ColumnListModel
{
    Q_OBJECT

public:
    // The list's columns, in display order: the account, then the sub-items 0..15.
    enum Column {
        Account,       // "淘宝会员号"
        Title,         // "宝贝名称"
        OuterId,       // "主商家编码"
        Color,         // "颜色"
        Sku,           // "SKU(尺码)"
        Num,           // "数量": the target's quantity
        SourceNum,     // "源数量": after the quantity formula
        Price,         // "价格": the target's price
        SourcePrice,   // "源价格": after the price formula
        OuterIdSku,    // "SKU商家编码"
        NumIid,        // "商品数字ID"
        SkuId,         // "SKUID"
        Status,        // "状态"
        SkuProperties, // "SKU属性值"
        OldCode,       // "货号"
        Blank,         // unnamed, empty
        SourceStatus,  // "源状态"
        ColumnCount
    };
    enum Role {
        UniqidRole = Qt::UserRole + 1, // the target row's database key (qlonglong)
        FenxiaoRole,                   // the target's distribution mark, the line's image index
    };

    enum class RefreshStatus {
        Ok,
        TooManyDuplicates, // the uniqueness pre-check refused: `message` is the warning
        MissingColumns,    // the mode needs columns the last download left empty: `message`
        DatabaseError      // `message` is the engine's text
    };
    struct RefreshResult
    {
        RefreshStatus status = RefreshStatus::Ok;
        QString message;
        bool ok() const { return status == RefreshStatus::Ok; }
    };

    // Called a few times a second at most while lines are read: lines read and the count.
    using Progress = std::function<void(int row, int count)>;

    explicit ComparisonModel(QObject *parent = nullptr);
    ~ComparisonModel() override;

    static QString caption(int column);
    // Width of a column in pixels; -1 for the view's default width, 0 or 1 for a hidden column.
    static int columnWidth(int column);

    // Rebuilds the list from the database for `criteria`. When it does not succeed the list is
    // empty, so the caller only reports `message` and restores its controls. Stores the
    // unique-only choice as parameter 200 after a refresh that ran its query.
    RefreshResult refresh(QSqlDatabase db, const ComparisonCriteria &criteria,
                          const Progress &progress = {});
    void clear();
    // The criteria of the last refresh (they decide the totals text and the red font).
    const ComparisonCriteria &criteria() const;
    // The database's data version when the last refresh began (SQLite's data_version of the
    // connection: it moves when another connection, another process, commits). A list whose
    // version is no longer the connection's was built before someone else changed the data.
    qint64 dataVersion() const { return m_dataVersion; }
    static qint64 currentDataVersion(QSqlDatabase db);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // While `locked` says so (a job runs on the list), the user cannot tick or untick rows:
    // the check column is not checkable and setData refuses. The jobs' own setChecked goes on.
    void setCheckLock(std::function<bool()> locked) { m_checkLocked = std::move(locked); }
    // A header click sorts ascending at first (sortByClick).

    // The panel text: " 当前显示共 n 项", or with "显示所有" the form that counts the lines whose
    // quantities differ.
    QString totalsText() const;
    // " 当前显示共 n 项" whatever the display choice (after a delete or a clear).
    QString shortTotalsText() const;
    // "目标店铺更新时间:" + parameter 2.
    static QString updateLabelText(QSqlDatabase db);

    // What the uploads read of one line.
    QString account(int row) const;
    QString numIid(int row) const;
    QString skuId(int row) const;
    QString skuProperties(int row) const;
    qint64 uniqid(int row) const;
    QString targetQuantity(int row) const;
    QString targetPrice(int row) const;
    QString sourceQuantity(int row) const;
    QString sourcePrice(int row) const;
    QString targetStatus(int row) const; // "销售中" or "已下架"
    QString sourceStatus(int row) const; // "销售中", "已下架" or empty
    bool isChecked(int row) const;
    int fenxiao(int row) const;
    bool isRed(int row) const;
    // Why the line's source quantity or price must not be sent, empty when it may: a formula
    // that cannot be computed, a source value that cannot be read, or a target row paired with
    // source rows that disagree. Such a line is never checked by the list; the line's tool tip
    // says why, and the uploads report it.
    QString quantityHold(int row) const;
    QString priceHold(int row) const;
    // Lines of one target row (a target row paired with two source rows has two lines).
    QList<int> rowsOfUniqid(qint64 uniqid) const;

    // What the uploads write back, on every line of the target row; each emits dataChanged.
    void setTargetQuantity(qint64 uniqid, const QString &quantity);
    void setTargetPrice(qint64 uniqid, const QString &price);
    void setChecked(qint64 uniqid, bool checked);
    // After a listing ("销售中") or delisting ("已下架").
    void setTargetOnSale(qint64 uniqid, bool onSale);

    // Check-mark commands, each with one dataChanged.
    void setAllChecked(bool checked);
    void setRowsChecked(const QList<int> &rows, bool checked);

    // Deleting the selected lines: the texts to show, then the delete.
    static QString noSelectionWarning(); // "请选择要删除的项"
    QString deleteQuestion(const QList<int> &rows) const;
    // Deletes the lines' target rows from TB_Object in one transaction and takes the lines out
    // of the list. On an error nothing changes and `error` holds the engine's text.
    bool deleteRows(QSqlDatabase db, const QList<int> &rows, QString *error = nullptr);

    // Clearing the current account's downloaded rows.
    static QString clearQuestion();    // "是否要清空目标店铺所有已下载数据?"
    static QString clearDoneMessage(); // "完成清空目标店铺所有已下载数据，请确认."
    // Deletes the account's rows of TB_Object and empties the list.
    bool clearAccountRows(QSqlDatabase db, const QString &account, QString *error = nullptr);

    // The question before a change of association mode.
    static QString modeChangeQuestion();
    // The warning of the uniqueness pre-check.
    static QString tooManyDuplicatesMessage();

    // The line images: ordinary items and distribution items. No image when unset.
    void setMarkIcons(const QIcon &ordinary, const QIcon &distribution);

    // Bytes held by the stored lines (character pool, cell spans, numbers and row order).
    qsizetype storedBytes() const;

private:
    std::function<bool()> m_checkLocked;
    qint64 m_dataVersion = -1;
    struct Storage;

    QString cellText(int slot, int column) const override;
    void sortSlots(int column, Qt::SortOrder order) override;
    int slotCount() const override;
    void orderChanged() override { m_rowOfSlot.clear(); }
    void emitRowsChanged(const QList<int> &rows, int firstColumn, int lastColumn);

    std::unique_ptr<Storage> m_storage;
    // Stored slot -> display row (-1: not shown), built when a write-back first needs it after
    // the order changed, so an upload's write-back per row does not scan the whole list.
    mutable std::vector<int> m_rowOfSlot;
    ComparisonCriteria m_criteria;
    QIcon m_icons[2];
};
