/*
 * Runs the credential dialog: the constructor lays out a form for a custom key and secret above a
 * group holding the two built-in pairs, the tower relay and retry, then fills every field through
 * reload. reload copies the stored CredentialRecord into the widgets. updateEnabled makes the
 * custom fields and the built-in pair choices exclude each other and shows the plain-HTTP warning.
 * accept trims and checks the input and writes a new record through the same store; only after a
 * successful save does it push the record into the shared session settings and close.
 */
#include "app/AppKeyDialog.h"

#include "session/CredentialCheck.h"
#include "session/CredentialStore.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "store/AppConfig.h"
#include "store/TextHelpers.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

// The store, config, settings and prompter are held by reference, so each must outlive the dialog;
// the fetch function is moved in and handed to SessionSetup::applyStored on OK.
AppKeyDialog::AppKeyDialog(CredentialStore &store, const AppConfig &config,
                           SessionSettings &settings, Prompter &prompter, SessionSetup::Fetch fetch,
                           QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_config(config)
    , m_settings(settings)
    , m_prompter(prompter)
    , m_fetch(std::move(fetch))
    , m_custom(new QCheckBox(QStringLiteral("自定义淘宝授权应用证书"), this))
    , m_appKey(new QLineEdit(this))
    , m_appSecret(new QLineEdit(this))
    , m_pair1(new QRadioButton(QStringLiteral("使用Quillon淘授权证书.1"), this))
    , m_pair2(new QRadioButton(QStringLiteral("使用Quillon淘授权证书.2"), this))
    , m_tower(new QCheckBox(QStringLiteral("使用淘宝聚石塔服务器(附加收费项)"), this))
    , m_towerAddress(new QLineEdit(this))
    , m_retry(new QCheckBox(QStringLiteral("调用淘宝API时，如调用失败启用重试功能"), this))
    , m_plainHttpWarning(new QLabel(
          QStringLiteral("警告:此塔服务器地址已允许明文HTTP,会话密钥(SessionKey)将不加密传送,"
                         "途经的网络均可读取."),
          this))
{
    WindowPlacement::centreOnShow(this);
    setWindowTitle(QStringLiteral("配置淘宝授权证书"));
    // The secret is typed, never shown.
    m_appSecret->setEchoMode(QLineEdit::Password);
    // Typed input stops at 64 characters, and reload's setText is cut to the same length.
    m_towerAddress->setMaxLength(64);

    auto *customForm = new QFormLayout;
    customForm->addRow(QStringLiteral("App Key:"), m_appKey);
    customForm->addRow(QStringLiteral("App Secret:"), m_appSecret);

    auto *builtIn = new QGroupBox(QStringLiteral("Quillon淘宝授权证书配置"), this);
    auto *builtInLayout = new QVBoxLayout(builtIn);
    builtInLayout->addWidget(m_pair1);
    builtInLayout->addWidget(m_pair2);
    builtInLayout->addWidget(m_tower);
    auto *towerForm = new QFormLayout;
    towerForm->addRow(QStringLiteral("塔服务器地址:"), m_towerAddress);
    builtInLayout->addLayout(towerForm);
    builtInLayout->addWidget(m_plainHttpWarning);
    builtInLayout->addWidget(m_retry);
    m_plainHttpWarning->setWordWrap(true);
    m_plainHttpWarning->setStyleSheet(QStringLiteral("QLabel { color: red; }"));

    auto *links = new QHBoxLayout;
    // Each link's href is only a placeholder: activating it opens the address the config holds for
    // `key`, read at click time rather than when the dialog is built.
    auto addLink = [this, links](const QString &caption, AppConfig::Key key) {
        auto *link = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(caption), this);
        connect(link, &QLabel::linkActivated, this,
                [this, key] { QDesktopServices::openUrl(QUrl(m_config.value(key))); });
        links->addWidget(link);
    };
    addLink(QStringLiteral("了解淘宝开放平台"), AppConfig::Key::OpenPlatformSite);
    addLink(QStringLiteral("了解淘宝聚石塔"), AppConfig::Key::TowerServiceSite);
    links->addStretch();

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &AppKeyDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AppKeyDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_custom);
    layout->addLayout(customForm);
    layout->addWidget(builtIn);
    layout->addLayout(links);
    layout->addWidget(buttons);
    // A fixed size follows the layout's size hint, so the window grows and shrinks as the warning
    // label appears and disappears.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The address edit is a trigger too, because the warning depends on the typed address as well
    // as on the tower checkbox.
    connect(m_custom, &QCheckBox::toggled, this, &AppKeyDialog::updateEnabled);
    connect(m_tower, &QCheckBox::toggled, this, &AppKeyDialog::updateEnabled);
    connect(m_towerAddress, &QLineEdit::textChanged, this, &AppKeyDialog::updateEnabled);
    // reload ends in updateEnabled, so the first showing already has consistent enabled states and
    // warning.
    reload();
}

