/*
 * `copy` formats the values with `ListExport`'s clipboard layout and sets them on the clipboard as
 * plain text. `openWebPage` passes only valid http(s) addresses on to the desktop's browser.
 */
#include "ui/ListClipboard.h"

#include "ui/ListExport.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace ListClipboard {

bool copy(const QStringList &values)
{
    const QString text = ListExport::clipboardText(values);
    // An empty text copies nothing, so the clipboard keeps its previous content.
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

bool openWebPage(const QUrl &url)
{
    // Invalid addresses and every scheme other than http and https give false without opening
    // anything.
    if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace ListClipboard
