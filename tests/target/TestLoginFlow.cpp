/*
 * Tests LoginFlow, which logs a shop account in through two scripted browsers. The hidden browser
 * loads the container address, and the flow finds the login page's frame in that page. The visible
 * browser then loads the login page, and the flow fills in the user name and the deciphered
 * password and sends the form. The page the form leads to either yields the session key or hands
 * the panel to the user. LoginHarness wires up a fresh accounts fixture, job panels, a shown debug
 * log and the two browsers, whose pages, clicked, fails, statuses and redirect callbacks script
 * each case. Tests wait on the flow's state and check the recorded navigations and actions,
 * SessionKey, the prompter's messages and the panels.
 */
#include "AccountsFixture.h"
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "source/ScriptedBrowser.h"
#include "store/TextCipher.h"
#include "target/LoginFlow.h"
#include "target/StoredSessionKey.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The hidden browser's first address, and the address that sending the form leads to in the
// harness.
const QString kContainer = u"https://c.example/container?appkey=K1"_s;
const QString kLoginPage = u"https://login.example/member/login.jhtml"_s;
// The frame's src in containerPage writes the query's ampersand as &amp;; the flow must navigate
// to it decoded, which this value spells out.
const QString kLocated = kLoginPage + u"?redirect_url=%2Fcontainer&from=1"_s;
// Another container address from the accepted list, used for pages that arrive after the user's
// step.
const QString kOtherContainer = u"https://oauth.example/container?x=1"_s;
// The session key carried by the default answer page.
const QString kKey = u"6100abc123"_s;

// The login frame as a browser may serialise it: upper-case tags, an unquoted id and a class with
// a trailing space.
QString containerPage()
{
    return u"<HTML><BODY><IFRAME id=J_loginIframe class=\"login-iframe \" border=0 src=\""_s +
           kLoginPage + u"?redirect_url=%2Fcontainer&amp;from=1\"></IFRAME></BODY></HTML>"_s;
}

// extra lands after the password field, which lets a test put a notice on a returned form.
QString loginForm(const QString &extra = {})
{
    return u"<html><body><form><input id=\"TPL_username\"><input id=\"TPL_password\">"_s + extra +
           u"<input type=checkbox id=\"J_SafeLoginCheck\">"
           u"<button id=\"J_SubmitStatic\">登 录</button></form></body></html>"_s;
}

// The key sits between top_session= and the next &.
QString answerPage(const QString &key = kKey)
{
    return u"<HTML><HEAD></HEAD><BODY>top_appkey=K1&top_parameters=x&top_session="_s + key +
           u"&top_sign=s&top_timestamp=1</BODY></HTML>"_s;
}

QString page(const QString &body)
{
    return u"<html><body>"_s + body + u"</body></html>"_s;
}

// A login over scripted browsers: the hidden one serves the container page, the visible one
// the login form; sending the form leads to `afterSubmit` on the answer's container address.
struct LoginHarness
{
    AccountsFixture fixture;
    std::unique_ptr<JobPanels> panels;
    std::unique_ptr<DebugLog> log;
    std::unique_ptr<ScriptedBrowser> hidden;
    std::unique_ptr<ScriptedBrowser> visible;
    std::unique_ptr<LoginFlow> flow;
    QString hiddenPage = containerPage();
    QString afterSubmit = answerPage();

    // engineVersion is handed to the flow, which decides from it whether to send the form; the
    // default version sends it.
    bool open(const QString &engineVersion = u"120.0"_s)
    {
        if (!fixture.open())
            return false;
        // The password goes into the settings enciphered, so the flow has to decipher it before
        // filling the form.
        useAccount(u"alice"_s, u"secret-1"_s);
        fixture.settings.ContainerUrl = kContainer;
        panels = std::make_unique<JobPanels>();
        log = std::make_unique<DebugLog>(&fixture.settings);
        // The log is shown so that the first test can search its lines.
        log->setVisible(true);
        hidden = std::make_unique<ScriptedBrowser>();
        visible = std::make_unique<ScriptedBrowser>();
        // hiddenPage is read each time a page is requested, so a test may change it after open.
        hidden->pages = [this](const QUrl &) {
            return hiddenPage;
        };
        // The visible browser serves the form only under the login page address, and an empty page
        // anywhere else.
        visible->pages = [](const QUrl &url) {
            return url.toString().startsWith(kLoginPage) ? loginForm() : QString();
        };
        // Sending the form lands on the container address with afterSubmit, which is read at click
        // time.
        visible->clicked = [this](const QString &id) {
            if (id == u"J_SubmitStatic")
                visible->arrive(QUrl(kContainer), afterSubmit);
        };
        // The addresses are the login page, the container address, the container addresses
        // accepted as answers, and the address that the app-key refusal names.
        LoginAddresses addresses{kLoginPage,
                                 u"https://c.example/container"_s,
                                 {u"https://c.example/container"_s,
                                  u"https://open-c.example/container"_s,
                                  u"https://oauth.example/container"_s},
                                 u"https://open.example"_s};
        // The flow is declared after the browsers, panels and log it is built from, so it is
        // destroyed before them.
        flow = std::make_unique<LoginFlow>(*hidden, *visible, fixture.settings,
                                           fixture.data->cipher(), fixture.prompter, *panels,
                                           log.get(), addresses, engineVersion);
        return true;
    }
    void useAccount(const QString &name, const QString &password)
    {
        fixture.settings.CurrentAccount = name;
        fixture.settings.CurrentAccountPassword = fixture.data->cipher().store(password);
    }
    // Message texts, in the order the prompter showed them.
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &shown : fixture.prompter.shown)
            texts.append(shown.text);
        return texts;
    }
    bool waitFor(LoginFlow::State state) const
    {
        // Polls the event loop for up to 3 s and returns false if the state is not reached.
        return QTest::qWaitFor([&] { return flow->state() == state; }, 3000);
    }
    // Lets pending page loads and element reports run out.
    static void settle() { QTest::qWait(150); }
};
} // namespace

