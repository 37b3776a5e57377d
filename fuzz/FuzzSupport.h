#pragma once

#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "session/Prompter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

// What every fuzz target shares: the input as bytes and as text, and one data folder with an
// open, up-to-date database for the targets that write rows.
namespace FuzzSupport {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Says No to everything: the fuzz runs have nobody to ask.
class SilentPrompter final : public Prompter
{
public:
    void message(Icon, const QString &, const QString &) override {}
    bool question(const QString &, const QString &, Icon) override { return false; }
    bool textInput(const QString &, const QString &, QString *) override { return false; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
};

// The application object, a temporary data folder and the database, made on first use and
// kept for the whole run.
class DataFolder final
{
public:
    static DataFolder &instance()
    {
        static DataFolder folder;
        return folder;
    }
    QSqlDatabase db() const { return m_data->db(); }

private:
    DataFolder()
    {
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
        m_data = std::make_unique<DataModule>(m_dir.path());
        SilentPrompter prompter;
        if (!m_data->open(prompter, m_settings))
            qFatal("fuzz: cannot open the data folder %s", qPrintable(m_dir.path()));
    }

    std::unique_ptr<QCoreApplication> m_app;
    QTemporaryDir m_dir;
    SessionSettings m_settings;
    std::unique_ptr<DataModule> m_data;
};

} // namespace FuzzSupport
