#include "source/WebEngineBrowser.h"

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace {
// A page of the marketplace's that opens an alert, a confirmation or a prompt must not stop
// the program with a dialog: every one is answered silently.
class QuietPage final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

    std::function<bool(const QUrl &)> allows;

protected:
    // A document of another host (a link, a script's redirect, a form) is not opened: the
    // pages this browser reads and fills belong to the marketplace (or the sandbox).
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return !isMainFrame || !allows || allows(url);
    }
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
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // No more than the marketplace's pages need: no local files, no page dropped in, no
    // WebRTC on the private interfaces (their addresses would show), no plug-ins.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // A load ended by stop() reports no completion: the caller has moved on already, and a
    // late report must not pass for the completion of the next page.
    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) {
                if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus &&
                    info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
                    return;
                m_httpStatus = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                                   ? info.errorCode()
                                   : 0;
                emit documentCompleted(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
            });
}

bool WebEngineBrowser::runsAsRoot()
{
    return ::geteuid() == 0;
}

QString WebEngineBrowser::sandboxNotice()
{
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return {};
    if (runsAsRoot())
        return QStringLiteral("内嵌浏览器未启用 Chromium 沙箱: 程序以 root 身份运行.");
    return QStringLiteral(
        "内嵌浏览器未启用 Chromium 沙箱: 环境变量 QTWEBENGINE_DISABLE_SANDBOX 已设置.");
}

WebEngineBrowser::~WebEngineBrowser()
{
    // The page must go before its profile.
    delete m_page;
}

void WebEngineBrowser::setNavigationHosts(const NavigationHosts &hosts)
{
    static_cast<QuietPage *>(m_page)->allows = [hosts](const QUrl &url) {
        return hosts.allows(url);
    };
}

void WebEngineBrowser::navigate(const QUrl &url)
{
    const auto &allows = static_cast<QuietPage *>(m_page)->allows;
    if (allows && !allows(url)) {
        // Refused as a page that could not be loaded, so the caller does not wait for it.
        QTimer::singleShot(0, this, [this] {
            m_httpStatus = 0;
            emit documentCompleted(false);
        });
        return;
    }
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

void WebEngineBrowser::requestBodyHtml(std::function<void(const QString &)> receiver)
{
    QPointer<WebEngineBrowser> self(this);
    m_page->runJavaScript(QStringLiteral("document.body ? document.body.outerHTML : ''"),
                          [self, receiver = std::move(receiver)](const QVariant &result) {
                              if (self)
                                  receiver(result.toString());
                          });
}

void WebEngineBrowser::endSession()
{
    m_profile->cookieStore()->deleteAllCookies();
}

QUrl WebEngineBrowser::url() const
{
    return m_page->url();
}

namespace {
// A text as a JavaScript literal: values (a password among them) reach the page as data,
// never as script.
QString jsLiteral(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
} // namespace

void WebEngineBrowser::onElement(const QString &id, const QString &statement, ElementResult done)
{
    const QString script = QStringLiteral("(function(){var el=document.getElementById(%1);"
                                          "if(!el)return false;%2;return true;})()")
                               .arg(jsLiteral(id), statement);
    QPointer<WebEngineBrowser> self(this);
    m_page->runJavaScript(script, [self, done = std::move(done)](const QVariant &result) {
        if (self)
            done(result.toBool());
    });
}

void WebEngineBrowser::setSecretValue(const QString &id, const QString &value, const QUrl &origin,
                                      ElementResult done)
{
    // The application's own script world: the page's scripts cannot see the value being set
    // nor replace the functions used; the origin is checked in the same step.
    const QString script = QStringLiteral("(function(){if(window.location.origin!==%1)return false;"
                                          "var el=document.getElementById(%2);if(!el)return false;"
                                          "el.value=%3;return true;})()")
                               .arg(jsLiteral(originText(origin)), jsLiteral(id), jsLiteral(value));
    QPointer<WebEngineBrowser> self(this);
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [self, done = std::move(done)](const QVariant &result) {
                              if (self)
                                  done(result.toBool());
                          });
}

void WebEngineBrowser::elementExists(const QString &id, ElementResult done)
{
    onElement(id, QString(), std::move(done));
}

void WebEngineBrowser::setElementValue(const QString &id, const QString &value, ElementResult done)
{
    onElement(id, QStringLiteral("el.value=%1").arg(jsLiteral(value)), std::move(done));
}

void WebEngineBrowser::setElementAttribute(const QString &id, const QString &name,
                                           const QString &value, ElementResult done)
{
    QString statement =
        QStringLiteral("el.setAttribute(%1,%2)").arg(jsLiteral(name), jsLiteral(value));
    // The attribute alone does not tick a check box once the page has touched it.
    if (name.compare(u"checked", Qt::CaseInsensitive) == 0)
        statement += QStringLiteral(";el.checked=%1").arg(value == u"true" ? u"true" : u"false");
    onElement(id, statement, std::move(done));
}

void WebEngineBrowser::clickElement(const QString &id, ElementResult done)
{
    onElement(id, QStringLiteral("el.click()"), std::move(done));
}
