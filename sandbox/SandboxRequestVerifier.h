#pragma once

#include "sandbox/SandboxCall.h"

#include <QDateTime>

// The gateway's checks of a call, in the marketplace's order: method (21, 22), app key
// (28, 29), timestamp read as UTC+8 with 10 minutes of tolerance (30, 31), version (32),
// signature over every parameter received except `sign` (24, 25), session (26, 27).
class SandboxRequestVerifier
{
public:
    explicit SandboxRequestVerifier(const SandboxState &state);

    // Names the tower relay appends after the signature; never signed.
    static const QStringList &towerFields();

    // The MD5 ("md5") or HMAC-MD5 ("hmac") signature over `params` (sign itself excluded),
    // as 32 upper-case hex digits.
    static QString signature(const FormDecoding::Pairs &params, const QString &secret,
                             const QString &signMethod = QStringLiteral("md5"));

    // On success fills *call; otherwise *error. The reply format is set in both cases.
    bool verify(const FormDecoding::Pairs &received, bool towerPath, const QDateTime &nowUtc,
                SandboxCall *call, ApiError *error) const;

private:
    const SandboxState &m_state;
};
