// The sandbox marketplace's API: the gateway's refusals (never executed), each method's
// answer and reply shape, parameter decoding and merging, JSON replies, seeds.

#include "SandboxTestClient.h"

#include "sandbox/SandboxRequestVerifier.h"
#include "sandbox/SandboxServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
// The application key and secret that the seed registers and that every signed call in this suite
// uses, unless a Tamper case replaces them.
const QString kAppKey = "1001";
const QString kSecret = "s3cret";
// Session keys the seed hands out: the item session carries only the "item" scope, the price
// session adds "price", and the other session belongs to a member of the other shop, so it can be
// used to test ownership checks.
const QString kItemSession = "S-ITEM";
const QString kPriceSession = "S-PRICE";
const QString kOtherSession = "S-OTHER";
// Filler items exist so the on-sale list spans several pages: with the three named items there are
// 28 own items, and 27 of them are on sale because item 102 is instock.
constexpr int kFillerItems = 25;

// Own shop: item 100 (SKUs 1001 red M, 1002 red L, price 100.00), 101 without SKUs,
// 102 unlisted, and filler items 200.. for paging. Other shop: item 900 with SKU 9001.
QByteArray testSeed()
{
    // Builds one SKU whose properties string embeds the SKU ID, so each SKU of an item has a
    // distinct properties value. The outer ID and barcode are derived from the size, and every SKU
    // is priced at 100.00.
    auto sku = [](qint64 id, const QString &size, int quantity) {
        return QJsonObject{{"sku_id", id},
                           {"properties", "1627207:28326;20509:" + QString::number(id)},
                           {"properties_name", "1627207:28326:颜色分类:红色;20509:" +
                                                   QString::number(id) + ":尺码:" + size},
                           {"quantity", quantity},
                           {"price", "100.00"},
                           {"outer_id", "A1-RD-" + size},
                           {"barcode", "A1-RD-" + size}};
    };
    // Item 100 has SKUs with quantities 10 and 5, so its item quantity reads 15. Item 101 has no
    // SKUs and a plain num of 20. Item 102 is marked instock, which keeps it out of the on-sale
    // list and puts it in the warehouse list.
    QJsonArray ownItems{
        QJsonObject{{"num_iid", 100},
                    {"title", "红色T恤"},
                    {"outer_id", "A1"},
                    {"props_name", "13021751:1:货号:A1"},
                    {"price", "100.00"},
                    {"skus", QJsonArray{sku(1001, "M", 10), sku(1002, "L", 5)}}},
        QJsonObject{{"num_iid", 101}, {"title", "帆布包"}, {"price", "45.00"}, {"num", 20}},
        QJsonObject{{"num_iid", 102},
                    {"title", "旧款外套"},
                    {"approve_status", "instock"},
                    {"price", "200.00"},
                    {"skus", QJsonArray{sku(1021, "XL", 3)}}},
    };
    // Filler IDs run from 200 to 224, and their titles lack the keyword used in the paging tests,
    // so they count toward totals but never match a search.
    for (int i = 0; i < kFillerItems; ++i)
        ownItems.append(QJsonObject{{"num_iid", 200 + i},
                                    {"title", "商品" + QString::number(i)},
                                    {"price", "10.00"},
                                    {"num", 1}});
    // Applications, shops and members are linked by value: a member names its shop by nick, and
    // each session lists the scopes that the server checks for each method.
    const QJsonObject seed{
        {"applications", QJsonArray{QJsonObject{{"app_key", kAppKey}, {"app_secret", kSecret}}}},
        {"shops",
         QJsonArray{QJsonObject{{"nick", "own"}, {"items", ownItems}},
                    QJsonObject{{"nick", "other"},
                                {"items", QJsonArray{QJsonObject{
                                              {"num_iid", 900},
                                              {"title", "别家商品"},
                                              {"price", "50.00"},
                                              {"skus", QJsonArray{sku(9001, "S", 8)}}}}}}}},
        {"members",
         QJsonArray{
             QJsonObject{
                 {"name", "owner"},
                 {"shop", "own"},
                 {"sessions",
                  QJsonArray{QJsonObject{{"key", kItemSession}, {"scopes", QJsonArray{"item"}}},
                             QJsonObject{{"key", kPriceSession},
                                         {"scopes", QJsonArray{"item", "price"}}}}}},
             QJsonObject{{"name", "stranger"},
                         {"shop", "other"},
                         {"sessions", QJsonArray{QJsonObject{{"key", kOtherSession},
                                                             {"scopes", QJsonArray{"item"}}}}}}}},
    };
    // Returned as JSON text so it goes through the same loadSeedJson parsing as any other seed.
    return QJsonDocument(seed).toJson();
}

// Own parameters written as "name=value&name=value" (test data only, no escaping needed).
Params parseOwn(const QString &text)
{
    Params params;
    // Each piece is split at its first '='. Pairs keep their written order, which priceUpdates
    // relies on when it reads the first pair as num_iid.
    for (const QString &piece : text.split('&', Qt::SkipEmptyParts)) {
        const qsizetype eq = piece.indexOf('=');
        params.append({piece.left(eq), piece.mid(eq + 1)});
    }
    return params;
}

// Everything a write could change, so a refusal can be shown to have changed nothing.
QString fingerprint(const SandboxServer &server)
{
    // Each item contributes its ID, quantity, price in cents and status, then each SKU's ID,
    // quantity and price. Equal strings before and after a call mean that none of these stored
    // values moved.
    QString text;
    for (const SandboxShop &shop : server.state().shops) {
        for (const SandboxItem &item : shop.items) {
            text += QString("%1:%2:%3:%4;")
                        .arg(item.numIid)
                        .arg(item.num)
                        .arg(item.priceCents)
                        .arg(item.approveStatus);
            for (const SandboxSku &sku : item.skus)
                text += QString("%1:%2:%3;").arg(sku.skuId).arg(sku.quantity).arg(sku.priceCents);
        }
    }
    return text;
}