class TestLoginFlow : public QObject
{
    Q_OBJECT

private slots:
    void loginFillsTheFormAndTakesTheSessionKey();
    void formIsSentUnlessTheEngineIsOld_data();
    void formIsSentUnlessTheEngineIsOld();
    void sessionKeyFromAnswer_data();
    void sessionKeyFromAnswer();
    void loginAddressInEitherSerialisation_data();
    void loginAddressInEitherSerialisation();
    void containerPagesHandOverToTheUser_data();
    void containerPagesHandOverToTheUser();
    void consentPanelShrinksOnTheNextContainerPage();
    void pictureCodeWaitsForTheUserThenContinues();
    void memberHomeOffersTheForcedAuthorisation();
    void formThatComesBackIsLeftToTheUser();
    void failuresEndTheAttempt_data();
    void failuresEndTheAttempt();
    void pageThatFailsToLoadEndsTheAttempt_data();
    void pageThatFailsToLoadEndsTheAttempt();
    void appKeyCheckRefusesOtherPagesAndIgnoresLaterLoads();
    void logoutAndLoginWithAnotherAccount();
    void shortAuthorisationEnablesPricesAndKeepsTheKey();
    void shortAuthorisationErrorSaysSo();
    void directAnswerInTheHiddenBrowser_data();
    void directAnswerInTheHiddenBrowser();
    void keptSessionServesTheCommandLine();
    void commandIgnoredWhileBusyOrWithoutAccount();
    void passwordGoesOnlyToItsLoginPage_data();
    void passwordGoesOnlyToItsLoginPage();
};

void TestLoginFlow::loginFillsTheFormAndTakesTheSessionKey()
{
    LoginHarness h;
    QVERIFY(h.open());
    QSignalSpy refresh(h.flow.get(), &LoginFlow::comparisonRefreshRequested);
    // The account name's surrounding spaces are trimmed, as the caption shows.
    h.flow->loginCommand(u" alice "_s);
    QCOMPARE(h.panels->target().caption(), u"正在登录中(alice)..."_s);
    QVERIFY(h.panels->target().isVisible());
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));

    // Each browser's session is ended once as the login starts.
    QCOMPARE(h.hidden->sessionsEnded, 1);
    QCOMPARE(h.visible->sessionsEnded, 1);
    // The hidden browser loads only the container address, and the visible one only the located
    // login page.
    QCOMPARE(h.hidden->navigated, QList<QUrl>{QUrl(kContainer)});
    QCOMPARE(h.visible->navigated, QList<QUrl>{QUrl(kLocated)});
    // The fill order is: user name, the checkbox's checked attribute, a click on the checkbox,
    // password, then submit.
    QCOMPARE(h.visible->actions,
             (QStringList{u"value TPL_username=alice"_s,
                          u"attribute J_SafeLoginCheck checked=true"_s, u"click J_SafeLoginCheck"_s,
                          u"value TPL_password=secret-1"_s, u"click J_SubmitStatic"_s}));
    // The key from the answer page is stored in the settings.
    QCOMPARE(h.fixture.settings.SessionKey, kKey);
    QVERIFY(h.flow->isLoggedIn());
    QVERIFY(h.flow->sessionCommandsEnabled());
    // The price command stays off until a short authorisation.
    QVERIFY(!h.flow->priceCommandEnabled());
    QVERIFY(!h.flow->accountChoiceEnabled());
    QVERIFY(!h.flow->isPanelVisible());
    QVERIFY(!h.panels->target().isVisible());
    QCOMPARE(h.panels->target().caption(), u"登录成功.(alice)"_s);
    // A successful login asks once for the comparison to refresh.
    QCOMPARE(refresh.count(), 1);
    QVERIFY(h.messages().isEmpty());
    const QString logText = h.log->lines().join(u'\n');
    // The log records the located address and the OK line, but not the session key or the
    // password.
    QVERIFY(logText.contains(u"*LocateURL:"_s + kLocated));
    QVERIFY(logText.contains(u"*OK:3"_s));
    QVERIFY(!logText.contains(kKey));
    QVERIFY(!logText.contains(u"secret-1"_s));
}

