#include "sync/SyncBrakeDialog.h"

#include "session/Prompter.h"
#include "sync/SyncBrakeSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QSpinBox *spinBox(int maximum, const QString &suffix, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setRange(0, maximum);
    box->setSuffix(suffix);
    return box;
}
} // namespace

SyncBrakeDialog::SyncBrakeDialog(QSqlDatabase db, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_prompter(prompter)
    , m_enabled(new QCheckBox(QStringLiteral("上传库存前检查大量变化,异常时暂停"), this))
    , m_zeroPercent(spinBox(100, QStringLiteral(" %"), this))
    , m_zeroMinimumRows(spinBox(100000, QStringLiteral(" 行"), this))
    , m_dropLimit(spinBox(10000000, {}, this))
    , m_sourcePercent(spinBox(100, QStringLiteral(" %"), this))
{
    setWindowTitle(QStringLiteral("同步保护"));
    const SyncBrakeSettings settings = SyncBrakeSettings::load(m_db);
    m_enabled->setChecked(settings.enabled);
    m_zeroPercent->setValue(settings.zeroPercent);
    m_zeroMinimumRows->setValue(settings.zeroMinimumRows);
    m_dropLimit->setValue(settings.dropLimit);
    m_sourcePercent->setValue(settings.sourcePercent);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("勾选行中变为0的超过:"), m_zeroPercent);
    form->addRow(QStringLiteral("且变为0的至少:"), m_zeroMinimumRows);
    form->addRow(QStringLiteral("单行库存减少超过:"), m_dropLimit);
    form->addRow(QStringLiteral("源下载SKU数少于上次的:"), m_sourcePercent);
    for (QSpinBox *box : {m_zeroPercent, m_zeroMinimumRows, m_dropLimit, m_sourcePercent})
        connect(m_enabled, &QCheckBox::toggled, box, &QWidget::setEnabled);
    for (QSpinBox *box : {m_zeroPercent, m_zeroMinimumRows, m_dropLimit, m_sourcePercent})
        box->setEnabled(settings.enabled);

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &SyncBrakeDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void SyncBrakeDialog::accept()
{
    SyncBrakeSettings settings;
    settings.enabled = m_enabled->isChecked();
    settings.zeroPercent = m_zeroPercent->value();
    settings.zeroMinimumRows = m_zeroMinimumRows->value();
    settings.dropLimit = m_dropLimit->value();
    settings.sourcePercent = m_sourcePercent->value();
    QString error;
    if (!settings.store(m_db, &error)) {
        m_prompter.error(error);
        return;
    }
    QDialog::accept();
}
