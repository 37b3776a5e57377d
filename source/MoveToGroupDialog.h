#pragma once

#include <QDialog>
#include <QList>
#include <QSqlDatabase>

class Prompter;
class QComboBox;

// Moves configured items to another group of their side. Created once and kept; each use
// refills the group list.
class MoveToGroupDialog final : public QDialog
{
    Q_OBJECT

public:
    MoveToGroupDialog(QSqlDatabase db, Prompter &prompter, QWidget *parent = nullptr);

    // Lists the side's groups in table order, the first one chosen, and remembers the items.
    void prepare(int side, const QList<qint64> &ids);
    QComboBox *groupBox() const { return m_groups; }
    // The "确定" button: asks, moves and closes with OK.
    void confirm();

private:
    QSqlDatabase m_db;
    Prompter &m_prompter;
    QComboBox *m_groups;
    int m_side = 0;
    QList<qint64> m_ids;
};
