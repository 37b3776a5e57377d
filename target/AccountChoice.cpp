/*
 * Keeps the current shop account in step with the session settings. reload reads every name and
 * stored password from _Account and restores the last choice from parameter 3, and choose writes a
 * pick back into that parameter. Both end in applyCurrent, which copies the name, its password and
 * the tower suffix into the shared SessionSettings. Names and passwords are parallel lists filled
 * in one pass, so one index picks both.
 */
#include "target/AccountChoice.h"

#include "session/SessionSettings.h"
#include "store/ParameterStore.h"
#include "store/TextHelpers.h"

#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLastAccountParameter = 3;

// Letters, digits and !$'()*-.@_ as they are, a space as "+", every other byte as %xx.
QString urlEncodeUtf8(const QString &text)
{
    static const QByteArray kKept = QByteArrayLiteral("!$'()*-.@_");
    QString encoded;
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || kKept.contains(c)) {
            encoded += QLatin1Char(c);
        } else if (byte == ' ') {
            encoded += u'+';
        } else {
            encoded += u'%' + QString::number(byte, 16).rightJustified(2, u'0');
        }
    }
    return encoded;
}

} // namespace

AccountChoice::AccountChoice(QSqlDatabase db, SessionSettings &settings)
    : m_db(std::move(db))
    , m_settings(settings)
{
}

void AccountChoice::reload(bool noAliasOption)
{
    m_names.clear();
    m_storedPasswords.clear();
    m_current = -1;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (query.exec(u"select UserName, Password from _Account"_s)) {
        while (query.next()) {
            m_names.append(Text::trimmed(query.value(0).toString()));
            m_storedPasswords.append(query.value(1).toString());
        }
    }
    // When the query fails or the table is empty, m_current stays -1 and the settings below get an
    // empty account and password.
    const QString last = ParameterStore(m_db).read(kLastAccountParameter);
    for (int i = 0; i < m_names.size(); ++i) {
        if (m_names.at(i).compare(last, Qt::CaseInsensitive) == 0) {
            m_current = i;
            break;
        }
    }
    applyCurrent(!noAliasOption);
}

void AccountChoice::choose(int index)
{
    // An index out of range clears the choice, and the empty name that value(-1) returns is
    // written as the last choice.
    m_current = index >= 0 && index < m_names.size() ? index : -1;
    ParameterStore(m_db).write(kLastAccountParameter, m_names.value(m_current));
    // A pick never asks for "&t=data", whatever reload was last given.
    applyCurrent(false);
}

void AccountChoice::applyCurrent(bool withData)
{
    m_settings.CurrentAccount = m_names.value(m_current);
    m_settings.CurrentAccountPassword = m_storedPasswords.value(m_current);
    m_settings.TowerSuffix =
        towerSuffix(m_settings.CurrentAccount, m_settings.VersionText, withData);
}

QString AccountChoice::towerSuffix(const QString &name, const QString &versionText, bool withData)
{
    // Example: name " shop 1 " with version "9" gives "&codeid=shop+1&qnversion=9"; the version
    // text is appended without encoding.
    QString suffix =
        u"&codeid="_s + urlEncodeUtf8(Text::trimmed(name)) + u"&qnversion="_s + versionText;
    if (withData)
        suffix += u"&t=data"_s;
    return suffix;
}
