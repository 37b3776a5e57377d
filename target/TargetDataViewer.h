#pragma once

#include "ui/ListExport.h"

#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QSqlDatabase>
#include <QStringList>

// The downloaded rows of the own shop (TB_Object) as the downloaded-data viewer lists them,
// unpaired: the rows of the current account(s), an optional keyword search, at most the
// first 200 rows when asked, ordered by merchant code, colour and size. Deleting rows
// deletes them from the table; the marketplace is never touched.
class TargetDataViewer final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Account,       // "淘宝会员号"
        Title,         // "宝贝名称"
        OuterId,       // "主商家编码"
        Color,         // "颜色"
        Sku,           // "SKU(尺码)"
        Num,           // "数量"
        Price,         // "价格"
        OuterIdSku,    // "SKU商家编码"
        NumIid,        // "商品数字ID"
        SkuId,         // "SKUID"
        Status,        // "状态": 销售中 / 已下架
        SkuProperties, // "sku属性值"
        OldCode,       // "货号"
        ColumnCount
    };
    enum Role {
        UniqidRole = Qt::UserRole + 1, // the row's database key (qlonglong)
        FenxiaoRole,                   // the distribution mark, the row's image index
    };
    // The fields "仅搜索" can search, in the order of its drop-down.
    enum class Field { Title, OuterId, Color, Sku, OuterIdSku, NumIid, OldCode };

    struct Criteria
    {
        QString accounts;         // account names separated by ","
        QString keyword;          // as typed, not trimmed
        bool fieldSearch = false; // "仅搜索": the chosen field matches the whole keyword
        Field field = Field::OldCode;
        bool first200 = true; // "只显示前200行"
    };
    static constexpr int kFirstRows = 200;

    // Called before each row is added with its number (from 1) and the number of matching
    // rows; false stops there, keeping the rows read so far.
    using Progress = std::function<bool(int row, int count)>;

    explicit TargetDataViewer(QObject *parent = nullptr);

    static QString caption(int column);
    static int columnWidth(int column); // pixels; -1 for the list's default
    static QStringList fieldCaptions();
    static QStringList copyCaptions(); // the "复制文本" commands, in menu order
    static QList<int> copyColumns();   // the column each of them copies

    // Replaces the rows; on an SQL error the rows stay as they were.
    bool load(QSqlDatabase db, const Criteria &criteria, QString *error,
              const Progress &progress = {});
    // Takes the given rows out of the list (the table is not touched).
    void removeListRows(QList<int> rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    QString text(int row, int column) const;
    qint64 uniqid(int row) const;
    // The row images by distribution mark (0 ordinary, 1 distribution).
    void setMarkIcons(const QIcon &ordinary, const QIcon &distribution);

    // The export of the given rows: every column's caption, then the rows as shown.
    ListContent exportContent(const QList<int> &rows) const;
    ListContent exportContent() const; // every row

    // "只显示前200行" unchecked and no keyword: every downloaded row of the accounts, as the
    // command line exports them.
    static bool loadExportContent(QSqlDatabase db, const QString &accounts, ListContent *content,
                                  QString *error);

private:
    struct Row
    {
        QStringList texts;
        qint64 uniqid = 0;
        int fenxiao = 0;
    };
    std::vector<Row> m_rows;
    QIcon m_icons[2];
};
