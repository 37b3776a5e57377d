#pragma once

#include <QDialog>
#include <QSqlDatabase>

class Prompter;
class QCheckBox;
class QSpinBox;

// "同步保护": when a stock upload is held before it changes the shop. Shows the stored values;
// "确定" stores them, "取消" stores nothing.
class SyncBrakeDialog final : public QDialog
{
    Q_OBJECT

public:
    SyncBrakeDialog(QSqlDatabase db, Prompter &prompter, QWidget *parent = nullptr);

    void accept() override;

    QCheckBox *enabledCheck() const { return m_enabled; }
    QSpinBox *zeroPercentField() const { return m_zeroPercent; }
    QSpinBox *dropLimitField() const { return m_dropLimit; }
    QSpinBox *sourcePercentField() const { return m_sourcePercent; }

private:
    QSqlDatabase m_db;
    Prompter &m_prompter;
    QCheckBox *m_enabled;
    QSpinBox *m_zeroPercent;
    QSpinBox *m_zeroMinimumRows;
    QSpinBox *m_dropLimit;
    QSpinBox *m_sourcePercent;
};
