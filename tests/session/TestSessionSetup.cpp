/*
 * Checks how stored credentials and configuration become SessionSettings: CredentialStore keeps
 * the secret enciphered with the DataModule's cipher, and applyCredentials, applyEndpoints and
 * applyContainerUrl fill the settings in that order. A DataModule reopened without its secret file
 * must clear everything it can no longer decipher and list it to the user in a single warning.
 * Tower resolution fetches a lookup page through a function that can be replaced, falling back on
 * any answer that is unusable. Each test gets a fresh database in a temporary directory from init,
 * and cleanup tears it down again.
 */
#include "session/CipherKeyCheck.h"
#include "session/CredentialStore.h"
#include "session/DataModule.h"
#include "session/SessionSetup.h"
#include "store/DataLocation.h"
#include "api/HttpGet.h"
#include "store/ParameterStore.h"
#include "support/FakePrompter.h"
#include "support/TinyHttpServer.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestSessionSetup : public QObject
{
    Q_OBJECT

private slots:
    // This opens a new DataModule on a fresh temporary directory before each test; opening must
    // succeed with a FakePrompter.
    void init();
    void cleanup();
    void credentialsFromEachStoredShape_data();
    void credentialsFromEachStoredShape();
    void secretIsStoredEnciphered();
    void credentialsUnderALostKeyAreClearedAndNamed_data();
    void credentialsUnderALostKeyAreClearedAndNamed();
    void endpoints_data();
    void endpoints();
    void towerResolution_data();
    void towerResolution();
    void captionUsesFirstThreeVersionCharacters();

private:
    // The directory must outlive the module, so cleanup resets the module first and the database
    // is closed before its files are removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
};

void TestSessionSetup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(m_data->open(prompter, settings));
}

void TestSessionSetup::cleanup()
{
    m_data.reset();
    m_dir.reset();
}

void TestSessionSetup::credentialsFromEachStoredShape_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("appKey");
    QTest::addColumn<QString>("appSecret");
    QTest::addColumn<int>("selectKey");
    QTest::addColumn<QString>("expectedKey");
    QTest::addColumn<QString>("expectedSecret");

    // Expected values come from the AppConfig defaults, so the rows follow any change to those
    // defaults.
    const QString pair1Key = AppConfig::defaultValue(AppConfig::Key::Pair1AppKey);
    const QString pair1Secret = AppConfig::defaultValue(AppConfig::Key::Pair1AppSecret);
    const QString pair2Key = AppConfig::defaultValue(AppConfig::Key::Pair2AppKey);
    const QString pair2Secret = AppConfig::defaultValue(AppConfig::Key::Pair2AppSecret);
    // For a built-in pair, the stored key and secret are ignored and SelectKey picks the pair: 0
    // gives pair 1 and 1 gives pair 2.
    QTest::newRow("built-in pair 1") << false << "123"
                                     << "abc" << 0 << pair1Key << pair1Secret;
    QTest::newRow("built-in pair 2") << false << ""
                                     << "" << 1 << pair2Key << pair2Secret;
    // Any other SelectKey value leaves both the key and the secret empty.
    QTest::newRow("unknown pair leaves both empty") << false << ""
                                                    << "" << 7 << ""
                                                    << "";
    // For a custom pair, only the secret is trimmed and the key keeps its spaces.
    QTest::newRow("custom: secret trimmed, key as stored") << true << " 12345678 "
                                                           << "  s3cr3t \t" << 1 << " 12345678 "
                                                           << "s3cr3t";
    // Control characters go too (a pasted secret may carry them), as the program's own trim
    // does everywhere.
    QTest::newRow("custom: control characters trimmed")
        << true << "12345678" << QString("\x1bs3cr3t\x01\r\n") << 0 << "12345678"
        << "s3cr3t";
}

