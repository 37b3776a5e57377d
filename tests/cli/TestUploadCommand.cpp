// `stocksync upload` against the sandbox: the shop afterwards, the dry run that sends nothing,
// and the refusal to change a shop without a confirmation.
#include "support/CliShopFolder.h"
#include "sync/SyncBrakeSettings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Each test function, and each data row, starts from a fresh shop: init seeds the sandbox and the
// database through CliShopFolder's setUpShop with kOffers, and cleanup tears both down. What was
// sent is read from the sandbox's request log, what was recorded from the TB_SyncJournal table,
// and what the shop now holds from the sandbox's quantities.
class TestUploadCommand : public QObject, private CliShopFolder
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void usage_data();
    void usage();
    void stockWithYesSetsTheShopToTheSource_data();
    void stockWithYesSetsTheShopToTheSource();
    void dryRunSendsNothing();
    void refusesWithoutConfirmation();
    void unknownOutcomeIsLeftForThePerson();
    void undoPutsBackWhatTheRunChanged();
    void undoPassesTheBrakeUntilForced();
    void brakeHoldsAMassChangeUntilForced_data();
    void brakeHoldsAMassChangeUntilForced();
    void listingActsOnTheChosenItemsOnly_data();
    void listingActsOnTheChosenItemsOnly();
    void massDelistingIsHeldUntilForced();
    void priceFromTheSource();
    void linesThatMustNotBeSentAreReported_data();
    void linesThatMustNotBeSentAreReported();

private:
    // Counts every request to /router/rest, whatever its method, reads included.
    int apiCalls() const;
    // Counts only the calls whose method ends in "quantity.update", such as
    // taobao.skus.quantity.update, so reads are left out.
    int writeCalls() const;
    // Replaces the downloaded rows with the shop's SKUs paired with these offers.
    void rewriteRows(const QMap<QString, UploadOffer> &offers);
    // The item IDs of the calls of `method`, sorted.
    QStringList itemsCalled(const QString &method) const;
};

namespace {
// Keys are SKU IDs, or an item ID ("1003") for the item without SKUs; each value holds the source
// quantity and the source price, which priceFromTheSource shows as the "-> 80" side.
const QMap<QString, UploadOffer> kOffers{
    {"2001", {3, "100"}}, {"2003", {8, "100"}}, {"1003", {6, "9.9"}}};
using Offers = QMap<QString, UploadOffer>;
} // namespace

void TestUploadCommand::init()
{
    setUpShop(UploadShop::seed(), kOffers);
}

void TestUploadCommand::cleanup()
{
    tearDownShop();
}

int TestUploadCommand::apiCalls() const
{
    int calls = 0;
    for (const auto &request : m_sandbox->requestLog())
        calls += request.path == "/router/rest" ? 1 : 0;
    return calls;
}

int TestUploadCommand::writeCalls() const
{
    int calls = 0;
    // A request without a method parameter gives an empty value, which does not end in
    // "quantity.update" and is not counted.
    for (const auto &request : m_sandbox->requestLog())
        calls += request.params.value("method").endsWith("quantity.update") ? 1 : 0;
    return calls;
}

void TestUploadCommand::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // Help exits 0; every other row is a usage error with exit code 2.
    QTest::newRow("help") << QStringList{"upload", "--help"} << 0;
    QTest::newRow("no action") << QStringList{"upload"} << 2;
    QTest::newRow("unknown action") << QStringList{"upload", "everything", "--yes"} << 2;
    QTest::newRow("unknown option") << QStringList{"upload", "stock", "--all"} << 2;
    // One --yes must not delist the whole shop: the items are chosen.
    QTest::newRow("delist without a choice") << QStringList{"upload", "delist", "--yes"} << 2;
    QTest::newRow("list without a choice") << QStringList{"upload", "list", "--yes"} << 2;
    // --sold-out is only a delisting choice, so listing with it is a usage error.
    QTest::newRow("list of sold-out items")
        << QStringList{"upload", "list", "--sold-out", "--yes"} << 2;
    QTest::newRow("an item that is no ID")
        << QStringList{"upload", "delist", "--item", "abc", "--yes"} << 2;
    QTest::newRow("prices from nowhere")
        << QStringList{"upload", "price", "--from", "shop", "--yes"} << 2;
}