void TestLoginFlow::formIsSentUnlessTheEngineIsOld_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("sent");
    // Versions 9 and 10 fill the form without sending it; version 11 and the embedded engine's
    // version send it.
    QTest::newRow("embedded engine") << u"120.0.6099.291"_s << true;
    QTest::newRow("9.0000") << u"9.0000"_s << false;
    QTest::newRow("10.0000") << u"10.0000"_s << false;
    QTest::newRow("11.0000") << u"11.0000"_s << true;
}

void TestLoginFlow::formIsSentUnlessTheEngineIsOld()
{
    QFETCH(QString, version);
    QFETCH(bool, sent);
    LoginHarness h;
    QVERIFY(h.open(version));
    h.flow->loginCommand(u"alice"_s);
    // An old engine reaches no login state, so the test waits for the panel and then lets pending
    // loads settle.
    QVERIFY(QTest::qWaitFor([&] { return h.flow->isPanelVisible(); }, 3000));
    LoginHarness::settle();
    QVERIFY(h.visible->actions.contains(u"value TPL_password=secret-1"_s));
    QCOMPARE(h.visible->actions.contains(u"click J_SubmitStatic"_s), sent);
    // If the form is not sent, no key arrives and there is no login.
    QCOMPARE(h.flow->isLoggedIn(), sent);
}

void TestLoginFlow::sessionKeyFromAnswer_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("key");
    // The key ends at the next &.
    QTest::newRow("ampersand after the key") << answerPage(u"6100k1"_s) << u"6100k1"_s;
    // The key also ends at the × sign.
    QTest::newRow("times sign after the key")
        << u"<HTML><BODY>top_appkey=K&top_session=6100k2×tamp=1</BODY></HTML>"_s << u"6100k2"_s;
    // When the key comes last in the body, it ends before the closing tag.
    QTest::newRow("key last in the body")
        << u"<HTML><BODY>top_appkey=K&top_session=6100k3</BODY></HTML>"_s << u"6100k3"_s;
    // PRE tags around the answer are passed over.
    QTest::newRow("preformatted answer")
        << u"<HTML><BODY><PRE>top_appkey=K&top_session=6100k4&top_sign=s</PRE></BODY></HTML>"_s
        << u"6100k4"_s;
    // Lower-case tags and &amp; escapes are read as well.
    QTest::newRow("lower-case tags, escaped ampersands")
        << u"<html><head></head><body>top_appkey=K&amp;top_session=6100k5&amp;top_sign=s"
           u"</body></html>"_s
        << u"6100k5"_s;
    // A missing or empty session value yields an empty key.
    QTest::newRow("no session in the answer")
        << u"<HTML><BODY>top_appkey=K&top_sign=s</BODY></HTML>"_s << QString();
    QTest::newRow("empty key") << answerPage(QString()) << QString();
    // Markup inside the key is returned as it stands; the login below refuses such a key.
    QTest::newRow("markup in the key")
        << u"<HTML><BODY>top_appkey=K&top_session=6100<b>k6</b></BODY></HTML>"_s
        << u"6100<b>k6</b>"_s;
}

void TestLoginFlow::sessionKeyFromAnswer()
{
    QFETCH(QString, source);
    QFETCH(QString, key);
    QCOMPARE(LoginFlow::sessionKeyFromAnswer(source), key);

    // The same answer arriving in a login: a key that is empty or holds what no key holds
    // is no login.
    LoginHarness h;
    QVERIFY(h.open());
    // An earlier key shows that a refused answer leaves the stored key alone.
    h.fixture.settings.SessionKey = u"earlier"_s;
    h.afterSubmit = source;
    h.flow->loginCommand(u"alice"_s);
    // An empty key, or a key holding '<', ends the attempt as refused.
    if (key.isEmpty() || key.contains(u'<')) {
        QVERIFY(h.waitFor(LoginFlow::State::Refused));
        QCOMPARE(h.messages(),
                 QStringList{u"登录失败.\r\n原因:授权页面没有返回有效的SessionKey."_s});
        QCOMPARE(h.fixture.settings.SessionKey, u"earlier"_s);
        QVERIFY(!h.flow->isLoggedIn());
        QVERIFY(!h.flow->sessionCommandsEnabled());
        return;
    }
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));
    QCOMPARE(h.fixture.settings.SessionKey, key);
}

void TestLoginFlow::loginAddressInEitherSerialisation_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("address");
    // The attributes may come in any order, quoted or not; &amp; is decoded, and a relative src is
    // returned as it stands.
    QTest::newRow("id first") << containerPage() << kLocated;
    QTest::newRow("class first")
        << u"<IFRAME class=\"login-iframe \" id=J_loginIframe border=0 src=\"/m/l?a=1&amp;b=2\">"_s
        << u"/m/l?a=1&b=2"_s;
    QTest::newRow("quoted lower-case")
        << u"<div><iframe id=\"J_loginIframe\" class=\"login-iframe \" border=\"0\" "
           u"src=\"/m/l?a=1&amp;b=2\" width=\"350\"></iframe></div>"_s
        << u"/m/l?a=1&b=2"_s;
    // Only the login frame counts; any other frame gives an empty address.
    QTest::newRow("other frame only") << u"<iframe id=\"ad\" src=\"/ad\"></iframe>"_s << QString();
}

