#pragma once

#include "target/ShopAccounts.h"

#include <QSqlDatabase>
#include <QStringList>

struct SessionSettings;

// The current shop account: the choices of the account drop-down, the one restored from the
// last choice (parameter 3), and the session settings that follow it.
class AccountChoice final
{
public:
    AccountChoice(QSqlDatabase db, SessionSettings &settings);

    // Reloads the names in database order and selects the first one equal to the last choice,
    // ignoring letter case (none when there is no such name). The tower suffix asks for the
    // aliased data unless `noAliasOption` (the option not to use alias properties) is set.
    void reload(bool noAliasOption);
    QStringList names() const { return m_names; }
    // -1 when no account is chosen.
    int currentIndex() const { return m_current; }

    // The user picked the account at `index`: remembered as the last choice, and the session
    // settings follow it.
    void choose(int index);

    // "&codeid=" + the URL-encoded UTF-8 name + "&qnversion=" + version, "&t=data" on request.
    static QString towerSuffix(const QString &name, const QString &versionText, bool withData);

private:
    void applyCurrent(bool withData);

    QSqlDatabase m_db;
    SessionSettings &m_settings;
    QStringList m_names;
    QStringList m_storedPasswords;
    int m_current = -1;
};
