#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

struct SessionSettings;

// The hidden debug log of the main window: request echoes, replies and processing errors.
// Ctrl+Alt+I toggles it in the window, which shows `lines()` and follows `lineAppended`.
// Session keys and secrets never reach it in clear.
class DebugLog final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DebugLog)

public:
    // `settings` (may be null, must outlive the log) supplies the current App Secret and
    // session key to mask; every value seen stays masked after it changes (log-out).
    explicit DebugLog(const SessionSettings *settings = nullptr, QObject *parent = nullptr);

    // Echoes of requests and replies are written only while the log is visible.
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    void toggleVisible() { setVisible(!m_visible); }

    // Adds `text` (one or more lines) with its secrets masked.
    void append(const QString &text);
    // A processing error of a job: the error, a line break and the SQL being run.
    void appendError(const QString &error, const QString &sqlText);
    // The masked form of `text`, for messages that might quote a reply or a request.
    QString masked(const QString &text);
    // Further values to hide, such as a session key cut from a login page.
    void addSecret(const QString &value);

    // The most recent entries, oldest first (the log keeps a bounded number).
    QStringList lines() const { return m_lines; }
    void clear();

signals:
    void visibleChanged(bool visible);
    void lineAppended(const QString &maskedText);
    void cleared();

private:
    void rememberCurrentSecrets();

    const SessionSettings *m_settings;
    QSet<QString> m_secrets;
    QStringList m_lines;
    bool m_visible = false;
};
