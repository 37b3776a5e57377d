#pragma once

#include "sync/AlertSettings.h"

#include <QGroupBox>
#include <QHash>

class AlertSender;
class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "同步提醒" of the plan dialog: the receiver address (masked as it is typed: it often holds
// a token), the message format, the events that send a message, and "发送测试消息", which
// sends with the values as they stand and shows the receiver's answer.
class AlertSettingsView final : public QGroupBox
{
    Q_OBJECT

public:
    explicit AlertSettingsView(QWidget *parent = nullptr);

    void setSettings(const AlertSettings &settings);
    AlertSettings settings() const;

    QLineEdit *urlField() const { return m_url; }
    QComboBox *formatField() const { return m_format; }
    QCheckBox *kindCheck(AlertKind kind) const { return m_kinds.value(kind); }
    QPushButton *testButton() const { return m_test; }
    QLabel *answerLabel() const { return m_answer; }

private:
    void sendTest();

    QLineEdit *m_url;
    QComboBox *m_format;
    QHash<AlertKind, QCheckBox *> m_kinds;
    QPushButton *m_test;
    QLabel *m_answer;
    AlertSender *m_sender;
};
