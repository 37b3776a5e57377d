#include "api/HttpGet.h"
#include "support/TinyHttpServer.h"

#include <QElapsedTimer>
#include <QTest>

// The plain GET of pages, lookups and tips files: its answers, failures and limits.
class TestHttpGet : public QObject
{
    Q_OBJECT

private slots:
    void httpGetAnswersAndErrors();
    void httpGetLimits_data();
    void httpGetLimits();
};

void TestHttpGet::httpGetAnswersAndErrors()
{
    TinyHttpServer server;
    server.setAnswer(QStringLiteral("/page"), {200, "中文 body", {}, false});
    server.setAnswer(QStringLiteral("/moved"), {302, "", "Location: /page\r\n", false});
    HttpGet::Reply reply = HttpGet::get(server.url(QStringLiteral("/page?a=1")));
    QVERIFY(reply.ok());
    QCOMPARE(reply.text, QStringLiteral("中文 body"));
    QCOMPARE(server.requestedTargets.last(), QStringLiteral("/page?a=1"));
    QCOMPARE(HttpGet::get(server.url(QStringLiteral("/moved"))).text, QStringLiteral("中文 body"));

    reply = HttpGet::get(server.url(QStringLiteral("/none")));
    QCOMPARE(reply.failure, HttpGet::Reply::Failure::Network);
    QVERIFY(reply.text.isEmpty());
    QVERIFY(reply.error.endsWith(QStringLiteral("\r\n") + server.url(QStringLiteral("/none"))));
    QCOMPARE(HttpGet::get(QStringLiteral("http://127.0.0.1:1/x")).failure,
             HttpGet::Reply::Failure::Network);
}

// A server decides how long and how much it sends: every fetch ends within its deadline and
// refuses a body over its limit, whether announced or trickled.
void TestHttpGet::httpGetLimits_data()
{
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<int>("trickleMs"); // > 0: one byte this far apart
    QTest::addColumn<bool>("hang");
    QTest::addColumn<int>("failure"); // HttpGet::Reply::Failure
    using F = HttpGet::Reply::Failure;
    QTest::newRow("within the limits") << 100 << 0 << false << int(F::None);
    QTest::newRow("announced body over the limit") << 5000 << 0 << false << int(F::TooLarge);
    QTest::newRow("silent server: idle time-out") << 0 << 0 << true << int(F::Network);
    // Never idle long enough for the read time-out, yet never done.
    QTest::newRow("trickling server: deadline") << 200 << 50 << false << int(F::Deadline);
}

void TestHttpGet::httpGetLimits()
{
    QFETCH(int, bodyBytes);
    QFETCH(int, trickleMs);
    QFETCH(bool, hang);
    QFETCH(int, failure);
    TinyHttpServer server;
    TinyHttpServer::Answer answer{200, QByteArray(bodyBytes, 'x'), {}, hang};
    answer.trickleMs = trickleMs;
    server.setAnswer(QStringLiteral("/p"), answer);
    HttpGet::Limits limits;
    limits.readTimeoutMs = 300;
    limits.deadlineMs = 1500;
    limits.maxBytes = 4096;
    QElapsedTimer clock;
    clock.start();
    const HttpGet::Reply reply = HttpGet::get(server.url(QStringLiteral("/p")), nullptr, limits);
    QCOMPARE(int(reply.failure), failure);
    QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()));
    QCOMPARE(reply.text.size(), reply.ok() ? bodyBytes : 0);
}

QTEST_GUILESS_MAIN(TestHttpGet)
#include "TestHttpGet.moc"