void TestUploadCommand::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    const CliRun result = run(arguments);
    QCOMPARE(result.status, status);
    // Help prints the usage on standard output and a usage error prints it on standard error; in
    // both cases the same synopsis appears.
    QVERIFY((status == 0 ? result.out : result.err).contains("upload stock|price|list|delist"));
    // No row gets as far as the sandbox, not even for a read.
    QCOMPARE(apiCalls(), 0);
}

void TestUploadCommand::stockWithYesSetsTheShopToTheSource_data()
{
    // A flat list of keys and values, each pair run as `config set KEY VALUE` before the upload.
    QTest::addColumn<QStringList>("settings"); // config set KEY VALUE pairs
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("calls");
    // SKUs 2001 and 2003 of item 1001, and item 1003 without SKUs.
    // Every write is read before: one read for the SKUs, one for the item without.
    QTest::newRow("defaults: one write per item") << QStringList{} << 2 << 4;
    // With batching off each of the three rows is its own write: 3 writes plus the 2 reads make 5
    // calls. With batching on the two SKUs of 1001 share one write, so 2 writes plus 2 reads make
    // 4.
    QTest::newRow("one write per SKU")
        << QStringList{"sku-batch-limit", "off", "sale-safe", "off"} << 3 << 5;
    QTest::newRow("batches, sale-safe off") << QStringList{"sale-safe", "off"} << 2 << 4;
}

void TestUploadCommand::stockWithYesSetsTheShopToTheSource()
{
    QFETCH(QStringList, settings);
    QFETCH(int, writes);
    QFETCH(int, calls);
    // Steps two at a time; i + 1 < size stops before a key that has no value.
    for (qsizetype i = 0; i + 1 < settings.size(); i += 2)
        QCOMPARE(run({"config", "set", settings[i], settings[i + 1]}).status, 0);
    const CliRun result = run({"upload", "stock", "--yes"});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    // "sent" counts write calls and "succeeded" counts rows, so succeeded stays at 3 while sent
    // follows the batching.
    QVERIFY2(result.out.contains(QStringLiteral("sent: %1, succeeded: 3, failed: 0").arg(writes)),
             qPrintable(result.out));
    QVERIFY(result.err.contains("上传完成."));
    // Every paired SKU now holds the source's quantity: the offered ones changed, the others
    // already held it and were left alone.
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const QString key = UploadShop::keyOf(sku);
        // SKUs not in kOffers expect their seeded quantity, because the lookup's default carries
        // sku.quantity.
        const int expected = kOffers.value(key, {sku.quantity, {}}).quantity;
        // A SKU ID of 0 marks the item without SKUs, whose quantity is held on the item itself.
        const int actual = sku.skuId == 0 ? m_sandbox->itemQuantity(sku.numIid)
                                          : m_sandbox->skuQuantity(sku.skuId);
        QCOMPARE(actual, expected);
    }
    QCOMPARE(apiCalls(), calls);
    // Rows with an empty Error are the successful writes: one per changed row, 3 in all.
    int journalled = 0;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (q.exec("select count(*) from TB_SyncJournal where Error=''") && q.next())
            journalled = q.value(0).toInt();
    });
    QCOMPARE(journalled, 3);

    // Nothing differs any more: nothing to send, and that is no failure.
    const CliRun again = run({"upload", "stock", "--yes"});
    QCOMPARE(again.status, 0);
    QVERIFY(again.err.contains("目标店铺没有勾选要更新新库存的宝贝."));
    // The call count is unchanged, so the second run made no call at all, not even a read.
    QCOMPARE(apiCalls(), calls);
}

void TestUploadCommand::dryRunSendsNothing()
{
    const CliRun result = run({"upload", "stock", "--dry-run"});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    // SkipEmptyParts drops the empty piece after the final line break; the last remaining line is
    // the summary.
    QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.takeLast(), "sent: 0, succeeded: 0, failed: 0");
    // Sorted so that the comparison does not depend on the order in which rows are printed.
    lines.sort();
    // Each line holds item, SKU, title, colour, size and "old -> new"; the item without SKUs
    // leaves SKU, colour and size empty.
    QCOMPARE(lines, (QStringList{"1001\t2001\t宝贝1001\t红色\tL\t10 -> 3",
                                 "1001\t2003\t宝贝1001\t白色\tL\t0 -> 8",
                                 "1003\t\t宝贝1003\t\t\t4 -> 6"}));
    // The sandbox's request log proves it: no API call at all, and nothing journalled.
    QCOMPARE(apiCalls(), 0);
    // Red L is still at its seeded 10.
    QCOMPARE(m_sandbox->skuQuantity(2001), 10);
    // Starts at -1, so a failed query fails the comparison instead of passing as 0.
    int journalled = -1;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (q.exec("select count(*) from TB_SyncJournal") && q.next())
            journalled = q.value(0).toInt();
    });
    QCOMPARE(journalled, 0);
}

