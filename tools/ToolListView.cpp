#include "tools/ToolListView.h"

#include "session/Prompter.h"
#include "source/ListCopyExport.h"
#include "tools/ToolListModel.h"

#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>

using namespace Qt::StringLiterals;

ToolListView::ToolListView(ToolListModel *model, const QList<int> &widths, QWidget *parent)
    : QTreeView(parent)
    , m_model(model)
{
    setModel(model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setStretchLastSection(false);
    for (int column = 0; column < widths.size(); ++column)
        setColumnWidth(column, widths.at(column));
}

QList<int> ToolListView::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ToolListView::copyColumn(int column) const
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QStringList values;
    for (const int row : rows)
        values.append(m_model->text(row, column));
    QGuiApplication::clipboard()->setText(ListCopyExport::clipboardText(values));
}

void ToolListView::exportList(Prompter &prompter) const
{
    QString path = prompter.saveFile(
        QString(), ListCopyExport::proposedFileName(u"sExport"_s, QDateTime::currentDateTime()),
        u"csv 文件(*.csv)"_s);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u".csv"_s;
    QString error;
    if (!ListCopyExport::writeFile(path, m_model->csv(), &error)) {
        prompter.error(error);
        return;
    }
    prompter.information(u"完成导出列表数据,请确认"_s);
}
