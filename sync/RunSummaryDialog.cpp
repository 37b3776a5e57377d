#include "sync/RunSummaryDialog.h"

#include "session/Prompter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

RunSummaryDialog::RunSummaryDialog(const RunSummary &summary, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_prompter(prompter)
    , m_content(summary.content())
    , m_counts(new QLabel(this))
    , m_table(new QTableWidget(this))
{
    setWindowTitle(QStringLiteral("运行结果 ") + summary.runId);
    using Result = RunSummaryRow::Result;
    m_counts->setObjectName(QStringLiteral("_Counts"));
    m_counts->setText(QStringLiteral("已更新 %1, 未变化 %2, 已跳过 %3, 失败 %4")
                          .arg(summary.count(Result::Updated))
                          .arg(summary.count(Result::Unchanged))
                          .arg(summary.skipped())
                          .arg(summary.count(Result::Failed)));

    m_table->setObjectName(QStringLiteral("_SummaryList"));
    m_table->setColumnCount(int(m_content.header.size()));
    m_table->setHorizontalHeaderLabels(m_content.header);
    m_table->setRowCount(int(m_content.rows.size()));
    for (int row = 0; row < m_content.rows.size(); ++row) {
        const QStringList &texts = m_content.rows.at(row);
        for (int column = 0; column < texts.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(texts.at(column)));
    }
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto *exportButton = new QPushButton(QStringLiteral("导出..."), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(exportButton, &QPushButton::clicked, this, &RunSummaryDialog::exportList);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exportButton);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_counts);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(760, 420);
}

void RunSummaryDialog::exportList()
{
    ListExport::Command command = ListExport::exportAllCommand();
    command.prefix = QStringLiteral("sRunResult");
    ListExport::run(m_prompter, command, m_content);
}