void TestUploadCommand::unknownOutcomeIsLeftForThePerson()
{
    // In incremental mode the source quantity is added to what the shop holds, so red L goes 10 +
    // 3 -> 13.
    QCOMPARE(run({"config", "set", "stock-mode", "incremental"}).status, 0);
    // The change is shown as a change, not as a new quantity.
    const CliRun dry = run({"upload", "stock", "--dry-run"});
    QVERIFY2(dry.out.contains("1001\t2001\t宝贝1001\t红色\tL\t10 + 3 -> 13\n"),
             qPrintable(dry.out));
    // The batch of 2001 and 2003 is taken and its answer lost; a buyer takes one of 2001
    // before the read-back.
    SandboxFaultPlan lost;
    // The fault applies to the batched SKU write, which the sandbox takes while the answer is
    // lost.
    lost.fault = SandboxFault::ExecuteReset;
    lost.method = "taobao.skus.quantity.update";
    m_sandbox->injectFault(lost);
    SandboxFaultPlan sale;
    sale.fault = SandboxFault::Sale;
    sale.argument = "2001,1";
    sale.method = "taobao.item.skus.get";
    // skip = 1 lets one matching skus.get through before the sale happens, so the sale falls after
    // the write's read and before the read-back.
    sale.skip = 1;
    m_sandbox->injectFault(sale);

    const CliRun uploaded = run({"upload", "stock", "--yes"});
    // Exit code 1: the run could not tell whether one of its writes took.
    QCOMPARE(uploaded.status, 1);
    QVERIFY2(uploaded.err.contains("outcome unknown for 1 SKU(s)") &&
                 uploaded.err.contains("1001:2001"),
             qPrintable(uploaded.err));
    QVERIFY2(uploaded.out.contains("结果未知,请核对店铺库存"), qPrintable(uploaded.out));
    // Red L: 10 + 3 = 13, less the one sold, gives 12, which matches neither the old 10 nor the
    // expected 13, so its outcome stays unknown. White L reads 0 + 8 = 8 as expected.
    QCOMPARE(m_sandbox->skuQuantity(2001), 12);
    QCOMPARE(m_sandbox->skuQuantity(2003), 8);

    const CliRun listed = run({"journal", "--unresolved"});
    QCOMPARE(listed.status, 0);
    // The journal line gives item, SKU, the old 10, the change +3 and the expected 13; white L,
    // whose read-back matched, is not listed.
    QVERIFY2(listed.out.contains("1001\t2001\t10\t+3\t13\t"), qPrintable(listed.out));
    QVERIFY(!listed.out.contains("2003"));

    // A later run reads it back, still finds neither 10 nor 13, and sends nothing for it.
    m_sandbox->clearRequestLog();
    const CliRun again = run({"upload", "stock", "--yes"});
    // Still exit code 1, because the row stays unresolved until a person clears it.
    QCOMPARE(again.status, 1);
    QCOMPARE(m_sandbox->skuQuantity(2001), 12);

    // --clear needs an item:SKU key and does not combine with --unresolved; both are usage errors.
    QCOMPARE(run({"journal", "--clear"}).status, 2);
    QCOMPARE(run({"journal", "--clear", "1001:2001", "--unresolved"}).status, 2);
    const CliRun cleared = run({"journal", "--clear", "1001:2001"});
    QVERIFY2(cleared.status == 0 && cleared.out.contains("cleared: 1"), qPrintable(cleared.err));
    // Clearing the same key a second time finds nothing left to clear and exits 1.
    QCOMPARE(run({"journal", "--clear", "1001:2001"}).status, 1);
    QVERIFY(
        run({"journal", "--unresolved"}).out.contains("no stock write with an unknown outcome"));
}

