#pragma once

#include "source/Browser.h"
#include "source/NavigationHosts.h"

class QWebEnginePage;
class QWebEngineProfile;

// The browser on Qt WebEngine: an invisible page in a private (off-the-record) profile, so
// ending the session only has to drop that profile's cookies. Pages show no JavaScript
// dialogs. Chromium serialises the document in its own way (attribute values quoted, tag
// names in lower case), which the parsers allow for.
class WebEngineBrowser final : public Browser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebEngineBrowser)

public:
    explicit WebEngineBrowser(QObject *parent = nullptr);
    ~WebEngineBrowser() override;

    void navigate(const QUrl &url) override;
    void stop() override;
    void requestDocumentHtml(std::function<void(const QString &html)> receiver) override;
    void requestBodyHtml(std::function<void(const QString &html)> receiver) override;
    void endSession() override;
    QUrl url() const override;
    int httpStatus() const override { return m_httpStatus; }

    void elementExists(const QString &id, ElementResult done) override;
    void setElementValue(const QString &id, const QString &value, ElementResult done) override;
    void setElementAttribute(const QString &id, const QString &name, const QString &value,
                             ElementResult done) override;
    void clickElement(const QString &id, ElementResult done) override;
    void setSecretValue(const QString &id, const QString &value, const QUrl &origin,
                        ElementResult done) override;

    // One line for the debug log when the browser engine runs without Chromium's sandbox,
    // empty when it has it. Chromium refuses its sandbox to root, so the program turns it off
    // for root, and only for root.
    static QString sandboxNotice();
    // Chromium refuses its own sandbox to root; the one place that asks who the process is.
    static bool runsAsRoot();

    // Documents of other hosts are not opened from now on; without a call, every host is.
    void setNavigationHosts(const NavigationHosts &hosts);

    // For a window that wants to show the pages.
    QWebEnginePage *page() const { return m_page; }

private:
    // Runs `statement` with `el` bound to the element of that id, when there is one.
    void onElement(const QString &id, const QString &statement, ElementResult done);

    QWebEngineProfile *m_profile;
    QWebEnginePage *m_page;
    int m_httpStatus = 0;
};