void AppKeyDialog::reload()
{
    // Stored text is trimmed on the way in as well as on OK, so stray spaces in the stored row
    // never reach the fields.
    const CredentialRecord record = m_store.load();
    m_custom->setChecked(record.custom);
    m_appKey->setText(Text::trimmed(record.appKey));
    m_appSecret->setText(Text::trimmed(record.appSecret));
    m_tower->setChecked(record.useTower);
    m_retry->setChecked(record.retry);
    // 0 checks pair 1 and 1 checks pair 2; any other value leaves both radio buttons as they were,
    // and accept would then save 1.
    if (record.selectKey == 0)
        m_pair1->setChecked(true);
    else if (record.selectKey == 1)
        m_pair2->setChecked(true);
    m_towerAddress->setText(Text::trimmed(record.towerAddress));
    updateEnabled();
}

// With the custom box on, only the key and secret are editable; with it off, only the pair radios
// are. The tower, address and retry widgets stay enabled either way. The warning needs both the
// tower box and SessionSetup's judgement that the typed address allows plain HTTP under the
// config.
void AppKeyDialog::updateEnabled()
{
    const bool custom = m_custom->isChecked();
    m_appKey->setEnabled(custom);
    m_appSecret->setEnabled(custom);
    m_pair1->setEnabled(!custom);
    m_pair2->setEnabled(!custom);
    m_plainHttpWarning->setVisible(m_tower->isChecked() && SessionSetup::towerAllowsPlainHttp(
                                                               m_config, m_towerAddress->text()));
}

void AppKeyDialog::accept()
{
    // The trimmed text is written back into the edits first, so the check, the saved record and
    // what the user sees all hold the same text.
    m_appKey->setText(Text::trimmed(m_appKey->text()));
    m_appSecret->setText(Text::trimmed(m_appSecret->text()));
    const auto problem =
        checkCredentialInput(m_custom->isChecked(), m_appKey->text(), m_appSecret->text());
    // On a problem the dialog stays open, and focus goes to the named field: an AppKey problem
    // focuses the key edit, any other problem the secret edit.
    if (problem) {
        m_prompter.warning(problem->message);
        (problem->field == CredentialProblem::Field::AppKey ? m_appKey : m_appSecret)->setFocus();
        return;
    }

    CredentialRecord record;
    record.custom = m_custom->isChecked();
    record.appKey = m_appKey->text();
    record.appSecret = m_appSecret->text();
    // Only pair 1 maps to 0; pair 2, or neither radio checked, maps to 1.
    record.selectKey = m_pair1->isChecked() ? 0 : 1;
    record.useTower = m_tower->isChecked();
    record.retry = m_retry->isChecked();
    record.towerAddress = m_towerAddress->text();
    QString error;
    // A failed save shows the store's error text, keeps the dialog open and leaves the session
    // settings untouched.
    if (!m_store.save(record, &error)) {
        m_prompter.error(error);
        return;
    }
    m_prompter.information(QStringLiteral("配置完成,请确认"));

    // This runs only after the save and the confirmation message, so the settings take up just a
    // record the store accepted.
    SessionSetup::applyStored(record, m_config, m_fetch, m_settings);
    QDialog::accept();
}
