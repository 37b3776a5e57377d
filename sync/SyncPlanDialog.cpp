/*
 * Builds and runs the dialog that edits the sync plan: its interval, its download and upload
 * steps, the read of the own shop before an upload, the accounts uploaded to and, when a cipher
 * was given, the alert settings. The constructor only lays out controls with default values.
 * exec() first calls reload(), which fills the controls from the database through
 * SyncPlanSettings, PlanAccounts and AlertSettings. accept() checks the controls, writes the
 * alerts first, then the plan settings and the account choice. It closes the dialog only when
 * every write succeeded; a warning or an error leaves it open with the user's edits.
 */
#include "sync/SyncPlanDialog.h"

#include "session/Prompter.h"
#include "sync/AlertSettingsView.h"
#include "sync/PlanAccounts.h"
#include "sync/SyncBrakeDialog.h"
#include "sync/SyncPlanSettings.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The cipher decides whether the alerts view exists at all: without one, m_alerts stays null and
// reload() and accept() skip every alert step.
SyncPlanDialog::SyncPlanDialog(QSqlDatabase db, Prompter &prompter, QWidget *parent,
                               const TextCipher *cipher)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_prompter(prompter)
    , m_minutes(new QSpinBox(this))
    , m_download(new QCheckBox(QStringLiteral("下载源宝贝库存数据"), this))
    , m_upload(new QCheckBox(QStringLiteral("上传库存到目标店铺"), this))
    , m_refreshTarget(new QCheckBox(QStringLiteral("上传前先读取目标店铺最新库存"), this))
    , m_accounts(new QListWidget(this))
    , m_cipher(cipher)
{
    WindowPlacement::centreOnShow(this);
    setObjectName(QStringLiteral("TfrmSyncConfig"));
    setWindowTitle(QStringLiteral("设置同步计划"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_minutes->setObjectName(QStringLiteral("_Minute"));
    // The spin box clamps input to 2..99999. Its starting value is the 10 minutes of a
    // default-built SyncPlanSettings, which exec() replaces with the stored value.
    m_minutes->setRange(SyncPlanSettings::kMinimumMinutes, SyncPlanSettings::kMaximumMinutes);
    m_minutes->setValue(SyncPlanSettings().minutes);
    m_minutes->setMinimumWidth(80);
    m_download->setObjectName(QStringLiteral("_chkDownloadSource"));
    m_upload->setObjectName(QStringLiteral("_chkUploadObject"));
    // Both steps start ticked, as in SyncPlanSettings' defaults, until reload() applies the stored
    // flags.
    m_download->setChecked(true);
    m_upload->setChecked(true);
    m_refreshTarget->setObjectName(QStringLiteral("_chkRefreshObject"));
    m_refreshTarget->setToolTip(
        QStringLiteral("店铺在两次\"下载目标店铺宝贝数据\"之间有销售或手工改库存时勾选:\n"
                       "每次上传前先读取已配对宝贝的当前库存(每批宝贝一次调用)."));
    // Only an upload reads the shop first.
    connect(m_upload, &QCheckBox::toggled, m_refreshTarget, &QCheckBox::setEnabled);

    auto *timing = new QGroupBox(QStringLiteral("设置同步时间及频率"), this);
    auto *timingLayout = new QHBoxLayout(timing);
    // The field sits in the gap of the sentence "每隔 ... 分钟,同步一次".
    timingLayout->addWidget(new QLabel(QStringLiteral("每隔"), timing));
    timingLayout->addWidget(m_minutes);
    timingLayout->addWidget(new QLabel(QStringLiteral("分钟,同步一次"), timing));
    timingLayout->addStretch();

    auto *steps = new QGroupBox(QStringLiteral("选择同步项"), this);
    auto *stepsLayout = new QVBoxLayout(steps);
    stepsLayout->addWidget(m_download);
    stepsLayout->addWidget(m_upload);
    stepsLayout->addWidget(m_refreshTarget);

    // The own shops the upload goes to, one after the other, each with its kept session key.
    auto *accounts = new QGroupBox(QStringLiteral("上传到以下店铺帐号"), this);
    auto *accountsLayout = new QVBoxLayout(accounts);
    m_accounts->setObjectName(QStringLiteral("_PlanAccounts"));
    m_accounts->setMaximumHeight(110);
    accountsLayout->addWidget(m_accounts);

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("_OK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("_Cancle"));
    // The brake on mass changes guards the plan's uploads; its settings are a step away.
    auto *brake = new QPushButton(QStringLiteral("同步保护..."), this);
    brake->setObjectName(QStringLiteral("_Brake"));
    // Each click builds a fresh modal brake dialog on the same database and prompter and runs it
    // inside this dialog's own modal loop.
    connect(brake, &QPushButton::clicked, this, [this] {
        SyncBrakeDialog dialog(m_db, m_prompter, this);
        dialog.exec();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(brake);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(timing);
    layout->addWidget(steps);
    layout->addWidget(accounts);
    // The alerts view is created only with a cipher, and it sits between the account list and the
    // buttons.
    if (m_cipher) {
        m_alerts = new AlertSettingsView(this);
        layout->addWidget(m_alerts);
    }
    layout->addLayout(buttons);
    // The fixed size constraint pins the dialog to its layout's size hint, so it cannot be resized
    // and is taller when the alerts view is present.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &SyncPlanDialog::accept);
    // QDialog answers Escape with reject().
    connect(cancel, &QPushButton::clicked, this, &SyncPlanDialog::reject);
}

// Every control is set from storage, so edits left in a cancelled showing do not carry over to the
// next one.
void SyncPlanDialog::reload()
{
    const SyncPlanSettings stored = SyncPlanSettings::load(m_db);
    m_minutes->setValue(stored.minutes);
    m_download->setChecked(stored.downloadSource);
    m_upload->setChecked(stored.uploadStock);
    m_refreshTarget->setChecked(stored.refreshTarget);
    // This is set directly because setChecked emits toggled only on a change. If the upload box
    // already held the stored value, the constructor's connection would leave the refresh box's
    // enabled state stale.
    m_refreshTarget->setEnabled(stored.uploadStock);
    // The list is cleared first so that repeated reloads do not add duplicate lines.
    m_accounts->clear();
    QStringList ticked;
    QString error;
    // A kept name no account has any more: the current account, as by default.
    if (!PlanAccounts::resolve(m_db, PlanAccounts::storedChoice(m_db), m_currentAccount, &ticked,
                               &error))
        PlanAccounts::resolve(m_db, {}, m_currentAccount, &ticked, &error);
    // There is one line per account in the order PlanAccounts::stored returns them. A line is
    // checked only when resolve() put that exact name into ticked, which is a case-sensitive
    // match.
    for (const QString &name : PlanAccounts::stored(m_db)) {
        auto *line = new QListWidgetItem(name, m_accounts);
        line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
        line->setCheckState(ticked.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    if (m_alerts) {
        QString error;
        // A failed alerts load is reported but does not stop the reload: the view still receives
        // whatever load returned.
        const AlertSettings alerts = AlertSettings::load(m_db, *m_cipher, &error);
        if (!error.isEmpty())
            m_prompter.error(error);
        m_alerts->setSettings(alerts);
    }
}

int SyncPlanDialog::exec()
{
    // reload() runs before the modal loop, so each showing starts from the stored values rather
    // than from the last edits.
    reload();
    return QDialog::exec();
}

void SyncPlanDialog::accept()
{
    SyncPlanSettings settings;
    settings.minutes = m_minutes->value();
    settings.downloadSource = m_download->isChecked();
    settings.uploadStock = m_upload->isChecked();
    settings.refreshTarget = m_refreshTarget->isChecked();
    QString error;
    QStringList ticked;
    // The account choice is the text of each checked line, from top to bottom.
    for (int i = 0; i < m_accounts->count(); ++i) {
        if (m_accounts->item(i)->checkState() == Qt::Checked)
            ticked.append(m_accounts->item(i)->text());
    }
    // An upload needs a target. With at least one listed account and none ticked, the user is
    // warned and the dialog stays open. An empty account list passes this check, and so does an
    // unticked upload step.
    if (settings.uploadStock && m_accounts->count() > 0 && ticked.isEmpty()) {
        m_prompter.warning(QStringLiteral("请选择要上传库存的店铺帐号."));
        return;
    }
    // The current account alone is the default, kept as such.
    const bool onlyCurrent =
        ticked.size() == 1 && ticked.first().compare(m_currentAccount, Qt::CaseInsensitive) == 0;
    // Example: with current account "ShopA" and only "shopa" ticked, an empty string is stored,
    // which is the default. Ticking "A" and "B" stores "A,B", and ticking nothing also stores an
    // empty string.
    const QString accounts =
        ticked.isEmpty() || onlyCurrent ? QStringLiteral("") : ticked.join(u',');
    if (m_alerts) {
        const AlertSettings alerts = m_alerts->settings();
        // An empty URL is allowed. A non-empty URL that isUsableUrl rejects stops accept before
        // anything is written.
        if (!alerts.url.isEmpty() && !AlertSettings::isUsableUrl(alerts.url)) {
            m_prompter.warning(QStringLiteral("提醒接收地址必须是 http:// 或 https:// 地址."));
            return;
        }
        // Alerts are stored before the plan settings, and a failure here stops accept before the
        // plan settings are touched.
        if (!alerts.store(m_db, *m_cipher, &error)) {
            m_prompter.error(error);
            return;
        }
    }
    // The || short-circuits, so the account choice is stored only after the plan settings were.
    // Either failure shows the error text that its call filled in.
    if (!settings.store(m_db, &error) || !PlanAccounts::storeChoice(m_db, accounts, &error)) {
        m_prompter.error(error);
        return;
    }
    // Success is announced before the dialog closes.
    m_prompter.information(QStringLiteral("设置同步计划完成,请确认."));
    QDialog::accept();
}
