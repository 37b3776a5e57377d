#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QUrl;

// The embedded web browser as the program's logic sees it: the shop search (and the login)
// drive a browser through this interface, so they are tested against a scripted fake and the
// Qt WebEngine implementation stays a thin adapter. A browser shows no message boxes and no
// script-error dialogs of the pages it loads.
class Browser : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Browser)

public:
    explicit Browser(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~Browser() override = default;

    // Starts loading `url`; documentCompleted() follows when the document is complete.
    virtual void navigate(const QUrl &url) = 0;
    // Stops a load in progress; the document loaded so far stays.
    virtual void stop() = 0;
    // The current document's HTML text, handed to `receiver` later on this thread (a browser
    // may serialise the document asynchronously). Not called after the browser is destroyed.
    virtual void requestDocumentHtml(std::function<void(const QString &html)> receiver) = 0;
    // Ends the browsing session: the cookies of every site are dropped.
    virtual void endSession() = 0;

signals:
    // The document of the last navigation is complete (ready state 4). `ok` is false when
    // the page could not be loaded; an error document may still be there.
    void documentCompleted(bool ok);
};
