/*
 * Shows a RunSummary as a counts line over a read-only table and offers to export the same rows.
 * The constructor takes the summary's content once, fills the table from it and caps the column
 * widths. Only after that does it size the window through fittingWidth, which sums the column
 * widths. exportList hands that stored content to the list export, so the export carries the same
 * texts the table was filled with.
 */
#include "sync/RunSummaryDialog.h"

#include "session/Prompter.h"
#include "ui/WindowPlacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

RunSummaryDialog::RunSummaryDialog(const RunSummary &summary, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_prompter(prompter)
    , m_content(summary.content())
    , m_counts(new QLabel(this))
    , m_table(new QTableWidget(this))
{
    WindowPlacement::centreOnShow(this);
    setWindowTitle(QStringLiteral("运行结果 ") + summary.runId);
    using Result = RunSummaryRow::Result;
    m_counts->setObjectName(QStringLiteral("_Counts"));
    // This label builds its own Chinese counts rather than using countsText; as there, the skipped
    // figure includes the rows never reached.
    m_counts->setText(QStringLiteral("已更新 %1, 未变化 %2, 已跳过 %3, 失败 %4")
                          .arg(summary.count(Result::Updated))
                          .arg(summary.count(Result::Unchanged))
                          .arg(summary.skipped())
                          .arg(summary.count(Result::Failed)));

    m_table->setObjectName(QStringLiteral("_SummaryList"));
    m_table->setColumnCount(int(m_content.header.size()));
    m_table->setHorizontalHeaderLabels(m_content.header);
    m_table->setRowCount(int(m_content.rows.size()));
    // Each content row fills as many cells as it has texts; a cell beyond a row's texts would stay
    // without an item.
    for (int row = 0; row < m_content.rows.size(); ++row) {
        const QStringList &texts = m_content.rows.at(row);
        for (int column = 0; column < texts.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(texts.at(column)));
    }
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Every column as wide as its texts, long titles and reasons cut (their tool tip and the
    // export keep them whole), so the old and new values show without a scroll bar.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    // Widths are first fitted to the content, and the loop below only narrows them. A 宝贝名称 column
    // is held to 260 pixels, 原因 to 340 and any other to 160, while a 90-pixel column stays 90.
    m_table->resizeColumnsToContents();
    for (int column = 0; column < m_table->columnCount(); ++column) {
        const QString caption = m_content.header.value(column);
        const int widest = caption == QStringLiteral("宝贝名称") ? 260
                           : caption == QStringLiteral("原因")   ? 340
                                                                 : 160;
        if (m_table->columnWidth(column) > widest)
            m_table->setColumnWidth(column, widest);
        // Every cell gets its full text as a tool tip, since narrowed columns elide on the right.
        for (int row = 0; row < m_table->rowCount(); ++row) {
            if (QTableWidgetItem *item = m_table->item(row, column))
                item->setToolTip(item->text());
        }
    }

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
    // The width is computed after the layout is installed, so preferredWidth uses the layout's
    // real margins rather than its fallback.
    resize(fittingWidth(), 420);
}

int RunSummaryDialog::preferredWidth() const
{
    int columns = 0;
    for (int column = 0; column < m_table->columnCount(); ++column)
        columns += m_table->columnWidth(column);
    // The 12-pixel margins serve only when no layout is installed yet.
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins(12, 12, 12, 12);
    // This adds the table frame on both sides, room for a vertical scroll bar and 4 spare pixels.
    // Columns of 900 with frame 1, scroll bar 17 and margins of 11 give 900+2+17+22+4=945.
    return columns + 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width() +
           margins.left() + margins.right() + 4;
}

int RunSummaryDialog::fittingWidth() const
{
    // Never wider than the screen the dialog opens on, never narrower than before.
    const QScreen *shown = parentWidget() ? parentWidget()->screen() : screen();
    // Without a screen the preferred width itself is the limit, so the result is that width held
    // to at least 760.
    const int available = shown ? shown->availableGeometry().width() - 40 : preferredWidth();
    // Preferred 1200 with 1000 available gives a limit of 960 and a width of 960. On a 700-wide
    // screen the limit 660 is lifted to 760, so the width is 760. A preferred width of 600 rises
    // to 760.
    return qBound(760, preferredWidth(), qMax(760, available));
}

void RunSummaryDialog::exportList()
{
    // Exports every row of the stored content through the prompter, under the file prefix
    // sRunResult.
    ListExport::Command command = ListExport::exportAllCommand();
    command.prefix = QStringLiteral("sRunResult");
    ListExport::run(m_prompter, command, m_content);
}
