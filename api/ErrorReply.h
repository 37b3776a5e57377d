#pragma once

#include "api/PipelineKind.h"

#include <QDateTime>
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

// The marketplace refused the session key itself: missing, invalid or expired (codes 26 and
// 27), authorisation to be refreshed (53), or a session sub code. Every write of the account
// stops: no other write would be taken with that key.
bool isSessionError(const QString &replyText);

// The error code of the reply, 0 when none.
int code(const QString &replyText);

// A refusal of the whole account (session, signature, app key, timestamp, call limit): every
// further call would be refused alike.
bool isAccountWide(const QString &replyText);

// A refusal that concerns the one item written ("isv." sub codes: deleted, locked by a
// promotion, no permission on that item), not the account.
bool isItemRefusal(const QString &replyText);

// The seconds a call-limit ban lasts as its reply says ("This ban will last for N more
// seconds"); -1 when the reply names none.
int banSeconds(const QString &replyText);

// "接口调用受限,将于 HH:MM:SS 解除": a ban longer than the program waits, with its end in local
// time.
QString limitedMessage(const QDateTime &until);

// A refused timestamp (code 31) means the computer's clock is off: the local time and the
// marketplace time (GMT+8) that was sent. Empty for other replies.
QString clockNote(const QString &replyText, const QString &sentTimestamp);

// The start of the failure message of a job; ends in a line break and "错误原因: ".
QString messagePrefix(PipelineKind kind, const QString &replyText);

// Shown when a job ends on a transport failure.
QString transportFailureMessage();
// Every call of the job got a page that is no API reply (`page`: its status and problem).
QString notApiReplyMessage(const QString &gatewayUrl, const QString &page);

} // namespace ErrorReply
