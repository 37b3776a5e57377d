/*
 * Builds the brake's settings dialog from one table of fields. Each entry gives a group box, a
 * label, a member pointer into SyncBrakeSettings, and the spin box's range and suffix. The
 * constructor loads the stored settings and makes one spin box per entry, in table order. It
 * records each box with its member pointer in m_fields, so accept can copy every box back into a
 * fresh settings value and store it in one call. The enable check box sets every spin box's
 * enabled state, both at start and whenever it is toggled.
 */
#include "sync/SyncBrakeDialog.h"

#include "session/Prompter.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// One spin box of the dialog. `value` points at the settings member that the box shows and writes
// back, so the same table drives both loading and storing.
struct FieldInfo
{
    const char *group;
    const char *label;
    int SyncBrakeSettings::*value;
    int minimum;
    int maximum;
    const char *suffix;
};

// In the order the dialog shows them, grouped by the run they guard.
const FieldInfo kFields[] = {
    {"库存", "勾选行中变为0的超过:", &SyncBrakeSettings::zeroPercent, 0, 100, " %"},
    {"库存", "单行库存减少超过:", &SyncBrakeSettings::dropLimit, 0, 10000000, ""},
    {"库存", "单行库存增加超过:", &SyncBrakeSettings::riseLimit, 0, 10000000, ""},
    {"库存", "成倍增减(倍数):", &SyncBrakeSettings::jumpFactor, 2, 1000, " 倍"},
    {"库存", "勾选行中成倍增减的超过:", &SyncBrakeSettings::jumpPercent, 0, 100, " %"},
    {"库存", "源下载SKU数少于上次的:", &SyncBrakeSettings::sourcePercent, 0, 100, " %"},
    {"价格", "新价格低于现价的:", &SyncBrakeSettings::priceFloorPercent, 0, 100, " %"},
    {"价格", "单行价格变化超过:", &SyncBrakeSettings::priceChangePercent, 0, 100000, " %"},
    {"价格", "勾选行中大幅改价的超过:", &SyncBrakeSettings::priceRowsPercent, 0, 100, " %"},
    {"下架", "下架宝贝占在售宝贝超过:", &SyncBrakeSettings::delistPercent, 0, 100, " %"},
    {"", "按比例的规则至少涉及:", &SyncBrakeSettings::minimumRows, 0, 100000, " 行"},
};
} // namespace

SyncBrakeDialog::SyncBrakeDialog(QSqlDatabase db, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_prompter(prompter)
    , m_enabled(
          new QCheckBox(QStringLiteral("上传库存、价格和下架前检查大量变化,异常时暂停"), this))
{
    WindowPlacement::centreOnShow(this);
    setWindowTitle(QStringLiteral("同步保护"));
    const SyncBrakeSettings settings = SyncBrakeSettings::load(m_db);
    m_enabled->setChecked(settings.enabled);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    QString group;
    QFormLayout *form = nullptr;
    // A new form starts whenever an entry's group text differs from the previous entry's. Entries
    // of one group must therefore stay next to each other in kFields, or that group would get a
    // second box.
    for (const FieldInfo &info : kFields) {
        const QString name = QString::fromUtf8(info.group);
        if (!form || name != group) {
            group = name;
            form = new QFormLayout;
            // The entry with an empty group gets a bare form under the group boxes, outside any
            // frame.
            if (name.isEmpty()) {
                layout->addLayout(form);
            } else {
                auto *box = new QGroupBox(name, this);
                box->setLayout(form);
                layout->addWidget(box);
            }
        }
        auto *spin = new QSpinBox(this);
        spin->setRange(info.minimum, info.maximum);
        spin->setSuffix(QString::fromUtf8(info.suffix));
        // The range is set before the value, so a stored number is clamped into this box's range
        // and not into QSpinBox's default 0 to 99. For example, a stored dropLimit of 500 would
        // otherwise show as 99.
        spin->setValue(settings.*info.value);
        spin->setEnabled(settings.enabled);
        // The boxes follow the check box live. While it is off, their values are still read and
        // stored by accept.
        connect(m_enabled, &QCheckBox::toggled, spin, &QWidget::setEnabled);
        form->addRow(QString::fromUtf8(info.label), spin);
        m_fields.append({info.value, spin});
    }

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &SyncBrakeDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// A linear search of m_fields by member pointer. It returns null for a member with no box in
// kFields, such as the bool `enabled`.
QSpinBox *SyncBrakeDialog::field(int SyncBrakeSettings::*value) const
{
    for (const Field &field : m_fields) {
        if (field.value == value)
            return field.box;
    }
    return nullptr;
}

void SyncBrakeDialog::accept()
{
    // Starts from a default-constructed value, so a member without a box would be stored at its
    // default. Each of the eleven numbers has an entry in kFields.
    SyncBrakeSettings settings;
    settings.enabled = m_enabled->isChecked();
    for (const Field &field : std::as_const(m_fields))
        settings.*field.value = field.box->value();
    QString error;
    // When storing fails, the dialog stays open with the user's values, so they can retry or
    // cancel. QDialog::accept runs only after the write succeeded.
    if (!settings.store(m_db, &error)) {
        m_prompter.error(error);
        return;
    }
    QDialog::accept();
}