void TestSessionSetup::credentialsFromEachStoredShape()
{
    QFETCH(bool, custom);
    QFETCH(QString, appKey);
    QFETCH(QString, appSecret);
    QFETCH(int, selectKey);
    QFETCH(QString, expectedKey);
    QFETCH(QString, expectedSecret);

    CredentialStore store(m_data->db(), m_data->cipher());
    CredentialRecord record;
    record.custom = custom;
    record.appKey = appKey;
    record.appSecret = appSecret;
    // Retry and the tower address pass straight through. useTower is left as constructed, and the
    // settings must show no tower.
    record.retry = true;
    record.towerAddress = QStringLiteral("10.0.0.1");
    QVERIFY(store.save(record));
    // The dialog stores 0 or 1; other values can only come from an edited file.
    QSqlQuery(m_data->db()).exec(QStringLiteral("update _AppKey set SelectKey=%1").arg(selectKey));

    SessionSettings settings;
    SessionSetup::applyCredentials(store.load(), m_data->config(), settings);
    QCOMPARE(settings.AppKey, expectedKey);
    QCOMPARE(settings.AppSecret, expectedSecret);
    QVERIFY(settings.RetryEnabled);
    QVERIFY(!settings.UseTower);
    QCOMPARE(settings.TowerAddress, QStringLiteral("10.0.0.1"));
}

void TestSessionSetup::secretIsStoredEnciphered()
{
    CredentialStore store(m_data->db(), m_data->cipher());
    CredentialRecord record;
    record.custom = true;
    record.appKey = QStringLiteral("12345678");
    record.appSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
    QVERIFY(store.save(record));
    QSqlQuery query(m_data->db());
    QVERIFY(query.exec(QStringLiteral("select AppSecret from _AppKey")) && query.next());
    QVERIFY(!query.value(0).toString().isEmpty());
    // A raw column containing half of the plaintext would mean the secret was stored in clear;
    // loading must still give back the original.
    QVERIFY(!query.value(0).toString().contains(QStringLiteral("0123456789abcdef")));
    QCOMPARE(store.load().appSecret, record.appSecret);
}

void TestSessionSetup::credentialsUnderALostKeyAreClearedAndNamed_data()
{
    QTest::addColumn<bool>("removeSecretFile");
    // The fingerprint parameter is removed to make a database look as if it predates the key
    // check.
    QTest::addColumn<bool>("olderDatabase"); // written before the key check existed
    QTest::addColumn<bool>("lost");
    QTest::newRow("secret file lost") << true << false << true;
    QTest::newRow("secret file of an older database lost") << true << true << true;
    // A missing fingerprint alone is not a lost key, as long as the secret file is still present.
    QTest::newRow("older database with its secret") << false << true << false;
    QTest::newRow("nothing lost") << false << false << false;
}

