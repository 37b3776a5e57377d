/*
 * Binds a view to its model and initial widths, and routes copy and export through the model's
 * text and content, so both include the running number as the list shows it.
 */
#include "tools/ToolListView.h"

#include "tools/ToolListModel.h"
#include "ui/ListClipboard.h"
#include "ui/ListExport.h"

#include <QHeaderView>

ToolListView::ToolListView(ToolListModel *model, const QList<int> &widths, QWidget *parent)
    : ListView(parent)
    , m_model(model)
{
    setModel(model);
    for (int column = 0; column < widths.size(); ++column)
        setColumnWidth(column, widths.at(column));
}

void ToolListView::resizeEvent(QResizeEvent *event)
{
    ListView::resizeEvent(event);
    // Emitted only after the base class has handled the new size.
    emit resized();
}

void ToolListView::copyColumn(int column) const
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QStringList values;
    for (const int row : rows)
        values.append(m_model->text(row, column));
    ListClipboard::copy(values);
}

void ToolListView::exportList(Prompter &prompter) const
{
    ListExport::run(prompter, ListExport::exportAllCommand(), m_model->content());
}
