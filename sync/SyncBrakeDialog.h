#pragma once

#include "sync/SyncBrakeSettings.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>

class Prompter;
class QCheckBox;
class QSpinBox;

// "同步保护": when a stock upload, a price upload or a delisting is held before it changes the
// shop. Shows the stored values; "确定" stores them, "取消" stores nothing.
class SyncBrakeDialog final : public QDialog
{
    Q_OBJECT

public:
    SyncBrakeDialog(QSqlDatabase db, Prompter &prompter, QWidget *parent = nullptr);

    void accept() override;

    QCheckBox *enabledCheck() const { return m_enabled; }
    // The field of one number of the settings.
    QSpinBox *field(int SyncBrakeSettings::*value) const;

private:
    struct Field
    {
        int SyncBrakeSettings::*value;
        QSpinBox *box;
    };

    QSqlDatabase m_db;
    Prompter &m_prompter;
    QCheckBox *m_enabled;
    QList<Field> m_fields;
};