void TestSessionSetup::credentialsUnderALostKeyAreClearedAndNamed()
{
    QFETCH(bool, removeSecretFile);
    QFETCH(bool, olderDatabase);
    QFETCH(bool, lost);

    const QString secret = QStringLiteral("0123456789abcdef0123456789abcdef");
    {
        CredentialStore store(m_data->db(), m_data->cipher());
        CredentialRecord record;
        record.custom = true;
        record.appKey = QStringLiteral("12345678");
        record.appSecret = secret;
        QVERIFY(store.save(record));
        QSqlQuery query(m_data->db());
        // Two accounts are stored: one whose password and session key are enciphered, and one
        // whose fields are empty and so has nothing to lose.
        query.prepare(QStringLiteral(
            "insert into _Account(UserName,Password,SessionKey) values(?,?,?),(?,'','')"));
        query.addBindValue(QStringLiteral("小美的衣橱"));
        query.addBindValue(m_data->cipher().store(QStringLiteral("pass word")));
        query.addBindValue(m_data->cipher().store(QStringLiteral("6100kept0session0key")));
        query.addBindValue(QStringLiteral("没有密码的帐号"));
        QVERIFY(query.exec());
        // The alert receiver's address with its token, enciphered as the plan keeps it.
        const QString url =
            m_data->cipher().store(QStringLiteral("https://hook.example/x?k=t0ken"));
        ParameterStore parameters(m_data->db());
        QVERIFY(parameters.seed(CipherKeyCheck::kAlertUrlCode, url, QStringLiteral("url")) &&
                parameters.write(CipherKeyCheck::kAlertUrlCode, url));
        if (olderDatabase) {
            QVERIFY(query.exec(QStringLiteral("delete from _Parameter where NM=%1")
                                   .arg(CipherKeyCheck::kFingerprintCode)));
        }
    }
    // The module is closed before the secret file is removed, so the reopen must work with a new
    // key.
    m_data.reset();
    if (removeSecretFile)
        QVERIFY(QFile::remove(DataLocation::secretPath(m_dir->path())));

    FakePrompter prompter;
    SessionSettings settings;
    m_data = std::make_unique<DataModule>(m_dir->path());
    QVERIFY(m_data->open(prompter, settings));
    auto storedSecret = [this] {
        return CredentialStore(m_data->db(), m_data->cipher()).load().appSecret;
    };
    // This counts accounts that still hold a password or session key, giving -1 if the query
    // fails.
    auto passwordCount = [this] {
        QSqlQuery query(m_data->db());
        query.exec(
            QStringLiteral("select count(*) from _Account where Password<>'' or SessionKey<>''"));
        return query.next() ? query.value(0).toInt() : -1;
    };
    // With the key intact, there is no prompt, the secret deciphers, and exactly one account keeps
    // its enciphered fields.
    if (!lost) {
        QVERIFY(prompter.shown.isEmpty());
        QCOMPARE(storedSecret(), secret);
        QCOMPARE(passwordCount(), 1);
        return;
    }
    // Told once what to enter again, never shown a value; nothing undecipherable is kept.
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown.first().icon, Prompter::Icon::Warning);
    const QString text = prompter.shown.first().text;
    // The warning must name the secret file, the App Secret and the account that had a password.
    // It must not name the empty account or show the secret itself.
    QVERIFY2(text.contains(QStringLiteral("stocksync.secret")) &&
                 text.contains(QStringLiteral("App Secret")) &&
                 text.contains(QStringLiteral("小美的衣橱")) &&
                 !text.contains(QStringLiteral("没有密码的帐号")) && !text.contains(secret),
             qPrintable(text));
    // The secret comes back empty rather than deciphered under the wrong key.
    QCOMPARE(storedSecret(), QString());
    QCOMPARE(passwordCount(), 0);
    // The alerts' address is named and cleared too, not deciphered into garbage.
    QVERIFY2(text.contains(QStringLiteral("同步提醒接收地址")) && !text.contains("t0ken"),
             qPrintable(text));
    QCOMPARE(ParameterStore(m_data->db()).read(CipherKeyCheck::kAlertUrlCode), QString());

    // Entered again, the secret is kept under the new key, and the next start is quiet.
    {
        CredentialStore store(m_data->db(), m_data->cipher());
        CredentialRecord record = store.load();
        record.appSecret = secret;
        QVERIFY(store.save(record));
    }
    m_data.reset();
    prompter.shown.clear();
    m_data = std::make_unique<DataModule>(m_dir->path());
    QVERIFY(m_data->open(prompter, settings));
    QVERIFY(prompter.shown.isEmpty());
    QCOMPARE(storedSecret(), secret);
}

