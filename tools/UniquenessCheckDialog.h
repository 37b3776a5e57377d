#pragma once

#include "tools/MatchHealth.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>

class Prompter;
class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class ToolListModel;
class ToolListView;

// " 关联值检查工具": the association values of the current mode that are not unique, on the
// source side and among the current account's target rows; on a second tab, the codes that
// fail to pair only by their spelling, with a fix. Kept and refilled at each opening.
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
    QTabWidget *tabs() const { return m_tabs; }
    ToolListView *matchList() const { return m_match; }
    QPushButton *fixButton() const { return m_fix; }

    // The fix button: asks, writes the fixes of every listed near miss, refreshes.
    void fixNearMisses();

private:
    QWidget *buildUniquenessPage();
    QWidget *buildMatchPage();
    void refreshMatch();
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
    QTabWidget *m_tabs = nullptr;
    ToolListView *m_match = nullptr;
    QPushButton *m_fix = nullptr;
    QList<MatchHealth::NearMiss> m_nearMisses;
    int m_modeShown = 0;
    QString m_account;
};