void TestLoginFlow::loginAddressInEitherSerialisation()
{
    QFETCH(QString, source);
    QFETCH(QString, address);
    QCOMPARE(LoginFlow::locateLoginAddress(source), address);
}

void TestLoginFlow::containerPagesHandOverToTheUser_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("task");
    QTest::addColumn<int>("panelHeight");
    // The phone-check panel is 313 high and the consent panel 613; the browser inside is 44 less,
    // 269 and 569.
    QTest::newRow("phone check") << u"安全验证: 二次验证 手机有效性"_s
                                 << int(LoginFlow::UserTask::PhoneCheck) << 313;
    QTest::newRow("consent") << u"您授权后，此应用可以: 读取"_s << int(LoginFlow::UserTask::Consent)
                             << 613;
    QTest::newRow("consent, other words")
        << u"您将获得以下权限"_s << int(LoginFlow::UserTask::Consent) << 613;
}

void TestLoginFlow::containerPagesHandOverToTheUser()
{
    QFETCH(QString, body);
    QFETCH(int, task);
    QFETCH(int, panelHeight);
    LoginHarness h;
    QVERIFY(h.open());
    h.afterSubmit = page(body);
    QSignalSpy needed(h.flow.get(), &LoginFlow::userNeeded);
    QSignalSpy panel(h.flow.get(), &LoginFlow::panelChanged);
    h.flow->loginCommand(u"alice"_s);
    // The user's step leaves the flow waiting, with the panel shown and no key taken.
    QVERIFY(h.waitFor(LoginFlow::State::WaitingForUser));
    // userNeeded fires once and carries the task.
    QCOMPARE(needed.count(), 1);
    QCOMPARE(int(needed.first().first().value<LoginFlow::UserTask>()), task);
    QVERIFY(h.flow->isPanelVisible());
    QVERIFY(panel.last().first().toBool()); // centred
    QCOMPARE(h.flow->panelHeight(), panelHeight);
    QCOMPARE(h.flow->browserHeight(), panelHeight - 44);
    // The progress panel gives way to the login panel.
    QVERIFY(!h.panels->target().isVisible());
    QVERIFY(h.fixture.settings.SessionKey.isEmpty());
    QVERIFY(!h.flow->isLoggedIn());
}

void TestLoginFlow::consentPanelShrinksOnTheNextContainerPage()
{
    LoginHarness h;
    QVERIFY(h.open());
    // Consent text in another wording.
    h.afterSubmit = page(u"可以直接获得授权"_s);
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.waitFor(LoginFlow::State::WaitingForUser));
    QCOMPARE(h.flow->panelHeight(), LoginFlow::kConsentPanelHeight);

    // The user approves; the container page answers.
    h.visible->arrive(QUrl(kOtherContainer), answerPage());
    // kOtherContainer is in the accepted list, so its arrival counts as the answer to the consent.
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));
    // With the answer in, the panel returns to its normal size.
    QCOMPARE(h.flow->panelHeight(), LoginFlow::kPanelHeight);
    QCOMPARE(h.flow->browserHeight(), LoginFlow::kBrowserHeight);
    QVERIFY(!h.flow->isPanelVisible());
    QCOMPARE(h.fixture.settings.SessionKey, kKey);
}

void TestLoginFlow::pictureCodeWaitsForTheUserThenContinues()
{
    LoginHarness h;
    QVERIFY(h.open());
    // The form comes back asking for the picture code.
    h.visible->clicked = [&](const QString &id) {
        if (id == u"J_SubmitStatic")
            h.visible->arrive(QUrl(kLoginPage), loginForm(u"<p>请输入验证码</p>"_s));
    };
    QSignalSpy needed(h.flow.get(), &LoginFlow::userNeeded);
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.waitFor(LoginFlow::State::WaitingForUser));
    // The notice on the returned form asks for the picture code.
    QCOMPARE(needed.first().first().value<LoginFlow::UserTask>(), LoginFlow::UserTask::PictureCode);
    QVERIFY(h.flow->isPanelVisible());
    QVERIFY(!h.panels->target().isVisible());
    LoginHarness::settle();
    // Filled once, not again over the user's typing.
    QCOMPARE(h.visible->actions.count(u"click J_SubmitStatic"_s), 1);

    // The user types the code and sends the form.
    h.visible->arrive(QUrl(kContainer), answerPage());
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));
    QCOMPARE(h.fixture.settings.SessionKey, kKey);
}

void TestLoginFlow::memberHomeOffersTheForcedAuthorisation()
{
    LoginHarness h;
    QVERIFY(h.open());
    // The form leads to the member's home page instead of the container.
    h.visible->clicked = [&](const QString &id) {
        if (id == u"J_SubmitStatic")
            h.visible->arrive(QUrl(u"https://member.example/home.htm"_s), page(u"我的个人主页"_s));
    };
    QSignalSpy needed(h.flow.get(), &LoginFlow::userNeeded);
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.waitFor(LoginFlow::State::WaitingForUser));
    QCOMPARE(needed.first().first().value<LoginFlow::UserTask>(), LoginFlow::UserTask::MemberHome);
    // The force button is offered for this task.
    QVERIFY(h.flow->isForceButtonVisible());

    // The force button loads the container page again, which answers now.
    h.visible->pages = [](const QUrl &) {
        return answerPage();
    };
    // forceAuthorisation loads the container address in the visible browser again.
    h.flow->forceAuthorisation();
    QCOMPARE(h.visible->navigated.last(), QUrl(kContainer));
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));
    QCOMPARE(h.fixture.settings.SessionKey, kKey);
}