void TestSessionSetup::endpoints_data()
{
    QTest::addColumn<bool>("tower");
    QTest::addColumn<QString>("address");
    // The tower address, if any, that is configured as allowed to use plain HTTP.
    QTest::addColumn<QString>("plainAllowedFor"); // the tower allowed plain HTTP
    QTest::addColumn<QString>("apiUrl");
    QTest::addColumn<QString>("referer");
    // With no gateway configured, the default gateway is used over HTTPS, and the referer is its
    // scheme and host.
    QTest::newRow("gateway") << false << ""
                             << ""
                             << "https://eco.taobao.com/router/rest"
                             << "https://eco.taobao.com";
    // A configured plain-HTTP gateway is upgraded to HTTPS.
    QTest::newRow("plain gateway is upgraded") << false << "http://gw.example.com/router/rest"
                                               << ""
                                               << "https://gw.example.com/router/rest"
                                               << "https://gw.example.com";
    // A loopback gateway keeps plain HTTP.
    QTest::newRow("sandbox on this machine") << false << "http://127.0.0.1:8123/router/rest"
                                             << ""
                                             << "http://127.0.0.1:8123/router/rest"
                                             << "http://127.0.0.1:8123";
    // The session key travels in the body: never in clear unless the user said so for this
    // very tower.
    QTest::newRow("tower with port over https") << true << "10.1.2.3:8080"
                                                << ""
                                                << "https://10.1.2.3:8080/openapi/getdata.aspx"
                                                << "https://10.1.2.3:8080";
    QTest::newRow("tower allowed plain http") << true << "10.1.2.3:8080"
                                              << "10.1.2.3:8080"
                                              << "http://10.1.2.3:8080/openapi/getdata.aspx"
                                              << "http://10.1.2.3:8080";
    QTest::newRow("plain http allowed for another tower") << true << "10.1.2.3:8080"
                                                          << "10.1.2.3"
                                                          << "https://10.1.2.3:8080/openapi/"
                                                             "getdata.aspx"
                                                          << "https://10.1.2.3:8080";
    // The lookup tower stays on HTTPS even when it is named as allowed.
    QTest::newRow("plain http never for the looked-up tower")
        << true << AppConfig::defaultValue(AppConfig::Key::TowerLookupAddress)
        << AppConfig::defaultValue(AppConfig::Key::TowerLookupAddress)
        << "https://" + AppConfig::defaultValue(AppConfig::Key::TowerLookupAddress) +
               "/openapi/getdata.aspx"
        << "https://" + AppConfig::defaultValue(AppConfig::Key::TowerLookupAddress);
    // A loopback tower gets plain HTTP without being allowed.
    QTest::newRow("tower on this machine") << true << "127.0.0.1:9000"
                                           << ""
                                           << "http://127.0.0.1:9000/openapi/getdata.aspx"
                                           << "http://127.0.0.1:9000";
    // An address with a path or query yields an empty API URL and referer, so nothing is sent.
    QTest::newRow("tower address that is no host sends nothing") << true << "evil.example/x?"
                                                                 << "evil.example/x?"
                                                                 << ""
                                                                 << "";
}

void TestSessionSetup::endpoints()
{
    QFETCH(bool, tower);
    QFETCH(QString, address);
    QFETCH(QString, plainAllowedFor);
    QFETCH(QString, apiUrl);
    QFETCH(QString, referer);
    CredentialRecord record;
    record.useTower = tower;
    if (tower)
        record.towerAddress = u' ' + address; // stored as typed
    else if (!address.isEmpty())
        m_data->config().setValue(AppConfig::Key::GatewayUrl, address);
    m_data->config().setValue(AppConfig::Key::TowerPlainHttpAddress, plainAllowedFor);
    SessionSettings settings;
    SessionSetup::applyCredentials(record, m_data->config(), settings);
    // The record carries no key, so one is set after applyCredentials for the container URL to end
    // with.
    settings.AppKey = QStringLiteral("21800001");
    SessionSetup::applyEndpoints(m_data->config(), settings);
    SessionSetup::applyContainerUrl(m_data->config(), settings);
    QCOMPARE(settings.ApiUrl, apiUrl);
    QCOMPARE(settings.ApiReferer, referer);
    QVERIFY(settings.ContainerUrl.endsWith(QStringLiteral("/container?appkey=21800001")));
}

