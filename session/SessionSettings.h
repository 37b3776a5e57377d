#pragma once

#include <QString>

// The one process-wide record of credentials, endpoints and a few texts that every API job
// reads. Filled at start-up; changed by the credential dialog, the account choice and login.
struct SessionSettings
{
    QString AppKey;
    QString AppSecret;
    QString SessionKey;
    QString ApiUrl;
    QString ApiReferer;
    QString ContainerUrl;
    bool UseTower = false;
    QString TowerAddress;
    bool TowerPlainHttp = false; // the user let this tower carry the session key unencrypted
    bool RetryEnabled = false;
    QString TowerSuffix;
    QString CurrentAccount;
    QString CurrentAccountPassword;
    QString ExeDir;
    QString VersionText;
    QString ProductTitle;
    QString ServiceBaseUrl;
    QString TipsFile;
    int HideAmbiguous = 0;
};
