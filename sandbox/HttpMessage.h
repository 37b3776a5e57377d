#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP/1.1 request as the sandbox's tiny server received it: the raw target (path and
// query still percent-encoded, so the API layer decodes them exactly as the gateway does).
struct SandboxHttpRequest
{
    QByteArray method;
    QByteArray path;                              // the target up to "?"
    QByteArray rawQuery;                          // the target after "?", empty when none
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const
    {
        for (const auto &h : headers) {
            if (h.first == lowerName)
                return h.second;
        }
        return {};
    }
};

// What the server does with a request. Besides an ordinary answer it can hold the answer back
// or drop the connection, which is how the fault injector imitates a bad network.
struct SandboxHttpResponse
{
    int status = 200;
    QByteArray contentType = "text/plain;charset=UTF-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    int delayMs = 0;   // answer only after this many milliseconds
    int trickleMs = 0; // send the answer one byte every this many milliseconds
    // Close with a TCP reset instead of answering. A non-empty body is first sent as raw bytes
    // (the start of an answer), so the client sees the reset in the middle of its reply.
    bool resetConnection = false;
};