void TestSessionSetup::towerResolution_data()
{
    QTest::addColumn<QString>("stored");
    // An empty page means no answer is registered, so the server cannot serve it and the fetch
    // fails.
    QTest::addColumn<QString>("page"); // empty: the page cannot be fetched
    QTest::addColumn<QString>("expected");
    const QString lookup = AppConfig::defaultValue(AppConfig::Key::TowerLookupAddress);
    const QString fallback = AppConfig::defaultValue(AppConfig::Key::TowerFallbackAddress);
    // Whitespace around the answer is trimmed.
    QTest::newRow("answer") << lookup << "<html><remoteip> 10.9.8.7:81 </remoteip></html>"
                            << "10.9.8.7:81";
    QTest::newRow("no markers keep the lookup address") << lookup << "<html>down</html>" << lookup;
    // An answer that is present but empty keeps the lookup address, unlike a failed fetch, which
    // switches to the fallback.
    QTest::newRow("empty answer keeps the lookup address")
        << lookup << "<remoteip></remoteip>" << lookup;
    QTest::newRow("fetch failure gives the fallback") << lookup << "" << fallback;
    // The answer goes into the address the session key is sent to: checked as the settings'.
    QTest::newRow("answer with a path gives the fallback")
        << lookup << "<remoteip>evil.example/x?a=</remoteip>" << fallback;
    QTest::newRow("answer with a scheme gives the fallback")
        << lookup << "<remoteip>http://evil.example</remoteip>" << fallback;
    // An answer of 65 characters is rejected as too long.
    QTest::newRow("answer too long gives the fallback")
        << lookup << "<remoteip>" + QString(65, u'a') + "</remoteip>" << fallback;
    // A port of 70000 lies above 65535 and is rejected.
    QTest::newRow("answer with a bad port gives the fallback")
        << lookup << "<remoteip>10.0.0.1:70000</remoteip>" << fallback;
    // A stored address other than the lookup address is kept as it is, and no request is made.
    QTest::newRow("other addresses are not looked up") << "10.0.0.5"
                                                       << "<remoteip>x</remoteip>"
                                                       << "10.0.0.5";
}

void TestSessionSetup::towerResolution()
{
    QFETCH(QString, stored);
    QFETCH(QString, page);
    QFETCH(QString, expected);

    TinyHttpServer server;
    if (!page.isEmpty())
        server.setAnswer(QStringLiteral("/remoteip.htm"), {200, page.toUtf8(), {}, false});
    // The lookup host is pointed at the local TinyHttpServer.
    m_data->config().setValue(AppConfig::Key::TowerLookupHost, server.url());

    SessionSettings settings;
    settings.TowerAddress = stored;
    SessionSetup::resolveTowerAddress(m_data->config(), HttpGet::lookupFetch(), settings);
    QCOMPARE(settings.TowerAddress, expected);
    // Only the default lookup address triggers a fetch; the recorded target includes a trailing
    // "?".
    const bool looked = stored == AppConfig::defaultValue(AppConfig::Key::TowerLookupAddress);
    QCOMPARE(server.requestedTargets,
             looked ? QStringList{QStringLiteral("/remoteip.htm?")} : QStringList{});

    // A lookup host of the marketplace's world is asked over HTTPS only.
    QStringList asked;
    m_data->config().setValue(AppConfig::Key::TowerLookupHost,
                              QStringLiteral("http://tower.example.com"));
    settings.TowerAddress = stored;
    SessionSetup::resolveTowerAddress(
        m_data->config(),
        [&asked](const QString &url) {
            asked.append(url);
            // Returning no value acts as a failed fetch; only the requested URL is checked here.
            return std::optional<QString>();
        },
        settings);
    QCOMPARE(asked, looked ? QStringList{QStringLiteral("https://tower.example.com/remoteip.htm")}
                           : QStringList{});
}

void TestSessionSetup::captionUsesFirstThreeVersionCharacters()
{
    QCOMPARE(SessionSetup::windowCaption(QStringLiteral("T"), QStringLiteral("3.8.0.6")),
             QStringLiteral("T V3.8"));
}

QTEST_GUILESS_MAIN(TestSessionSetup)
#include "TestSessionSetup.moc"
