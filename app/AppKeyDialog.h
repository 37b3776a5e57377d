#pragma once

#include "session/SessionSetup.h"

#include <QDialog>

class AppConfig;
class CredentialStore;
class Prompter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
struct SessionSettings;

// "配置淘宝授权证书": the API credentials and the tower relay. Every showing re-reads the
// stored row; OK checks the fields, stores them and updates the session settings at once.
class AppKeyDialog final : public QDialog
{
    Q_OBJECT

public:
    AppKeyDialog(CredentialStore &store, const AppConfig &config, SessionSettings &settings,
                 Prompter &prompter, SessionSetup::Fetch fetch, QWidget *parent = nullptr);

    // Re-reads the stored credentials into the fields.
    void reload();

    QCheckBox *customCheck() const { return m_custom; }
    QLineEdit *appKeyEdit() const { return m_appKey; }
    QLineEdit *appSecretEdit() const { return m_appSecret; }
    QRadioButton *pair1Button() const { return m_pair1; }
    QRadioButton *pair2Button() const { return m_pair2; }
    QCheckBox *towerCheck() const { return m_tower; }
    QLineEdit *towerAddressEdit() const { return m_towerAddress; }
    QCheckBox *retryCheck() const { return m_retry; }
    // Shown while the tower is on and the user let its address carry the session key over
    // plain HTTP (`config set tower-plain-http on`).
    QLabel *plainHttpWarning() const { return m_plainHttpWarning; }

    void accept() override;

private:
    void updateEnabled();

    CredentialStore &m_store;
    const AppConfig &m_config;
    SessionSettings &m_settings;
    Prompter &m_prompter;
    SessionSetup::Fetch m_fetch;

    QCheckBox *m_custom;
    QLineEdit *m_appKey;
    QLineEdit *m_appSecret;
    QRadioButton *m_pair1;
    QRadioButton *m_pair2;
    QCheckBox *m_tower;
    QLineEdit *m_towerAddress;
    QCheckBox *m_retry;
    QLabel *m_plainHttpWarning;
};
