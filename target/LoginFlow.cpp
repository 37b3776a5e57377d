/*
 * Drives the marketplace login with two browsers. A hidden one loads the container address to find
 * either an answer page with a session key or the address of the login frame. A visible one opens
 * that login page, fills in account and password, and follows the pages up to a container page
 * whose answer carries the key. Each browser callback starts the next step, and setState reports
 * progress, with WaitingForUser and userNeeded handing control to the user. m_attempt guards
 * hidden-browser reads and m_generation guards visible-browser reads, so a document arriving after
 * a newer page or a failure is dropped.
 */
#include "target/LoginFlow.h"

#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "session/Prompter.h"
#include "session/SessionSetup.h"
#include "session/SessionSettings.h"
#include "source/Browser.h"
#include "store/AppConfig.h"
#include "store/TextCipher.h"
#include "target/StoredSessionKey.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// Texts searched for in page sources: the no-network page, the member home, a picture-code prompt,
// a phone check (all three texts must appear) and a consent page (any one text suffices).
const QString kNoNetwork = u"您可以尝试以下操作:"_s;
const QString kNoNetworkMessage = u"无法正常访问互联网,请检查网络是否正常."_s;
const QString kMemberHome = u"个人主页"_s;
const QString kPictureCode = u"请输入验证码"_s;
const QStringList kPhoneCheck{u"手机有效性"_s, u"二次验证"_s, u"安全验证"_s};
const QStringList kConsent{u"您授权后，此应用可以"_s, u"可以直接获得授权"_s, u"将获得以下权限"_s};
const QString kErrorDescription = u"error_description"_s;
// The key is the text after this marker up to the next "&", or to the end when there is none.
const QString kSessionMarker = u"top_session="_s;
const QString kNoKeyReason = u"\r\n原因:授权页面没有返回有效的SessionKey."_s;

// The delay between finding the login page and loading it in the visible browser.
constexpr int kLocateDelayMs = 100;

bool containsAll(const QString &text, const QStringList &parts)
{
    for (const QString &part : parts) {
        if (!text.contains(part))
            return false;
    }
    return true;
}

bool containsAny(const QString &text, const QStringList &parts)
{
    for (const QString &part : parts) {
        if (text.contains(part))
            return true;
    }
    return false;
}

// The answer is the body text or a preformatted block. The old engine wrote tag names in
// upper case, today's engines in lower case: the markers are found in either.
struct AnswerMarkers
{
    QString open;
    QString close;
};

// BODY markers are chosen only when the body starts directly with "top_appkey="; every other page
// is searched for PRE.
AnswerMarkers answerMarkers(const QString &source)
{
    if (source.contains(u"<BODY>top_appkey="_s, Qt::CaseInsensitive))
        return {u"<BODY>"_s, u"</BODY>"_s};
    return {u"<PRE>"_s, u"</PRE>"_s};
}
} // namespace

// Each container address is its configured host plus "/container", and apiContainer is also the
// first of containerPages.
LoginAddresses LoginAddresses::fromConfig(const AppConfig &config)
{
    LoginAddresses addresses;
    addresses.loginPage = config.value(AppConfig::Key::LoginHost) + u"/member/login.jhtml"_s;
    addresses.apiContainer = config.value(AppConfig::Key::ContainerHost) + u"/container"_s;
    addresses.containerPages = {addresses.apiContainer,
                                config.value(AppConfig::Key::OpenPlatformContainerHost) +
                                    u"/container"_s,
                                config.value(AppConfig::Key::AuthorisationHost) + u"/container"_s};
    addresses.openPlatformSite = config.value(AppConfig::Key::OpenPlatformSite);
    const QString loginHost = config.value(AppConfig::Key::LoginHost);
    // ownSandbox holds only for a local login host whose configured value differs from
    // config.fileValue for the same key.
    addresses.ownSandbox = SessionSetup::isLocalAddress(QUrl(loginHost)) &&
                           loginHost != config.fileValue(AppConfig::Key::LoginHost);
    // One account per line; blank lines are skipped.
    addresses.sandboxAccounts =
        config.value(AppConfig::Key::SandboxAccounts).split(u'\n', Qt::SkipEmptyParts);
    return addresses;
}

