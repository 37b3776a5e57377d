#include "source/WebEngineBrowser.h"

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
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
