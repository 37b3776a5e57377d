// Fault injection, the request log and the HTTP framing of the sandbox's server.

#include "SandboxTestClient.h"

#include "sandbox/SandboxServer.h"

#include <QTcpSocket>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
// Drives an in-process SandboxServer over real HTTP to check fault injection, fault plans parsed
// from text, error replies, the request log and HTTP framing. Before each test, init reloads this
// seed and clears the faults and the log, so every test starts with SKU 1001 at quantity 10 and
// does not depend on test order. setQuantity is a signed write whose effect skuQuantity reveals,
// so it shows whether a call was executed. skusGet is a public read of item 100, and exchange
// speaks raw TCP for framing cases that a Qt client would not expose. Injected faults queue on the
// server and are used up by the next matching calls in the order they were injected.
const QByteArray kSeed = R"({
  "applications": [{"app_key": "1001", "app_secret": "s3cret"}],
  "shops": [{"nick": "own", "items": [
    {"num_iid": 100, "title": "T恤", "price": "10.00",
     "skus": [{"sku_id": 1001, "properties": "1:1", "properties_name": "1:1:颜色分类:红",
               "quantity": 10, "price": "10.00"}]},
    {"num_iid": 200, "title": "裙", "price": "20.00",
     "skus": [{"sku_id": 2001, "properties": "1:2", "quantity": 2, "price": "20.00"}]}]}],
  "members": [{"name": "owner", "shop": "own", "sessions": [{"key": "S", "scopes": ["item"]}]}]
})";

using Fault = SandboxServer::Fault;
} // namespace

class TestSandboxFaults : public QObject
{
    Q_OBJECT

private:
    // One server serves the whole run; it listens once, and the tests take its port and URLs from
    // it.
    SandboxServer m_server;

    // Sets SKU 1001 to `quantity`: a write, so the tests see whether a call was executed.
    HttpResult setQuantity(int quantity, const QString &format = "xml")
    {
        // The write needs session key S from the seed. The format is xml unless a test asks for
        // json to see the JSON error envelope.
        Params params = systemParams("1001", "taobao.item.quantity.update", "S", format);
        params +=
            Params{{"num_iid", "100"}, {"sku_id", "1001"}, {"quantity", QString::number(quantity)}};
        params.append({"sign", signParams(params, "s3cret")});
        return httpPost(m_server.gatewayUrl(), formEncode(params));
    }

    // The SKUs of item 100: a public read.
    HttpResult skusGet()
    {
        // An empty session key makes this a public read, which needs no session.
        Params params = systemParams("1001", "taobao.item.skus.get", {});
        params += Params{{"fields", "sku_id,num_iid,quantity,price,properties_name"},
                         {"num_iids", "100"}};
        params.append({"sign", signParams(params, "s3cret")});
        return httpPost(m_server.gatewayUrl(), formEncode(params));
    }

    // <sku> elements as an XML reader sees them, up to an error.
    static int skuCount(const QByteArray &body)
    {
        QXmlStreamReader reader(body);
        int count = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"sku")
                ++count;
        }
        return count;
    }

    static bool isWellFormed(const QByteArray &body)
    {
        QXmlStreamReader reader(body);
        while (!reader.atEnd())
            reader.readNext();
        // An empty body counts as not well-formed, because the reader reports that the document
        // ended early.
        return !reader.hasError();
    }

    // Raw HTTP exchanges: everything written at once, all answers collected.
    QByteArray exchange(const QByteArray &raw, const QByteArray &waitFor, int answers = 1)
    {
        QTcpSocket socket;
        QByteArray received;
        // The lambda captures the socket and the buffer by reference; both outlive it because the
        // loop below runs within this function.
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, m_server.port());
        // A write made before the connection is established is buffered by the socket and sent
        // once it connects.
        socket.write(raw);
        QDeadlineTimer deadline(5000);
        // Counts occurrences of waitFor in all received bytes, so callers pick a marker that
        // appears once per answer. qWait runs the event loop so that readyRead can fire. After 5
        // s, whatever arrived is returned and the checks that follow fail instead of hanging.
        while (received.count(waitFor) < answers && !deadline.hasExpired())
            QTest::qWait(10);
        return received;
    }

