/*
 * Tests how API requests are built, signed and sent. RequestBuilder takes the session settings and
 * a call, adds the common parameters with a timestamp from an injected clock, orders them by name,
 * signs them through RequestSigning and form-encodes the body. ApiTransport turns the result into
 * a QNetworkRequest. DebugLog masks the session key and the secret in every line it records. A
 * fixed clock makes the bodies and signatures reproducible.
 */
#include "api/ApiTransport.h"
#include "api/DebugLog.h"
#include "api/RequestBuilder.h"
#include "api/RequestSigning.h"
#include "session/SessionSettings.h"

#include <QTest>
#include <QTimeZone>

namespace {

// Fixed instant for every build. 04:00 UTC is 12:00 in the UTC+8 zone the timestamp uses, which is
// the time the expected bodies and signatures contain.
const QDateTime kNoonInMarket(QDate(2016, 1, 1), QTime(4, 0), Qt::UTC);

// Settings with the documentation's key and secret and a test gateway address. The session key is
// empty unless one is passed in.
SessionSettings settings(const QString &sessionKey = {})
{
    SessionSettings s;
    s.AppKey = "12345678";
    s.AppSecret = "helloworld";
    s.SessionKey = sessionKey;
    s.ApiUrl = "https://gw.example/router/rest";
    s.ApiReferer = "https://gw.example";
    return s;
}

// The clock always returns kNoonInMarket, so timestamps and signatures do not change between runs.
ApiRequest build(const SessionSettings &s, const ApiCall &call)
{
    return RequestBuilder([] { return kNoonInMarket; }).build(s, call);
}

// Parameter names in order, used to compare sort results and to check which names were signed.
QStringList names(const ApiParameters &parameters)
{
    QStringList list;
    for (const ApiParameter &p : parameters)
        list << p.name;
    return list;
}

} // namespace

class TestRequestBuilding : public QObject
{
    Q_OBJECT

private slots:
    void signature_data();
    void signature();
    void sortsByByteOrder();
    void sessionRule_data();
    void sessionRule();
    void bodyOfADownloadBatch();
    void valuesAreFormEncodedButSignedRaw();
    void towerSuffixComesAfterTheSignature();
    void timestampIsMarketTime_data();
    void timestampIsMarketTime();
    void httpRequestCarriesHeadersAndTimeout();
    void debugEchoHidesSessionAndSecret();
};

// Each row gives unsorted parameters, the secret, the text to hash and the expected uppercase hex
// digest. The text is the secret, then each name immediately followed by its value in sorted
// order, then the secret again.
void TestRequestBuilding::signature_data()
{
    QTest::addColumn<ApiParameters>("parameters");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("signingText");
    QTest::addColumn<QString>("signature");

    // The documentation's own example, with its expected result.
    QTest::newRow("documentation vector")
        << ApiParameters{{"method", "taobao.item.seller.get"},
                         {"app_key", "12345678"},
                         {"session", "test"},
                         {"timestamp", "2016-01-01 12:00:00"},
                         {"format", "json"},
                         {"v", "2.0"},
                         {"sign_method", "md5"},
                         {"fields", "num_iid,title,nick,price,num"},
                         {"num_iid", "11223344"}}
        << "helloworld"
        << "helloworldapp_key12345678fieldsnum_iid,title,nick,price,numformatjsonmethodtaobao."
           "item.seller.getnum_iid11223344sessiontestsign_methodmd5timestamp2016-01-01 "
           "12:00:00v2.0helloworld"
        << "66987CB115214E59E6EC978214934FB8";
    // An empty value still contributes its name.
    QTest::newRow("empty session is signed by name")
        << ApiParameters{{"a", "1"}, {"session", ""}} << "s"
        << "sa1sessions"
        << "ACE1BEAA955BEB65DE8892513F0CF637";
}

void TestRequestBuilding::signature()
{
    QFETCH(ApiParameters, parameters);
    QFETCH(QString, secret);
    QFETCH(QString, signingText);
    QFETCH(QString, signature);
    // Sorting comes first, as in the builder, because both the signing text and the signature
    // depend on the order.
    RequestSigning::sortByName(parameters);
    QCOMPARE(RequestSigning::signingText(parameters, secret), signingText);
    QCOMPARE(RequestSigning::sign(parameters, secret), signature);
}