LoginFlow::LoginFlow(Browser &hidden, Browser &visible, SessionSettings &settings,
                     const TextCipher &cipher, Prompter &prompter, JobPanels &panels, DebugLog *log,
                     LoginAddresses addresses, QString engineVersion, QObject *parent)
    : QObject(parent)
    , m_hidden(hidden)
    , m_visible(visible)
    , m_settings(settings)
    , m_cipher(cipher)
    , m_prompter(prompter)
    , m_panels(panels)
    , m_log(log)
    , m_addresses(std::move(addresses))
    , m_engineVersion(std::move(engineVersion))
{
    connect(&m_hidden, &Browser::documentCompleted, this, &LoginFlow::hiddenCompleted);
    connect(&m_visible, &Browser::documentCompleted, this, &LoginFlow::visibleCompleted);
}

bool LoginFlow::submitsAutomatically(const QString &engineVersion)
{
    // An exact text compare: only these two version strings leave sending the form to the user,
    // and any other value, including an empty one, submits automatically.
    return engineVersion != u"9.0000" && engineVersion != u"10.0000";
}

// The fixed markers are tried first, taking the text up to the next double quote, and the regular
// expression runs only when they yield nothing. "&amp;" is turned back into "&" at the end, e.g.
// "login.htm?a=1&amp;b=2" gives "login.htm?a=1&b=2".
QString LoginFlow::locateLoginAddress(const QString &source)
{
    // The frame as the old engine wrote it, in either attribute order.
    static const QStringList kMarkers{
        u"<IFRAME id=J_loginIframe class=\"login-iframe \" border=0 src=\""_s,
        u"<IFRAME class=\"login-iframe \" id=J_loginIframe border=0 src=\""_s};
    QString address;
    for (const QString &marker : kMarkers) {
        const qsizetype start = source.indexOf(marker);
        if (start < 0)
            continue;
        const qsizetype from = start + marker.size();
        const qsizetype end = source.indexOf(u'"', from);
        // With no closing quote the rest of the source is taken.
        address = source.mid(from, end < 0 ? -1 : end - from);
        if (!address.isEmpty())
            break;
    }
    if (address.isEmpty()) {
        // Today's engines quote every attribute and write tags in lower case: the same frame
        // is found by its id, whatever the order and quoting of its attributes.
        static const QRegularExpression kFrame(
            uR"re(<iframe\b[^>]*\bid=["']?J_loginIframe\b[^>]*>)re"_s,
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression kSource(uR"re(\bsrc=(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"_s,
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch frame = kFrame.match(source);
        if (frame.hasMatch()) {
            const QRegularExpressionMatch src = kSource.match(frame.captured());
            // Only one of the three alternatives (double-quoted, single-quoted, bare) can match,
            // and the loop takes the first non-empty capture.
            for (int group = 1; group <= 3 && address.isEmpty(); ++group)
                address = src.captured(group);
        }
    }
    return address.replace(u"&amp;"_s, u"&"_s);
}

bool LoginFlow::isAnswerPage(const QString &source)
{
    const AnswerMarkers markers = answerMarkers(source);
    // Both markers are searched without regard to case, and the close marker must come after the
    // open one.
    const qsizetype open = source.indexOf(markers.open, 0, Qt::CaseInsensitive);
    return open >= 0 && source.indexOf(markers.close, open, Qt::CaseInsensitive) >= 0;
}

// With no open marker the whole source is searched for the session marker. With no close marker
// everything after the open marker is searched. No session marker gives an empty key, e.g.
// "top_session=abc&top_sign=x" gives "abc".
QString LoginFlow::sessionKeyFromAnswer(const QString &source)
{
    const AnswerMarkers markers = answerMarkers(source);
    QString answer = source;
    const qsizetype open = source.indexOf(markers.open, 0, Qt::CaseInsensitive);
    if (open >= 0) {
        const qsizetype from = open + 5;
        const qsizetype close = source.indexOf(markers.close, from, Qt::CaseInsensitive);
        answer = source.mid(from, close < 0 ? -1 : close - from);
    }
    const qsizetype marker = answer.indexOf(kSessionMarker);
    if (marker < 0)
        return {};
    const qsizetype from = marker + kSessionMarker.size();
    const qsizetype ampersand = answer.indexOf(u'&', from);
    QString key = answer.mid(from, ampersand < 0 ? -1 : ampersand - from);
    // The old engine folded the entity "&times" of the timestamp parameter that follows the
    // key into the multiplication sign.
    const qsizetype times = key.indexOf(u'×');
    if (times >= 0)
        key.truncate(times);
    return key;
}

// Serves as both login and logout. The per-attempt state and both counters are reset before the
// logged-in check, so even a logout drops document reads still pending from an earlier attempt. A
// busy panel ignores the command entirely.
void LoginFlow::loginCommand(const QString &accountName)
{
    if (m_panels.isBusy())
        return;
    m_panels.target().clearCancelRequest();
    m_loginAddress.clear();
    m_stopped = false;
    m_shortAuthorisation = false;
    m_formSent = false;
    ++m_attempt;
    ++m_generation;
    if (m_loggedIn) {
        // When already logged in, the command only offers to log out and never starts a new login.
        if (m_prompter.question(Prompter::defaultCaption(), u"是否要注销登录?"_s))
            logOut();
        return;
    }
    m_accountName = accountName.trimmed();
    if (m_accountName.isEmpty()) {
        m_prompter.warning(u"请选择登录目标店铺的帐号."_s);
        return;
    }
    setPanel(false);
    m_panels.target().show(u"正在登录中("_s + m_settings.CurrentAccount + u")..."_s);
    // The state is set before the hidden browser loads, because hiddenCompleted acts only in
    // Locating or LoginPage.
    setState(State::Locating);
    m_hidden.endSession();
    m_visible.endSession();
    m_hidden.navigate(QUrl(m_settings.ContainerUrl));
}

// Clears the key held in SessionSettings and the price permission from an earlier short
// authorisation, then announces both changes.
void LoginFlow::logOut()
{
    m_settings.SessionKey.clear();
    m_loggedIn = false;
    m_accountChoice = true;
    m_priceCommand = false;
    setSessionCommands(false);
    setState(State::LoggedOut);
}

// Goes straight to the visible browser with an extended scope. m_shortAuthorisation makes takeKey
// leave SessionSettings.SessionKey alone and makes answerDocument grant the price command instead
// of logging in.
void LoginFlow::shortAuthorisation()
{
    if (m_panels.isBusy())
        return;
    m_shortAuthorisation = true;
    m_formSent = false;
    m_panels.target().show(u"正在获取短授权,请稍等..."_s);
    m_panels.target().clearCancelRequest();
    setState(State::ShortAuthorisation);
    m_visible.navigate(QUrl(m_settings.ContainerUrl + u"&scope=item,usergrade"_s));
}

void LoginFlow::forceAuthorisation()
{
    m_visible.navigate(QUrl(m_settings.ContainerUrl));
}

void LoginFlow::closePanel()
{
    setPanelHeights(kPanelHeight, kBrowserHeight);
    setPanel(false);
    emit comparisonRefreshRequested();
}

// Returns false only for an ok load below status 400. Otherwise it reports the no-network text,
// with "(HTTP 404)" appended for a 404 and no suffix when the status is below 400.
bool LoginFlow::loadFailed(bool ok, const Browser &browser)
{
    const int status = browser.httpStatus();
    if (ok && status < 400)
        return false;
    // Whatever the engine shows instead is no page of the marketplace: no answer, no form.
    log(u"*LoadFailed:"_s + browser.url().toString() + u" HTTP "_s + QString::number(status));
    fail(status >= 400 ? kNoNetworkMessage + u"\r\n(HTTP %1)"_s.arg(status) : kNoNetworkMessage);
    return true;
}

void LoginFlow::hiddenCompleted(bool ok)
{
    // Only Locating and LoginPage wait on the hidden browser; its loads in any other state are
    // ignored.
    if (m_state != State::Locating && m_state != State::LoginPage)
        return;
    if (loadFailed(ok, m_hidden)) {
        ++m_attempt; // a document read still on its way belongs to the failed page
        return;
    }
    // The read completes later; the captured attempt drops the result if loginCommand or a failed
    // load has moved m_attempt on meanwhile.
    const quint64 attempt = m_attempt;
    m_hidden.requestDocumentHtml([this, attempt](const QString &source) {
        if (attempt == m_attempt)
            hiddenDocument(source);
    });
}

void LoginFlow::hiddenDocument(const QString &source)
{
    if (m_log && m_log->isVisible())
        log(source);
    if (source.contains(kNoNetwork)) {
        fail(kNoNetworkMessage);
        return;
    }
    m_panels.target().setCaption(u"正在验证中("_s + accountName() + u")..."_s);
    // An answer with a valid key found by the hidden browser logs in without the login page ever
    // being shown.
    if (isAnswerPage(source)) {
        // An answer without a usable key is no login, whichever browser shows it.
        const QString key = sessionKeyFromAnswer(source);
        if (!StoredSessionKey::isWellFormed(key)) {
            fail(u"登录失败."_s + kNoKeyReason);
            return;
        }
        takeKey(key);
        loggedIn();
        return;
    }
    // Found at most once per attempt, since loginCommand clears it, and resolved against the
    // hidden page's URL so a relative src still works.
    if (m_loginAddress.isEmpty()) {
        const QString found = locateLoginAddress(source);
        if (!found.isEmpty())
            m_loginAddress = m_hidden.url().resolved(QUrl(found)).toString();
    }
    // With no login frame the attempt ends as Refused and the panel is shown so the user can see
    // the page.
    if (m_loginAddress.isEmpty()) {
        m_prompter.warning(u"登录失败,请检查淘宝授权应用证书配置是否正确."_s);
        setPanel(true);
        m_panels.target().hide();
        setState(State::Refused);
        return;
    }
    log(u"*LocateURL:"_s + m_loginAddress);
    const quint64 attempt = m_attempt;
    // A newer attempt made during the delay cancels this navigation through the attempt check.
    QTimer::singleShot(kLocateDelayMs, this, [this, attempt] {
        if (attempt != m_attempt)
            return;
        setState(State::LoginPage);
        m_visible.navigate(QUrl(m_loginAddress));
    });
}

void LoginFlow::visibleCompleted(bool ok)
{
    // m_stopped, set by the app-key refusal below, ignores every later visible page until
    // loginCommand clears it.
    if (m_stopped)
        return;
    const QString address = m_visible.url().toString();
    log(u"*_WebBrowserDocumentComplete:"_s + address);
    if (!ok || m_visible.httpStatus() >= 400) {
        // Failures are reported only during an attempt, but the generation always moves on so
        // pending reads are dropped.
        ++m_generation; // a document read still on its way belongs to the failed page
        // Told only while an attempt waits for pages; a page the user opens in the panel
        // afterwards is the user's own business.
        const bool underWay = m_state == State::Locating || m_state == State::LoginPage ||
                              m_state == State::WaitingForUser ||
                              m_state == State::ShortAuthorisation;
        if (underWay)
            loadFailed(ok, m_visible);
        return;
    }
    // Any page other than the login page or API container ends the flow, but only while
    // m_appKeyCheck is on.
    if (!startsWithAny(address, {m_addresses.loginPage, m_addresses.apiContainer}) &&
        m_appKeyCheck) {
        m_stopped = true;
        m_prompter.error(u"淘宝授权失败，你使用的淘宝授权证书无法管理店铺,\r\n"_s
                         u"请向淘宝申请应用服务：\"商家后台系统标签”,\r\n"_s
                         u"地址为："_s +
                         m_addresses.openPlatformSite);
        m_panels.target().hide();
        setState(State::Refused);
        return;
    }
    // m_step records how far the last page got, from "1" to "3", and is logged with "*OK:" on
    // success.
    m_step = u"1"_s;
    // Each accepted page takes a new generation; reads requested for older pages are then dropped.
    const quint64 generation = ++m_generation;
    m_visible.requestDocumentHtml([this, generation](const QString &source) {
        if (generation == m_generation)
            visibleDocument(source);
    });
}

void LoginFlow::visibleDocument(const QString &source)
{
    const QString address = m_visible.url().toString();
    const bool memberHome = source.contains(kMemberHome);
    // The force button is announced once, the first time a member home appears.
    if (memberHome && !m_forceButton) {
        m_forceButton = true;
        emit forceButtonChanged(true);
    }
    if (m_log && m_log->isVisible())
        log(source);
    if (source.contains(kNoNetwork)) {
        fail(kNoNetworkMessage);
        return;
    }
    m_step = u"2"_s;
    // Tested before the address checks, so a picture code on the login page stops the automatic
    // fill and waits for the user.
    if (source.contains(kPictureCode)) {
        setPanel(true);
        m_panels.target().hide();
        setState(State::WaitingForUser);
        emit userNeeded(UserTask::PictureCode);
        return;
    }
    log(u"*2_WebBrowserDocumentComplete:"_s + address);
    if (startsWithAny(address, {m_addresses.loginPage})) {
        setState(State::LoginPage);
        fillLoginForm();
        return;
    }
    m_step = u"3"_s;
    // Pages outside the container addresses are left to the user; only the member home is
    // announced as a task.
    if (!startsWithAny(address, m_addresses.containerPages)) {
        if (memberHome) {
            setState(State::WaitingForUser);
            emit userNeeded(UserTask::MemberHome);
        }
        return;
    }
    // The body read reuses the current generation, so a page loaded in between discards it.
    const quint64 generation = m_generation;
    m_visible.requestBodyHtml([this, generation](const QString &markup) {
        if (generation == m_generation)
            containerMarkup(markup);
    });
}

void LoginFlow::fillLoginForm()
{
    // Each step runs when the page reports the previous one done; a missing element ends the
    // fill with a log line, and the user finishes the form in the panel.
    const QString name = m_settings.CurrentAccount;
    // The account goes in first; ticking and clicking the safe-login box is not awaited, and the
    // chain goes on at once.
    m_visible.setElementValue(u"TPL_username"_s, name, [this](bool found) {
        if (!found) {
            fillFailed(u"TPL_username not found"_s);
            return;
        }
        m_visible.elementExists(u"J_SafeLoginCheck"_s, [this](bool safeLogin) {
            if (safeLogin) {
                m_visible.setElementAttribute(u"J_SafeLoginCheck"_s, u"checked"_s, u"true"_s,
                                              [](bool) {});
                m_visible.clickElement(u"J_SafeLoginCheck"_s, [](bool) {});
            }
            const QUrl loginPage(m_addresses.loginPage);
            // The password is revealed only when passwordMayGoTo allows the login page; otherwise
            // the user gets a warning and types it in the panel.
            if (!passwordMayGoTo(loginPage)) {
                fillFailed(u"TPL_password not filled: the login page is on this machine"_s);
                m_prompter.warning(
                    u"登录页面在本机(%1),而帐号 %2 不是为沙箱添加的帐号:密码未填入.\r\n"
                    "如已不再使用沙箱,请运行 stocksync config reset hosts 恢复淘宝的地址."_s.arg(
                        Browser::originText(loginPage), m_settings.CurrentAccount));
                return;
            }
            // Decrypted only here, immediately before setSecretValue, which also receives the
            // login page.
            const QString password = m_cipher.reveal(m_settings.CurrentAccountPassword);
            m_visible.setSecretValue(u"TPL_password"_s, password, loginPage, [this](bool found) {
                if (!found) {
                    fillFailed(u"TPL_password not found on the login page"_s);
                    return;
                }
                // For engines that do not submit automatically, the panel is shown and the user
                // presses the button.
                if (!submitsAutomatically(m_engineVersion)) {
                    setPanel(true);
                    return;
                }
                // The form came back (a wrong password, say): the user sees why and sends
                // it, rather than the program sending it over and over.
                if (m_formSent) {
                    setPanel(true);
                    m_panels.target().hide();
                    setState(State::WaitingForUser);
                    return;
                }
                // Set before the click, so when the form comes back the m_formSent test above
                // stops a second automatic submit.
                m_formSent = true;
                m_visible.clickElement(u"J_SubmitStatic"_s, [this](bool found) {
                    if (!found)
                        fillFailed(u"J_SubmitStatic not found"_s);
                    else
                        setPanel(true);
                });
            });
        });
    });
}

// True for any page that is not local; a local page needs ownSandbox, or the current account among
// sandboxAccounts.
bool LoginFlow::passwordMayGoTo(const QUrl &page) const
{
    return !SessionSetup::isLocalAddress(page) || m_addresses.ownSandbox ||
           m_addresses.sandboxAccounts.contains(m_settings.CurrentAccount);
}

// Leaves the state unchanged so the user can finish the form in the shown panel.
void LoginFlow::fillFailed(const QString &error)
{
    setPanel(true);
    m_panels.target().hide();
    log(u"*ERR自动登录并获取授权XML:"_s + error);
}

void LoginFlow::containerMarkup(const QString &markup)
{
    m_panels.target().show();
    setPanel(false);
    // A phone check needs all three texts and a consent page any one. Consent enlarges the panel,
    // and every other page resets the normal heights.
    if (containsAll(markup, kPhoneCheck)) {
        m_panels.target().hide();
        setPanel(true, true);
        setState(State::WaitingForUser);
        emit userNeeded(UserTask::PhoneCheck);
        return;
    }
    if (containsAny(markup, kConsent)) {
        m_panels.target().hide();
        setPanelHeights(kConsentPanelHeight, kConsentBrowserHeight);
        setPanel(true, true);
        setState(State::WaitingForUser);
        emit userNeeded(UserTask::Consent);
        return;
    }
    setPanelHeights(kPanelHeight, kBrowserHeight);
    emit panelChanged(true);
    // The whole markup is appended to the message as the reason.
    if (markup.contains(kErrorDescription)) {
        fail((m_shortAuthorisation ? u"获取短授权失败."_s : u"登录失败."_s) + u"\r\n原因:"_s +
             markup);
        return;
    }
    const quint64 generation = m_generation;
    m_visible.requestDocumentHtml([this, generation](const QString &source) {
        if (generation == m_generation)
            answerDocument(source);
    });
}

// The key is registered with the log as a secret before the log line that contains it. A short
// authorisation key is never written to SessionKey.
void LoginFlow::takeKey(const QString &key)
{
    if (m_log)
        m_log->addSecret(key);
    if (!m_shortAuthorisation)
        m_settings.SessionKey = key;
    log(u"***"_s + key + u"***"_s);
}

// The comparison is cleared first and a refresh is requested last, after keepSession has had its
// chance to store the key.
void LoginFlow::loggedIn()
{
    m_panels.target().setCaption(u"登录成功.("_s + accountName() + u")"_s);
    emit comparisonCleared();
    m_panels.target().hide();
    m_loggedIn = true;
    m_accountChoice = false;
    setSessionCommands(true);
    setState(State::LoggedIn);
    keepSession();
    emit comparisonRefreshRequested();
}

void LoginFlow::setKeepSession(bool on)
{
    m_keepSession = on;
    keepSession();
}

// Does nothing unless keeping is on, a keeper exists, the flow is logged in and a key is held. It
// runs both on login and when the option is switched on, so switching it on later still keeps the
// current session. A failure only warns, and the login stands.
void LoginFlow::keepSession()
{
    if (!m_keepSession || !m_keeper || !m_loggedIn || m_settings.SessionKey.isEmpty())
        return;
    QString error;
    if (m_keeper->set(m_settings.CurrentAccount, m_settings.SessionKey, &error))
        log(u"*SessionKept:"_s + m_settings.CurrentAccount);
    else
        m_prompter.warning(u"登录会话未能保留给命令行和同步计划: "_s + error);
}

void LoginFlow::answerDocument(const QString &source)
{
    const QString key = sessionKeyFromAnswer(source);
    // A malformed key is still registered as a secret before the source containing it is logged.
    if (!StoredSessionKey::isWellFormed(key)) {
        if (m_log)
            m_log->addSecret(key);
        log(source);
        fail((m_shortAuthorisation ? u"获取短授权失败."_s : u"登录失败."_s) + kNoKeyReason);
        return;
    }
    takeKey(key);
    log(source);
    if (m_shortAuthorisation) {
        m_prompter.information(u"成功获取短授权,你将拥有更新商品价格的权限,请确认."_s);
        m_priceCommand = true;
        m_panels.target().hide();
        // A short authorisation does not change the login: the state returns to whichever of
        // LoggedIn or LoggedOut applied before.
        setState(m_loggedIn ? State::LoggedIn : State::LoggedOut);
        emit commandsChanged();
    } else {
        loggedIn();
    }
    log(u"*OK:"_s + m_step);
}

void LoginFlow::setState(State state)
{
    // stateChanged is emitted only on a real change, so repeating a state sends nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void LoginFlow::setSessionCommands(bool on)
{
    m_sessionCommands = on;
    emit commandsChanged();
}

void LoginFlow::setPanel(bool visible, bool centre)
{
    // centre forces the signal even when visibility is unchanged, so a caller can ask for
    // re-centring.
    if (m_panelVisible == visible && !centre)
        return;
    m_panelVisible = visible;
    emit panelChanged(centre);
}

// Only stores the heights without a signal; closePanel and containerMarkup emit panelChanged after
// calling it.
void LoginFlow::setPanelHeights(int panel, int browser)
{
    m_panelHeight = panel;
    m_browserHeight = browser;
}

void LoginFlow::fail(const QString &message)
{
    m_prompter.error(message);
    m_panels.target().hide();
    setState(State::Refused);
}

void LoginFlow::log(const QString &text)
{
    if (m_log)
        m_log->append(text);
}

bool LoginFlow::startsWithAny(const QString &address, const QStringList &prefixes) const
{
    for (const QString &prefix : prefixes) {
        // Empty prefixes are skipped, so an unconfigured host matches nothing rather than every
        // address; the comparison ignores case.
        if (!prefix.isEmpty() && address.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString LoginFlow::accountName() const
{
    return m_accountName;
}
