/*
 * Draws grouped bars from a window of the count model. showRows reads each row's code and two
 * counts in that window, rebuilds both bar sets and the axes, and keeps the window's first row so
 * a clicked bar maps back to a model row. The constructor attaches the series to both axes once;
 * later calls to showRows only replace the contents.
 */
#include "tools/StatsChartView.h"

#include "tools/ToolListModel.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QValueAxis>

using namespace Qt::StringLiterals;

StatsChartView::StatsChartView(const ToolListModel *counts, QWidget *parent)
    : QChartView(parent)
    , m_counts(counts)
    , m_series(new QBarSeries)
    , m_codes(new QBarCategoryAxis)
    , m_values(new QValueAxis)
{
    auto *chart = new QChart;
    chart->addSeries(m_series);
    chart->addAxis(m_codes, Qt::AlignBottom);
    chart->addAxis(m_values, Qt::AlignLeft);
    m_series->attachAxis(m_codes);
    m_series->attachAxis(m_values);
    m_values->setLabelFormat(u"%d"_s);
    m_codes->setLabelsAngle(-45);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 4, 4, 4));
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    // With last at -1, end is -1 and the loop never runs, so the chart starts with no bars.
    showRows(0, -1);
}

QStringList StatsChartView::codes() const
{
    return m_codes->categories();
}

void StatsChartView::showRows(int first, int last)
{
    const int rows = m_counts->rowCount();
    m_first = qBound(0, first, qMax(0, rows - 1));
    // Example: 50 rows, first 10 and last 100 give m_first 10 and end min(100, 49, 39) = 39, which
    // is 30 bars; with no rows, m_first is 0 and end is -1.
    const int end = std::min({last, rows - 1, m_first + kMaxBars - 1});

    // Clearing the series destroys the previous bar sets, and their click connections go with
    // them.
    m_series->clear();
    auto *source = new QBarSet(u"源:个数"_s);
    auto *target = new QBarSet(u"目标:个数"_s);
    source->setColor(QColor(70, 130, 180));
    target->setColor(QColor(230, 140, 60));
    QStringList codes;
    // Starting at 1 keeps the value range non-empty when every count is 0.
    int highest = 1;
    for (int row = m_first; row <= end; ++row) {
        // A code missing on one side has an empty count: a bar of 0.
        const int sourceCount = m_counts->text(row, 2).toInt();
        const int targetCount = m_counts->text(row, 3).toInt();
        source->append(sourceCount);
        target->append(targetCount);
        highest = qMax(highest, qMax(sourceCount, targetCount));
        // The category axis keeps one entry per distinct text.
        QString code = m_counts->text(row, 1);
        while (codes.contains(code))
            code += u' ';
        codes.append(code);
    }
    for (QBarSet *set : {source, target})
        connect(set, &QBarSet::clicked, this,
                [this](int index) { emit rowClicked(m_first + index); });
    m_series->append(source);
    m_series->append(target);
    m_codes->clear();
    m_codes->append(codes);
    m_values->setRange(0, highest);
    m_values->applyNiceNumbers();
}