// Byte order puts a name before any longer name it prefixes, as num comes before num_iid. After a
// shared prefix the next character decides, so page_no comes before page_size.
void TestRequestBuilding::sortsByByteOrder()
{
    ApiParameters parameters{{"sku_id", ""},      {"page_size", ""}, {"num_iid", ""},
                             {"sign_method", ""}, {"num", ""},       {"session", ""},
                             {"page_no", ""}};
    RequestSigning::sortByName(parameters);
    QCOMPARE(names(parameters), (QStringList{"num", "num_iid", "page_no", "page_size", "session",
                                             "sign_method", "sku_id"}));
}

// Reads and lists send the session only when a key is set. Write methods always send it, empty
// when logged out, and whatever is sent is also signed.
void TestRequestBuilding::sessionRule_data()
{
    QTest::addColumn<ApiMethod>("method");
    QTest::addColumn<QString>("sessionKey");
    QTest::addColumn<bool>("sendsSession");

    QTest::newRow("read without login sends none") << ApiMethod::ItemSkusGet << "" << false;
    QTest::newRow("read after login sends it") << ApiMethod::ItemSkusGet << "6100abc" << true;
    QTest::newRow("list without login sends none") << ApiMethod::ItemsOnsaleGet << "" << false;
    QTest::newRow("write without login sends it empty")
        << ApiMethod::ItemQuantityUpdate << "" << true;
    QTest::newRow("delisting without login sends it empty")
        << ApiMethod::ItemUpdateDelisting << "" << true;
}

void TestRequestBuilding::sessionRule()
{
    QFETCH(ApiMethod, method);
    QFETCH(QString, sessionKey);
    QFETCH(bool, sendsSession);

    const ApiRequest request = build(settings(sessionKey), {method, {{"num_iid", "1"}}});
    // The value is framed by "&" on both sides so a longer value cannot match. The session is
    // never the last field, because sign always follows it.
    const QByteArray line = "&session=" + sessionKey.toUtf8() + "&";
    QCOMPARE(request.body.contains(line), sendsSession);
    QCOMPARE(names(request.signedParameters).contains("session"), sendsSession);
    // Signed over exactly what is sent.
    QCOMPARE(request.signature,
             RequestSigning::sign(request.signedParameters, settings().AppSecret));
}

// The whole body of a download batch. ItemSkusGet adds its fixed field list and format=xml, and
// pairs appear in sorted name order. Commas, spaces and colons are percent-encoded, and sign comes
// last, outside the sort. No session is sent because the key is empty.
void TestRequestBuilding::bodyOfADownloadBatch()
{
    const ApiRequest request = build(settings(), {ApiMethod::ItemSkusGet, {{"num_iids", "1,2"}}});
    QCOMPARE(request.url, "https://gw.example/router/rest");
    QCOMPARE(request.referer, "https://gw.example");
    QCOMPARE(request.body,
             "app_key=12345678"
             "&fields=sku_id%2Cnum_iid%2Cproperties%2Cquantity%2Cprice%2Cproperties_name%2C"
             "barcode%2Cchange_prop"
             "&format=xml&method=taobao.item.skus.get&num_iids=1%2C2&sign_method=md5"
             "&timestamp=2016-01-01%2012%3A00%3A00&v=2.0"
             "&sign=34D511A208D49077C90671CD60170527");
}

void TestRequestBuilding::valuesAreFormEncodedButSignedRaw()
{
    // A keyword holding "&" and "=" must not forge a parameter; Chinese is sent as UTF-8.
    const ApiRequest request =
        build(settings("6100sessionkey"),
              {ApiMethod::ItemsOnsaleGet,
               {{"q", "连衣裙 a&b=c+d%e"}, {"page_no", "1"}, {"page_size", "200"}}});
    // Spaces become %20, and "&", "=", "+" and "%" are escaped, so the keyword stays a single
    // field. The session key follows it in sorted order.
    QVERIFY(request.body.contains(
        "&q=%E8%BF%9E%E8%A1%A3%E8%A3%99%20a%26b%3Dc%2Bd%25e&session=6100sessionkey&"));
    // Independently computed over the raw UTF-8 values; over GBK bytes it would be
    // 6BC98F514B67E373D16682C810D8D18A.
    QCOMPARE(request.signature, "4ED5E9CB0D4F347A3686365F58FCA870");
}