// Ways call() can corrupt a request. Each one targets a single gateway check, so a test row can
// expect one specific error code.
enum class Tamper {
    None,
    DropMethod,
    UnknownMethod,
    DropAppKey,
    UnknownAppKey,
    OldTimestamp,
    FutureTimestamp,
    UtcClock,
    DropSignature,
    WrongSecret,
    ChangedAfterSigning,
};
} // namespace

// Registers Tamper with the meta-type system, which QTest::addColumn<Tamper> and QFETCH need.
Q_DECLARE_METATYPE(Tamper)

class TestSandboxApi : public QObject
{
    Q_OBJECT

private:
    // One server runs for the whole suite. init() reloads its seed before every test, so writes
    // made by one test never reach the next.
    SandboxServer m_server;

    // Puts the system parameters first and the own ones after them, applies the tamper, signs, and
    // posts the form-encoded result to the gateway.
    HttpResult call(const QString &method, const Params &own, const QString &session = {},
                    const QString &format = "xml", Tamper tamper = Tamper::None)
    {
        Params params = systemParams(kAppKey, method, session, format);
        params += own;
        // Replaces the value of every pair with that name and adds nothing when the name is
        // absent, so tampering with a parameter the request lacks does nothing.
        auto set = [&params](const QString &name, const QString &value) {
            for (auto &p : params) {
                if (p.first == name)
                    p.second = value;
            }
        };
        // Removes every pair with that name, so the gateway sees the parameter as missing rather
        // than empty.
        auto drop = [&params](const QString &name) {
            params.removeIf([&](const auto &p) { return p.first == name; });
        };
        // These tampers run before signing, so the signature still matches the altered parameters.
        // The gateway must therefore refuse because of the tampered field itself, not because of a
        // bad signature.
        switch (tamper) {
        case Tamper::DropMethod:
            drop("method");
            break;
        case Tamper::UnknownMethod:
            set("method", "taobao.item.nothing");
            break;
        case Tamper::DropAppKey:
            drop("app_key");
            break;
        case Tamper::UnknownAppKey:
            set("app_key", "99999");
            break;
        case Tamper::OldTimestamp:
            set("timestamp", marketplaceTime(-11 * 60));
            break;
        case Tamper::FutureTimestamp:
            set("timestamp", marketplaceTime(11 * 60));
            break;
        case Tamper::UtcClock:
            set("timestamp", QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss"));
            break;
        default:
            break;
        }
        // WrongSecret signs with "other" instead of kSecret, so every parameter is intact and only
        // the signature fails.
        const QString sign = signParams(params, tamper == Tamper::WrongSecret ? "other" : kSecret);
        // Applied after the signature is computed. Only rows whose own parameters contain quantity
        // are affected: quantity=7 becomes 9 while the signature still covers 7.
        if (tamper == Tamper::ChangedAfterSigning)
            set("quantity", "9");
        // DropSignature still computes a sign but leaves it out of the request.
        if (tamper != Tamper::DropSignature)
            params.append({"sign", sign});
        return httpPost(m_server.gatewayUrl(), formEncode(params));
    }

    // Gateway refusals still arrive with HTTP status 200, and the error shows only as an
    // error_response element. An empty subCode passes only when the reply has no sub_code, because
    // xmlValue returns an empty string for a missing tag.
    static void verifyXmlError(const HttpResult &reply, int code, const QString &subCode)
    {
        QCOMPARE(reply.status, 200);
        QVERIFY2(reply.body.contains("<error_response>"), reply.body.constData());
        QCOMPARE(xmlValue(reply.body, "code").toInt(), code);
        QCOMPARE(xmlValue(reply.body, "sub_code"), subCode);
    }

private slots:
    void initTestCase()
    {
        // A listen result of zero fails the suite before any test runs; the gateway must then be
        // bound to loopback.
        QVERIFY(m_server.listen() != 0);
        QVERIFY(m_server.gatewayUrl().startsWith("http://127.0.0.1:"));
    }

    void init()
    {
        // Reloading the seed restores every quantity, price and status. The request log and faults
        // are cleared so that requestLog().last() refers to this test's call. The batch limit is
        // reset because batchLimitIsAnOption changes it.
        QString error;
        QVERIFY2(m_server.loadSeedJson(testSeed(), &error), qPrintable(error));
        m_server.clearRequestLog();
        m_server.clearFaults();
        m_server.setSkuBatchLimit(SandboxMethods::kDefaultSkuBatchLimit);
    }

    void officialSigningVector()
    {
        // The parameters are given unsorted, so a match also shows that the verifier sorts by name
        // before hashing. The expected value is fixed text that the verifier's signature must
        // reproduce exactly.
        const Params params{{"method", "taobao.item.seller.get"},
                            {"app_key", "12345678"},
                            {"session", "test"},
                            {"timestamp", "2016-01-01 12:00:00"},
                            {"format", "json"},
                            {"v", "2.0"},
                            {"sign_method", "md5"},
                            {"fields", "num_iid,title,nick,price,num"},
                            {"num_iid", "11223344"}};
        QCOMPARE(SandboxRequestVerifier::signature(params, "helloworld"),
                 QString("66987CB115214E59E6EC978214934FB8"));
    }

    // Each row names a request the gateway must refuse. refusalsChangeNothing checks its code,
    // sub-code and message, and checks that no stored value moved.
    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("session");
        QTest::addColumn<Tamper>("tamper");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("subCode");
        QTest::addColumn<QString>("msg");

        const QString update = "taobao.item.quantity.update";
        // A valid full write of SKU 1001 on item 100, so any refusal in the rows that use it comes
        // from the tamper alone.
        const QString setSku = "num_iid=100&sku_id=1001&quantity=7&type=1";
        // Fills every column for a tampered quantity update sent with the item session.
        auto row = [&](const char *name, Tamper tamper, int code, const QString &msg,
                       const QString &subCode = {}) {
            QTest::newRow(name) << update << setSku << kItemSession << tamper << code << subCode
                                << msg;
        };
        row("missing method", Tamper::DropMethod, 21, "Missing method");
        row("unknown method", Tamper::UnknownMethod, 22, "Invalid method");
        row("missing app key", Tamper::DropAppKey, 28, "Missing app key");
        row("unknown app key", Tamper::UnknownAppKey, 29, "Invalid app Key",
            "isv.appkey-not-exists");
        row("timestamp 11 minutes old", Tamper::OldTimestamp, 31, "Invalid timestamp");
        row("timestamp 11 minutes ahead", Tamper::FutureTimestamp, 31, "Invalid timestamp");
        row("timestamp on a UTC clock", Tamper::UtcClock, 31, "Invalid timestamp");
        row("no signature", Tamper::DropSignature, 24, "Missing signature");
        row("signed with another secret", Tamper::WrongSecret, 25, "Invalid signature");
        row("value changed after signing", Tamper::ChangedAfterSigning, 25, "Invalid signature");

        // Rows added here send untampered requests, so the own parameters, the method or the
        // session must cause the refusal. This lambda hides the member call() only inside this
        // function.
        auto call = [&](const char *name, const QString &method, const QString &own,
                        const QString &session, int code, const QString &msg,
                        const QString &subCode = {}) {
            QTest::newRow(name) << method << own << session << Tamper::None << code << subCode
                                << msg;
        };
        call("write without session", update, setSku, {}, 26, "Missing session");
        // A session key the seed never issued gets code 27, while a missing one gets 26.
        call("unknown session", update, setSku, "nope", 27, "Invalid session",
             "invalid-sessionkey");
        call("missing num_iid", update, "sku_id=1001&quantity=7", kItemSession, 40,
             "Missing required arguments:num_iid");
        call("missing quantity", update, "num_iid=100&sku_id=1001", kItemSession, 40,
             "Missing required arguments:quantity");
        // "7a" is not an integer, so it counts as an invalid argument (41) rather than a missing
        // one (40).
        call("quantity not a number", update, "num_iid=100&sku_id=1001&quantity=7a", kItemSession,
             41, "Invalid arguments:quantity");
        call("someone else's item", update, "num_iid=900&sku_id=9001&quantity=7", kItemSession, 50,
             "Remote service error", "isv.invalid-permission");
        call("SKU of another item", update, "num_iid=100&sku_id=1021&quantity=7", kItemSession, 50,
             "Remote service error", "isv.sku-not-exist");
        call("item with SKUs but no sku_id", update, "num_iid=100&quantity=7", kItemSession, 50,
             "Remote service error", "isv.invalid-parameter");
        // A full update (type=1) may not set a negative quantity.
        call("full update below zero", update, "num_iid=100&sku_id=1001&quantity=-1&type=1",
             kItemSession, 50, "Remote service error", "isv.invalid-parameter");
        // An incremental update is checked on its result: SKU 1001 holds 10, and 10 - 11 = -1.
        call("incremental result below zero", update, "num_iid=100&sku_id=1001&quantity=-11&type=2",
             kItemSession, 50, "Remote service error", "isv.invalid-parameter");
        const QString batch = "taobao.skus.quantity.update";
        call("batch without SKU quantities", batch, "num_iid=100&type=1", kItemSession, 40,
             "Missing required arguments:skuid_quantities");
        // "1001:1;1002:1;" repeated 11 times gives 22 entries, which this row expects to be
        // refused as invalid under the default batch limit.
        call("batch over the SKU limit", batch,
             "num_iid=100&skuid_quantities=" + QString("1001:1;1002:1;").repeated(11), kItemSession,
             41, "Invalid arguments:skuid_quantities");
        call("batch naming a SKU twice", batch, "num_iid=100&skuid_quantities=1001:1;1001:2",
             kItemSession, 41, "Invalid arguments:skuid_quantities");
        call("batch with a SKU of another item", batch,
             "num_iid=100&skuid_quantities=1001:3;1021:4", kItemSession, 50, "Remote service error",
             "isv.sku-not-exist");
        // SKU 1002 holds 5 and 5 - 6 = -1. The whole batch is refused, and the fingerprint check
        // shows that 1001's +1 was not applied either.
        call("batch with one result below zero", batch,
             "num_iid=100&skuid_quantities=1001:1;1002:-6&type=2", kItemSession, 50,
             "Remote service error", "isv.invalid-parameter");
        call("batch on someone else's item", batch, "num_iid=900&skuid_quantities=9001:1",
             kItemSession, 50, "Remote service error", "isv.invalid-permission");
        call("unknown item", "taobao.item.update.delisting", "num_iid=555", kItemSession, 50,
             "Remote service error", "isv.item-not-exist");
        call("delisting someone else's item", "taobao.item.update.delisting", "num_iid=900",
             kItemSession, 50, "Remote service error", "isv.invalid-permission");
        // Listing item 102 with num=0 is refused as an invalid num.
        call("listing with num 0", "taobao.item.update.listing", "num_iid=102&num=0", kItemSession,
             41, "Invalid arguments:num");
        // The item session lacks the price scope, so SKU price writes get code 42 before their
        // values are checked.
        call("SKU price without price scope", "taobao.item.sku.update",
             "num_iid=100&properties=1627207:28326;20509:1001&price=105.00", kItemSession, 42,
             "Insufficient session permissions");
        call("item price without price scope", "taobao.item.price.update",
             "num_iid=101&price=50.00", kItemSession, 42, "Insufficient session permissions");
        // 111.00 is 11% above item 100's price of 100.00, which the server rejects with
        // isv.item-sku-price-error.
        call("SKU price 11% above the item price", "taobao.item.sku.update",
             "num_iid=100&properties=1627207:28326;20509:1001&price=111.00", kPriceSession, 50,
             "Remote service error", "isv.item-sku-price-error");
        // item_price sets a new item price in the same call, and the SKU price is checked against
        // it: 89.00 is 11% below 100.00.
        call("SKU price 11% below the new item price", "taobao.item.sku.update",
             "num_iid=100&properties=1627207:28326;20509:1001&price=89.00&item_price=100.00",
             kPriceSession, 50, "Remote service error", "isv.item-sku-price-error");
        // A price with three decimal places cannot be stored in cents, so it is an invalid
        // argument.
        call("price with three decimals", "taobao.item.price.update", "num_iid=101&price=1.005",
             kPriceSession, 41, "Invalid arguments:price");
        call("page size above 200", "taobao.items.onsale.get",
             "fields=num_iid&page_no=1&page_size=201", kItemSession, 41,
             "Invalid arguments:page_size");
        // "1," repeated 40 times plus "1" gives 41 IDs, one over the limit. The call is sent
        // without a session, as a public read, so the count alone causes the refusal.
        call("more than 40 item IDs", "taobao.item.skus.get",
             "fields=sku_id&num_iids=" + QString("1,").repeated(40) + "1", {}, 41,
             "Invalid arguments:num_iids");
        // The on-sale list is a read, but it names the session's own shop, so it needs a session.
        call("on-sale list without session", "taobao.items.onsale.get", "fields=num_iid", {}, 26,
             "Missing session");
    }

