#pragma once

#include <QDialog>
#include <QSqlDatabase>

class AlertSettingsView;
class Prompter;
class QCheckBox;
class QListWidget;
class TextCipher;
class QSpinBox;

// "设置同步计划": the plan's interval, its two steps, whether each upload first reads the own
// shop's quantities again, the own shop accounts it uploads to (the
// current one unless others are ticked), and with a cipher for the receiver
// address, the plan's alerts. Every showing re-reads the stored
// values; "确定" stores them and says so; "取消" and Escape store nothing. A running plan keeps
// the values it loaded at its start.
class SyncPlanDialog final : public QDialog
{
    Q_OBJECT

public:
    SyncPlanDialog(QSqlDatabase db, Prompter &prompter, QWidget *parent = nullptr,
                   const TextCipher *cipher = nullptr);

    // The account ticked when no choice was kept.
    void setCurrentAccount(const QString &account) { m_currentAccount = account; }
    // Re-reads the stored settings into the controls.
    void reload();
    int exec() override;
    void accept() override;

    QSpinBox *minutesField() const { return m_minutes; }
    QCheckBox *downloadCheck() const { return m_download; }
    QCheckBox *uploadCheck() const { return m_upload; }
    QCheckBox *refreshTargetCheck() const { return m_refreshTarget; }
    // One checkable line per stored account.
    QListWidget *accountList() const { return m_accounts; }
    // Null without a cipher.
    AlertSettingsView *alertsView() const { return m_alerts; }

private:
    QSqlDatabase m_db;
    Prompter &m_prompter;
    QSpinBox *m_minutes;
    QCheckBox *m_download;
    QCheckBox *m_upload;
    QCheckBox *m_refreshTarget;
    QListWidget *m_accounts;
    QString m_currentAccount;
    const TextCipher *m_cipher;
    AlertSettingsView *m_alerts = nullptr;
};
