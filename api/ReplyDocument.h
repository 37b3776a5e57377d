#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QXmlStreamReader;

// The check every API reply passes before anything is read from it: the body must be one
// whole, well-formed UTF-8 XML document whose document element is the called method's
// response element or the marketplace's "error_response". A proxy's HTML page, a cut-off
// transfer or an empty body is a failed transfer, not an empty answer.
//
// A well-formed reply is still broken when its lists hold anything but their own elements
// (a <skus> holding a <SKU>, which XML reads as another element), or when it names an item
// its request did not ask for (a proxy's or a cache's answer to another request, a reply for
// the previous batch): read as it stands, either would leave the items asked for looking as if
// they had nothing.
namespace ReplyDocument {

struct Reading
{
    QString text;    // the body as text; filled only when the body is valid UTF-8
    QString problem; // empty when the reply is good; otherwise what is wrong with it

    bool isGood() const { return problem.isEmpty(); }
};

// One pass of a streaming reader over `body`; `expectedElement` is the method's response
// element, "item_skus_get_response" for example. With `askedItems` (the request's item IDs),
// every non-empty <num_iid> of the reply must be one of them.
Reading read(const QByteArray &body, const QString &expectedElement,
             const QStringList &askedItems = {});

// The item IDs a read asks for: its "num_iids" value, split at "," and trimmed; empty for
// calls that name no list of items.
QStringList askedItems(const QString &numIids);

// A reader's parse error with its place in the reply, for the debug log.
QString errorText(const QXmlStreamReader &reader);

} // namespace ReplyDocument
