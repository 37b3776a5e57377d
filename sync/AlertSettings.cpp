/*
 * Turns alert kinds and message formats into the short text keys kept as parameters, and back
 * again. It also checks receiver addresses and masks them for display, and loads and stores the
 * three alert parameters through ParameterStore. The address passes through TextCipher both ways,
 * so only its enciphered form reaches the database. The format and the kinds are kept as their
 * text keys, and kindsText writes exactly what parseKinds reads back.
 */
#include "sync/AlertSettings.h"

#include "session/CipherKeyCheck.h"

#include "store/ParameterStore.h"
#include "store/TextCipher.h"

#include <QSqlError>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The address parameter shares its code with CipherKeyCheck's constant; the format and kinds codes
// are local to this file.
constexpr int kUrlParameter = CipherKeyCheck::kAlertUrlCode;
constexpr int kFormatParameter = 2303;
constexpr int kKindsParameter = 2304;

} // namespace

QList<AlertKind> AlertSettings::allKinds()
{
    // This is the fixed order that parseKinds, kindsText and the view's check boxes all follow.
    return {AlertKind::Held,    AlertKind::Failed,  AlertKind::Session,
            AlertKind::Unknown, AlertKind::SoldOut, AlertKind::Limited};
}

QString AlertSettings::key(AlertKind kind)
{
    switch (kind) {
    case AlertKind::Held:
        return u"held"_s;
    case AlertKind::Failed:
        return u"failed"_s;
    case AlertKind::Session:
        return u"session"_s;
    case AlertKind::Unknown:
        return u"unknown"_s;
    case AlertKind::SoldOut:
        return u"soldout"_s;
    case AlertKind::Limited:
        return u"limited"_s;
    }
    Q_UNREACHABLE();
}

std::optional<AlertKind> AlertSettings::kindOf(const QString &key)
{
    for (const AlertKind kind : allKinds()) {
        if (AlertSettings::key(kind) == key)
            return kind;
    }
    return std::nullopt;
}

std::optional<QList<AlertKind>> AlertSettings::parseKinds(const QString &text)
{
    QList<AlertKind> kinds;
    // "none" stands for the empty list, which is the text kindsText writes for it. An empty string
    // is not "none": it splits into one empty name and fails.
    if (text.trimmed() == u"none")
        return kinds;
    for (const QString &name : text.split(u',')) {
        const auto kind = kindOf(name.trimmed().toLower());
        // Names are trimmed and lower-cased, so " Held , FAILED" parses. An unknown name or a
        // repeated one rejects the whole text rather than being dropped.
        if (!kind || kinds.contains(*kind))
            return std::nullopt;
        kinds.append(*kind);
    }
    // The fixed order, whatever order they were given in.
    QList<AlertKind> ordered;
    for (const AlertKind kind : allKinds()) {
        if (kinds.contains(kind))
            ordered.append(kind);
    }
    return ordered;
}

QString AlertSettings::kindsText(const QList<AlertKind> &kinds)
{
    QStringList names;
    for (const AlertKind kind : kinds)
        names.append(key(kind));
    return names.isEmpty() ? u"none"_s : names.join(u',');
}

QString AlertSettings::formatKey(Format format)
{
    return format == Format::Robot ? u"robot"_s : u"generic"_s;
}

std::optional<AlertSettings::Format> AlertSettings::parseFormat(const QString &text)
{
    if (text == u"generic")
        return Format::Generic;
    if (text == u"robot")
        return Format::Robot;
    return std::nullopt;
}

bool AlertSettings::isUsableUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // StrictMode rejects text that the tolerant parser would repair. masked below parses
    // tolerantly, so it can show a host for text this check refuses.
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
           !url.host().isEmpty();
}

QString AlertSettings::masked(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QUrl url(text);
    // Text with no readable host shows as stars alone, so none of it appears.
    if (!url.isValid() || url.host().isEmpty())
        return u"******"_s;
    // QUrl::port() is -1 when no port was given, so a port appears only when one is explicit. The
    // path, query, user info and fragment are all replaced by the stars.
    return url.scheme() + u"://"_s + url.host() +
           (url.port() > 0 ? u":%1"_s.arg(url.port()) : QString()) + u"/******"_s;
}

AlertSettings AlertSettings::load(QSqlDatabase db, const TextCipher &cipher, QString *error)
{
    AlertSettings settings;
    const ParameterStore parameters(db);
    QString readError;
    const QString url = parameters.read(kUrlParameter, &readError);
    // Each read runs only if the ones before it succeeded, so readError holds the first failure,
    // and any failed read leaves every setting at its default.
    const QString format =
        readError.isEmpty() ? parameters.read(kFormatParameter, &readError) : QString();
    const QString kinds =
        readError.isEmpty() ? parameters.read(kKindsParameter, &readError) : QString();
    if (error)
        *error = readError;
    if (!readError.isEmpty())
        return settings;
    settings.url = cipher.reveal(url);
    // A missing or unknown format falls back to Generic. An empty kinds text keeps the default of
    // all kinds, and an unparsable one also becomes all kinds, never none.
    settings.format = parseFormat(format).value_or(Format::Generic);
    if (!kinds.isEmpty())
        settings.kinds = parseKinds(kinds).value_or(allKinds());
    return settings;
}

bool AlertSettings::store(QSqlDatabase db, const TextCipher &cipher, QString *error) const
{
    QString cipherError;
    const QString storedUrl = cipher.store(url, &cipherError);
    if (!cipherError.isEmpty()) {
        if (error)
            *error = cipherError;
        return false;
    }
    ParameterStore parameters(db);
    // own is false when no transaction could be opened; the writes then go through without one,
    // and nothing is committed or rolled back here.
    const bool own = db.transaction();
    // Each parameter is seeded with its caption and then written. The && chain stops at the first
    // failure, whose text is left in error.
    const bool ok =
        parameters.seed(kUrlParameter, storedUrl, u"同步提醒接收地址(加密)"_s, error) &&
        parameters.write(kUrlParameter, storedUrl, error) &&
        parameters.seed(kFormatParameter, formatKey(format), u"同步提醒格式"_s, error) &&
        parameters.write(kFormatParameter, formatKey(format), error) &&
        parameters.seed(kKindsParameter, kindsText(kinds), u"同步提醒事件"_s, error) &&
        parameters.write(kKindsParameter, kindsText(kinds), error);
    if (own) {
        // A failed commit is reported with the database's error text and rolled back, so store
        // returns false.
        if (ok && !db.commit()) {
            if (error)
                *error = db.lastError().text();
            db.rollback();
            return false;
        }
        if (!ok)
            db.rollback();
    }
    return ok;
}