void TestLoginFlow::formThatComesBackIsLeftToTheUser()
{
    LoginHarness h;
    QVERIFY(h.open());
    // A wrong password: the login page comes back with the marketplace's complaint.
    h.visible->clicked = [&](const QString &id) {
        if (id == u"J_SubmitStatic")
            h.visible->arrive(QUrl(kLoginPage), loginForm(u"<p>密码和账户名不匹配</p>"_s));
    };
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.waitFor(LoginFlow::State::WaitingForUser));
    LoginHarness::settle();
    QCOMPARE(h.visible->actions.count(u"click J_SubmitStatic"_s), 1);
    // The returned form gets the password again but is not sent a second time.
    QCOMPARE(h.visible->actions.count(u"value TPL_password=secret-1"_s), 2);
    QVERIFY(h.flow->isPanelVisible());
    QVERIFY(!h.panels->target().isVisible());

    // The next login sends the form again.
    h.flow->loginCommand(u"alice"_s);
    // QTRY_COMPARE polls until the second click arrives.
    QTRY_COMPARE(h.visible->actions.count(u"click J_SubmitStatic"_s), 2);
}

void TestLoginFlow::failuresEndTheAttempt_data()
{
    QTest::addColumn<QString>("hiddenPage");
    QTest::addColumn<QString>("afterSubmit");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("panelShown");
    // The text a browser shows for an unreachable site.
    const QString noNetwork = page(u"无法访问此网站 您可以尝试以下操作:"_s);
    // Found in the hidden browser, it ends the attempt before the panel is shown.
    QTest::newRow("no network, hidden browser")
        << noNetwork << answerPage() << u"无法正常访问互联网,请检查网络是否正常."_s << false;
    // Found in the visible browser, it leaves the panel up after the message.
    QTest::newRow("no network, visible browser")
        << containerPage() << noNetwork << u"无法正常访问互联网,请检查网络是否正常."_s << true;
    // Without the login frame, the message points to the application certificate setup, and the
    // panel stays shown.
    QTest::newRow("no login frame") << page(u"something else"_s) << answerPage()
                                    << u"登录失败,请检查淘宝授权应用证书配置是否正确."_s << true;
    // An error= answer is quoted back including its body tags, and the panel is closed.
    QTest::newRow("error page")
        << containerPage() << page(u"error=invalid_client&error_description=bad key"_s)
        << u"登录失败.\r\n原因:<body>error=invalid_client&error_description=bad key</body>"_s
        << false;
}

void TestLoginFlow::failuresEndTheAttempt()
{
    QFETCH(QString, hiddenPage);
    QFETCH(QString, afterSubmit);
    QFETCH(QString, message);
    QFETCH(bool, panelShown);
    LoginHarness h;
    QVERIFY(h.open());
    h.hiddenPage = hiddenPage;
    h.afterSubmit = afterSubmit;
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.waitFor(LoginFlow::State::Refused));
    QCOMPARE(h.messages(), QStringList{message});
    // Every failure uses the same caption.
    QCOMPARE(h.fixture.prompter.shown.first().caption, u"提示"_s);
    QVERIFY(!h.panels->target().isVisible());
    QCOMPARE(h.flow->isPanelVisible(), panelShown);
    QVERIFY(!h.flow->isLoggedIn());
    QVERIFY(!h.flow->sessionCommandsEnabled());
}

// A page that does not load, at each step of the login: the user hears that the network
// failed, and the engine's error page never passes for an answer.
void TestLoginFlow::pageThatFailsToLoadEndsTheAttempt_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("status");
    // Status 0 means the load itself fails; any other status is the HTTP answer of a page that did
    // load.
    QTest::newRow("container page in the hidden browser") << u"container"_s << 0;
    QTest::newRow("container page answers 503") << u"container"_s << 503;
    QTest::newRow("login page") << u"login"_s << 0;
    QTest::newRow("page the form is sent to") << u"submit"_s << 0;
    QTest::newRow("final redirect to the authorisation host") << u"redirect"_s << 0;
    QTest::newRow("answer page with server error 502") << u"redirect"_s << 502;
}

