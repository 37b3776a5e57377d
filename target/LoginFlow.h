#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class AppConfig;
class QUrl;
class Browser;
class DebugLog;
class JobPanels;
class Prompter;
class StoredSessionKey;
class TextCipher;
struct SessionSettings;

// The addresses the login recognises, compared case-insensitively as prefixes of a loaded
// document's address.
struct LoginAddresses
{
    QString loginPage;          // the member login page
    QString apiContainer;       // the container page of ContainerUrl's host
    QStringList containerPages; // apiContainer and the two further container pages
    QString openPlatformSite;   // named in the App Key message
    // A login page on this machine gets a password only when it is this run's own sandbox
    // or the account was made for the sandbox the settings point at: whatever holds a port
    // later must not receive a real password.
    bool ownSandbox = false;
    QStringList sandboxAccounts = {};

    static LoginAddresses fromConfig(const AppConfig &config);
};

// The login and the short authorisation: drives the marketplace's web authorisation in two
// browsers (a hidden one that finds the login page inside the container page, a visible one
// that the window shows in its browser panel when the user has to act), fills in the current
// account's name and password, and cuts the session key from the answer page. The session key
// is kept in SessionSettings::SessionKey only, and masked in the debug log.
class LoginFlow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginFlow)

public:
    enum class State {
        LoggedOut,
        Locating,           // the hidden browser looks for the login page
        LoginPage,          // the login form is loaded, filled in or sent
        WaitingForUser,     // a picture code, phone check, consent or the member's home page
        Refused,            // a failure message, or the App Key check refused
        LoggedIn,           // the answer page of a login arrived
        ShortAuthorisation, // the short authorisation is under way
    };
    // What the marketplace asked of the person in front of the screen.
    enum class UserTask { PictureCode, PhoneCheck, Consent, MemberHome };
    Q_ENUM(State)
    Q_ENUM(UserTask)

    static constexpr int kPanelHeight = 313;
    static constexpr int kBrowserHeight = 269;
    static constexpr int kConsentPanelHeight = 613;
    static constexpr int kConsentBrowserHeight = 569;

    // `hidden` never shows; `visible` is the browser of the window's panel. `log` may be null.
    // The engine version decides whether the login form is sent automatically.
    LoginFlow(Browser &hidden, Browser &visible, SessionSettings &settings,
              const TextCipher &cipher, Prompter &prompter, JobPanels &panels, DebugLog *log,
              LoginAddresses addresses, QString engineVersion, QObject *parent = nullptr);

    // The login command: logs out (after asking) when logged in, otherwise starts a login of
    // `accountName` (the text of the account drop-down).
    void loginCommand(const QString &accountName);
    // The short authorisation command: asks for the extra scope that price updates need.
    void shortAuthorisation();
    // Loads the authorisation container page again in the visible browser.
    void forceAuthorisation();
    // The panel's close label.
    void closePanel();

    // The App Key check during a login (off by default).
    void setAppKeyCheck(bool on) { m_appKeyCheck = on; }

    // Opt-in: the session key of a login is also kept (enciphered, in `keeper`) for the
    // command line and the scheduled plan. Switched on while logged in, it keeps the current
    // session at once. Off by default; `keeper` may be null (nothing is kept).
    void setSessionKeeper(StoredSessionKey *keeper) { m_keeper = keeper; }
    void setKeepSession(bool on);
    bool keepsSession() const { return m_keepSession; }

    State state() const { return m_state; }
    bool isLoggedIn() const { return m_loggedIn; }
    // Commands that need a session, the price command, the account drop-down.
    bool sessionCommandsEnabled() const { return m_sessionCommands; }
    bool priceCommandEnabled() const { return m_priceCommand; }
    bool accountChoiceEnabled() const { return m_accountChoice; }
    // The browser panel: shown or not, its height and its browser's height, and whether the
    // "force authorisation" button shows.
    bool isPanelVisible() const { return m_panelVisible; }
    int panelHeight() const { return m_panelHeight; }
    int browserHeight() const { return m_browserHeight; }
    bool isForceButtonVisible() const { return m_forceButton; }

    // The form is sent automatically unless the engine is one of the two old versions with
    // which the user has to press the button.
    static bool submitsAutomatically(const QString &engineVersion);
    // The login page's address in the container page, "&amp;" decoded; empty when none.
    static QString locateLoginAddress(const QString &source);
    // The session key of an answer page; empty when the page has none.
    static QString sessionKeyFromAnswer(const QString &source);
    // Whether the page is a direct answer of the authorisation service.
    static bool isAnswerPage(const QString &source);

signals:
    void stateChanged(LoginFlow::State state);
    // The command and drop-down states above changed (also the login button's caption).
    void commandsChanged();
    // The panel changed; `centre` asks the window to centre it.
    void panelChanged(bool centre);
    void forceButtonChanged(bool visible);
    void userNeeded(LoginFlow::UserTask task);
    // The comparison list is to be emptied, or shown again without a keyword.
    void comparisonCleared();
    void comparisonRefreshRequested();

private:
    void hiddenCompleted(bool ok);
    void hiddenDocument(const QString &source);
    void visibleCompleted(bool ok);
    void visibleDocument(const QString &source);
    void fillLoginForm();
    void fillFailed(const QString &error);
    // Whether a login page at `page` may receive the current account's password.
    bool passwordMayGoTo(const QUrl &page) const;
    void containerMarkup(const QString &markup);
    void answerDocument(const QString &source);
    // A load that failed or that the server answered with an error status ends the attempt
    // with the no-network message; false when the page loaded.
    bool loadFailed(bool ok, const Browser &browser);
    void takeKey(const QString &key);
    void loggedIn();
    void keepSession();
    void logOut();

    void setState(State state);
    void setSessionCommands(bool on);
    void setPanel(bool visible, bool centre = false);
    void setPanelHeights(int panel, int browser);
    void fail(const QString &message);
    void log(const QString &text);
    bool startsWithAny(const QString &address, const QStringList &prefixes) const;
    QString accountName() const;

    Browser &m_hidden;
    Browser &m_visible;
    SessionSettings &m_settings;
    const TextCipher &m_cipher;
    Prompter &m_prompter;
    JobPanels &m_panels;
    DebugLog *m_log;
    LoginAddresses m_addresses;
    QString m_engineVersion;

    State m_state = State::LoggedOut;
    QString m_accountName;
    QString m_loginAddress;
    QString m_step;
    bool m_stopped = false;
    bool m_shortAuthorisation = false;
    bool m_formSent = false; // sent automatically once per attempt
    bool m_appKeyCheck = false;
    bool m_keepSession = false;
    StoredSessionKey *m_keeper = nullptr;
    bool m_loggedIn = false;
    bool m_sessionCommands = false;
    bool m_priceCommand = false;
    bool m_accountChoice = true;
    bool m_panelVisible = false;
    bool m_forceButton = false;
    int m_panelHeight = kPanelHeight;
    int m_browserHeight = kBrowserHeight;
    // Count login starts and visible page loads: a document read that arrives after a newer
    // start or load belongs to a page that is gone.
    quint64 m_attempt = 0;
    quint64 m_generation = 0;
};
