/*
 * The journal window: filter controls on top, a table of journal lines, and under it a list of
 * unresolved in-flight writes. reload refills the run and account choices from the journal,
 * reapplies the filter and reloads the unresolved list. applyFilter, the export and the undo
 * request all read the same controls, through currentFilter or selectedRun. The undo button
 * changes nothing here: it emits undoRequested with a run id for whatever is connected. The
 * constructor loads no data, so reload must run before the window shows any lines.
 */
#include "sync/SyncJournalWindow.h"

#include "session/Prompter.h"
#include "sync/InFlightWrites.h"
#include "sync/SyncJournalCsv.h"
#include "sync/SyncJournalModel.h"
#include "ui/WindowPlacement.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The first entry of each choice selects every value.
const QString kEvery = QStringLiteral("(全部)");
} // namespace

SyncJournalWindow::SyncJournalWindow(QSqlDatabase db, Prompter &prompter, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_db(std::move(db))
    , m_prompter(prompter)
    , m_model(new SyncJournalModel(this))
    , m_run(new QComboBox(this))
    , m_account(new QComboBox(this))
    , m_item(new QLineEdit(this))
    , m_table(new QTableView(this))
    , m_count(new QLabel(this))
    , m_unresolved(new QTableWidget(0, 6, this))
    , m_unresolvedCaption(new QLabel(this))
{
    WindowPlacement::centreOnShow(this);
    setObjectName(QStringLiteral("TfrmSyncJournal"));
    setWindowTitle(QStringLiteral("同步记录"));
    resize(1100, 560);

    m_run->setObjectName(QStringLiteral("_Run"));
    m_run->setMinimumWidth(180);
    m_account->setObjectName(QStringLiteral("_Account"));
    m_account->setMinimumWidth(140);
    m_item->setObjectName(QStringLiteral("_Item"));
    m_item->setPlaceholderText(QStringLiteral("商品数字ID"));
    m_item->setClearButtonEnabled(true);
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    auto *exportButton = new QPushButton(QStringLiteral("导出..."), this);
    auto *undoButton = new QPushButton(QStringLiteral("撤销该次运行..."), this);
    undoButton->setObjectName(QStringLiteral("_UndoRun"));

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("批次:"), this));
    filters->addWidget(m_run);
    filters->addWidget(new QLabel(QStringLiteral("帐号:"), this));
    filters->addWidget(m_account);
    filters->addWidget(new QLabel(QStringLiteral("宝贝:"), this));
    filters->addWidget(m_item);
    filters->addWidget(refresh);
    filters->addStretch();
    filters->addWidget(undoButton);
    filters->addWidget(exportButton);

    m_table->setModel(m_model);
    m_table->setObjectName(QStringLiteral("_JournalList"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);

    m_unresolved->setObjectName(QStringLiteral("_Unresolved"));
    m_unresolved->setHorizontalHeaderLabels({QStringLiteral("宝贝ID"), QStringLiteral("SKU ID"),
                                             QStringLiteral("写入前"), QStringLiteral("改动"),
                                             QStringLiteral("生效后应为"), QStringLiteral("批次")});
    m_unresolved->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_unresolved->setSelectionMode(QAbstractItemView::SingleSelection);
    m_unresolved->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_unresolved->verticalHeader()->hide();
    m_unresolved->horizontalHeader()->setStretchLastSection(true);
    m_unresolved->setMaximumHeight(140);
    auto *clearButton = new QPushButton(QStringLiteral("已核对,清除标记..."), this);
    clearButton->setObjectName(QStringLiteral("_ClearUnresolved"));
    auto *unresolvedBar = new QHBoxLayout;
    unresolvedBar->addWidget(m_unresolvedCaption);
    unresolvedBar->addStretch();
    unresolvedBar->addWidget(clearButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_count);
    layout->addLayout(unresolvedBar);
    layout->addWidget(m_unresolved);

    // activated fires only on user choice, never on the changes refill makes in code, so refilling
    // does not reload the table by itself.
    connect(m_run, &QComboBox::activated, this, &SyncJournalWindow::applyFilter);
    connect(m_account, &QComboBox::activated, this, &SyncJournalWindow::applyFilter);
    // The item filter applies on Return only, not while typing, so each keystroke does not query
    // the journal.
    connect(m_item, &QLineEdit::returnPressed, this, &SyncJournalWindow::applyFilter);
    connect(refresh, &QPushButton::clicked, this, &SyncJournalWindow::reload);
    connect(exportButton, &QPushButton::clicked, this, &SyncJournalWindow::exportCsv);
    connect(undoButton, &QPushButton::clicked, this, &SyncJournalWindow::requestUndo);
    connect(clearButton, &QPushButton::clicked, this, &SyncJournalWindow::clearSelectedUnresolved);
}

void SyncJournalWindow::refill(QComboBox *choice, const QStringList &values)
{
    // The chosen value stays chosen while it is still on record.
    const QString chosen = choice->currentIndex() > 0 ? choice->currentText() : QString();
    // Signals stay blocked while the items are replaced, so clearing and refilling reaches no
    // handler. reload applies the filter once afterwards.
    const QSignalBlocker blocker(choice);
    choice->clear();
    choice->addItem(kEvery);
    choice->addItems(values);
    // kEvery sits at index 0, so a value found at index 2 of `values` becomes combo index 3. A
    // value no longer on record falls back to (全部).
    const int at = chosen.isEmpty() ? -1 : int(values.indexOf(chosen));
    choice->setCurrentIndex(at < 0 ? 0 : at + 1);
}

