/*
 * Builds the alert settings group box: an address field, a format combo whose item data is each
 * format's key, and one check box per alert kind in allKinds order. setSettings fills the widgets
 * from an AlertSettings and settings reads them back into one. The test button sends a message
 * through the view's own AlertSender using the values on screen, without storing them.
 */
#include "sync/AlertSettingsView.h"

#include "sync/AlertSender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

QString caption(AlertKind kind)
{
    switch (kind) {
    case AlertKind::Held:
        return u"刹车拦住上传"_s;
    case AlertKind::Failed:
        return u"步骤失败"_s;
    case AlertKind::Session:
        return u"授权被拒绝或过期"_s;
    case AlertKind::Unknown:
        return u"写入结果未知"_s;
    case AlertKind::SoldOut:
        return u"供应商宝贝售罄"_s;
    case AlertKind::Limited:
        return u"接口调用受限"_s;
    }
    Q_UNREACHABLE();
}

} // namespace

AlertSettingsView::AlertSettingsView(QWidget *parent)
    : QGroupBox(u"同步提醒"_s, parent)
    , m_url(new QLineEdit(this))
    , m_format(new QComboBox(this))
    , m_test(new QPushButton(u"发送测试消息"_s, this))
    , m_answer(new QLabel(this))
    , m_sender(new AlertSender(nullptr, this))
{
    m_url->setObjectName(u"notifyUrl"_s);
    // Password echo hides the address as it is typed, since it may carry a token.
    m_url->setEchoMode(QLineEdit::Password);
    m_url->setPlaceholderText(u"https://... (留空则不发送)"_s);
    m_format->setObjectName(u"notifyFormat"_s);
    // Items are added Generic first, then Robot; setSettings picks the item by index 1 or 0, so
    // this order must stay.
    m_format->addItem(u"通用 JSON"_s, AlertSettings::formatKey(AlertSettings::Format::Generic));
    m_format->addItem(u"群机器人文本"_s, AlertSettings::formatKey(AlertSettings::Format::Robot));
    m_test->setObjectName(u"notifyTest"_s);
    m_answer->setObjectName(u"notifyAnswer"_s);
    m_answer->setWordWrap(true);

    auto *kinds = new QHBoxLayout;
    for (const AlertKind kind : AlertSettings::allKinds()) {
        auto *check = new QCheckBox(caption(kind), this);
        check->setObjectName(u"notify-"_s + AlertSettings::key(kind));
        // Every kind starts checked, matching AlertSettings' default of all kinds.
        check->setChecked(true);
        m_kinds.insert(kind, check);
        kinds->addWidget(check);
    }
    auto *test = new QHBoxLayout;
    test->addWidget(m_test);
    test->addWidget(m_answer, 1);

    auto *layout = new QFormLayout(this);
    layout->addRow(u"接收地址"_s, m_url);
    layout->addRow(u"消息格式"_s, m_format);
    layout->addRow(u"提醒事件"_s, kinds);
    layout->addRow(test);

    connect(m_test, &QPushButton::clicked, this, &AlertSettingsView::sendTest);
}

void AlertSettingsView::setSettings(const AlertSettings &settings)
{
    m_url->setText(settings.url);
    m_format->setCurrentIndex(settings.format == AlertSettings::Format::Robot ? 1 : 0);
    for (auto it = m_kinds.cbegin(); it != m_kinds.cend(); ++it)
        it.value()->setChecked(settings.kinds.contains(it.key()));
    // An answer from an earlier test no longer applies to the new values.
    m_answer->clear();
}

AlertSettings AlertSettingsView::settings() const
{
    AlertSettings settings;
    // The address is trimmed here, so surrounding spaces are neither tested nor returned.
    settings.url = m_url->text().trimmed();
    settings.format = AlertSettings::parseFormat(m_format->currentData().toString())
                          .value_or(AlertSettings::Format::Generic);
    // The default list of all kinds is cleared first, so the result holds exactly the checked
    // boxes, in allKinds order. With no box checked it is an empty list.
    settings.kinds.clear();
    for (const AlertKind kind : AlertSettings::allKinds()) {
        if (m_kinds.value(kind)->isChecked())
            settings.kinds.append(kind);
    }
    return settings;
}

void AlertSettingsView::sendTest()
{
    const AlertSettings current = settings();
    // Only an http or https address with a host is tried; otherwise a note is shown and nothing is
    // sent.
    if (!AlertSettings::isUsableUrl(current.url)) {
        m_answer->setText(u"接收地址必须是 http:// 或 https:// 地址."_s);
        return;
    }
    m_sender->setSettings(current);
    // The button stays disabled until the answer callback runs, so this view has at most one test
    // in flight.
    m_test->setEnabled(false);
    m_answer->setText(u"正在发送..."_s);
    m_sender->send(
        u"test"_s, {}, u"这是一条测试消息: 同步提醒已设置."_s,
        [this](const AlertSender::Answer &answer) {
            m_test->setEnabled(true);
            // A transport failure or time-out shows its error. Otherwise the status and at most 80
            // characters of the body are shown, even for a non-2xx status.
            if (!answer.error.isEmpty())
                m_answer->setText(u"发送失败: "_s + answer.error);
            else
                m_answer->setText(
                    u"接收方应答: HTTP %1 %2"_s.arg(answer.status).arg(answer.body.left(80)));
        });
}
