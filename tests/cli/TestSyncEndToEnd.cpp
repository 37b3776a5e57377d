// The whole sync through the command line against the sandbox's demo marketplace, from an
// empty data folder to an own shop that holds the supplier's quantities.
#include "sandbox/SandboxServer.h"
#include "support/CliRun.h"
#include "support/SyncedShopCheck.h"

#include <memory>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kSeller = QStringLiteral("小美的衣橱");
const QString kSupplier = QStringLiteral("源头工厂服饰");
// The own shop's single-variant mug (no SKUs), paired by code with the supplier's.
constexpr qint64 kOwnMug = 530000000030;
} // namespace

class TestSyncEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void uploadLeavesTheOwnShopInStepWithTheSupplier_data();
    void uploadLeavesTheOwnShopInStepWithTheSupplier();

private:
    CliRun run(QStringList arguments, const QString &input = {});
    // Adds the shop's items on one side, and their merchant codes through a code file; a
    // second listing of the same goods (the same code) is left out, as the user would: its
    // SKUs would pair twice, and one SKU cannot hold two quantities.
    void addItems(const QString &side, const QString &shop);

    // Fresh for each mode: a data folder and a marketplace as the demo seed has them.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxServer> m_sandbox;
};

void TestSyncEndToEnd::init()
{
    m_sandbox = std::make_unique<SandboxServer>();
    m_dir = std::make_unique<QTemporaryDir>();
}

CliRun TestSyncEndToEnd::run(QStringList arguments, const QString &input)
{
    arguments.prepend(m_dir->path());
    arguments.prepend("--data-dir");
    return runCli(arguments, input);
}

void TestSyncEndToEnd::addItems(const QString &side, const QString &shop)
{
    QStringList arguments{"items", "add", "--side", side};
    QByteArray codes = "主商家编码,宝贝数字ID\r\n";
    QSet<QString> listed;
    for (const SandboxItem &item : m_sandbox->state().shop(shop)->items) {
        if (!item.outerId.isEmpty() && listed.contains(item.outerId))
            continue;
        listed.insert(item.outerId);
        arguments.append(QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(item.numIid));
        if (!item.outerId.isEmpty())
            codes += QStringLiteral("%1,%2\r\n").arg(item.outerId).arg(item.numIid).toLatin1();
    }
    const CliRun added = run(arguments);
    QVERIFY2(added.status == 0, qPrintable(added.err));
    QFile file(m_dir->filePath(side + ".csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(codes);
    file.close();
    const CliRun imported = run({"items", "import-codes", "--side", side, file.fileName()});
    QVERIFY2(imported.status == 0, qPrintable(imported.err));
}

void TestSyncEndToEnd::uploadLeavesTheOwnShopInStepWithTheSupplier_data()
{
    QTest::addColumn<QString>("stockMode");
    QTest::newRow("full") << "full";
    QTest::newRow("incremental") << "incremental";
}

void TestSyncEndToEnd::uploadLeavesTheOwnShopInStepWithTheSupplier()
{
    QFETCH(QString, stockMode);
    QVERIFY(m_sandbox->listen() != 0);
    QCOMPARE(run({"config", "set", "gateway", m_sandbox->gatewayUrl()}).status, 0);
    QCOMPARE(run({"config", "set", "appkey", m_sandbox->demoAppKey()}).status, 0);
    QCOMPARE(run({"config", "set", "secret"}, m_sandbox->demoAppSecret() + '\n').status, 0);
    QCOMPARE(run({"account", "add", kSeller}, "demo1234\n").status, 0);
    QCOMPARE(run({"account", "use", kSeller}).status, 0);
    QCOMPARE(run({"session", "set"}, m_sandbox->createSession(kSeller, {"item"}) + '\n').status, 0);
    addItems("source", kSupplier);
    addItems("target", kSeller);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(run({"config", "set", "mode", "0"}).status, 0);
    QCOMPARE(run({"config", "set", "stock-mode", stockMode}).status, 0);

    for (const char *side : {"source", "target"}) {
        const CliRun downloaded = run({"download", side});
        QVERIFY2(downloaded.status == 0, qPrintable(downloaded.err + downloaded.out));
    }
    const CliRun before = run({"compare", "--show", "diff"});
    QVERIFY2(before.status == 0, qPrintable(before.err));
    // A header, the lines whose quantities differ, the totals line.
    QVERIFY2(before.out.count('\n') > 10, qPrintable(before.out));

    const SyncedShopCheck::Quantities was = SyncedShopCheck::quantities(*m_sandbox, kSeller);
    // Adding the supplier's stock doubles most own SKUs, which the brake holds until forced.
    const CliRun uploaded = stockMode == "incremental"
                                ? run({"upload", "stock", "--yes", "--force"})
                                : run({"upload", "stock", "--yes"});
    QVERIFY2(uploaded.status == 0, qPrintable(uploaded.err));
    const QRegularExpressionMatch sent =
        QRegularExpression("sent: \\d+, succeeded: (\\d+), failed: 0").match(uploaded.out);
    QVERIFY2(sent.hasMatch(), qPrintable(uploaded.out));

    SyncedShopCheck::Outcome outcome;
    QStringList mugJournal;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir->filePath("TBData.db"));
        QVERIFY(db.open());
        outcome = SyncedShopCheck::check(db, *m_sandbox, kSeller, was);
        mugJournal = SyncedShopCheck::itemJournal(db, kOwnMug);
    }
    QSqlDatabase::removeDatabase("peek");
    const int mug = m_sandbox->state().item(kOwnMug)->num;
    if (stockMode == "incremental") {
        // The increments went out and the shop holds what the journal says; the single-variant
        // item without SKUs among them, written without a SKU ID.
        QCOMPARE(mugJournal, QStringList{QStringLiteral("20->%1 增量").arg(mug)});
        QVERIFY(mug > 20);
        return;
    }
    QVERIFY2(outcome.problems.isEmpty(), qPrintable(outcome.problems.join('\n')));
    // Every SKU sent changed.
    QCOMPARE(outcome.changed, sent.captured(1).toInt());
    // The sold-out item went to zero; the code that differs in letter case paired.
    QVERIFY(outcome.codes.contains("F6001"));
    QVERIFY(outcome.codes.contains("g7001"));
    for (qint64 soldOut = 3100000100005; soldOut <= 3100000100008; ++soldOut)
        QCOMPARE(m_sandbox->skuQuantity(soldOut), 0);
    // The single-variant item without SKUs holds the supplier's quantity.
    QVERIFY(outcome.codes.contains("H8001"));
    QCOMPARE(mug, 35);
    QCOMPARE(mugJournal, QStringList{QStringLiteral("20->35 全量")});

    const CliRun after = run({"compare", "--show", "diff"});
    QCOMPARE(after.status, 0);
    QCOMPARE(after.out.count('\n'), 2);
}

QTEST_GUILESS_MAIN(TestSyncEndToEnd)
#include "TestSyncEndToEnd.moc"