void TestUploadCommand::refusesWithoutConfirmation()
{
    // The tests' standard input is no terminal: without --yes nobody can be asked.
    const CliRun result = run({"upload", "stock"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("--yes"), qPrintable(result.err));
    // The refusal comes before any request, reads included.
    QCOMPARE(apiCalls(), 0);
    QCOMPARE(m_sandbox->skuQuantity(2001), 10);
}

void TestUploadCommand::undoPutsBackWhatTheRunChanged()
{
    const CliRun uploaded = run({"upload", "stock", "--yes"});
    QCOMPARE(uploaded.status, 0);
    // The summary counts rows: all three changed, none unchanged, skipped or failed.
    QVERIFY2(uploaded.out.contains("updated: 3, unchanged: 0, skipped: 0, failed: 0"),
             qPrintable(uploaded.out));
    QString runId;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        // The journal holds only this one run so far, so any row's RunId names it.
        if (q.exec("select RunId from TB_SyncJournal limit 1") && q.next())
            runId = q.value(0).toString();
    });
    QVERIFY(!runId.isEmpty());
    // Cleared so that apiCalls below counts only what the undo commands send.
    m_sandbox->clearRequestLog();

    // Without a run ID, undo is a usage error.
    QCOMPARE(run({"undo"}).status, 2);
    QCOMPARE(run({"undo", runId}).status, 1); // no terminal to ask on, no --yes
    // An unknown run fails with exit 1 even with --yes.
    QCOMPARE(run({"undo", "no-such-run", "--yes"}).status, 1);
    // A run that does not exist is said so before any question.
    const CliRun noSuchRun = run({"undo", "no-such-run"});
    QCOMPARE(noSuchRun.status, 1);
    QVERIFY2(noSuchRun.err.contains("changed nothing in the journal") &&
                 !noSuchRun.err.contains("--yes"),
             qPrintable(noSuchRun.err));
    const CliRun dry = run({"undo", runId, "--dry-run"});
    QCOMPARE(dry.status, 0);
    // The undo dry run shows the reverse of the upload: red L 3 -> 10.
    QVERIFY2(dry.out.contains("1001\t2001\t宝贝1001\t红色\tL\t3 -> 10\n"), qPrintable(dry.out));
    // "would restore: 3" counts the rows the real undo would write back.
    QVERIFY(dry.out.contains("would restore: 3"));
    QCOMPARE(apiCalls(), 0);

    const CliRun undone = run({"undo", runId, "--yes"});
    QVERIFY2(undone.status == 0, qPrintable(undone.err + undone.out));
    QVERIFY2(undone.out.contains("updated: 3, unchanged: 0, skipped: 0, failed: 0"),
             qPrintable(undone.out));
    // The same line as an upload's.
    QVERIFY2(undone.out.contains("\nsent: 3, succeeded: 3, failed: 0\n"), qPrintable(undone.out));
    // Every SKU is back at its seeded quantity, including those the upload never touched.
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const int actual = sku.skuId == 0 ? m_sandbox->itemQuantity(sku.numIid)
                                          : m_sandbox->skuQuantity(sku.skuId);
        QCOMPARE(actual, sku.quantity);
    }

    // The dry run of a run already undone says what the real one does: it skips every row.
    const CliRun dryAgain = run({"undo", runId, "--dry-run"});
    QCOMPARE(dryAgain.status, 0);
    QVERIFY2(dryAgain.out.contains("would restore: 0, would skip: 3"), qPrintable(dryAgain.out));

    // Undone again: every row now holds another value than the run wrote, and each skipped
    // row is said once, in the summary.
    const CliRun again = run({"undo", runId, "--yes"});
    // Each row is counted once in the summary, and no separate "passed over" line is printed for
    // it on standard error.
    QVERIFY2(again.out.contains("skipped: 3"), qPrintable(again.out));
    QVERIFY2(!again.err.contains("passed over"), qPrintable(again.err));
}