    void refusalsChangeNothing()
    {
        QFETCH(QString, method);
        QFETCH(QString, own);
        QFETCH(QString, session);
        QFETCH(Tamper, tamper);
        QFETCH(int, code);
        QFETCH(QString, subCode);
        QFETCH(QString, msg);

        // Taken before the call so that the comparison below proves the refusal wrote nothing.
        const QString before = fingerprint(m_server);
        const HttpResult reply = call(method, parseOwn(own), session, "xml", tamper);
        verifyXmlError(reply, code, subCode);
        QCOMPARE(xmlValue(reply.body, "msg"), msg);
        // Every error reply carries a non-empty request_id.
        QVERIFY(!xmlValue(reply.body, "request_id").isEmpty());
        QCOMPARE(fingerprint(m_server), before);
    }

    // Matches the whole body against one pattern with nothing before or after it: the XML
    // declaration, then code, msg and request_id with no sub_code, then a trailing comment.
    void errorReplyFraming()
    {
        const HttpResult reply =
            call("taobao.item.skus.get", parseOwn("fields=sku_id&num_iids=100"), {}, "xml",
                 Tamper::WrongSecret);
        static const QRegularExpression framing(
            "^<\\?xml version=\"1.0\" encoding=\"utf-8\" \\?><error_response><code>25</code>"
            "<msg>Invalid signature</msg><request_id>[0-9a-z]+</request_id></error_response>"
            "<!--[^>]*-->$");
        QVERIFY2(framing.match(QString::fromUtf8(reply.body)).hasMatch(), reply.body.constData());
    }

