#pragma once

#include <QChartView>
#include <QStringList>

class QBarCategoryAxis;
class QBarSeries;
class QValueAxis;
class ToolListModel;

// Bars of the source count against the target count for a window of the statistics' count
// list (the codes the list shows, at most kMaxBars), so the differing codes stand out.
// Clicking a bar reports that code's row.
class StatsChartView final : public QChartView
{
    Q_OBJECT

public:
    static constexpr int kMaxBars = 30;

    // Reads the rows of `counts` (columns: number, code, source count, target count).
    explicit StatsChartView(const ToolListModel *counts, QWidget *parent = nullptr);

    // Shows rows from `first` on, at most kMaxBars of them up to `last`.
    void showRows(int first, int last);

    int firstRow() const { return m_first; }
    QStringList codes() const;
    QBarSeries *series() const { return m_series; }

signals:
    void rowClicked(int row);

private:
    const ToolListModel *m_counts;
    QBarSeries *m_series;
    QBarCategoryAxis *m_codes;
    QValueAxis *m_values;
    int m_first = 0;
};
