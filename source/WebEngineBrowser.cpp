#include "source/WebEngineBrowser.h"

#include <unistd.h>

#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {
// A page of the marketplace's that opens an alert, a confirmation or a prompt must not stop
// the program with a dialog: every one is answered silently.
class QuietPage final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                  const QString &) override
    {
    }
};
} // namespace

WebEngineBrowser::WebEngineBrowser(QObject *parent)
    : Browser(parent)
    , m_profile(new QWebEngineProfile(this))
    , m_page(new QuietPage(m_profile, this))
{
    m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // A load ended by stop() reports no completion: the caller has moved on already, and a
    // late report must not pass for the completion of the next page.
    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) {
                if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                    emit documentCompleted(true);
                else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                    emit documentCompleted(false);
            });
}

QString WebEngineBrowser::sandboxNotice()
{
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return {};
    if (::geteuid() == 0)
        return QStringLiteral("内嵌浏览器未启用 Chromium 沙箱: 程序以 root 身份运行.");
    return QStringLiteral(
        "内嵌浏览器未启用 Chromium 沙箱: 环境变量 QTWEBENGINE_DISABLE_SANDBOX 已设置.");
}

WebEngineBrowser::~WebEngineBrowser()
{
    // The page must go before its profile.
    delete m_page;
}

void WebEngineBrowser::navigate(const QUrl &url)
{
    m_page->load(url);
}

void WebEngineBrowser::stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void WebEngineBrowser::requestDocumentHtml(std::function<void(const QString &)> receiver)
{
    QPointer<WebEngineBrowser> self(this);
    m_page->toHtml([self, receiver = std::move(receiver)](const QString &html) {
        if (self)
            receiver(html);
    });
}

void WebEngineBrowser::endSession()
{
    m_profile->cookieStore()->deleteAllCookies();
}