    // Sent without a session. SKUs of the other shop's item 900 come back too, and the unknown ID
    // 555 is simply left out.
    void skusGetIsAPublicRead()
    {
        const HttpResult reply = call(
            "taobao.item.skus.get",
            parseOwn("fields=sku_id,num_iid,quantity,price,properties_name&num_iids=100,900,555"));
        QCOMPARE(reply.status, 200);
        const QString body = QString::fromUtf8(reply.body);
        QVERIFY2(body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                                 "<item_skus_get_response><skus><sku>"),
                 qPrintable(body));
        // The closing part must sit at the very end: the skus list, request_id, the closing
        // response tag and one comment.
        static const QRegularExpression tail(
            "</skus><request_id>[0-9a-z]+</request_id></item_skus_get_response><!--[^>]*-->$");
        QVERIFY2(tail.match(body).hasMatch(), qPrintable(body));
        QCOMPARE(xmlCount(reply.body, "sku"), 3); // two of item 100, one of another shop's 900
        QVERIFY(body.contains(
            "<properties_name>1627207:28326:颜色分类:红色;20509:1001:尺码:M</properties_name>"));
        QVERIFY(body.contains("<sku_id>9001</sku_id>"));
        QVERIFY2(!body.contains("<barcode>"), "only the requested fields are written");