void TestUploadCommand::undoPassesTheBrakeUntilForced()
{
    // The run takes red L from 10 to 3; putting it back is a rise of 7.
    QCOMPARE(run({"upload", "stock", "--yes"}).status, 0);
    QString runId;
    bool written = false;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (q.exec("select RunId from TB_SyncJournal limit 1") && q.next())
            runId = q.value(0).toString();
        SyncBrakeSettings brake;
        // A riseLimit of 5 is below the rise of 7 for red L, so the brake holds the undo; store
        // reports whether the setting was written.
        brake.riseLimit = 5;
        written = brake.store(db);
    });
    QVERIFY(!runId.isEmpty() && written);
    m_sandbox->clearRequestLog();

    // Of the three rows only red L rises by more than 5: the item without SKUs goes 6 -> 4 and
    // white L 8 -> 0, both drops.
    const QString reason =
        "同步保护已暂停本次撤销:\n有 1 行的库存将增加超过 5,最多的是宝贝 1001 SKU "
        "2001:3 -> 10.";
    const CliRun held = run({"undo", runId, "--yes"});
    QCOMPARE(held.status, 1);
    QVERIFY2(held.err.contains(reason) && held.err.contains("--force"), qPrintable(held.err));
    QCOMPARE(apiCalls(), 0);
    // The dry run names the same reason and sends nothing.
    const CliRun dry = run({"undo", runId, "--dry-run"});
    QVERIFY2(dry.status == 0 && dry.err.contains(reason), qPrintable(dry.err));
    QCOMPARE(apiCalls(), 0);

    // --force lets the held undo through, and red L is back at 10.
    const CliRun forced = run({"undo", runId, "--yes", "--force"});
    QVERIFY2(forced.status == 0, qPrintable(forced.err + forced.out));
    QCOMPARE(m_sandbox->skuQuantity(2001), 10);
}

void TestUploadCommand::brakeHoldsAMassChangeUntilForced_data()
{
    QTest::addColumn<Offers>("offers");
    // In the first row a dropLimit of 100 keeps the per-row drop rule out of the way (the largest
    // drop there is 10), so only the share of rows going to zero holds the upload: 4 of 5 is 80%.
    QTest::addColumn<int>("dropLimit");
    QTest::addColumn<QString>("reason");
    // Red L 10, blue L 5, black S 2 and the item without SKUs 4 all to zero: 4 of 5 rows.
    QTest::newRow("most rows to zero") << Offers{{"2001", {0, "100"}},
                                                 {"2002", {0, "100"}},
                                                 {"2101", {0, "50"}},
                                                 {"1003", {0, "9.9"}},
                                                 {"2103", {6, "50"}}}
                                       << 100 << "5 个勾选行中有 4 个的库存将变为0,超过设定的 30%.";
    // Only two rows are written: red L drops 10 -> 2, which is 8 and above the limit of 5; white L
    // rises 0 -> 8, which a drop limit does not count.
    QTest::newRow("one row drops too far")
        << Offers{{"2001", {2, "100"}}, {"2003", {8, "100"}}} << 5
        << "有 1 行的库存将减少超过 5,最多的是宝贝 1001 SKU 2001:10 -> 2.";
}

void TestUploadCommand::brakeHoldsAMassChangeUntilForced()
{
    QFETCH(Offers, offers);
    QFETCH(int, dropLimit);
    QFETCH(QString, reason);
    bool written = false;
    withDatabase([&](QSqlDatabase db) {
        SyncBrakeSettings brake;
        brake.dropLimit = dropLimit;
        QMap<QString, qint64> uniqids;
        // Clears the downloaded rows, stores the brake and writes only this row's offers; the &&
        // chain stops at the first failure and leaves written false.
        written = QSqlQuery(db).exec("delete from TB_Object") &&
                  QSqlQuery(db).exec("delete from TB_Source") && brake.store(db) &&
                  writeShopRows(db, offers, &uniqids);
    });
    QVERIFY(written);

    const CliRun held = run({"upload", "stock", "--yes"});
    QCOMPARE(held.status, 1);
    QVERIFY2(held.err.contains("同步保护已暂停本次库存上传:\n" + reason), qPrintable(held.err));
    QCOMPARE(apiCalls(), 0);
    // The dry run shows the same reason and what would be sent.
    const CliRun dry = run({"upload", "stock", "--dry-run"});
    QCOMPARE(dry.status, 0);
    QVERIFY(dry.err.contains(reason));
    QCOMPARE(apiCalls(), 0);

    // One write per row, so the calls count the rows let through.
    QCOMPARE(run({"config", "set", "sku-batch-limit", "off"}).status, 0);
    QCOMPARE(run({"config", "set", "sale-safe", "off"}).status, 0);
    const CliRun forced = run({"upload", "stock", "--yes", "--force"});
    QVERIFY2(forced.status == 0, qPrintable(forced.err));
    // Once forced, every row, the held ones included, went out as its own write.
    QCOMPARE(writeCalls(), offers.size());
    QCOMPARE(m_sandbox->skuQuantity(2001), offers.value("2001").quantity);
}

