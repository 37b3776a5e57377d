#pragma once

#include "sandbox/ApiReply.h"
#include "sandbox/FormDecoding.h"
#include "sandbox/SandboxState.h"

// A call that passed the gateway's checks (app key, timestamp, signature, session), handed to
// the method handlers.
struct SandboxCall
{
    QString method;
    FormDecoding::Pairs params; // as received, the tower's own fields left out
    ReplyFormat format = ReplyFormat::Xml;
    const SandboxApplication *application = nullptr;
    const SandboxSession *session = nullptr; // null for a public read without a session

    // First value of a parameter, empty when absent.
    QString value(const QString &name) const
    {
        for (const auto &pair : params) {
            if (pair.first == name)
                return pair.second;
        }
        return {};
    }
};