void TestLoginFlow::pageThatFailsToLoadEndsTheAttempt()
{
    QFETCH(QString, step);
    QFETCH(int, status);
    LoginHarness h;
    QVERIFY(h.open());
    if (step == u"container" && status == 0) {
        // Every load in the hidden browser fails.
        h.hidden->fails = [](const QUrl &) {
            return true;
        };
    } else if (step == u"container") {
        // The server's error page may still hold the frame of the login page.
        h.hidden->statuses = [status](const QUrl &) {
            return status;
        };
    } else if (step == u"login") {
        // Only loads under the login page fail; the container step goes through.
        h.visible->fails = [](const QUrl &url) {
            return url.toString().startsWith(kLoginPage);
        };
    } else {
        // Here the failure comes after the form is sent.
        h.visible->clicked = [&](const QString &id) {
            if (id != u"J_SubmitStatic")
                return;
            // On submit, the engine's error page arrives with the false flag that marks a failed
            // load, either on the form's own target or on the final container address. With a
            // status, the final address instead loads a well-formed answer with that HTTP status,
            // and its key is still not taken.
            if (step == u"submit")
                h.visible->arrive(QUrl(kLoginPage + u"?sent=1"_s), ScriptedBrowser::errorPage(),
                                  false);
            else if (status == 0)
                h.visible->arrive(QUrl(kOtherContainer), ScriptedBrowser::errorPage(), false);
            else
                h.visible->arrive(QUrl(kOtherContainer), answerPage(), true, status);
        };
    }
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.waitFor(LoginFlow::State::Refused));
    LoginHarness::settle();
    // A status is appended to the message, so 503 gives "...\r\n(HTTP 503)"; a failed load has no
    // status to append.
    const QString expected =
        status == 0 ? u"无法正常访问互联网,请检查网络是否正常."_s
                    : u"无法正常访问互联网,请检查网络是否正常.\r\n(HTTP %1)"_s.arg(status);
    QCOMPARE(h.messages(), QStringList{expected});
    QCOMPARE(h.fixture.prompter.shown.first().icon, Prompter::Icon::Error);
    QCOMPARE(h.flow->state(), LoginFlow::State::Refused);
    QVERIFY(h.fixture.settings.SessionKey.isEmpty());
    QVERIFY(!h.flow->isLoggedIn());
    QVERIFY(!h.flow->sessionCommandsEnabled());
    // The account can be chosen again after the failure.
    QVERIFY(h.flow->accountChoiceEnabled());
    QVERIFY(!h.panels->target().isVisible());
}

void TestLoginFlow::appKeyCheckRefusesOtherPagesAndIgnoresLaterLoads()
{
    // The same scripted pages run with the check off and then on.
    for (const bool check : {false, true}) {
        LoginHarness h;
        QVERIFY(h.open());
        h.flow->setAppKeyCheck(check);
        // The marketplace sends the form to an unexpected page first.
        h.visible->clicked = [&](const QString &id) {
            if (id == u"J_SubmitStatic")
                h.visible->arrive(QUrl(u"https://elsewhere.example/home"_s), page(u"hi"_s));
        };
        h.flow->loginCommand(u"alice"_s);
        // Waits until the form has been sent.
        QTRY_VERIFY(h.visible->actions.contains(u"click J_SubmitStatic"_s));
        LoginHarness::settle();
        // The container answer arrives after the unexpected page.
        h.visible->arrive(QUrl(kContainer), answerPage());
        LoginHarness::settle();
        if (!check) {
            // With the check off, the unexpected page is passed over and the later answer logs in.
            QVERIFY(h.flow->isLoggedIn());
            continue;
        }
        // With the check on, the unexpected page ends the attempt with the refusal that names the
        // open address, and the later answer changes nothing.
        QCOMPARE(h.messages(), QStringList{u"淘宝授权失败，你使用的淘宝授权证书无法管理店铺,\r\n"
                                           u"请向淘宝申请应用服务：\"商家后台系统标签”,\r\n"
                                           u"地址为：https://open.example"_s});
        QCOMPARE(h.flow->state(), LoginFlow::State::Refused);
        QVERIFY(h.fixture.settings.SessionKey.isEmpty());
        QVERIFY(!h.panels->target().isVisible());

        // The next login starts afresh.
        h.visible->clicked = [&](const QString &id) {
            if (id == u"J_SubmitStatic")
                h.visible->arrive(QUrl(kContainer), answerPage());
        };
        h.flow->loginCommand(u"alice"_s);
        QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));
    }
}

void TestLoginFlow::logoutAndLoginWithAnotherAccount()
{
    LoginHarness h;
    QVERIFY(h.open());
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));

    // "No" keeps the session.
    h.fixture.prompter.answers = {false, true};
    // Logging in while logged in asks whether to log out. The first question is declined, so the
    // session stays; the second is accepted.
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.flow->isLoggedIn());
    QCOMPARE(h.fixture.settings.SessionKey, kKey);
    h.flow->loginCommand(u"alice"_s);
    QCOMPARE(h.messages(), (QStringList{u"是否要注销登录?"_s, u"是否要注销登录?"_s}));
    // Logging out clears the key and makes the account choice available again.
    QCOMPARE(h.flow->state(), LoginFlow::State::LoggedOut);
    QVERIFY(h.fixture.settings.SessionKey.isEmpty());
    QVERIFY(!h.flow->sessionCommandsEnabled());
    QVERIFY(h.flow->accountChoiceEnabled());

    h.useAccount(u"bob"_s, u"pw-bob"_s);
    h.afterSubmit = answerPage(u"6100bob"_s);
    // Cleared so that the checks below see only bob's fill.
    h.visible->actions.clear();
    h.flow->loginCommand(u"bob"_s);
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));
    QVERIFY(h.visible->actions.contains(u"value TPL_username=bob"_s));
    QVERIFY(h.visible->actions.contains(u"value TPL_password=pw-bob"_s));
    QCOMPARE(h.fixture.settings.SessionKey, u"6100bob"_s);
    QCOMPARE(h.panels->target().caption(), u"登录成功.(bob)"_s);
}

