#pragma once

#include "api/PipelineKind.h"

#include <QString>

// Recognising the marketplace's error replies and the texts shown for them. Works on the raw
// reply text, so entity references stay unresolved in the messages.
namespace ErrorReply {

// The reply holds "<error_response>".
bool isErrorReply(const QString &replyText);

// msg + "," + sub_code + "," + sub_msg, each empty when absent.
QString errorText(const QString &replyText);

// Service-side trouble or a call limit that goes away by waiting: "isp.", "Invalid method"
// or "Limited" in the reply.
bool isTransient(const QString &replyText);

// The marketplace refused the session key itself (error code 26 or 27): missing, invalid or
// expired.
bool isSessionError(const QString &replyText);

// The start of the failure message of a job; ends in a line break and "错误原因: ".
QString messagePrefix(PipelineKind kind, const QString &replyText);

// Shown when a job ends on a transport failure.
QString transportFailureMessage();
// Every call of the job got a page that is no API reply (`page`: its status and problem).
QString notApiReplyMessage(const QString &gatewayUrl, const QString &page);

} // namespace ErrorReply
