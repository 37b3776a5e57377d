#pragma once

#include "sync/SyncJournal.h"

#include <QAbstractTableModel>
#include <QList>

// The journal's lines for the "同步记录" window and its export, newest first. A refused
// request's line shows its error text as the result and is painted red.
class SyncJournalModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncJournalModel)

public:
    enum Column {
        Time,
        Run,
        Account,
        Item,
        Sku,
        Title,
        Color,
        Size,
        Field,
        OldValue,
        NewValue,
        Mode,
        Result,
        ColumnCount
    };

    explicit SyncJournalModel(QObject *parent = nullptr);

    // Replaces the lines with those the filter selects; false with the error text, and then
    // the lines are left as they were.
    bool load(QSqlDatabase db, const SyncJournal::Filter &filter, QString *error = nullptr);

    static QString caption(int column);
    static QStringList captions();
    QStringList rowTexts(int row) const;
    const SyncJournalEntry &entry(int row) const { return m_entries.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<SyncJournalEntry> m_entries;
};