void TestLoginFlow::shortAuthorisationEnablesPricesAndKeepsTheKey()
{
    LoginHarness h;
    QVERIFY(h.open());
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));

    // The marketplace asks for the login again, then for consent.
    const QUrl shortUrl(kContainer + u"&scope=item,usergrade"_s);
    // The redirect turns the scope-limited container address into the login page, so the flow has
    // to fill the form again.
    h.visible->redirect = [&](const QUrl &url) {
        return url == shortUrl ? QUrl(kLoginPage + u"?redirect_url=x"_s) : url;
    };
    h.afterSubmit = page(u"将获得以下权限"_s);
    h.visible->actions.clear();
    h.flow->shortAuthorisation();
    QCOMPARE(h.panels->target().caption(), u"正在获取短授权,请稍等..."_s);
    QCOMPARE(h.visible->navigated.last(), shortUrl);
    // The consent text hands the panel to the user.
    QVERIFY(h.waitFor(LoginFlow::State::WaitingForUser));
    QVERIFY(h.visible->actions.contains(u"value TPL_username=alice"_s));
    QVERIFY(!h.flow->priceCommandEnabled());

    // The approval's key enables the price command but is not stored: the session key stays the
    // login's.
    h.visible->arrive(QUrl(kContainer), answerPage(u"6100price"_s));
    QTRY_VERIFY(h.flow->priceCommandEnabled());
    QCOMPARE(h.messages(), QStringList{u"成功获取短授权,你将拥有更新商品价格的权限,请确认."_s});
    QCOMPARE(h.fixture.settings.SessionKey, kKey);
    QVERIFY(h.flow->isLoggedIn());
    QVERIFY(!h.panels->target().isVisible());

    // Logout takes the price command away too.
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(!h.flow->priceCommandEnabled());
}

void TestLoginFlow::shortAuthorisationErrorSaysSo()
{
    LoginHarness h;
    QVERIFY(h.open());
    // Every page the visible browser loads is an error answer.
    h.visible->pages = [](const QUrl &) {
        return page(u"error_description=no"_s);
    };
    h.flow->shortAuthorisation();
    QVERIFY(h.waitFor(LoginFlow::State::Refused));
    QCOMPARE(h.messages(),
             QStringList{u"获取短授权失败.\r\n原因:<body>error_description=no</body>"_s});
    QVERIFY(!h.flow->priceCommandEnabled());
}

void TestLoginFlow::directAnswerInTheHiddenBrowser_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("with a key") << kKey;
    QTest::newRow("without a key") << QString();
}

void TestLoginFlow::directAnswerInTheHiddenBrowser()
{
    QFETCH(QString, key);
    LoginHarness h;
    QVERIFY(h.open());
    h.hiddenPage = answerPage(key);
    h.flow->loginCommand(u"alice"_s);
    // The answer in the hidden browser settles the login without the visible browser.
    QVERIFY(h.visible->navigated.isEmpty());
    if (key.isEmpty()) {
        // Without a key it is no login.
        QVERIFY(h.waitFor(LoginFlow::State::Refused));
        QVERIFY(!h.flow->sessionCommandsEnabled());
        QCOMPARE(h.messages(),
                 QStringList{u"登录失败.\r\n原因:授权页面没有返回有效的SessionKey."_s});
        return;
    }
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));
    QCOMPARE(h.panels->target().caption(), u"登录成功.(alice)"_s);
    QVERIFY(!h.panels->target().isVisible());
    // Success means a session: the key is taken as on the visible browser's answer.
    QCOMPARE(h.fixture.settings.SessionKey, kKey);
    QVERIFY(h.flow->sessionCommandsEnabled());
    QVERIFY(!h.flow->accountChoiceEnabled());
}

// The opt-in keeps a login's key, enciphered, where the command line finds it.
void TestLoginFlow::keptSessionServesTheCommandLine()
{
    LoginHarness h;
    QVERIFY(h.open());
    // The account row must exist for the keeper to store a key under it.
    QVERIFY(h.fixture.add(u"alice"_s, u"secret-1"_s) > 0);
    StoredSessionKey keys(h.fixture.data->db(), h.fixture.data->cipher());
    // The keeper is set, but keeping the session has not been asked for yet.
    h.flow->setSessionKeeper(&keys);

    // Not asked for: nothing kept.
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));
    QVERIFY(keys.load(u"alice"_s).isEmpty());

    // Asked for while logged in: this session at once.
    h.flow->setKeepSession(true);
    QCOMPARE(keys.load(u"alice"_s), kKey);
    QSqlQuery stored(h.fixture.data->db());
    // The stored column holds the key only in enciphered form.
    QVERIFY(stored.exec(u"select SessionKey from _Account"_s) && stored.next());
    QVERIFY(!stored.value(0).toString().contains(kKey));

    // And the next login's key replaces it.
    h.fixture.prompter.answers = {true};
    // The queued yes answers the logout question.
    h.flow->loginCommand(u"alice"_s);
    QCOMPARE(h.flow->state(), LoginFlow::State::LoggedOut);
    h.afterSubmit = answerPage(u"6100next"_s);
    h.flow->loginCommand(u"alice"_s);
    QVERIFY(h.waitFor(LoginFlow::State::LoggedIn));
    QCOMPARE(keys.load(u"alice"_s), u"6100next"_s);
    QVERIFY(h.fixture.prompter.shown.size() == 1); // the logout question only
}