        // Reading the whole reply with QXmlStreamReader makes any malformed XML, such as a bad
        // escape of the Chinese text, fail the test.
        QXmlStreamReader reader(reply.body);
        while (!reader.atEnd())
            reader.readNext();
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    }

    // 27 of the 28 own items are on sale. A default page of 40 holds all 27. Page 3 of size 10
    // holds items 21 to 27, which is 7. Page 9 starts past the end, returns none, and still
    // reports 27. Only item 100's title contains the keyword. The warehouse list holds item 102
    // alone.
    void itemListsPage_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("own");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("total");
        const QString onsale = "taobao.items.onsale.get";
        const QString fields = "fields=nick,approve_status,title,outer_id,num_iid";
        QTest::newRow("default page size 40") << onsale << fields << 27 << 27;
        QTest::newRow("first page of 10")
            << onsale << fields + "&page_no=1&page_size=10" << 10 << 27;
        QTest::newRow("last page partial")
            << onsale << fields + "&page_no=3&page_size=10" << 7 << 27;
        QTest::newRow("past the end") << onsale << fields + "&page_no=9&page_size=10" << 0 << 27;
        QTest::newRow("keyword") << onsale << fields + "&q=红色" << 1 << 1;
        QTest::newRow("warehouse") << "taobao.items.inventory.get" << fields << 1 << 1;
    }

    void itemListsPage()
    {
        QFETCH(QString, method);
        QFETCH(QString, own);
        QFETCH(int, items);
        QFETCH(int, total);
        const HttpResult reply = call(method, parseOwn(own), kItemSession);
        QVERIFY2(!reply.body.contains("error_response"), reply.body.constData());
        QCOMPARE(xmlCount(reply.body, "item"), items);
        QCOMPARE(xmlValue(reply.body, "total_results").toInt(), total);
        // nick comes from the shop the session belongs to, and these lists never carry SKUs, even
        // when fields would allow it.
        if (items > 0) {
            QCOMPARE(xmlValue(reply.body, "nick"), QString("own"));
            QVERIFY(!reply.body.contains("<skus>"));
        }
    }

    // The fields mix item fields with sku.-prefixed fields, which pick the SKU elements to write.
    void sellerListGivesOwnItemsWithSkus()
    {
        const HttpResult reply =
            call("taobao.items.seller.list.get",
                 parseOwn("fields=num_iid,title,nick,num,price,props_name,sku.sku_id,sku.quantity,"
                          "sku.properties_name&num_iids=100,101,900"),
                 kItemSession);
        const QString body = QString::fromUtf8(reply.body);
        QCOMPARE(xmlCount(reply.body, "item"), 2); // 900 belongs to another shop
        QCOMPARE(xmlCount(reply.body, "sku"), 2);
        // Item 100's num is 10 + 5 = 15. xmlValue takes the first <num>, and item 100 comes first.
        QCOMPARE(xmlValue(reply.body, "num"), QString("15"));
        QCOMPARE(xmlValue(reply.body, "props_name"), QString("13021751:1:货号:A1"));
        // Inside an item the title follows the SKUs, as in the marketplace's item replies.
        QVERIFY2(body.indexOf("</skus><title>红色T恤</title></item>") > 0, qPrintable(body));
        // sku.price was not asked for, so the SKU elements carry no price even though the seed
        // gives them 100.00.
        QVERIFY(!body.contains("<price>100.00</price></sku>"));
    }

    // The batch read of items: any shop's, without a session, only the asked fields, no SKUs;
    // an unknown ID is left out, more than 20 IDs refused.
    void itemsListGetIsAPublicReadOfItems()
    {
        const HttpResult reply =
            call("taobao.items.list.get",
                 parseOwn("fields=num_iid,title,outer_id,num,price,approve_status&num_iids=100,"
                          "900,555"));
        const QString body = QString::fromUtf8(reply.body);
        QVERIFY2(body.contains("<items_list_get_response><items><item>"), qPrintable(body));
        QCOMPARE(xmlCount(reply.body, "item"), 2);
        QCOMPARE(xmlValue(reply.body, "num"), QString("15"));
        QCOMPARE(xmlValue(reply.body, "title"), QString("红色T恤"));
        QVERIFY2(!body.contains("<skus>") && !body.contains("<nick>"), qPrintable(body));

        // IDs 100 to 120 make 21, one more than the limit. Most of them are unknown, so the
        // refusal comes from the count, not the lookup.
        QStringList ids;
        for (int i = 0; i < 21; ++i)
            ids.append(QString::number(100 + i));
        const HttpResult tooMany =
            call("taobao.items.list.get", parseOwn("fields=num_iid&num_iids=" + ids.join(',')));
        QVERIFY(tooMany.body.contains("error_response"));
        // fields is required even for this public read.
        const HttpResult noFields = call("taobao.items.list.get", parseOwn("num_iids=100"));
        QVERIFY(noFields.body.contains("Missing required arguments:fields"));
    }

    // Starting quantities are 10 for SKU 1001 and 5 for SKU 1002, so item 100 holds 15. Full: 1001
    // becomes 7 and the item 12. With no type the update is full: 1001 becomes 0 and the item 5.
    // Incremental up: 1002 becomes 8 and the item 18. Down: 10 - 10 = 0 and the item 5. Item 101
    // has no SKUs, so its num goes from 20 to 23. A skuId of 0 skips the SKU checks, so the -1 is
    // never compared.
    void quantityUpdate_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<qint64>("skuId");
        QTest::addColumn<int>("skuQuantity");
        QTest::addColumn<qint64>("numIid");
        QTest::addColumn<int>("itemQuantity");
        QTest::newRow("full") << "num_iid=100&sku_id=1001&quantity=7&type=1" << 1001LL << 7 << 100LL
                              << 12;
        QTest::newRow("full by default")
            << "num_iid=100&sku_id=1001&quantity=0" << 1001LL << 0 << 100LL << 5;
        QTest::newRow("incremental up")
            << "num_iid=100&sku_id=1002&quantity=3&type=2" << 1002LL << 8 << 100LL << 18;
        QTest::newRow("incremental down to zero")
            << "num_iid=100&sku_id=1001&quantity=-10&type=2" << 1001LL << 0 << 100LL << 5;
        QTest::newRow("item without SKUs")
            << "num_iid=101&quantity=3&type=2" << 0LL << -1 << 101LL << 23;
    }

    void quantityUpdate()
    {
        QFETCH(QString, own);
        QFETCH(qint64, skuId);
        QFETCH(int, skuQuantity);
        QFETCH(qint64, numIid);
        QFETCH(int, itemQuantity);
        // The reply's <num> and the stored item quantity must both show the new total.
        const HttpResult reply = call("taobao.item.quantity.update", parseOwn(own), kItemSession);
        QVERIFY2(reply.body.contains("<item_quantity_update_response><item>"),
                 reply.body.constData());
        QCOMPARE(xmlValue(reply.body, "num").toInt(), itemQuantity);
        QCOMPARE(m_server.itemQuantity(numIid), itemQuantity);
        if (skuId) {
            QCOMPARE(m_server.skuQuantity(skuId), skuQuantity);
            QCOMPARE(xmlValue(reply.body, "quantity").toInt(), skuQuantity);
        }
    }

    // Full sets 1001 to 7 and 1002 to 0. With no type the update is full but touches only the SKUs
    // it names, so 1001 keeps 10. Incremental gives 10 - 10 = 0 and 5 + 3 = 8.
    void batchQuantityUpdate_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<int>("quantity1001");
        QTest::addColumn<int>("quantity1002");
        QTest::newRow("full") << "skuid_quantities=1001:7;1002:0&type=1" << 7 << 0;
        QTest::newRow("full by default") << "skuid_quantities=1002:9" << 10 << 9;
        QTest::newRow("incremental") << "skuid_quantities=1001:-10;1002:3&type=2" << 0 << 8;
    }

    void batchQuantityUpdate()
    {
        QFETCH(QString, own);
        QFETCH(int, quantity1001);
        QFETCH(int, quantity1002);
        const HttpResult reply =
            call("taobao.skus.quantity.update", parseOwn("num_iid=100&" + own), kItemSession);
        // Pins the element order of the reply: the item's modified, num and num_iid, then each
        // SKU's modified, quantity and sku_id. The first SKU may be either 1001 or 1002.
        static const QRegularExpression shape(
            "<skus_quantity_update_response><item><modified>[-0-9 :]+</modified><num>\\d+</num>"
            "<num_iid>100</num_iid><skus><sku><modified>[-0-9 :]+</modified><quantity>\\d+"
            "</quantity><sku_id>100[12]</sku_id></sku>");
        QVERIFY2(shape.match(QString::fromUtf8(reply.body)).hasMatch(), reply.body.constData());
        QCOMPARE(m_server.skuQuantity(1001), quantity1001);
        QCOMPARE(m_server.skuQuantity(1002), quantity1002);
        // After a batch, the item quantity is the sum of its SKU quantities, and the reply's <num>
        // reports the same sum.
        QCOMPARE(m_server.itemQuantity(100), quantity1001 + quantity1002);
        QCOMPARE(xmlValue(reply.body, "num").toInt(), quantity1001 + quantity1002);
    }

    // The batch limit is a server setting. With a limit of 1, a two-SKU batch is refused with code
    // 41 and 1001 keeps its seeded 10. With a limit of 2, the same request passes, and its full
    // update sets 1001 to 1.
    void batchLimitIsAnOption()
    {
        m_server.setSkuBatchLimit(1);
        const QString two = "num_iid=100&skuid_quantities=1001:1;1002:1";
        HttpResult reply = call("taobao.skus.quantity.update", parseOwn(two), kItemSession);
        verifyXmlError(reply, 41, {});
        QCOMPARE(m_server.skuQuantity(1001), 10);
        m_server.setSkuBatchLimit(2);
        reply = call("taobao.skus.quantity.update", parseOwn(two), kItemSession);
        QVERIFY2(!reply.body.contains("error_response"), reply.body.constData());
        QCOMPARE(m_server.skuQuantity(1001), 1);
    }

    // 110 is exactly 10% above 100.00, so it is accepted, and it is stored with two decimals as
    // "110.00". Reversed properties still find SKU 1001, and "95.5" is stored as "95.50". With
    // item_price 120.00, the SKU price of 130.00 is about 8.3% above it. The last row changes only
    // item 101's price, so an empty skuPrice skips the SKU checks.
    void priceUpdates_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("skuPrice");
        QTest::addColumn<QString>("itemPrice");
        const QString sku = "taobao.item.sku.update";
        QTest::newRow("SKU price within 10%")
            << sku << "num_iid=100&properties=1627207:28326;20509:1001&price=110"
            << "110.00"
            << "100.00";
        QTest::newRow("properties in another order")
            << sku << "num_iid=100&properties=20509:1001;1627207:28326&price=95.5"
            << "95.50"
            << "100.00";
        QTest::newRow("with the item price")
            << sku
            << "num_iid=100&properties=1627207:28326;20509:1001&price=130.00&item_price=120.00"
            << "130.00"
            << "120.00";
        QTest::newRow("item price") << "taobao.item.price.update"
                                    << "num_iid=101&price=50" << QString() << "50.00";
    }

    void priceUpdates()
    {
        QFETCH(QString, method);
        QFETCH(QString, own);
        QFETCH(QString, skuPrice);
        QFETCH(QString, itemPrice);
        const Params params = parseOwn(own);
        const HttpResult reply = call(method, params, kPriceSession);
        QVERIFY2(!reply.body.contains("error_response"), reply.body.constData());
        // num_iid is the first own pair in every row, and parseOwn keeps the written order.
        const qint64 numIid = params.first().second.toLongLong();
        QCOMPARE(m_server.itemPrice(numIid), itemPrice);
        if (!skuPrice.isEmpty()) {
            // Every SKU row addresses SKU 1001 through its properties.
            QCOMPARE(m_server.skuPrice(1001), skuPrice);
            QCOMPARE(xmlValue(reply.body, "price"), skuPrice);
        }
    }

    // Delisting item 100 sets it to instock. Listing item 102 with num=3 puts it on sale, and 3
    // also equals the seeded quantity of its one SKU. For item 101, which has no SKUs, num sets
    // the item quantity directly; that reply is not checked.
    void listingAndDelisting()
    {
        HttpResult reply =
            call("taobao.item.update.delisting", parseOwn("num_iid=100"), kItemSession);
        QVERIFY2(reply.body.contains("<item_update_delisting_response><item><modified>"),
                 reply.body.constData());
        QCOMPARE(m_server.itemApproveStatus(100), QString("instock"));

        reply = call("taobao.item.update.listing", parseOwn("num_iid=102&num=3"), kItemSession);
        QVERIFY2(reply.body.contains("<item_update_listing_response>"), reply.body.constData());
        QCOMPARE(m_server.itemApproveStatus(102), QString("onsale"));
        QCOMPARE(m_server.itemQuantity(102), 3); // an item with SKUs keeps their sum

        call("taobao.item.update.listing", parseOwn("num_iid=101&num=9"), kItemSession);
        QCOMPARE(m_server.itemQuantity(101), 9);
    }

    void createdSessionCarriesItsScopes()
    {
        // An unknown member gets an empty key. The two owner sessions differ only in scope, so the
        // 42 from the item-only session comes from the missing price scope.
        QVERIFY(m_server.createSession("nobody").isEmpty());
        const QString itemOnly = m_server.createSession("owner", {"item"});
        const QString withPrice = m_server.createSession("owner", {"item", "price"});
        QCOMPARE(
            xmlValue(
                call("taobao.item.price.update", parseOwn("num_iid=101&price=9"), itemOnly).body,
                "code"),
            QString("42"));
        call("taobao.item.price.update", parseOwn("num_iid=101&price=9"), withPrice);
        // The price "9" is stored and read back as "9.00".
        QCOMPARE(m_server.itemPrice(101), QString("9.00"));
    }

    // Public clients put the system parameters in the query string and the rest in the body.
    void queryAndBodyTogether()
    {
        // The signature covers the system and own parameters together even though they travel
        // apart, and the log shows the gateway path with a single merged parameter set.
        Params system = systemParams(kAppKey, "taobao.item.quantity.update", kItemSession);
        const Params own{{"num_iid", "100"}, {"sku_id", "1002"}, {"quantity", "1"}, {"type", "1"}};
        system.append({"sign", signParams(system + own, kSecret)});
        const HttpResult reply =
            httpPost(m_server.gatewayUrl() + "?" + formEncode(system), formEncode(own));
        QVERIFY2(!reply.body.contains("error_response"), reply.body.constData());
        QCOMPARE(m_server.skuQuantity(1002), 1);
        const SandboxServer::LoggedRequest logged = m_server.requestLog().last();
        QCOMPARE(logged.path, QString("/router/rest"));
        QCOMPARE(logged.params.value("session"), kItemSession);
        QCOMPARE(logged.params.value("sku_id"), QString("1002"));
    }

    // The signature is over the decoded values: "&", "=", "+", "%" and Chinese survive.
    void encodedValuesAreSignedDecoded()
    {
        // The keyword holds characters that carry meaning in form encoding. formEncode
        // percent-encodes them, so the server must decode them before it checks the signature. No
        // title contains the keyword, so the total is 0, and the log shows the decoded value.
        const QString keyword = "a&b=c+d 连衣裙%";
        const HttpResult reply =
            call("taobao.items.onsale.get", {{"fields", "num_iid"}, {"q", keyword}}, kItemSession);
        QVERIFY2(reply.body.contains("<total_results>0</total_results>"), reply.body.constData());
        QCOMPARE(m_server.requestLog().last().params.value("q"), keyword);

        // "+" in a form body is a space.
        Params params = systemParams(kAppKey, "taobao.items.onsale.get", kItemSession);
        params += Params{{"fields", "num_iid"}, {"q", "红色 T恤"}};
        params.append({"sign", signParams(params, kSecret)});
        // toPercentEncoding writes a space as %20. Turning that into "+" gives the other form
        // spelling of a space, which the server must read as a space before checking the
        // signature.
        QByteArray body = formEncode(params).replace("%20", "+");
        QVERIFY2(xmlValue(httpPost(m_server.gatewayUrl(), body).body, "total_results") == "0",
                 "a '+' must decode to a space before the signature is checked");
        QCOMPARE(m_server.requestLog().last().params.value("q"), QString("红色 T恤"));
    }

    void emptyValuesAreSigned()
    {
        // With an empty session, systemParams adds no session pair, so the explicit empty session
        // becomes the last pair.
        Params params = systemParams(kAppKey, "taobao.item.skus.get", {});
        params += Params{{"fields", "sku_id"}, {"num_iids", "100"}, {"session", ""}};
        Params withEmpty = params;
        withEmpty.append({"sign", signParams(params, kSecret)});
        // Signed including the empty value, the call is accepted.
        QVERIFY(!httpPost(m_server.gatewayUrl(), formEncode(withEmpty))
                     .body.contains("error_response"));

        Params skipped = params;
        // removeLast drops the empty session pair, so the signature leaves it out while the
        // request still sends it. Code 25 shows that empty values take part in the signature.
        skipped.removeLast();
        params.append({"sign", signParams(skipped, kSecret)}); // signed without the empty session
        QCOMPARE(xmlValue(httpPost(m_server.gatewayUrl(), formEncode(params)).body, "code"),
                 QString("25"));
    }

    // The tower relay appends its own fields after the signature; only its path ignores them.
    void towerFieldsAreUnsignedOnTheTowerPath()
    {
        Params params = systemParams(kAppKey, "taobao.item.update.delisting", kItemSession);
        params += Params{{"num_iid", "100"}};
        params.append({"sign", signParams(params, kSecret)});
        // Extra fields follow the signed ones. The gateway refuses them with 25 and item 100 stays
        // on sale, while the tower path ignores them, performs the delisting, and logs codeid
        // decoded from its percent-encoding.
        const QByteArray body =
            formEncode(params) + "&codeid=%E5%B0%8F%E7%BE%8E&qnversion=3.8.0.6&t=data";
        QCOMPARE(xmlValue(httpPost(m_server.gatewayUrl(), body).body, "code"), QString("25"));
        QCOMPARE(m_server.itemApproveStatus(100), QString("onsale"));
        const HttpResult reply = httpPost(m_server.towerUrl(), body);
        QVERIFY2(reply.body.contains("<item_update_delisting_response>"), reply.body.constData());
        QCOMPARE(m_server.itemApproveStatus(100), QString("instock"));
        QCOMPARE(m_server.requestLog().last().params.value("codeid"), QString("小美"));
    }

    void hmacSignature()
    {
        Params params = systemParams(kAppKey, "taobao.item.skus.get", {});
        params += Params{{"fields", "sku_id"}, {"num_iids", "100"}};
        // sign_method sits at index 3 in systemParams order: app_key, format, method, sign_method.
        // The check below confirms it.
        params[3].second = "hmac";
        QCOMPARE(params[3].first, QString("sign_method"));
        QString text;
        Params sorted = params;
        // std::sort on pairs compares names first, and the names here are distinct, so this orders
        // them by name. The text is not wrapped in the secret; the secret is the HMAC-MD5 key
        // instead, and item 100's two SKUs come back.
        std::sort(sorted.begin(), sorted.end());
        for (const auto &p : sorted)
            text += p.first + p.second;
        params.append({"sign", QString::fromLatin1(
                                   QMessageAuthenticationCode::hash(text.toUtf8(), kSecret.toUtf8(),
                                                                    QCryptographicHash::Md5)
                                       .toHex()
                                       .toUpper())});
        QCOMPARE(xmlCount(httpPost(m_server.gatewayUrl(), formEncode(params)).body, "sku"), 2);
    }

    void jsonReplies()
    {
        // In JSON replies quantity is a number and price a string, and the list nests as skus.sku.
        HttpResult reply = call("taobao.item.skus.get",
                                parseOwn("fields=sku_id,quantity,price&num_iids=100"), {}, "json");
        QJsonObject root = QJsonDocument::fromJson(reply.body).object();
        const QJsonObject response = root.value("item_skus_get_response").toObject();
        const QJsonArray skus = response.value("skus").toObject().value("sku").toArray();
        QCOMPARE(skus.size(), 2);
        QVERIFY(skus.first().toObject().value("quantity").isDouble());
        QCOMPARE(skus.first().toObject().value("price").toString(), QString("100.00"));
        QVERIFY(!response.value("request_id").toString().isEmpty());

        reply = call("taobao.item.skus.get", parseOwn("fields=sku_id&num_iids=100"), {}, "json",
                     Tamper::UnknownAppKey);
        root = QJsonDocument::fromJson(reply.body).object();
        const QJsonObject error = root.value("error_response").toObject();
        // An error reply has error_response as its only top-level key.
        QCOMPARE(root.keys(), QStringList{"error_response"});
        QCOMPARE(error.value("code").toInt(), 29);
        QCOMPARE(error.value("msg").toString(), QString("Invalid app Key"));
        QCOMPARE(error.value("sub_code").toString(), QString("isv.appkey-not-exists"));

        // An empty list is left out, as the marketplace leaves it out.
        reply = call("taobao.items.onsale.get", parseOwn("fields=num_iid&q=nothing"), kItemSession,
                     "json");
        // An empty item list leaves out the items key entirely, so only request_id and
        // total_results remain.
        QCOMPARE(QJsonDocument::fromJson(reply.body)
                     .object()
                     .value("items_onsale_get_response")
                     .toObject()
                     .keys(),
                 (QStringList{"request_id", "total_results"}));
    }

    void badSeedsKeepTheState_data()
    {
        // Each seed must fail with an error that contains the given text naming the problem.
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("{\"shops\": [") << "not valid JSON";
        QTest::newRow("no application") << QByteArray("{\"shops\": []}") << "no application";
        QTest::newRow("duplicate SKU")
            << QByteArray(R"({"applications":[{"app_key":"1","app_secret":"x"}],
            "shops":[{"nick":"a","items":[{"num_iid":1,"skus":[{"sku_id":5},{"sku_id":5}]}]}]})")
            << "sku_id 5 is used twice";
        QTest::newRow("member of an unknown shop")
            << QByteArray(R"({"applications":[{"app_key":"1","app_secret":"x"}],
            "members":[{"name":"m","shop":"nowhere"}]})")
            << "unknown shop nowhere";
    }

    // A failed load must leave the state from init() in place, as the unchanged fingerprint shows.
    void badSeedsKeepTheState()
    {
        QFETCH(QByteArray, seed);
        QFETCH(QString, message);
        const QString before = fingerprint(m_server);
        QString error;
        QVERIFY(!m_server.loadSeedJson(seed, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(fingerprint(m_server), before);
    }

    void demoSeedLoads()
    {
        QString error;
        // The demo seed file replaces the test state, and init() reloads the test seed before the
        // next test.
        QVERIFY2(m_server.loadSeed(SandboxServer::demoSeedPath(), &error), qPrintable(error));
        // A single-variant product sold by both shops under one code, at different stock.
        const SandboxItem *supplier = m_server.state().item(520000000029);
        // Neither item has SKUs, both share one outer ID, and their num values differ.
        const SandboxItem *own = m_server.state().item(530000000030);
        QVERIFY(supplier && own);
        QVERIFY(supplier->skus.isEmpty() && own->skus.isEmpty());
        QCOMPARE(supplier->outerId, own->outerId);
        QVERIFY(supplier->num != own->num);
        // The demo application's key and secret, and a second application's secret, must equal
        // these fixed strings.
        QCOMPARE(m_server.demoAppKey(), QString("21800001"));
        QCOMPARE(m_server.demoAppSecret(), QString("5f5c602be8d749222032b62b750166f6"));
        QCOMPARE(m_server.appSecret("21800002"), QString("a4f496887fb0c0006b45e4cccde98991"));
    }
};

// Creates a QCoreApplication without a GUI, so httpPost's local event loop has an application to
// run under.
QTEST_GUILESS_MAIN(TestSandboxApi)
#include "TestSandboxApi.moc"