void SyncJournalWindow::reload()
{
    // The choices are refilled before applyFilter, so currentFilter reads the updated selections.
    refill(m_run, SyncJournal::runIds(m_db));
    refill(m_account, SyncJournal::accounts(m_db));
    applyFilter();
    loadUnresolved();
}

void SyncJournalWindow::loadUnresolved()
{
    QList<InFlightWrites::Mark> marks;
    QString error;
    // On a read error, the unresolved table keeps its previous rows and caption.
    if (!InFlightWrites::all(m_db, &marks, &error)) {
        m_prompter.error(error);
        return;
    }
    m_unresolved->setRowCount(int(marks.size()));
    for (int row = 0; row < marks.size(); ++row) {
        const InFlightWrites::Mark &mark = marks.at(row);
        // The cells are item, SKU, quantity before, signed change, expected quantity and run. For
        // example, oldQuantity 10 with increment -3 shows 10, -3, 7, and with increment 5 shows
        // 10, +5, 15. A zero increment shows as +0.
        const QStringList cells{mark.numIid,
                                mark.skuId,
                                QString::number(mark.oldQuantity),
                                (mark.increment >= 0 ? QStringLiteral("+") : QString()) +
                                    QString::number(mark.increment),
                                QString::number(mark.oldQuantity + mark.increment),
                                mark.runId};
        for (int column = 0; column < cells.size(); ++column)
            m_unresolved->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    m_unresolvedCaption->setText(
        marks.isEmpty() ? QStringLiteral("未确认的写入:无")
                        : QStringLiteral("未确认的写入:%1 个SKU结果未知,请核对店铺库存后清除标记")
                              .arg(marks.size()));
}

void SyncJournalWindow::clearSelectedUnresolved()
{
    const int row = m_unresolved->currentRow();
    // Needs a current row whose first cell exists. loadUnresolved sets all six cells of every row,
    // so the second cell is there too.
    if (row < 0 || !m_unresolved->item(row, 0)) {
        m_prompter.warning(QStringLiteral("请先选择要清除的未确认写入."));
        return;
    }
    const QString numIid = m_unresolved->item(row, 0)->text();
    const QString skuId = m_unresolved->item(row, 1)->text();
    // Nothing is cleared unless the user confirms in the dialog.
    if (!m_prompter.question(
            Prompter::defaultCaption(),
            QStringLiteral("已在店铺中核对宝贝 %1 SKU %2 的库存?清除后不再读回这次写入.")
                .arg(numIid, skuId)))
        return;
    QString error;
    // A negative result counts as failure. The list is reloaded either way, so it shows what is
    // actually stored.
    if (InFlightWrites::clear(m_db, numIid, skuId, false, &error) < 0)
        m_prompter.error(error);
    loadUnresolved();
}

SyncJournal::Filter SyncJournalWindow::currentFilter() const
{
    SyncJournal::Filter filter;
    // Index 0 is (全部) and leaves the value empty, which SyncJournal::read takes as no condition on
    // that column.
    if (m_run->currentIndex() > 0)
        filter.runId = m_run->currentText();
    if (m_account->currentIndex() > 0)
        filter.account = m_account->currentText();
    // Surrounding spaces are dropped, so an ID pasted with a trailing blank still matches.
    // All-blank text means every item.
    filter.numIid = m_item->text().trimmed();
    return filter;
}

void SyncJournalWindow::applyFilter()
{
    QString error;
    if (!m_model->load(m_db, currentFilter(), &error)) {
        m_prompter.error(error);
        return;
    }
    // Widths follow the new contents; the last column still stretches to fill the view.
    m_table->resizeColumnsToContents();
    m_count->setText(QStringLiteral("共 %1 条记录").arg(m_model->rowCount()));
}

void SyncJournalWindow::exportCsv()
{
    ListContent content;
    QString error;
    // The export reads the journal again with the current filter instead of copying the table's
    // rows, so it reflects the database at export time.
    if (!SyncJournalCsv::loadContent(m_db, currentFilter(), &content, &error)) {
        m_prompter.error(error);
        return;
    }
    ListExport::run(m_prompter, SyncJournalCsv::exportCommand(), content);
}

QString SyncJournalWindow::selectedRun() const
{
    // A run chosen in the filter wins over the table's current row. When neither exists, the id is
    // empty.
    if (m_run->currentIndex() > 0)
        return m_run->currentText();
    const QModelIndex current = m_table->currentIndex();
    return current.isValid() ? m_model->entry(current.row()).runId : QString();
}

void SyncJournalWindow::requestUndo()
{
    // An empty id means nothing was chosen, and no signal is sent.
    const QString runId = selectedRun();
    if (runId.isEmpty()) {
        m_prompter.warning(QStringLiteral("请先选择要撤销的批次或其中一行."));
        return;
    }
    // The window only passes on the run id and does not reload afterwards.
    emit undoRequested(runId);
}