void TestLoginFlow::commandIgnoredWhileBusyOrWithoutAccount()
{
    LoginHarness h;
    QVERIFY(h.open());
    // The source panel is showing, so both commands are ignored, with no message.
    h.panels->source().show(u"busy"_s);
    h.flow->loginCommand(u"alice"_s);
    h.flow->shortAuthorisation();
    QVERIFY(h.hidden->navigated.isEmpty());
    QVERIFY(h.visible->navigated.isEmpty());
    h.panels->source().hide();

    // A blank account name gets one warning and no navigation.
    h.flow->loginCommand(u"  "_s);
    QCOMPARE(h.messages(), QStringList{u"请选择登录目标店铺的帐号."_s});
    QVERIFY(h.hidden->navigated.isEmpty());
    QCOMPARE(h.fixture.prompter.shown.first().icon, Prompter::Icon::Warning);
}

// A login page on this machine is whatever holds the port now: a password goes there only
// for this run's own sandbox or an account made for the sandbox; and only to the login page's
// origin, checked when it is set.
void TestLoginFlow::passwordGoesOnlyToItsLoginPage_data()
{
    QTest::addColumn<QString>("loginPage");
    QTest::addColumn<bool>("ownSandbox");
    QTest::addColumn<QStringList>("sandboxAccounts");
    QTest::addColumn<bool>("filled");
    // A local address on the loopback interface.
    const QString local = u"http://127.0.0.1:5999/member/login.jhtml"_s;
    QTest::newRow("marketplace page") << kLoginPage << false << QStringList{} << true;
    QTest::newRow("this run's sandbox") << local << true << QStringList{} << true;
    QTest::newRow("account made for the sandbox")
        << local << false << QStringList{u"alice"_s} << true;
    QTest::newRow("other account on this machine")
        << local << false << QStringList{u"bob"_s} << false;
}

void TestLoginFlow::passwordGoesOnlyToItsLoginPage()
{
    QFETCH(QString, loginPage);
    QFETCH(bool, ownSandbox);
    QFETCH(QStringList, sandboxAccounts);
    QFETCH(bool, filled);
    LoginHarness h;
    QVERIFY(h.open());
    // The container page's frame points at the row's login page, so the flow locates that page.
    h.hiddenPage = u"<HTML><BODY><IFRAME id=J_loginIframe class=\"login-iframe \" border=0 "
                   u"src=\""_s +
                   loginPage + u"?from=1\"></IFRAME></BODY></HTML>"_s;
    // The form is served for any address, the local one included.
    h.visible->pages = [](const QUrl &) {
        return loginForm();
    };
    LoginAddresses addresses{loginPage,
                             u"https://c.example/container"_s,
                             {u"https://c.example/container"_s},
                             u"https://open.example"_s};
    addresses.ownSandbox = ownSandbox;
    addresses.sandboxAccounts = sandboxAccounts;
    // Replaces the harness's flow with one built on these addresses.
    h.flow = std::make_unique<LoginFlow>(*h.hidden, *h.visible, h.fixture.settings,
                                         h.fixture.data->cipher(), h.fixture.prompter, *h.panels,
                                         h.log.get(), addresses, u"120.0"_s);
    h.flow->loginCommand(u"alice"_s);
    // The user name is filled in every case; only the password depends on the row.
    QTRY_VERIFY(h.visible->actions.contains(u"value TPL_username=alice"_s));
    h.settle();
    QCOMPARE(h.visible->actions.contains(u"value TPL_password=secret-1"_s), filled);
    // When the password is withheld, the form is not sent, the panel stays up for the user, and
    // the one message mentions config reset hosts.
    if (!filled) {
        QVERIFY(!h.visible->actions.contains(u"click J_SubmitStatic"_s));
        QVERIFY(h.flow->isPanelVisible());
        QCOMPARE(h.fixture.prompter.shown.size(), 1);
        QVERIFY(h.messages().first().contains(u"config reset hosts"_s));
    }

    // A form that a redirect moved to another origin does not get the password either.
    ScriptedBrowser elsewhere;
    // A separate browser, showing the form at another origin.
    elsewhere.arrive(QUrl(u"https://evil.example/member/login.jhtml"_s), loginForm());
    h.settle();
    bool set = true;
    // setSecretValue is told the origin the secret belongs to; on a page of another origin it
    // reports not found and records no action.
    elsewhere.setSecretValue(u"TPL_password"_s, u"pw"_s, QUrl(kLoginPage),
                             [&set](bool found) { set = found; });
    h.settle();
    QVERIFY(!set);
    QVERIFY(elsewhere.actions.isEmpty());
}

QTEST_GUILESS_MAIN(TestLoginFlow)
#include "TestLoginFlow.moc"
