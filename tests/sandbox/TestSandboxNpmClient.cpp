// A public, independent API client library (node-taobao-topclient, run by Node.js) calls the
// running `stocksync sandbox` command: a read, a write, a keyword search and a forged
// signature must all come back as that library expects them from the marketplace.

#include "SandboxTestClient.h"

#include "sandbox/SandboxServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class TestSandboxNpmClient : public QObject
{
    Q_OBJECT

private slots:
    // The expected values come from a default-constructed SandboxServer's demo seed, so the
    // comparisons hold only if the sandbox command serves that same seed.
    void publicClientLibraryAgrees()
    {
        // The demo seed's own shop: its first SKU, and a word of its first item's title.
        SandboxServer demo;
        const SandboxShop *shop = demo.state().shop("小美的衣橱");
        QVERIFY(shop && !shop->items.isEmpty() && !shop->items.first().skus.isEmpty());
        const SandboxItem &item = shop->items.first();
        const SandboxSku &sku = item.skus.first();
        // The keyword is the first two characters of the first item's title, so that item is a
        // match whenever it is on sale.
        const QString keyword = item.title.left(2);
        int keywordMatches = 0;
        // Only on-sale items whose title contains the keyword are counted; each bool adds 0 or 1,
        // and the sum is the search total expected from the client.
        for (const SandboxItem &candidate : shop->items)
            keywordMatches +=
                candidate.approveStatus == "onsale" && candidate.title.contains(keyword);

        QProcess sandbox;
        sandbox.start(SANDBOX_COMMAND_RUNNER, {});
        QVERIFY(sandbox.waitForStarted(5000));
        // The first line the command prints must be its ready line, because the gateway address
        // and credentials the client needs are read from it.
        QVERIFY(sandbox.waitForReadyRead(10000));
        const QString line = QString::fromUtf8(sandbox.readLine());
        // The pattern captures the address, app key and secret; the trailing newline is required,
        // so a partial line fails the match and is printed.
        static const QRegularExpression ready(
            "^sandbox listening on (\\S+) app_key=(\\S+) app_secret=(\\S+)\\n$");
        const QRegularExpressionMatch match = ready.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));

        QProcess node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TZ", "Asia/Shanghai");
        env.insert("SANDBOX_GATEWAY", match.captured(1) + "/router/rest");
        env.insert("APP_KEY", match.captured(2));
        env.insert("APP_SECRET", match.captured(3));
        env.insert("SESSION", "6100demo0seller0item00000000000000000001");
        env.insert("NUM_IID", QString::number(item.numIid));
        env.insert("SKU_ID", QString::number(sku.skuId));
        env.insert("KEYWORD", keyword);
        node.setProcessEnvironment(env);
        node.setWorkingDirectory(NPM_CHECK_DIR);
        node.start("node", {"top-client-check.js"});
        // A failed start means no `node` executable could be launched from this environment.
        QVERIFY2(node.waitForStarted(5000), "Node.js is needed (scripts/setup installs it)");
        QVERIFY(node.waitForFinished(60000));
        // Standard output is read before the exit code is checked, and standard error becomes the
        // failure message.
        const QByteArray output = node.readAllStandardOutput();
        QVERIFY2(node.exitCode() == 0, node.readAllStandardError().constData());
        // The sandbox is stopped only after the client has finished, and it must then exit with
        // code 0, so a clean shutdown on terminate is checked as well.
        sandbox.terminate();
        QVERIFY(sandbox.waitForFinished(5000));
        QCOMPARE(sandbox.exitCode(), 0);

        const QJsonObject out = QJsonDocument::fromJson(output).object();
        QVERIFY2(!out.isEmpty(), output.constData());
        const QJsonObject read = out.value("read").toObject();
        QCOMPARE(read.value("count").toInt(), item.skus.size());
        QCOMPARE(read.value("quantity").toInt(), sku.quantity);
        QCOMPARE(read.value("sku").toObject().value("properties_name").toString(),
                 sku.propertiesName);
        QCOMPARE(read.value("sku").toObject().value("price").toString(),
                 Price::format(sku.priceCents));

        QCOMPARE(out.value("write").toObject().value("num_iid").toInteger(), item.numIid);
        // readBack must report 42, the quantity the script's write is expected to have stored.
        QCOMPARE(out.value("readBack").toObject().value("quantity").toInt(), 42);

        const QJsonObject search = out.value("search").toObject();
        QCOMPARE(search.value("total").toInt(), keywordMatches);
        QVERIFY(search.value("titles").toArray().contains(item.title));

        const QJsonObject impostor = out.value("impostor").toObject();
        QCOMPARE(impostor.value("accepted").toBool(), false);
        // The forged signature must be refused with error code 25.
        QCOMPARE(impostor.value("code").toInt(), 25);
    }
};

QTEST_GUILESS_MAIN(TestSandboxNpmClient)
#include "TestSandboxNpmClient.moc"
