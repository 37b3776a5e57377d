/*
 * Keeps the masked, bounded list of debug lines and a set of secret values that only grows. Each
 * append masks the text first, then stores it, trims the list to its cap and signals, so lines()
 * and listeners see only masked text. masked() reloads the App Secret and session key from the
 * settings on every call, so a new key is hidden from the next text on, and an old one stays
 * hidden.
 */
#include "api/DebugLog.h"

#include "api/SecretMask.h"
#include "session/SessionSettings.h"

using namespace Qt::StringLiterals;

namespace {
// Replies of a large download can be a megabyte each; keep the log's memory bounded.
constexpr qsizetype kMaxEntries = 2000;
} // namespace

DebugLog::DebugLog(const SessionSettings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void DebugLog::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibleChanged(visible);
}

void DebugLog::append(const QString &text)
{
    const QString line = masked(text);
    m_lines.append(line);
    // Drops from the front, so at 2001 entries the oldest one goes and the newest 2000 stay.
    if (m_lines.size() > kMaxEntries)
        m_lines.remove(0, m_lines.size() - kMaxEntries);
    emit lineAppended(line);
}

void DebugLog::appendError(const QString &error, const QString &sqlText)
{
    append(error + u"\r\n"_s + sqlText);
}

QString DebugLog::masked(const QString &text)
{
    rememberCurrentSecrets();
    return SecretMask::apply(text, m_secrets.values());
}

void DebugLog::addSecret(const QString &value)
{
    if (!value.isEmpty())
        m_secrets.insert(value);
}

// Only the lines go; the remembered secrets stay masked.
void DebugLog::clear()
{
    m_lines.clear();
    emit cleared();
}

void DebugLog::rememberCurrentSecrets()
{
    if (!m_settings)
        return;
    addSecret(m_settings->AppSecret);
    addSecret(m_settings->SessionKey);
}