private slots:
    // Port 0 would mean that listening failed.
    void initTestCase() { QVERIFY(m_server.listen() != 0); }

    void init()
    {
        QString error;
        // Reloading the seed before every test restores SKU 1001 to quantity 10 after earlier
        // writes.
        QVERIFY2(m_server.loadSeedJson(kSeed, &error), qPrintable(error));
        m_server.clearFaults();
        m_server.clearRequestLog();
    }

    void delayAnswersLateButNormally()
    {
        // The argument "400" holds the answer back by at least 400 ms. The call is still executed,
        // so the quantity changes.
        m_server.injectFault(Fault::Delay, 1, "400");
        const HttpResult reply = setQuantity(3);
        QVERIFY2(reply.elapsedMs >= 400, qPrintable(QString::number(reply.elapsedMs)));
        QVERIFY(reply.body.contains("<item_quantity_update_response>"));
        QCOMPARE(m_server.skuQuantity(1001), 3);
    }

    // Qt resends a request once by itself when its connection is reset before any answer
    // byte, so a Qt client sees the transport error only after two resets.
    void connectionResetIsATransportError()
    {
        // A count of 2 covers both the first send and the resend, and both appear in the log. The
        // write never runs, so the quantity stays at the seeded 10.
        m_server.injectFault(Fault::ConnectionReset, 2);
        const HttpResult reply = setQuantity(3);
        QCOMPARE(reply.error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(m_server.requestLog().size(), 2);
        QCOMPARE(m_server.skuQuantity(1001), 10);
    }

    void badGatewayIsAnHtmlPage()
    {
        // The 502 page is HTML rather than an API error envelope, so a client can recognise it
        // only by its status.
        m_server.injectFault(Fault::Http502);
        const HttpResult reply = setQuantity(3);
        QCOMPARE(reply.status, 502);
        QVERIFY(reply.body.contains("<title>502 Bad Gateway</title>"));
        QVERIFY(!reply.body.contains("error_response"));
        QCOMPARE(m_server.skuQuantity(1001), 10);
    }

    void malformedXmlIsExecutedButCutShort()
    {
        // The write is executed while its reply is broken, so a client cannot tell from the reply
        // alone whether the change took place.
        m_server.injectFault(Fault::MalformedXml);
        const HttpResult reply = setQuantity(3);
        QCOMPARE(reply.status, 200);
        QXmlStreamReader reader(reply.body);
        while (!reader.atEnd())
            reader.readNext();
        QVERIFY(reader.hasError());
        QCOMPARE(m_server.skuQuantity(1001), 3);
    }

    // What each reply fault puts on the wire for a SKU read of one item with one SKU.
    void replyFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<QByteArray>("contains");
        QTest::addColumn<int>("skus");
        using F = SandboxFault;
        // The argument "40" cuts the body after 40 bytes, so it still starts with the XML
        // declaration.
        QTest::newRow("truncated at bytes")
            << int(F::Truncated) << "40" << 200 << false << QByteArray("<?xml") << 0;
        QTest::newRow("HTML, status 200")
            << int(F::Html200) << "" << 200 << true << QByteArray("<html>") << 0;
        QTest::newRow("empty") << int(F::EmptyBody) << "" << 200 << false << QByteArray() << 0;
        QTest::newRow("not XML") << int(F::NonXml) << "" << 200 << false
                                 << QByteArray("unavailable") << 0;
        // Fields appear in alphabetical order. The added second sku carries num_iid 200 and sku_id
        // 2001 but keeps SKU 1001's price, properties and quantity, so the count is 2.
        QTest::newRow("foreign item") << int(F::ForeignItem) << "" << 200 << true
                                      << QByteArray("<num_iid>200</num_iid><price>10.00</price>"
                                                    "<properties_name>1:1:颜色分类:红"
                                                    "</properties_name><quantity>10</quantity>"
                                                    "<sku_id>2001</sku_id>")
                                      << 2;
        // SKU 1001 appears twice in a row in one reply.
        QTest::newRow("duplicated SKU") << int(F::DuplicateSku) << "" << 200 << true
                                        << QByteArray("<sku_id>1001</sku_id></sku><sku><num_iid>"
                                                      "100</num_iid>")
                                        << 2;
        // The closing and opening tag text sits inside CDATA, so an XML reader counts one sku,
        // while a plain text search would find two.
        QTest::newRow("CDATA markup")
            << int(F::CdataSku) << "" << 200 << true
            << QByteArray("<properties_name><![CDATA[</sku><sku><num_iid>100</num_iid>") << 1;
        // With no argument the quantity becomes abc; the next row shows that an argument replaces
        // that value.
        QTest::newRow("unreadable quantity") << int(F::BadQuantity) << "" << 200 << true
                                             << QByteArray("<quantity>abc</quantity>") << 1;
        QTest::newRow("quantity of choice") << int(F::BadQuantity) << "-7" << 200 << true
                                            << QByteArray("<quantity>-7</quantity>") << 1;
        QTest::newRow("SKU without num_iid") << int(F::NoNumIid) << "" << 200 << true
                                             << QByteArray("<sku><price>10.00</price>") << 1;
        QTest::newRow("SKU ID of choice")
            << int(F::BadSkuId) << "12a" << 200 << true << QByteArray("<sku_id>12a</sku_id>") << 1;
        // With no argument the ID 1001 is extended by 4996 sevens, so the element holds 4 + 4996 =
        // 5,000 digits.
        QTest::newRow("SKU ID run on to 5,000 digits")
            << int(F::BadSkuId) << "" << 200 << true
            << QByteArray("<sku_id>1001") + QByteArray(4996, '7') + "</sku_id>" << 1;
        // Only a value followed by another property is emptied.
        QTest::newRow("empty value: the last property stays")
            << int(F::EmptyValue) << "" << 200 << true
            << QByteArray("<properties_name>1:1:颜色分类:红</properties_name>") << 1;
        // The elements are renamed SKU; XML names are case-sensitive, so no sku element is
        // counted.
        QTest::newRow("SKUs renamed") << int(F::RenamedSku) << "" << 200 << true
                                      << QByteArray("<skus><SKU><num_iid>100</num_iid>") << 0;
        // A 0xff byte is put in front of the property text. The skus column is ignored when
        // wellFormed is false, so the 0 here is never checked.
        QTest::newRow("invalid UTF-8") << int(F::InvalidUtf8) << "" << 200 << false
                                       << QByteArray("<properties_name>\xff"
                                                     "1:1:")
                                       << 0;
    }

    void replyFaults()
    {
        QFETCH(int, fault);
        QFETCH(QString, argument);
        QFETCH(int, status);
        QFETCH(bool, wellFormed);
        QFETCH(QByteArray, contains);
        QFETCH(int, skus);
        // The fault travels through the data table as an int and is cast back here. The count is
        // 1, so only the next call is affected.
        m_server.injectFault(SandboxFault(fault), 1, argument);
        const HttpResult reply = skusGet();
        QCOMPARE(reply.status, status);
        QCOMPARE(isWellFormed(reply.body), wellFormed);
        QVERIFY2(reply.body.contains(contains), reply.body.constData());
        if (wellFormed)
            QCOMPARE(skuCount(reply.body), skus);
        // An empty expectation is contained in any body, so it is turned into a check that the
        // body is empty.
        if (contains.isEmpty())
            QVERIFY(reply.body.isEmpty());
        // One call only.
        QVERIFY(isWellFormed(skusGet().body));
    }

    // The previous reply of the method, word for word, and the call not executed.
    void staleReplyRepeatsThePreviousAnswer()
    {
        // The first read captures quantity 10. After the write to 3, the stale reply repeats the
        // earlier bytes exactly, and the next read shows 3, which proves that only one call was
        // spoiled.
        const QByteArray first = skusGet().body;
        QCOMPARE(setQuantity(3).status, 200);
        m_server.injectFault(Fault::StaleReply);
        QCOMPARE(skusGet().body, first);
        QVERIFY(skusGet().body.contains("<quantity>3</quantity>"));
    }

    void truncatedAtAFraction()
    {
        const qsizetype whole = skusGet().body.size();
        m_server.injectFault(Fault::Truncated, 1, "0.5");
        // The argument "0.5" keeps half of the whole body, rounding down; for example, a 301-byte
        // body is cut to 150 bytes.
        QCOMPARE(skusGet().body.size(), whole / 2);
    }

    // The client is sent elsewhere; the call is not executed.
    void redirectIsNotExecuted()
    {
        m_server.injectFault(Fault::Redirect, 1, "/elsewhere");
        // A raw socket is used so that the 302 itself is seen. Without the fault, this six-byte
        // body draws an error_response, so the absence of one shows that the call was not
        // processed.
        const QByteArray received = exchange(
            "POST /router/rest HTTP/1.1\r\nHost: x\r\nContent-Length: 6\r\n\r\nv=2.0&", "\r\n\r\n");
        QVERIFY2(received.startsWith("HTTP/1.1 302 Found\r\n"), received.constData());
        QVERIFY(received.contains("\r\nLocation: /elsewhere\r\n"));
        QVERIFY(!received.contains("error_response"));
    }

    // A byte at a time, the whole answer, and the connection serves the next request after.
    void trickleSendsTheWholeAnswerSlowly()
    {
        const QByteArray request = "POST /router/rest HTTP/1.1\r\nHost: x\r\n"
                                   "Content-Length: 6\r\n\r\nv=2.0&";
        // The argument "2" sends each byte 2 ms apart.
        m_server.injectFault(Fault::Trickle, 1, "2");
        QElapsedTimer clock;
        clock.start();
        // Two requests are written back to back, and both answers must arrive. This shows that the
        // connection keeps serving after the trickled answer.
        const QByteArray received = exchange(request + request, "</error_response>", 2);
        QCOMPARE(received.count("<code>21</code>"), 2);
        // Head and body of the first answer, well over a hundred bytes, at 2 ms each.
        QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
    }

    // The second and third SKU reads fail; other methods' calls do not count.
    void faultForOneMethodAfterSomeCalls()
    {
        QString error;
        const std::optional<SandboxFaultPlan> plan =
            SandboxFaultPlan::parse("taobao.item.skus.get:http502:2:1", &error);
        QVERIFY2(plan, qPrintable(error));
        m_server.injectFault(*plan);
        QCOMPARE(skusGet().status, 200);
        QCOMPARE(setQuantity(3).status, 200);
        QCOMPARE(skusGet().status, 502);
        QCOMPARE(skusGet().status, 502);
        QCOMPARE(skusGet().status, 200);
        QCOMPARE(m_server.skuQuantity(1001), 3);
    }

    void faultPlansFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed"); // method|kind|argument|count|skip, or the error
        // The kind numbers are the enum's int values, so reordering SandboxFault changes these
        // rows. With no count or skip given, the defaults are 1 and 0.
        QTest::newRow("method and kind") << "taobao.item.skus.get:empty"
                                         << "taobao.item.skus.get|7|ARG|1|0";
        // truncate=0.5 gives kind 5 with argument 0.5, count 3 and skip 2.
        QTest::newRow("every call, argument, count, skip") << "*:truncate=0.5:3:2"
                                                           << "*|5|ARG0.5|3|2";
        QTest::newRow("error kind") << "*:error=isp"
                                    << "*|4|ARGisp|1|0";
        QTest::newRow("no kind") << "*"
                                 << "a fault is METHOD:KIND";
        QTest::newRow("no method") << ":empty"
                                   << "a fault is METHOD:KIND";
        QTest::newRow("unknown kind") << "*:flood"
                                      << "unknown fault kind 'flood'";
        // Errors are compared as prefixes, so only the start of each message is fixed.
        QTest::newRow("count zero") << "*:empty:0"
                                    << "the fault count must be";
        QTest::newRow("skip not a number") << "*:empty:1:x"
                                           << "the calls to let through";
        QTest::newRow("too many parts") << "*:empty:1:1:1"
                                        << "a fault is METHOD:KIND";
    }

    void faultPlansFromText()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QString error;
        const std::optional<SandboxFaultPlan> plan = SandboxFaultPlan::parse(text, &error);
        if (!plan) {
            QVERIFY2(error.startsWith(parsed), qPrintable(error));
            return;
        }
        // All five fields go into one string so that a single comparison reports any mismatch.
        QCOMPARE(QString("%1|%2|ARG%3|%4|%5")
                     .arg(plan->method)
                     .arg(int(plan->fault))
                     .arg(plan->argument)
                     .arg(plan->count)
                     .arg(plan->skip),
                 parsed);
    }

    void errorReplies_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("subCode");
        QTest::newRow("isp") << "isp" << 15 << "Remote service error"
                             << "isp.remote-service-error";
        QTest::newRow("limited") << "limited" << 7 << "App Call Limited"
                                 << "accesscontrol.limited-by-app-api-access-count";
        QTest::newRow("invalid-session") << "invalid-session" << 27 << "Invalid session"
                                         << "invalid-sessionkey";
        // Rows with an empty subCode expect xmlValue to give an empty string for sub_code.
        QTest::newRow("missing-arguments")
            << "missing-arguments" << 40 << "Missing required arguments:num_iid" << QString();
        QTest::newRow("insufficient-permissions")
            << "insufficient-permissions" << 42 << "Insufficient session permissions" << QString();
        QTest::newRow("business") << "business" << 50 << "Remote service error"
                                  << "isv.invalid-parameter";
    }

    void errorReplies()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, msg);
        QFETCH(QString, subCode);
        m_server.injectFault(Fault::ErrorReply, 1, kind);
        const HttpResult reply = setQuantity(3);
        QCOMPARE(xmlValue(reply.body, "code").toInt(), code);
        QCOMPARE(xmlValue(reply.body, "msg"), msg);
        QCOMPARE(xmlValue(reply.body, "sub_code"), subCode);
        // An injected error reply stops the write from running, so the quantity stays at 10.
        QCOMPARE(m_server.skuQuantity(1001), 10);
    }

    void faultsCoverTheNextCallsInOrder()
    {
        // Three faults queue in order: two 502s, then the limited error, one per call. The third
        // call asks for json and gets code 7. The fourth call finds the queue empty and executes.
        m_server.injectFault(Fault::Http502, 2);
        m_server.injectFault(Fault::ErrorReply, 1, "limited");
        QCOMPARE(setQuantity(1).status, 502);
        QCOMPARE(setQuantity(2).status, 502);
        QVERIFY(setQuantity(3, "json").body.startsWith("{\"error_response\":{\"code\":7,"));
        QCOMPARE(m_server.skuQuantity(1001), 10);
        setQuantity(4);
        QCOMPARE(m_server.skuQuantity(1001), 4);

        m_server.injectFault(Fault::Http502, 5);
        // clearFaults drops all five pending 502s at once, so the next write succeeds.
        m_server.clearFaults();
        QCOMPARE(setQuantity(5).status, 200);
    }

    void requestLogHasDecodedParameters()
    {
        setQuantity(6);
        // The log is not limited to the gateway path. Query and form body are decoded into one
        // parameter map, with + in the query read as a space and %2B in the body read as a literal
        // plus.
        httpPost(m_server.baseUrl() + "/openapi/getdata.aspx?x=%E7%BA%A2+1", "codeid=a%2Bb");
        const QList<SandboxServer::LoggedRequest> log = m_server.requestLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].path, QString("/router/rest"));
        QCOMPARE(log[0].params.value("method"), QString("taobao.item.quantity.update"));
        QCOMPARE(log[0].params.value("quantity"), QString("6"));
        QVERIFY(log[0].params.contains("sign"));
        QCOMPARE(log[1].path, QString("/openapi/getdata.aspx"));
        QCOMPARE(log[1].params.value("x"), QString("红 1"));
        QCOMPARE(log[1].params.value("codeid"), QString("a+b"));
        QVERIFY(log[1].at.isValid());
        m_server.clearRequestLog();
        QVERIFY(m_server.requestLog().isEmpty());
    }

    void keepAliveAndPipelining()
    {
        const QByteArray request = "POST /router/rest HTTP/1.1\r\nHost: x\r\n"
                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                   "Content-Length: 6\r\n\r\nv=2.0&";
        // Both requests arrive in one write, so the server must split them by Content-Length and
        // answer each one on the same connection.
        const QByteArray received = exchange(request + request, "</error_response>", 2);
        QCOMPARE(received.count("HTTP/1.1 200 OK"), 2);
        QCOMPARE(received.count("<code>21</code>"), 2);
        QVERIFY(received.contains("Connection: keep-alive"));
    }

    void chunkedBodyAndConnectionClose()
    {
        Params params = systemParams("1001", "taobao.item.quantity.update", "S");
        params += Params{{"num_iid", "100"}, {"sku_id", "1001"}, {"quantity", "8"}};
        params.append({"sign", signParams(params, "s3cret")});
        const QByteArray body = formEncode(params);
        // The body is sent as two chunks with hexadecimal sizes and a closing zero-size chunk. A
        // quantity of 8 shows that the server joined the chunks before decoding the body.
        const QByteArray half = body.left(body.size() / 2);
        const QByteArray rest = body.mid(half.size());
        const QByteArray request = "POST /router/rest HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n" +
                                   QByteArray::number(half.size(), 16) + "\r\n" + half + "\r\n" +
                                   QByteArray::number(rest.size(), 16) + "\r\n" + rest +
                                   "\r\n0\r\n\r\n";
        const QByteArray received = exchange(request, "</item_quantity_update_response>");
        QVERIFY(received.contains("Connection: close"));
        QCOMPARE(m_server.skuQuantity(1001), 8);
    }

    void unknownPathAndBadRequest()
    {
        QVERIFY(exchange("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n", "\r\n\r\n")
                    .startsWith("HTTP/1.1 404"));
        // A request line without a path or version gets 400.
        QVERIFY(exchange("NONSENSE\r\n\r\n", "\r\n\r\n").startsWith("HTTP/1.1 400"));
    }

    // A client cannot make the sandbox hold more than its limits: a head over 64 KiB is
    // refused even when it arrives whole, and the request log keeps only the newest.
    void requestsCannotExhaustTheSandbox()
    {
        // A 70 KiB header value puts the head over the 64 KiB limit.
        const QByteArray bigHead =
            "GET /nothing HTTP/1.1\r\nHost: x\r\nX-Fill: " + QByteArray(70 * 1024, 'a') +
            "\r\n\r\n";
        // Refused (413, or the connection closed on it): never served.
        const QByteArray refused = exchange(bigHead, "\r\n\r\n");
        QVERIFY2(refused.isEmpty() || refused.startsWith("HTTP/1.1 413"),
                 refused.left(40).constData());
        // A refused head is never logged.
        QVERIFY(m_server.requestLog().isEmpty());

        // The guard restores the default limit even when a check fails and returns early, so later
        // tests keep the default.
        const auto limit = qScopeGuard(
            [this] { m_server.setRequestLogLimit(SandboxServer::kDefaultRequestLogLimit); });
        m_server.setRequestLogLimit(3);
        for (int i = 0; i < 5; ++i)
            exchange("GET /n" + QByteArray::number(i) + " HTTP/1.1\r\nHost: x\r\n\r\n", "\r\n\r\n");
        QStringList paths;
        for (const auto &request : m_server.requestLog())
            paths.append(request.path);
        // With the limit at 3 and five requests, /n0 and /n1 are dropped. The remaining entries
        // stay in arrival order.
        QCOMPARE(paths, (QStringList{"/n2", "/n3", "/n4"}));
    }
};

QTEST_GUILESS_MAIN(TestSandboxFaults)
#include "TestSandboxFaults.moc"
