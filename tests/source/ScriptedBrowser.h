#pragma once

#include "source/Browser.h"

#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

// A browser that serves pages from a function and reports them complete on the next turn of
// the event loop, unless told that pages never complete. Records what it was asked to do.
// An element exists when the document has `id="ID"` or `id=ID`; the body markup is the
// document's body element (the whole document when it has none).
class ScriptedBrowser final : public Browser
{
public:
    std::function<QString(const QUrl &)> pages;
    // Where a navigation ends up (a server's redirect); the page is served for that address.
    std::function<QUrl(const QUrl &)> redirect;
    // Called after a click on an existing element, e.g. to load the page a form sends to.
    std::function<void(const QString &id)> clicked;
    bool neverCompletes = false;
    QList<QUrl> navigated;
    // "value ID=TEXT", "attribute ID NAME=TEXT", "click ID" in the order asked.
    QStringList actions;
    int stops = 0;
    int documentRequests = 0;
    int sessionsEnded = 0;

    // A navigation to an address for which this says true fails to load, with the error page.
    std::function<bool(const QUrl &)> fails;
    // The HTTP status a navigation's page arrives with (0 when unset: none given).
    std::function<int(const QUrl &)> statuses;

    void navigate(const QUrl &url) override
    {
        navigated.append(url);
        const QUrl final = redirect ? redirect(url) : url;
        if (fails && fails(final))
            arrive(final, errorPage(), false);
        else
            arrive(final, pages ? pages(final) : QString(), true, statuses ? statuses(final) : 0);
    }
    // What an engine shows for an address it cannot reach.
    static QString errorPage()
    {
        return QStringLiteral("<html><body><h1>This site can't be reached</h1>"
                              "<p>ERR_INTERNET_DISCONNECTED</p></body></html>");
    }
    // A page arrives without a navigate() of ours (a form sent, a redirect). `ok` false: the
    // load failed (the document is then the engine's error page); `status` is the HTTP status.
    void arrive(const QUrl &url, const QString &document, bool ok = true, int status = 0)
    {
        m_url = url;
        m_document = document;
        m_status = status;
        if (!neverCompletes)
            QTimer::singleShot(0, this, [this, ok] { emit documentCompleted(ok); });
    }
    void stop() override { ++stops; }
    void requestDocumentHtml(std::function<void(const QString &)> receiver) override
    {
        ++documentRequests;
        QTimer::singleShot(0, this, [this, receiver] { receiver(m_document); });
    }
    void requestBodyHtml(std::function<void(const QString &)> receiver) override
    {
        const qsizetype start = m_document.indexOf(u"<body", 0, Qt::CaseInsensitive);
        const qsizetype end = m_document.indexOf(u"</body>", 0, Qt::CaseInsensitive);
        const QString body =
            start < 0 || end < start ? m_document : m_document.mid(start, end + 7 - start);
        QTimer::singleShot(0, this, [receiver, body] { receiver(body); });
    }
    void endSession() override { ++sessionsEnded; }
    QUrl url() const override { return m_url; }
    int httpStatus() const override { return m_status; }

    void elementExists(const QString &id, ElementResult done) override { report(id, done); }
    void setElementValue(const QString &id, const QString &value, ElementResult done) override
    {
        if (has(id))
            actions.append(QStringLiteral("value ") + id + u'=' + value);
        report(id, done);
    }
    void setElementAttribute(const QString &id, const QString &name, const QString &value,
                             ElementResult done) override
    {
        if (has(id))
            actions.append(QStringLiteral("attribute ") + id + u' ' + name + u'=' + value);
        report(id, done);
    }
    void clickElement(const QString &id, ElementResult done) override
    {
        const bool found = has(id);
        if (found)
            actions.append(QStringLiteral("click ") + id);
        report(id, done);
        if (found && clicked)
            clicked(id);
    }

private:
    bool has(const QString &id) const
    {
        return m_document.contains(QStringLiteral("id=\"") + id + u'"') ||
               m_document.contains(QStringLiteral("id=") + id + u' ') ||
               m_document.contains(QStringLiteral("id=") + id + u'>');
    }
    void report(const QString &id, const ElementResult &done)
    {
        const bool found = has(id);
        QTimer::singleShot(0, this, [done, found] { done(found); });
    }

    QUrl m_url;
    QString m_document;
    int m_status = 0;
};
