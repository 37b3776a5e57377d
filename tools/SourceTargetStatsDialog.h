#pragma once

#include "tools/SourceTargetStats.h"

#include <QDialog>
#include <QSqlDatabase>

class Prompter;
class QCheckBox;
class QLabel;
class QRadioButton;
class StatsChartView;
class ToolListModel;
class ToolListView;

// "源与目标宝贝检查统计工具": per code the source and target SKU counts, a code's SKUs on both
// sides, and a bar chart of the counts the list shows. Kept and recomputed at each opening.
class SourceTargetStatsDialog final : public QDialog
{
    Q_OBJECT

public:
    // `marketHost` is the market whose item pages the links open.
    SourceTargetStatsDialog(QSqlDatabase db, Prompter &prompter, QString marketHost,
                            QWidget *parent = nullptr);

    // Chooses the key for `mode`, sets the captions and computes.
    void refresh(int mode, const QString &account);
    // Lists the SKUs of the count list's row on both sides.
    void showDetails(int row);
    // The item page links of the selected codes on the clipboard.
    void copyItemLinks();

    QRadioButton *shopSourceButton() const { return m_shop; }
    QRadioButton *stockListSourceButton() const { return m_stockList; }
    QCheckBox *onlyDifferencesBox() const { return m_onlyDifferences; }
    QRadioButton *bySourceButton() const { return m_bySource; }
    QRadioButton *byTargetButton() const { return m_byTarget; }
    QLabel *sourceCaptionLabel() const { return m_sourceCaption; }
    ToolListView *countList() const { return m_counts; }
    ToolListView *sourceDetailList() const { return m_sourceDetails; }
    ToolListView *targetDetailList() const { return m_targetDetails; }
    StatsChartView *chart() const { return m_chart; }

private:
    QWidget *buildCountPane();
    ToolListView *addDetailList(const QString &objectName);
    SourceTargetStats::Options options() const;
    void compute();
    void updateChart();

    QSqlDatabase m_db;
    Prompter &m_prompter;
    QString m_marketHost;
    int m_mode = 0;
    QString m_account;
    QRadioButton *m_shop = nullptr;
    QRadioButton *m_stockList = nullptr;
    QCheckBox *m_onlyDifferences = nullptr;
    QRadioButton *m_bySource = nullptr;
    QRadioButton *m_byTarget = nullptr;
    QLabel *m_sourceCaption = nullptr;
    ToolListView *m_counts = nullptr;
    ToolListView *m_sourceDetails = nullptr;
    ToolListView *m_targetDetails = nullptr;
    StatsChartView *m_chart = nullptr;
};
