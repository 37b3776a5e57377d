#pragma once

#include <QAbstractTableModel>
#include "ui/ListExport.h"

#include <QList>
#include <QStringList>

// A read-only list of the tools: a running number column, then the lines' texts. Rows take the
// shared pale colours of the lists; a marked row is drawn in red.
class ToolListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolListModel)

public:
    struct Line
    {
        QStringList texts; // the columns after the running number
        bool marked = false;
    };

    // `captions` includes the running number's column.
    explicit ToolListModel(QStringList captions, QObject *parent = nullptr);

    void setCaption(int column, const QString &caption);
    void setLines(QList<Line> lines);
    void clear() { setLines({}); }

    const QList<Line> &lines() const { return m_lines; }
    // The text of a line's column; column 0 is the running number.
    QString text(int row, int column) const;
    bool isMarked(int row) const { return m_lines.at(row).marked; }
    QStringList captions() const { return m_captions; }

    // The captions, then per line the running number and the texts, for export and copy.
    ListContent content() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList m_captions;
    QList<Line> m_lines;
};
