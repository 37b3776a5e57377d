// Any body through the whole-document check (with and without the items asked for) and the
// error-reply reader.

#include "api/ErrorReply.h"
#include "api/ReplyDocument.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = FuzzSupport::bytes(data, size);
    const ReplyDocument::Reading reading =
        ReplyDocument::read(body, QStringLiteral("item_skus_get_response"));
    // As a read of items checks it: every item the reply names must have been asked for.
    ReplyDocument::read(body, QStringLiteral("item_skus_get_response"),
                        ReplyDocument::askedItems(QStringLiteral("1, 2,3")));
    const QString text = reading.text.isEmpty() ? QString::fromUtf8(body) : reading.text;
    if (ErrorReply::isErrorReply(text)) {
        ErrorReply::errorText(text);
        ErrorReply::messagePrefix(PipelineKind::SourceDownload, text);
    }
    ErrorReply::isTransient(text);
    ErrorReply::isSessionError(text);
    return 0;
}
