#pragma once

#include <optional>

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TextCipher;

// What an unattended sync tells a receiver address, and where: a web hook that gets one short
// message per kind of event, per account, per cycle.
enum class AlertKind {
    Held,    // the brake held the upload
    Failed,  // a step failed
    Session, // the marketplace refused the account's session key
    Unknown, // writes whose outcome no read could settle
    SoldOut, // supplier items sold out since the last download
    Limited, // a call-limit ban longer than a run waits out
};

struct AlertSettings
{
    enum class Format {
        Generic, // a JSON object: event, account, time, text
        Robot,   // the plain text message work-chat group robots take
    };

    QString url; // in clear here only: stored enciphered, shown masked
    Format format = Format::Generic;
    QList<AlertKind> kinds = allKinds();

    bool wants(AlertKind kind) const { return !url.isEmpty() && kinds.contains(kind); }

    static QList<AlertKind> allKinds();
    // "held", "failed", "session", "unknown", "soldout", "limited".
    static QString key(AlertKind kind);
    static std::optional<AlertKind> kindOf(const QString &key);
    // "held,failed,..." in the fixed order; nullopt for an unknown or repeated name.
    static std::optional<QList<AlertKind>> parseKinds(const QString &text);
    static QString kindsText(const QList<AlertKind> &kinds);
    static QString formatKey(Format format);
    static std::optional<Format> parseFormat(const QString &text);
    // An address fit to post to: http or https with a host.
    static bool isUsableUrl(const QString &url);
    // The scheme and host only, the rest hidden: a token in the path or query never shows.
    static QString masked(const QString &url);

    // Every stored value; a database error leaves the defaults and says why in `error`.
    static AlertSettings load(QSqlDatabase db, const TextCipher &cipher, QString *error = nullptr);
    bool store(QSqlDatabase db, const TextCipher &cipher, QString *error = nullptr) const;
};
