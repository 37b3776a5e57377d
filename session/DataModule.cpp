/*
 * Opens the data folder in a fixed order: the database, then the installation secret and its
 * cipher, then the settings file, then the schema upgrade, the account tag repair and the cipher
 * key check. Failures up to and including the settings file close the database, are shown with the
 * fatal caption and make open return false. Later steps only report their failures, and open still
 * returns true. The destructor closes the database connection.
 */
#include "session/DataModule.h"

#include "session/CipherKeyCheck.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "store/AccountTags.h"
#include "store/DataLocation.h"
#include "store/Database.h"
#include "store/PrivateFile.h"
#include "store/SchemaUpgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

DataModule::DataModule(QString dataDir)
    : m_dataDir(std::move(dataDir))
{
}

DataModule::~DataModule()
{
    Database::close();
}

QString DataModule::databasePath() const
{
    return DataLocation::databasePath(m_dataDir);
}

QSqlDatabase DataModule::db() const
{
    return Database::connection();
}

bool DataModule::open(Prompter &prompter, SessionSettings &settings)
{
    QString error;
    if (!Database::open(databasePath(), &error)) {
        prompter.error(error, Prompter::fatalCaption());
        return false;
    }
    const QString secretPath = DataLocation::secretPath(m_dataDir);
    // Checked before loadOrCreate, which may create the file; CipherKeyCheck uses this to judge a
    // database that has no fingerprint yet.
    const bool secretIsNew = !QFileInfo::exists(secretPath);
    const auto secret = InstallSecret::loadOrCreate(secretPath, &error);
    if (!secret) {
        Database::close();
        prompter.error(error, Prompter::fatalCaption());
        return false;
    }
    // cipher() dereferences this pointer, so it may only be called after open got past this point.
    m_cipher = std::make_unique<TextCipher>(*secret);
    // The settings file keeps the mode it has when it is rewritten.
    if (!PrivateFile::ensure(DataLocation::settingsPath(m_dataDir), &error)) {
        Database::close();
        prompter.error(error, Prompter::fatalCaption());
        return false;
    }
    m_config = std::make_unique<AppConfig>(DataLocation::settingsPath(m_dataDir));

    settings.ExeDir = QCoreApplication::applicationDirPath() + u'/';
    settings.ServiceBaseUrl = m_config->value(AppConfig::Key::ServiceBaseUrl);

    SchemaUpgrade upgrade(db(), m_config->value(AppConfig::Key::TowerFallbackAddress));
    const SchemaUpgrade::Result result = upgrade.run();
    settings.HideAmbiguous = result.hideAmbiguous;
    // A failed upgrade is shown with the default caption, and opening goes on with the schema so
    // far.
    if (!result.ok)
        prompter.error(result.errorText);
    // Rows an older download tagged with the seller name in another letter case (the tables
    // are whole only once the upgrade ran).
    if (QString repairError; result.ok && !AccountTags::repair(db(), &repairError))
        prompter.error(repairError);

    const auto lost = CipherKeyCheck::verify(db(), *secret, secretIsNew, &error);
    // An SQL error in the key check is shown as an error; lost credentials are a warning that
    // names the secret file without its folder.
    if (!lost)
        prompter.error(error);
    else if (!lost->isEmpty())
        prompter.warning(lost->message(QFileInfo(secretPath).fileName()));
    return true;
}
