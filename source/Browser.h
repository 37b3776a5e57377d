#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QUrl>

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
    // The outer markup of the current document's body, handed over as above.
    virtual void requestBodyHtml(std::function<void(const QString &html)> receiver) = 0;
    // Ends the browsing session: the cookies of every site are dropped.
    virtual void endSession() = 0;
    // The address of the current document (after redirects).
    virtual QUrl url() const = 0;
    // The HTTP status of the last completed document; 0 when the engine gave none (a page
    // that never reached a server has none).
    virtual int httpStatus() const { return 0; }

    // Element operations on the current document, by element id. Each reports later on this
    // thread whether the element was there; operations run in the order they were asked for.
    using ElementResult = std::function<void(bool found)>;
    virtual void elementExists(const QString &id, ElementResult done) = 0;
    // Sets the element's value property (an input's text).
    virtual void setElementValue(const QString &id, const QString &value, ElementResult done) = 0;
    // Sets an attribute; "checked" set to "true" also ticks a check box.
    virtual void setElementAttribute(const QString &id, const QString &name, const QString &value,
                                     ElementResult done) = 0;
    virtual void clickElement(const QString &id, ElementResult done) = 0;
    // Sets the element's value only while the current document comes from `origin` (scheme,
    // host and port): a password goes to the page it is meant for, never to whatever a
    // redirect put there meanwhile. Reports false when the origin differs or the element is
    // missing. An engine with script worlds checks and sets in one step out of the page's
    // reach; this default checks the address it knows.
    virtual void setSecretValue(const QString &id, const QString &value, const QUrl &origin,
                                ElementResult done)
    {
        if (!sameOrigin(url(), origin)) {
            done(false);
            return;
        }
        setElementValue(id, value, std::move(done));
    }

    // The origin as a page's script names it: "scheme://host" and ":port" unless the
    // scheme's usual one.
    static QString originText(const QUrl &url)
    {
        const int usual = url.scheme() == QLatin1String("https") ? 443 : 80;
        const int port = url.port(usual);
        return url.scheme() + QStringLiteral("://") + url.host() +
               (port == usual ? QString() : QLatin1Char(':') + QString::number(port));
    }
    static bool sameOrigin(const QUrl &a, const QUrl &b)
    {
        return a.isValid() && b.isValid() && originText(a) == originText(b);
    }

signals:
    // The document of the last navigation is complete (ready state 4). `ok` is false when
    // the page could not be loaded; an error document may still be there.
    void documentCompleted(bool ok);
};
