#pragma once

#include <QDialog>
#include <QSqlDatabase>

class Prompter;
class QAction;
class QLabel;
class ToolListModel;
class ToolListView;

// " 关联值检查工具": the association values of the current mode that are not unique, on the
// source side and among the current account's target rows. Kept and refilled at each opening.
class UniquenessCheckDialog final : public QDialog
{
    Q_OBJECT

public:
    UniquenessCheckDialog(QSqlDatabase db, Prompter &prompter, QWidget *parent = nullptr);

    // Shows `mode` and fills both lists; a database error is reported and the lists keep
    // what was read.
    void refresh(int mode, const QString &account);

    QLabel *modeLabel() const { return m_mode; }
    ToolListView *sourceList() const { return m_source; }
    ToolListView *targetList() const { return m_target; }
    QAction *targetCopyAction() const { return m_targetCopy; }

private:
    ToolListView *addList(const QString &objectName, QAction **copy);
    void copyKey(ToolListView *list) const;

    QSqlDatabase m_db;
    Prompter &m_prompter;
    QLabel *m_mode = nullptr;
    ToolListModel *m_sourceModel = nullptr;
    ToolListModel *m_targetModel = nullptr;
    ToolListView *m_source = nullptr;
    ToolListView *m_target = nullptr;
    QAction *m_sourceCopy = nullptr;
    QAction *m_targetCopy = nullptr;
};
