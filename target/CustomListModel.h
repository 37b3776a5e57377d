#pragma once

#include "ui/ListExport.h"

#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QStringList>

// What the custom price and stock lists share: a running number in the first column, then the
// fields of one table row as text, and the row's key in UniqidRole. The subclasses give the
// columns and the query.
class CustomListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role { UniqidRole = Qt::UserRole + 1 };

    // Called while rows are read, with rows read so far and the number expected; returning
    // false stops the reading there (the rows read stay).
    using Progress = std::function<bool(int row, int count)>;

    ~CustomListModel() override;

    // The captions of every column, "序号" first, and their widths in pixels.
    const QStringList &captions() const { return m_captions; }
    int columnWidth(int column) const { return m_widths.value(column, 100); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The text of a cell as the list shows it (column 0 is the running number).
    QString text(int row, int column) const;
    qint64 uniqid(int row) const;
    // A row's fields without the running number, in column order: one line of the export.
    QStringList fields(int row) const;

    void clear();
    // Writes a new text into one cell (after the table was changed).
    void setText(int row, int column, const QString &text);
    // Takes the given rows out of the list (the table is not touched).
    void removeListRows(QList<int> rows);

    // The export: the captions after "序号", then every row's fields, which is the layout
    // the list's import reads.
    ListContent exportContent() const;

protected:
    CustomListModel(QStringList captions, QList<int> widths, QObject *parent);

    // Runs `countSql` and `selectSql` with the same bound values and replaces the rows. The
    // select gives the fields in column order, then Uniqid; `fieldText` turns a value into
    // the cell's text. On an SQL error the rows stay as they were.
    bool loadRows(QSqlDatabase db, const QString &countSql, const QString &selectSql,
                  const QVariantList &values,
                  const std::function<QString(int, const QVariant &)> &fieldText, QString *error,
                  const Progress &progress);

private:
    struct Row
    {
        qint64 uniqid = 0;
        QStringList fields;
    };

    QStringList m_captions;
    QList<int> m_widths;
    std::vector<Row> m_rows;
};