// Deletes both tables before writing; with no offers the tables are left empty.
void TestUploadCommand::rewriteRows(const QMap<QString, UploadOffer> &offers)
{
    bool written = false;
    withDatabase([&](QSqlDatabase db) {
        QMap<QString, qint64> uniqids;
        written = QSqlQuery(db).exec("delete from TB_Object") &&
                  QSqlQuery(db).exec("delete from TB_Source") &&
                  writeShopRows(db, offers, &uniqids);
    });
    QVERIFY(written);
}

// Collects num_iid from each API call with that method. The list is sorted so comparisons ignore
// order, and an item called twice appears twice.
QStringList TestUploadCommand::itemsCalled(const QString &method) const
{
    QStringList items;
    for (const auto &request : m_sandbox->requestLog()) {
        if (request.path == "/router/rest" && request.params.value("method") == method)
            items.append(request.params.value("num_iid"));
    }
    items.sort();
    return items;
}

void TestUploadCommand::listingActsOnTheChosenItemsOnly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("items");
    const QString delisting = "taobao.item.update.delisting";
    const QString listing = "taobao.item.update.listing";
    // Item 1001 (on sale): its supplier SKUs all at 0; 1002 (off sale): in stock at the
    // supplier; 1003 (on sale): in stock.
    QTest::newRow("sold out") << QStringList{"delist", "--sold-out"} << 0 << delisting
                              << QStringList{"1001"};
    QTest::newRow("back in stock")
        << QStringList{"list", "--back-in-stock"} << 0 << listing << QStringList{"1002"};
    QTest::newRow("named") << QStringList{"delist", "--item", "1003"} << 0 << delisting
                           << QStringList{"1003"};
    // The named item and the sold-out one are both delisted, each once.
    QTest::newRow("named and sold out") << QStringList{"delist", "--sold-out", "--item", "1003"}
                                        << 0 << delisting << QStringList{"1001", "1003"};
    // One unknown item fails the whole command with exit 1, and not even the known 1003 is
    // delisted.
    QTest::newRow("an item not in the list: nothing sent")
        << QStringList{"delist", "--item", "1003", "--item", "999"} << 1 << delisting
        << QStringList{};
}

void TestUploadCommand::listingActsOnTheChosenItemsOnly()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, method);
    QFETCH(QStringList, items);
    // All three SKUs of 1001 are written with a source quantity of 0, which is what makes 1001
    // sold out.
    rewriteRows({{"2001", {0, "100"}}, {"2002", {0, "100"}}, {"2003", {0, "100"}}});
    const CliRun result = run(QStringList{"upload"} + arguments + QStringList{"--yes"});
    QVERIFY2(result.status == status, qPrintable(result.err + result.out));
    QCOMPARE(itemsCalled(method), items);
    // The error names the item ID that is not in the list.
    if (status != 0)
        QVERIFY2(result.err.contains("999"), qPrintable(result.err));
    // Each item called now has the sandbox status its call sets: "instock" after delisting,
    // "onsale" after listing.
    for (const QString &item : items)
        QCOMPARE(m_sandbox->itemApproveStatus(item.toLongLong()),
                 method.endsWith("delisting") ? "instock" : "onsale");
}

void TestUploadCommand::massDelistingIsHeldUntilForced()
{
    // With no rows the delisting acts only on the item named; minimumRows = 1 lets the brake apply
    // even to a shop this small.
    rewriteRows({});
    bool stored = false;
    withDatabase([&](QSqlDatabase db) {
        SyncBrakeSettings brake;
        brake.minimumRows = 1;
        stored = brake.store(db);
    });
    QVERIFY(stored);
    // One of the two items on sale is half the shop.
    const CliRun held = run({"upload", "delist", "--item", "1001", "--yes"});
    QCOMPARE(held.status, 1);
    // One item to be delisted out of two on sale is half the shop, enough for the brake.
    QVERIFY2(held.err.contains("同步保护已暂停本次商品下架:\n本次将下架 1 个宝贝,在售的共 2 个"),
             qPrintable(held.err));
    QCOMPARE(apiCalls(), 0);
    const CliRun forced = run({"upload", "delist", "--item", "1001", "--yes", "--force"});
    QVERIFY2(forced.status == 0, qPrintable(forced.err));
    QCOMPARE(itemsCalled("taobao.item.update.delisting"), QStringList{"1001"});
}