// The relay suffix is appended to the body as it stands, only when UseTower is set and after the
// signature. It is therefore never signed, and both requests carry the same signature.
void TestRequestBuilding::towerSuffixComesAfterTheSignature()
{
    SessionSettings s = settings();
    // The suffix is already encoded and starts with "&", so appending it keeps the body well
    // formed.
    s.TowerSuffix = "&codeid=%E5%BA%97&qnversion=3.8.0.6&t=data";
    const ApiCall call{ApiMethod::ItemSkusGet, {{"num_iids", "1"}}};

    const ApiRequest direct = build(s, call);
    QVERIFY(!direct.body.contains("codeid"));

    s.UseTower = true;
    const ApiRequest relayed = build(s, call);
    QCOMPARE(relayed.body, direct.body + s.TowerSuffix.toUtf8());
    QCOMPARE(relayed.signature, direct.signature);
}

// Whatever the machine's zone, the timestamp is the instant shown in UTC+8. For example, 19:30:05
// at UTC-5 is 00:30:05 UTC, which is 08:30:05 on the next day in UTC+8.
void TestRequestBuilding::timestampIsMarketTime_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("timestamp");
    QTest::newRow("UTC machine") << kNoonInMarket << "2016-01-01 12:00:00";
    QTest::newRow("machine west of UTC, across midnight")
        << QDateTime(QDate(2015, 12, 31), QTime(19, 30, 5), QTimeZone(-5 * 3600))
        << "2016-01-01 08:30:05";
    QTest::newRow("machine in the market's zone")
        << QDateTime(QDate(2016, 1, 1), QTime(23, 59, 59), QTimeZone(8 * 3600))
        << "2016-01-01 23:59:59";
}

void TestRequestBuilding::timestampIsMarketTime()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, timestamp);
    // A clock that captures the row's instant replaces the fixed one.
    const ApiRequest request =
        RequestBuilder([now] { return now; }).build(settings(), {ApiMethod::ItemSkusGet, {}});
    // The timestamp is looked up among the signed parameters, so the check covers the value that
    // was hashed.
    QVERIFY(request.signedParameters.contains(ApiParameter{"timestamp", timestamp}));
}

void TestRequestBuilding::httpRequestCarriesHeadersAndTimeout()
{
    const ApiRequest request = build(settings(), {ApiMethod::ItemSkusGet, {}});
    // networkRequest copies the url and referer, sets the form content type and a fixed
    // browser-style user agent, and uses the given timeout in milliseconds as the transfer
    // timeout.
    const QNetworkRequest http = ApiTransport::networkRequest(request, 10000);
    QCOMPARE(http.url(), QUrl("https://gw.example/router/rest"));
    QCOMPARE(http.rawHeader("Referer"), "https://gw.example");
    QCOMPARE(http.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
             "application/x-www-form-urlencoded");
    QVERIFY(http.header(QNetworkRequest::UserAgentHeader)
                .toByteArray()
                .startsWith("Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0;"));
    QCOMPARE(http.transferTimeout(), 10000);
}

// DebugLog is given the settings and replaces the session key and the secret with six asterisks in
// every appended line, free text included. The key holds "+" and "/", and it is still masked in
// the echo line.
void TestRequestBuilding::debugEchoHidesSessionAndSecret()
{
    SessionSettings s = settings("6100+secret/key");
    DebugLog log(&s);
    const ApiRequest request = build(s, {ApiMethod::ItemQuantityUpdate, {{"num_iid", "1"}}});
    log.append(request.echoLine());
    log.append("Invalid session 6100+secret/key, secret helloworld");

    const QString echo = log.lines().at(0);
    // echoLine gives the gateway URL followed by the body as a query string.
    QVERIFY(echo.startsWith("https://gw.example/router/rest?app_key=12345678&"));
    QVERIFY(echo.contains("&session=******&"));
    QCOMPARE(log.lines().at(1), "Invalid session ******, secret ******");

    // A key seen once stays hidden after log-out.
    s.SessionKey.clear();
    log.append("late reply for 6100+secret/key");
    QCOMPARE(log.lines().at(2), "late reply for ******");
    // An empty session stays visible as such.
    log.append(build(s, {ApiMethod::ItemQuantityUpdate, {}}).echoLine());
    QVERIFY(log.lines().at(3).contains("&session=&"));
}

QTEST_GUILESS_MAIN(TestRequestBuilding)
#include "TestRequestBuilding.moc"
