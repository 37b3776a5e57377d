#pragma once

#include "sync/SyncJournal.h"

#include <QSqlDatabase>
#include <QWidget>

class Prompter;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTableWidget;
class SyncJournalModel;

// "同步记录": what the program changed in the own shop, newest first, narrowed by run,
// account and item, and exported as a CSV file; below it the stock writes whose outcome is
// unknown, each cleared by the user once the shop has been checked.
class SyncJournalWindow final : public QWidget
{
    Q_OBJECT

public:
    SyncJournalWindow(QSqlDatabase db, Prompter &prompter, QWidget *parent = nullptr);

    // Re-reads the runs and accounts on record and the lines the filter selects.
    void reload();
    void exportCsv();

    SyncJournalModel *model() const { return m_model; }
    QComboBox *runChoice() const { return m_run; }
    QComboBox *accountChoice() const { return m_account; }
    QLineEdit *itemField() const { return m_item; }
    QTableView *table() const { return m_table; }
    // "未确认的写入": the stock writes whose outcome is unknown, one row each.
    QTableWidget *unresolvedTable() const { return m_unresolved; }
    // Clears the mark of the selected unknown write after the user confirms checking the shop.
    void clearSelectedUnresolved();
    // The run the undo command works on: the one chosen as filter, else the selected line's.
    QString selectedRun() const;
    void requestUndo();

signals:
    // "撤销该次运行": the owner runs the undo, which needs the marketplace.
    void undoRequested(const QString &runId);

private:
    SyncJournal::Filter currentFilter() const;
    void applyFilter();
    static void refill(QComboBox *choice, const QStringList &values);
    void loadUnresolved();

    QSqlDatabase m_db;
    Prompter &m_prompter;
    SyncJournalModel *m_model;
    QComboBox *m_run;
    QComboBox *m_account;
    QLineEdit *m_item;
    QTableView *m_table;
    QLabel *m_count;
    QTableWidget *m_unresolved;
    QLabel *m_unresolvedCaption;
};
