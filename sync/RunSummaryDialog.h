#pragma once

#include "sync/RunSummary.h"

#include <QDialog>

class Prompter;
class QLabel;
class QTableWidget;

// The end of a run: the counts, every row with its result and reason, and an export of the
// list through the program's one list export.
class RunSummaryDialog final : public QDialog
{
    Q_OBJECT

public:
    RunSummaryDialog(const RunSummary &summary, Prompter &prompter, QWidget *parent = nullptr);

    QLabel *countsLabel() const { return m_counts; }
    QTableWidget *table() const { return m_table; }
    void exportList();

    // The width that shows every column without a scroll bar, and that width within the
    // screen.
    int preferredWidth() const;
    int fittingWidth() const;

private:
    Prompter &m_prompter;
    ListContent m_content;
    QLabel *m_counts;
    QTableWidget *m_table;
};
