#pragma once

#include "ui/ListView.h"

#include <QList>

class Prompter;
class ToolListModel;

// A read-only report list of the tools over a ToolListModel: several rows selectable, the
// copy of a column and the export of the whole list.
class ToolListView final : public ListView
{
    Q_OBJECT

public:
    ToolListView(ToolListModel *model, const QList<int> &widths, QWidget *parent = nullptr);

    ToolListModel *toolModel() const { return m_model; }
    // Puts `column` of the selected rows on the clipboard, one per line; nothing without a
    // selection.
    void copyColumn(int column) const;
    // Asks for a file and writes the list in the export layout.
    void exportList(Prompter &prompter) const;

signals:
    // The list's size changed, and with it the rows it shows.
    void resized();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ToolListModel *m_model;
};
