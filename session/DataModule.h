#pragma once

#include "store/AppConfig.h"
#include "store/InstallSecret.h"
#include "store/TextCipher.h"

#include <memory>
#include <optional>

#include <QSqlDatabase>
#include <QString>

class Prompter;
struct SessionSettings;

// Owns what every window needs of the data folder: the settings file, the installation
// secret and the open, up-to-date database.
class DataModule final
{
public:
    explicit DataModule(QString dataDir);
    ~DataModule();
    Q_DISABLE_COPY_MOVE(DataModule)

    // Opens everything and brings the schema up to date. A file that cannot be opened is
    // reported with the caption "错误" and the result is false: the program must end. A
    // failing upgrade step is reported and the program goes on with the schema so far.
    bool open(Prompter &prompter, SessionSettings &settings);

    QString dataDir() const { return m_dataDir; }
    QString databasePath() const;
    AppConfig &config() { return *m_config; }
    const TextCipher &cipher() const { return *m_cipher; }
    QSqlDatabase db() const;

private:
    QString m_dataDir;
    std::unique_ptr<AppConfig> m_config;
    std::unique_ptr<TextCipher> m_cipher;
};
