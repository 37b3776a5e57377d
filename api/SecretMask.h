#pragma once

#include <QString>
#include <QStringList>

// Hides session keys and secrets in texts meant for the debug log or a message.
namespace SecretMask {

inline constexpr QStringView kMask = u"******";

// Every occurrence of a secret (as is and percent-encoded) and the value of every
// session-like parameter ("session=…", "top_session=…", "app_secret=…") become kMask.
// Empty values stay empty, so "session=" still shows that no session was sent.
QString apply(const QString &text, const QStringList &secrets);

} // namespace SecretMask
