/*
 * Drives the full login in Qt WebEngine against local servers and checks how it ends. Each test
 * builds an AccountsFixture for settings and stored data, points a LoginFlow, which drives a
 * hidden and a visible WebEngineBrowser, at a sandbox or a tiny HTTP server, and then calls
 * loginCommand. It waits with QTRY macros for the flow's state or signals. The first test covers a
 * good login with or without challenges. The second covers two failing container pages. The third
 * checks the browser's settings and its host list directly.
 */
#include "AccountsFixture.h"
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "sandbox/SandboxServer.h"
#include "source/WebEngineBrowser.h"
#include "store/TextCipher.h"
#include "support/TinyHttpServer.h"
#include "target/LoginFlow.h"
#include "target/LoginPanelView.h"
#include "target/StoredSessionKey.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The login in Qt WebEngine against the sandbox's container, login and answer pages.
class TestLoginWebEngine : public QObject
{
    Q_OBJECT

private slots:
    void loginThroughTheSandbox_data();
    void loginThroughTheSandbox();
    void pagesThatFailInTheEngine_data();
    void pagesThatFailInTheEngine();
    void browserKeepsToItsHosts();
};

namespace {
// Builds the sandbox seed JSON, with one app, one shop and one member whose password has a space,
// an ampersand and a quote. The challenges are quoted and joined by commas:
// {"picture-code","consent"} becomes "picture-code","consent" inside login_challenges.
QByteArray seed(const QStringList &challenges)
{
    QString list;
    for (const QString &challenge : challenges)
        list += (list.isEmpty() ? u"\""_s : u",\""_s) + challenge + u'"';
    return (uR"({"applications": [{"app_key": "21800001", "app_secret": "s3cr3t", "name": "a"}],
  "shops": [{"nick": "own-shop", "items": []}],
  "members": [{"name": "own-shop", "password": "pw 1&2\"x", "shop": "own-shop",
               "login_challenges": [)"_s +
            list + uR"(]}]})"_s)
        .toUtf8();
}

// What a person does in the panel: click, or type into the fields and send.
void act(Browser &browser, const QList<std::pair<QString, QString>> &fields, const QString &button)
{
    // The callbacks ignore their results. Whether a step worked shows only in the flow's later
    // state or signals.
    for (const auto &[id, value] : fields)
        browser.setElementValue(id, value, [](bool) {});
    browser.clickElement(button, [](bool) {});
}
} // namespace

void TestLoginWebEngine::loginThroughTheSandbox_data()
{
    // Each row lists the challenges the sandbox puts between login and answer; an empty list means
    // the form goes through with no user step.
    QTest::addColumn<QStringList>("challenges");
    QTest::newRow("automatic submit") << QStringList{};
    QTest::newRow("picture code, then consent") << QStringList{u"picture-code"_s, u"consent"_s};
}

void TestLoginWebEngine::loginThroughTheSandbox()
{
    QFETCH(QStringList, challenges);
    SandboxServer sandbox;
    QString error;
    // The error text is filled only on failure, so it is printed just when loading fails.
    QVERIFY2(sandbox.loadSeedJson(seed(challenges), &error), qPrintable(error));
    QVERIFY(sandbox.listen() != 0);

    AccountsFixture fx;
    QVERIFY(fx.open());
    fx.settings.CurrentAccount = u"own-shop"_s;
    // The password goes through the same cipher the flow is given, so the flow can read it back.
    fx.settings.CurrentAccountPassword = fx.data->cipher().store(u"pw 1&2\"x"_s);
    // The appkey matches the seeded application's app_key.
    fx.settings.ContainerUrl = sandbox.baseUrl() + u"/container?appkey=21800001"_s;
    const QString container = sandbox.baseUrl() + u"/container"_s;
    LoginAddresses addresses{sandbox.baseUrl() + u"/member/login.jhtml"_s,
                             container,
                             {container},
                             u"https://open.example"_s};
    addresses.ownSandbox = true; // this test's own sandbox gets the password
    JobPanels panels;
    DebugLog log(&fx.settings);
    log.setVisible(true);
    WebEngineBrowser hidden;
    WebEngineBrowser visible;
    // The whole login stays on the sandbox's host.
    for (WebEngineBrowser *browser : {&hidden, &visible})
        browser->setNavigationHosts(NavigationHosts({u"127.0.0.1"_s}, {}));
    // The flow gets both browsers. The hidden one runs the automatic steps, and the visible one is
    // shown in the panel when a user task comes up.
    LoginFlow flow(hidden, visible, fx.settings, fx.data->cipher(), fx.prompter, panels, &log,
                   addresses, u"120.0"_s);
    // Each userNeeded emission carries a LoginFlow::UserTask, checked below.
    QSignalSpy needed(&flow, &LoginFlow::userNeeded);
    // The user ticks the panel's box: the session is kept for the command line.
    QVERIFY(fx.add(u"own-shop"_s, u"pw"_s) > 0);
    // Stored keys are encrypted with the fixture's cipher in its database, and the flow writes
    // through them once the panel box is ticked.
    StoredSessionKey keys(fx.data->db(), fx.data->cipher());
    flow.setSessionKeeper(&keys);
    QWidget window;
    LoginPanelView panel(flow, visible.page(), &window);
    // The box starts unticked with the shared caption. Ticking it before login is what asks the
    // flow to keep the key.
    QCOMPARE(panel.keepSessionBox()->text(), LoginPanelView::keepSessionCaption());
    QVERIFY(!panel.keepSessionBox()->isChecked());
    panel.keepSessionBox()->setChecked(true);

    flow.loginCommand(u"own-shop"_s);
    if (challenges.contains(u"picture-code")) {
        // The picture-code challenge must stop the flow and show the panel before anything is
        // typed.
        QTRY_COMPARE_WITH_TIMEOUT(needed.count(), 1, 30000);
        QCOMPARE(needed.last().first().value<LoginFlow::UserTask>(),
                 LoginFlow::UserTask::PictureCode);
        QVERIFY(flow.isPanelVisible());
        // The user types the password and code into the sandbox's fields and sends the form.
        act(visible, {{u"TPL_password"_s, u"pw 1&2\"x"_s}, {u"TPL_checkcode"_s, u"8888"_s}},
            u"J_SubmitStatic"_s);
    }
    if (challenges.contains(u"consent")) {
        // With both challenges, consent is the second request, so the count reaches 2 here.
        QTRY_COMPARE_WITH_TIMEOUT(needed.count(), challenges.size(), 30000);
        QCOMPARE(needed.last().first().value<LoginFlow::UserTask>(), LoginFlow::UserTask::Consent);
        QCOMPARE(flow.panelHeight(), LoginFlow::kConsentPanelHeight);
        act(visible, {}, u"J_AuthSubmit"_s);
    }
    QTRY_COMPARE_WITH_TIMEOUT(flow.state(), LoginFlow::State::LoggedIn, 30000);
    // Exactly one userNeeded per challenge. The automatic row must end with none.
    QCOMPARE(needed.count(), challenges.size());
    QCOMPARE(flow.panelHeight(), LoginFlow::kPanelHeight);
    // A good login shows the user no prompt text.
    QCOMPARE(fx.prompter.texts(), QStringList());

    // The key is one the sandbox issued for the member, and it never reached the log.
    const QString key = fx.settings.SessionKey;
    QVERIFY2(key.startsWith(u"6100"_s), qPrintable(key));
    QCOMPARE(keys.load(u"own-shop"_s), key);
    // The key and the password must be missing from the log's lines, with the log turned visible.
    QVERIFY(!log.lines().join(u'\n').contains(key));
    QVERIFY(!log.lines().join(u'\n').contains(u"pw 1&2"_s));
    bool sentByForm = false;
    // The sandbox's request log must hold a form post to the login page with the username and the
    // password unchanged after form encoding.
    for (const auto &request : sandbox.requestLog()) {
        if (request.path == u"/member/login.jhtml" &&
            request.params.value(u"TPL_username"_s) == u"own-shop" &&
            request.params.value(u"TPL_password"_s) == u"pw 1&2\"x")
            sentByForm = true;
    }
    QVERIFY(sentByForm);
}

// In the engine itself: a container address nobody answers, and a server error whose page
// looks like an answer. Neither may pass for a login.
void TestLoginWebEngine::pagesThatFailInTheEngine_data()
{
    // Status 0 stands for an address that gives no answer. Other values are the HTTP status the
    // server sends with the answer-like body.
    QTest::addColumn<int>("status"); // 0: nothing listens
    QTest::newRow("connection refused") << 0;
    QTest::newRow("server error with an answer-like page") << 503;
}

void TestLoginWebEngine::pagesThatFailInTheEngine()
{
    QFETCH(int, status);
    TinyHttpServer server;
    QString containerUrl = server.url(u"/container?appkey=21800001"_s);
    if (status == 0) {
        // It listens on a free local port but never answers, so the container address gets no
        // page.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        containerUrl = u"http://127.0.0.1:%1/container?appkey=21800001"_s.arg(closed.serverPort());
    } else {
        // The body carries the fields of a login answer, but the 503 status has to make the flow
        // refuse it.
        server.setAnswer(u"/container"_s,
                         {status,
                          "<HTML><HEAD></HEAD><BODY>top_appkey=21800001&top_parameters=x&"
                          "top_session=6100abcdef&top_sign=s</BODY></HTML>",
                          {},
                          false});
    }
    AccountsFixture fx;
    QVERIFY(fx.open());
    fx.settings.CurrentAccount = u"own-shop"_s;
    fx.settings.ContainerUrl = containerUrl;
    const QString container = server.url(u"/container"_s);
    const LoginAddresses addresses{
        server.url(u"/member/login.jhtml"_s), container, {container}, u"https://open.example"_s};
    JobPanels panels;
    WebEngineBrowser hidden;
    WebEngineBrowser visible;
    LoginFlow flow(hidden, visible, fx.settings, fx.data->cipher(), fx.prompter, panels, nullptr,
                   addresses, u"120.0"_s);
    flow.loginCommand(u"own-shop"_s);
    // Both rows must end in Refused, never LoggedIn.
    QTRY_COMPARE_WITH_TIMEOUT(flow.state(), LoginFlow::State::Refused, 30000);
    // The network message is the same in both rows. For the server error it gets the HTTP status
    // appended after CRLF, as "(HTTP 503)".
    const QString expected =
        status == 0 ? u"无法正常访问互联网,请检查网络是否正常."_s
                    : u"无法正常访问互联网,请检查网络是否正常.\r\n(HTTP %1)"_s.arg(status);
    QCOMPARE(fx.prompter.texts(), QStringList{expected});
    // A refused login stores no key and leaves the session commands off.
    QVERIFY(fx.settings.SessionKey.isEmpty());
    QVERIFY(!flow.sessionCommandsEnabled());
}

// The engine does no more than the marketplace's pages need, and opens documents of the
// expected hosts only.
void TestLoginWebEngine::browserKeepsToItsHosts()
{
    TinyHttpServer server;
    server.setAnswer(u"/page"_s, {200, "<html><body>ok</body></html>", {}, false});
    server.setAnswer(u"/other"_s, {200, "<html><body>other</body></html>", {}, false});
    WebEngineBrowser browser;
    const QWebEngineSettings *settings = browser.page()->settings();
    // File access, remote access from local content and navigation on drop are off, and WebRTC may
    // use only public interfaces.
    QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::NavigateOnDropEnabled));
    QVERIFY(settings->testAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly));

    browser.setNavigationHosts(NavigationHosts({u"127.0.0.1"_s}, {u"example.com"_s}));
    QSignalSpy completed(&browser, &Browser::documentCompleted);
    browser.navigate(QUrl(server.url(u"/page"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 30000);
    // The first argument of documentCompleted reports whether the document loaded.
    QCOMPARE(completed.last().first().toBool(), true);
    // The same server under another name: not an expected host, never asked.
    browser.navigate(QUrl(u"http://localhost:%1/other"_s.arg(QUrl(server.url()).port())));
    QTRY_COMPARE(completed.count(), 2);
    QCOMPARE(completed.last().first().toBool(), false);
    // A page's own script cannot take the browser elsewhere either.
    browser.page()->runJavaScript(
        u"location.href='http://localhost:%1/other'"_s.arg(QUrl(server.url()).port()));
    // No signal is expected for the blocked script navigation, so a fixed wait gives it time to
    // try.
    QTest::qWait(1000);
    QVERIFY2(!server.requestedTargets.contains(u"/other"_s),
             qPrintable(server.requestedTargets.join(u' ')));
    QCOMPARE(browser.url().path(), u"/page"_s);
    // File URLs have no listed host and are refused.
    QVERIFY(!NavigationHosts({u"127.0.0.1"_s}, {u"example.com"_s})
                 .allows(QUrl(u"file:///etc/passwd"_s)));
    // A subdomain of a listed domain passes. A name that only ends in the same letters, like
    // evilexample.com, does not.
    QVERIFY(NavigationHosts({}, {u"example.com"_s}).allows(QUrl(u"https://shop1.example.com/x"_s)));
    QVERIFY(!NavigationHosts({}, {u"example.com"_s}).allows(QUrl(u"https://evilexample.com/x"_s)));
}

int main(int argc, char **argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestLoginWebEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestLoginWebEngine.moc"