void TestUploadCommand::priceFromTheSource()
{
    // Red L's source price is 80 and blue L's is 30, against a shop price of 100 for both.
    rewriteRows({{"2001", {10, "80"}}, {"2002", {5, "30"}}});
    // The custom price list is empty: by default nothing is sent.
    const CliRun fromList = run({"upload", "price", "--dry-run"});
    QCOMPARE(fromList.status, 0);
    // Without --from, the price list is empty: no lines, only the summary.
    QCOMPARE(fromList.out, "sent: 0, succeeded: 0, failed: 0\n");
    const CliRun dry = run({"upload", "price", "--from", "source", "--dry-run"});
    QCOMPARE(dry.status, 0);
    QVERIFY2(dry.out.contains("1001\t2001\t宝贝1001\t红色\tL\t100 -> 80\n"), qPrintable(dry.out));
    QVERIFY(dry.out.contains("1001\t2002\t宝贝1001\t蓝色\tL\t100 -> 30\n"));
    // Two price lines plus the summary.
    QCOMPARE(dry.out.count('\n'), 3);
    // 30 for 100 is below half the price: the price guard holds it.
    QVERIFY2(dry.err.contains("有 1 行的新价格低于现价的 50% 或为0"), qPrintable(dry.err));
    // The price guard holds the real upload too: exit 1 and nothing sent.
    const CliRun held = run({"upload", "price", "--from", "source", "--yes"});
    QCOMPARE(held.status, 1);
    QVERIFY(held.err.contains("同步保护已暂停本次价格上传:"));
    QCOMPARE(apiCalls(), 0);
}

void TestUploadCommand::linesThatMustNotBeSentAreReported_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("notSent"); // item, SKU
    QTest::newRow("own SKU paired with two supplier SKUs that disagree")
        << "pair"
        << "未发送:该SKU关联了多个源SKU,源数量不一致(" << QStringList{"1001\t2001"};
    // When the formula fails, every line is unsendable: six SKUs plus the item without SKUs, whose
    // SKU field is empty.
    QTest::newRow("a quantity formula that cannot be computed")
        << "formula"
        << "未发送:数量公式无法计算("
        << QStringList{"1001\t2001", "1001\t2002", "1001\t2003", "1002\t2101",
                       "1002\t2102", "1002\t2103", "1003\t"};
}

void TestUploadCommand::linesThatMustNotBeSentAreReported()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QFETCH(QStringList, notSent);
    bool written = false;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        written = fault == "pair"
                      // A second supplier SKU with red L's codes but 7 instead of 3.
                      ? q.exec("insert into TB_Source(outer_id,color,sku,outer_id_sku,oldcode,num,"
                               "price,approve_status) values('O1001 ','红色','L','X','',7,100,"
                               "'onsale')")
                      // A multiplier typed with a comma: "1,5".
                      : q.exec("delete from _Parameter where NM=30") &&
                            q.exec("insert into _Parameter(NM,ParaValue,ParaDesc) values(30,"
                                   "'1;1,5;0;1;0','')");
    });
    QVERIFY(written);

    const CliRun dry = run({"upload", "stock", "--dry-run"});
    QCOMPARE(dry.status, 0);
    for (const QString &line : notSent)
        QVERIFY2(dry.out.contains(line + "\t宝贝" + line.left(4)), qPrintable(dry.out));
    // The reason is printed once per line that is not sent.
    QCOMPARE(dry.out.count(reason), notSent.size());
    QCOMPARE(apiCalls(), 0);

    const CliRun result = run({"upload", "stock", "--yes"});
    // Any skipped line makes the run exit 1, even though the other lines went out.
    QCOMPARE(result.status, 1);
    QVERIFY2(result.out.contains(QStringLiteral("skipped: %1").arg(notSent.size())),
             qPrintable(result.out));
    QCOMPARE(result.out.count(reason), notSent.size());
    // Nothing reached the shop for those lines; the others went.
    QCOMPARE(m_sandbox->skuQuantity(2001), 10);
    // In the "pair" row white L still gets its 8; in the "formula" row nothing is sent, so it
    // stays at its seeded 0.
    QCOMPARE(m_sandbox->skuQuantity(2003), fault == "pair" ? 8 : 0);
    int journalled = 0;
    withDatabase([&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (q.exec("select count(*) from TB_SyncJournal where Error like '未发送:%'") && q.next())
            journalled = q.value(0).toInt();
    });
    // Each line that was not sent is journalled with an Error starting "未发送:".
    QCOMPARE(journalled, notSent.size());
}

QTEST_GUILESS_MAIN(TestUploadCommand)
#include "TestUploadCommand.moc"
