#pragma once

#include <QByteArray>
#include <QString>

// The check every API reply passes before anything is read from it: the body must be one
// whole, well-formed UTF-8 XML document whose document element is the called method's
// response element or the marketplace's "error_response". A proxy's HTML page, a cut-off
// transfer or an empty body is a failed transfer, not an empty answer.
namespace ReplyDocument {

struct Reading
{
    QString text;    // the body as text; filled only when the body is valid UTF-8
    QString problem; // empty when the reply is good; otherwise what is wrong with it

    bool isGood() const { return problem.isEmpty(); }
};

// One pass of a streaming reader over `body`; `expectedElement` is the method's response
// element, "item_skus_get_response" for example.
Reading read(const QByteArray &body, const QString &expectedElement);

} // namespace ReplyDocument
