// The price upload and listing/delisting against the sandbox: the calls made per row or item,
// what the shop, the list, TB_Object and the journal hold afterwards, and the option that
// passes failed rows over.
#include "UploadFixture.h"

#include "sync/ListingJob.h"
#include "sync/PriceUploadJob.h"
#include "sync/SyncJournal.h"

namespace {

// The marketplace method names that f.calls filters the sandbox's request log by; each test counts
// and inspects the requests sent under them.
const QString kSkuUpdate = QStringLiteral("taobao.item.sku.update");
const QString kPriceUpdate = QStringLiteral("taobao.item.price.update");
const QString kListing = QStringLiteral("taobao.item.update.listing");
const QString kDelisting = QStringLiteral("taobao.item.update.delisting");

// Every row listed, the given ones checked; the source offers these prices and the target's
// quantities (so that a rebuild checks no row).
bool buildAll(UploadFixture &f, const QMap<QString, QString> &prices, const QStringList &checked)
{
    // Keys missing from prices keep the SKU's own price, so buildAll(f, {{"2001","105"}}, ...)
    // offers 105 for 2001 only and the shop's current price for every other row.
    QMap<QString, UploadFixture::Offer> offers;
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const QString key = UploadShop::keyOf(sku);
        offers.insert(key, {sku.quantity, prices.value(key, sku.price)});
    }
    // A failed build returns false so the caller's QVERIFY reports it; Full stock mode with the
    // All display puts every row in the list.
    if (!f.build(offers, StockMode::Full, ComparisonDisplay::All))
        return false;
    // Rows are checked only after a successful build, once the model holds them.
    f.checkOnly(checked);
    return true;
}

// Gives the num_iid of the first checked row in model order, which is the item a job sends first,
// or an empty string when no row is checked.
QString firstCheckedItem(const UploadFixture &f)
{
    for (int row = 0; row < f.model.rowCount(); ++row) {
        if (f.model.isChecked(row))
            return f.model.numIid(row);
    }
    return {};
}

// Replaces the fixture's session key with a new sandbox session holding both the item and the
// price permission; tests that skip this run with the fixture's own session, which has no price
// permission.
void givePricePermission(UploadFixture &f)
{
    f.settings.SessionKey = f.sandbox().createSession(UploadShop::kNick, {"item", "price"});
}

} // namespace

// Each test builds its own UploadFixture against the sandbox, checks rows, runs one job through
// f.run and then compares the sandbox's requests and state, the model, TB_Object and the journal.
class TestPriceAndListing : public QObject
{
    Q_OBJECT

private slots:
    void priceCallPerRow_data();
    void priceCallPerRow();
    void priceWithoutPermissionChangesNothing();
    void priceErrorWithSkippingOn_data();
    void priceErrorWithSkippingOn();
    void listingOneRequestPerItem();
    void delistingOneRequestPerItem();
    void listingErrors_data();
    void listingErrors();
    void listingSendsTheQuantityReadForTheAccount();
    void listingOfAnItemGoneFromTheShopIsHeld();
    void listingWhoseOutcomeIsUnknownKeepsItsMark();
};

// Each row names one key and its new price, optional SQL run before the upload, the method
// expected, the item_price expected in the request and the item price the shop should hold
// afterwards.
void TestPriceAndListing::priceCallPerRow_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("newPrice");
    QTest::addColumn<QString>("setup"); // SQL run on TB_Object before the upload
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("itemPrice"); // sent; empty: not sent
    QTest::addColumn<QString>("shopItemPrice");

    // Item 1003 has no SKUs, so the item price is sent through the price method; the shop then
    // reports 12 as "12.00".
    QTest::newRow("item without SKUs: the item price") << "1003"
                                                       << "12"
                                                       << "" << kPriceUpdate << ""
                                                       << "12.00";
    // Item 1002's rows hold 2, 0 and 5; zeroing 2103 leaves 2101 as the only SKU in stock, so no
    // item_price is sent and the shop's item price stays 50.00.
    QTest::newRow("SKU of an item with one SKU in stock: no main price")
        << "2101"
        << "52"
        << "update TB_Object set num=0 where sku_id='2103'" << kSkuUpdate << ""
        << "50.00";
    // SKU 2002 is still in stock at the current 100, so item_price carries 100 and the shop's item
    // price does not move.
    QTest::newRow("another SKU in stock at the current price: the current price")
        << "2001"
        << "105"
        << "" << kSkuUpdate << "100"
        << "100.00";
    // With 2002's stored price lowered to 90, no in-stock SKU keeps the current price, so
    // item_price follows the new 105.
    QTest::newRow("no other SKU in stock at the current price: the new price")
        << "2001"
        << "105"
        << "update TB_Object set price=90 where sku_id='2002'" << kSkuUpdate << "105"
        << "105.00";
}

void TestPriceAndListing::priceCallPerRow()
{
    QFETCH(QString, key);
    QFETCH(QString, newPrice);
    QFETCH(QString, setup);
    QFETCH(QString, method);
    QFETCH(QString, itemPrice);
    QFETCH(QString, shopItemPrice);
    UploadFixture f;
    QVERIFY(f.ok());
    givePricePermission(f);
    QVERIFY(buildAll(f, {{key, newPrice}}, {key}));
    if (!setup.isEmpty())
        QVERIFY(f.scalar(setup) == "<none>"); // a statement without rows
    // Read before the run so that it can be compared with the journal entry's old value.
    const QString oldPrice = f.model.targetPrice(f.rowOf(key));

    // The second argument is the passing-over option, off here.
    f.run(std::make_unique<PriceUploadJob>(f.context(), false));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    // Exactly one price request in all, whichever of the two methods the row needs.
    QCOMPARE(f.calls(kSkuUpdate).size() + f.calls(kPriceUpdate).size(), 1);
    const auto calls = f.calls(method);
    QCOMPARE(calls.size(), 1);
    const auto &call = calls[0];
    const qint64 numIid =
        f.scalar("select num_iid from TB_Object where Uniqid=?", {f.uniqid(key)}).toLongLong();
    QCOMPARE(call.value("num_iid"), QString::number(numIid));
    QCOMPARE(call.value("price"), newPrice);
    // An empty expected itemPrice means the parameter must be absent, not merely empty.
    QCOMPARE(call.contains("item_price"), !itemPrice.isEmpty());
    QCOMPARE(call.value("item_price"), itemPrice);
    // Only SKU updates carry the properties parameter.
    QCOMPARE(call.contains("properties"), method == kSkuUpdate);
    if (method == kSkuUpdate)
        QCOMPARE(f.sandbox().skuPrice(key.toLongLong()), newPrice + ".00");
    QCOMPARE(f.sandbox().itemPrice(numIid), shopItemPrice);

    // After the run the row shows the new price, is unchecked and TB_Object holds the new price.
    const int row = f.rowOf(key);
    QCOMPARE(f.model.targetPrice(row), newPrice);
    QVERIFY(!f.model.isChecked(row));
    QCOMPARE(f.scalar("select price from TB_Object where Uniqid=?", {f.uniqid(key)}), newPrice);
    const QList<SyncJournalEntry> entries = f.journal();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].field, SyncJournalEntry::Field::Price);
    QCOMPARE(entries[0].oldValue, oldPrice);
    QCOMPARE(entries[0].newValue, newPrice);
    // The only prompt was the upload's confirmation question.
    QCOMPARE(f.prompter.texts(), QStringList{PriceUploadJob::questionText()});
}

void TestPriceAndListing::priceWithoutPermissionChangesNothing()
{
    UploadFixture f; // a session without the price permission
    QVERIFY(f.ok());
    QVERIFY(buildAll(f, {{"2001", "105"}, {"1003", "12"}}, {"2001", "1003"}));
    QStringList captions;
    QObject::connect(&f.panels.target(), &ProgressState::captionChanged,
                     [&captions](const QString &caption) { captions << caption; });

    f.run(std::make_unique<PriceUploadJob>(f.context(), false));

    // The short authorisation is missing for every row alike: said once, and the run stops.
    QCOMPARE(f.summary->outcome, JobOutcome::Failed);
    // Captions are collected but not checked in this test.
    Q_UNUSED(captions);
    // The first prompt is the confirmation question; the second is the error.
    QCOMPARE(f.prompter.shown.size(), 2);
    QCOMPARE(f.prompter.shown[1].icon, Prompter::Icon::Error);
    QVERIFY2(f.prompter.shown[1].text.startsWith(
                 "商品更新价格失败,更改价格需要淘宝进行短授权，请重新获取短授权.\r\n错误原因: "),
             qPrintable(f.prompter.shown[1].text));
    QVERIFY(f.prompter.shown[1].text.contains("Insufficient session permissions"));
    // A single request for the two checked rows: the run stops after the first refusal.
    QCOMPARE(f.calls("taobao.item.sku.update").size() + f.calls("taobao.item.price.update").size(),
             1);
    // Neither the shop nor TB_Object changed; group_concat shows the stored 9.9 without trailing
    // zeros.
    QCOMPARE(f.sandbox().skuPrice(2001), "100.00");
    QCOMPARE(f.sandbox().itemPrice(1003), "9.90");
    QCOMPARE(f.scalar("select group_concat(price) from TB_Object where Uniqid in (?,?)",
                      {f.uniqid("2001"), f.uniqid("1003")}),
             "100,9.9");
    // Any journal entry left by the run is marked as not accepted.
    for (const SyncJournalEntry &entry : f.journal())
        QVERIFY(!entry.accepted());
}

// The same injected error reply, once as a business error and once as a call limit, with passing
// over switched on.
void TestPriceAndListing::priceErrorWithSkippingOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("a business error: the row is passed over") << "business" << true;
    QTest::newRow("a call limit: the run stops") << "limited" << false;
}

void TestPriceAndListing::priceErrorWithSkippingOn()
{
    QFETCH(QString, kind);
    QFETCH(bool, goesOn);
    UploadFixture f;
    QVERIFY(f.ok());
    givePricePermission(f);
    QVERIFY(buildAll(f, {{"2001", "105"}, {"1003", "12"}}, {"2001", "1003"}));
    SandboxFaultPlan fault;
    fault.fault = SandboxFault::ErrorReply;
    fault.argument = kind;
    f.sandbox().injectFault(fault);
    // The fault hits whichever row is sent first; since item 1003 has no SKUs its key equals its
    // num_iid, otherwise the first row is 2001.
    const QString firstKey = firstCheckedItem(f) == "1003" ? "1003" : "2001";

    f.run(std::make_unique<PriceUploadJob>(f.context(), true));

    const int first = f.rowOf(firstKey);
    const QString firstPrice = f.model.targetPrice(first);
    QCOMPARE(f.summary->outcome, goesOn ? JobOutcome::Completed : JobOutcome::Failed);
    // A business error is passed over, so both rows are sent and one succeeds; a call limit stops
    // after the first request.
    QCOMPARE(f.calls(kSkuUpdate).size() + f.calls(kPriceUpdate).size(), goesOn ? 2 : 1);
    QCOMPARE(f.summary->succeeded, goesOn ? 1 : 0);
    // The refused row keeps its old price: 9.9 for item 1003, 100 for SKU 2001.
    QCOMPARE(firstPrice, f.model.numIid(first) == "1003" ? "9.9" : "100");
    if (!goesOn) {
        // When the run stops, the refused row stays checked for a later retry and the error is
        // shown.
        QVERIFY(f.model.isChecked(first));
        QVERIFY(f.prompter.shown.last().text.startsWith("商品更新价格失败.\r\n错误原因: "));
    }
}

void TestPriceAndListing::listingOneRequestPerItem()
{
    UploadFixture f;
    QVERIFY(f.ok());
    // All three rows of item 1002 and the single row of item 1003 are checked.
    QVERIFY(buildAll(f, {}, {"2101", "2102", "2103", "1003"}));
    QStringList captions;
    QObject::connect(&f.panels.target(), &ProgressState::captionChanged,
                     [&captions](const QString &caption) { captions << caption; });

    f.run(std::make_unique<ListingJob>(f.context(), ListingJob::Action::List, false));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    const auto calls = f.calls(kListing);
    // Four checked rows give two requests, because rows are grouped by their item.
    QCOMPARE(calls.size(), 2);
    QMap<QString, QString> numByItem;
    for (const auto &call : calls)
        numByItem.insert(call.value("num_iid"), call.value("num"));
    // The item's total over its rows: 2 + 0 + 5.
    QCOMPARE(numByItem, (QMap<QString, QString>{{"1002", "7"}, {"1003", "4"}}));
    QCOMPARE(f.sandbox().itemApproveStatus(1002), "onsale");
    // The first caption reports 0% progress and the last one the finished text.
    QCOMPARE(captions.first(), "店铺:测试小店\r\n正在执行商品上架...(0%)");
    QCOMPARE(captions.last(), "完成执行商品上架.");
    QCOMPARE(f.scalar("select group_concat(distinct approve_status) from TB_Object where "
                      "num_iid='1002'"),
             "onsale");
    // Rebuilt after the run: every row of the item shows it on sale.
    for (const QString key : {"2101", "2102", "2103"})
        QCOMPARE(f.model.targetStatus(f.rowOf(key)), "销售中");
    const QList<SyncJournalEntry> entries = f.journal();
    // One journal entry per item, not per row.
    QCOMPARE(entries.size(), 2);
    for (const SyncJournalEntry &entry : entries)
        QCOMPARE(entry.field, SyncJournalEntry::Field::Listing);
}

void TestPriceAndListing::delistingOneRequestPerItem()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(buildAll(f, {}, {"2001", "2002", "2003"}));
    int statusChanges = 0;
    // Counts dataChanged signals whose top-left cell is in the Status column.
    QObject::connect(&f.model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &topLeft) {
        if (topLeft.column() == ComparisonModel::Status)
            ++statusChanges;
    });

    f.run(std::make_unique<ListingJob>(f.context(), ListingJob::Action::Delist, false));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    // Item 1001's three rows yield one request, and a delisting carries no quantity.
    QCOMPARE(f.calls(kDelisting).size(), 1);
    QCOMPARE(f.calls(kDelisting)[0].value("num_iid"), "1001");
    QVERIFY(!f.calls(kDelisting)[0].contains("num"));
    QCOMPARE(f.sandbox().itemApproveStatus(1001), "instock");
    // Each row was marked during the run (two of them without a request).
    QCOMPARE(statusChanges, 3);
    for (const QString key : {"2001", "2002", "2003"})
        QCOMPARE(f.model.targetStatus(f.rowOf(key)), "已下架");
}

void TestPriceAndListing::listingErrors_data()
{
    QTest::addColumn<bool>("skipErrors");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("goesOn");
    // Only a business error with passing over on lets the run reach item 1003.
    QTest::newRow("passing over on, a business error: the item is passed over")
        << true << "business" << true;
    QTest::newRow("passing over on, a call limit: stops") << true << "limited" << false;
    QTest::newRow("passing over off, a business error: stops") << false << "business" << false;
}

void TestPriceAndListing::listingErrors()
{
    QFETCH(bool, skipErrors);
    QFETCH(QString, kind);
    QFETCH(bool, goesOn);
    UploadFixture f;
    QVERIFY(f.ok());
    // Item 1002 (off sale) with all three of its rows, then item 1003.
    QVERIFY(buildAll(f, {}, {"2101", "2102", "2103", "1003"}));
    SandboxFaultPlan fault;
    fault.fault = SandboxFault::ErrorReply;
    fault.argument = kind;
    fault.method = kListing;
    f.sandbox().injectFault(fault);
    // Item 1002 comes first, so the injected fault lands on its request.
    QCOMPARE(firstCheckedItem(f), "1002");

    f.run(std::make_unique<ListingJob>(f.context(), ListingJob::Action::List, skipErrors));

    const auto calls = f.calls(kListing);
    QCOMPARE(calls.size(), goesOn ? 2 : 1);
    QCOMPARE(calls[0].value("num_iid"), "1002");
    QCOMPARE(f.summary->outcome, goesOn ? JobOutcome::Completed : JobOutcome::Failed);
    // The refused item keeps its state on every row, in the list and in TB_Object; only the
    // item the marketplace accepted changes.
    for (const QString key : {"2101", "2102", "2103"})
        QCOMPARE(f.model.targetStatus(f.rowOf(key)), "已下架");
    QCOMPARE(f.scalar("select group_concat(distinct approve_status) from TB_Object where "
                      "num_iid='1002'"),
             "instock");
    QCOMPARE(f.sandbox().itemApproveStatus(1002), "instock");
    // The refused item's row stays checked only when the run stopped.
    QCOMPARE(f.model.isChecked(f.rowOf("2101")), !goesOn);
    if (goesOn)
        QCOMPARE(f.sandbox().itemApproveStatus(1003), "onsale");
    if (!goesOn) {
        QCOMPARE(f.prompter.shown.last().icon, Prompter::Icon::Error);
        QVERIFY(f.prompter.shown.last().text.startsWith("商品上架失败.\r\n错误原因: "));
    }
}

void TestPriceAndListing::listingSendsTheQuantityReadForTheAccount()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(buildAll(f, {}, {"2101", "1003"}));
    // The same shop downloaded under a second account name, and a download older than the
    // shop: item 1003 was downloaded with 6 and holds 4 now; a buyer takes 2 of SKU 2103
    // (item 1002: 7 -> 5) after the download.
    QCOMPARE(f.scalar("update TB_Object set num=6 where num_iid='1003'"), "<none>");
    // Copies every row under a second account name with status instock, so any write-back to the
    // wrong account would show.
    QCOMPARE(f.scalar("insert into TB_Object(bCheck,title,outer_id,color,sku,outer_id_sku,UserID,"
                      "approve_status,num,price,num_iid,sku_id,sku_properties,oldcode,is_fenxiao,"
                      "Item_Price) select bCheck,title,outer_id,color,sku,outer_id_sku,'别名店',"
                      "'instock',num,price,num_iid,sku_id,sku_properties,oldcode,is_fenxiao,"
                      "Item_Price from TB_Object"),
             "<none>");
    // SKU 2103 drops from 5 to 3, which leaves item 1002 at 2 + 0 + 3.
    QVERIFY(f.sandbox().sellSku(2103, 2));
    QCOMPARE(f.sandbox().itemQuantity(1003), 4);

    f.run(std::make_unique<ListingJob>(f.context(), ListingJob::Action::List, false));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    // One read of both items before the first listing, in the session's shop.
    const auto reads = f.calls("taobao.items.seller.list.get");
    QCOMPARE(reads.size(), 1);
    // Both items are read in one request, their num_iids comma-joined.
    QCOMPARE(reads[0].value("num_iids"), "1002,1003");
    QString firstApiCall;
    // The first gateway request in the log must be that read, so it happened before any listing.
    for (const auto &request : f.sandbox().requestLog()) {
        if (request.path == "/router/rest") {
            firstApiCall = request.params.value("method");
            break;
        }
    }
    QCOMPARE(firstApiCall, "taobao.items.seller.list.get");
    QMap<QString, QString> numByItem;
    for (const auto &call : f.calls(kListing))
        numByItem.insert(call.value("num_iid"), call.value("num"));
    // The listing sends the quantities just read from the shop, not the stored 7 and 6.
    QCOMPARE(numByItem, (QMap<QString, QString>{{"1002", "5"}, {"1003", "4"}}));
    QCOMPARE(f.sandbox().itemQuantity(1003), 4);

    // Written back for the run's account only; the quantity of the item without SKUs too.
    const QString statusOf = "select group_concat(distinct approve_status) from TB_Object "
                             "where num_iid=? and UserID=?";
    QCOMPARE(f.scalar(statusOf, {"1002", UploadShop::kNick}), "onsale");
    // The alias account's rows keep their old status and quantity.
    QCOMPARE(f.scalar(statusOf, {"1002", "别名店"}), "instock");
    QCOMPARE(f.scalar(statusOf, {"1003", "别名店"}), "instock");
    QCOMPARE(f.scalar("select num from TB_Object where num_iid='1003' and UserID=?",
                      {UploadShop::kNick}),
             "4");
    QCOMPARE(f.scalar("select num from TB_Object where num_iid='1003' and UserID='别名店'"), "6");
    // A run that finished leaves no in-flight write behind.
    QCOMPARE(f.scalar("select count(*) from TB_InFlightWrite"), "0");

    QMap<QString, QString> journalled;
    for (const SyncJournalEntry &entry : f.journal()) {
        QVERIFY(entry.accepted());
        QCOMPARE(entry.account, UploadShop::kNick);
        journalled.insert(entry.numIid, entry.newValue);
    }
    // Each journal entry records the quantity actually sent, through listedText.
    QCOMPARE(journalled, (QMap<QString, QString>{{"1002", ListingJob::listedText("5")},
                                                 {"1003", ListingJob::listedText("4")}}));
}

void TestPriceAndListing::listingOfAnItemGoneFromTheShopIsHeld()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(buildAll(f, {}, {}));
    // Downloaded once, since removed from the shop.
    QCOMPARE(f.scalar("update TB_Object set num_iid='1009' where num_iid='1003'"), "<none>");
    // Rebuilt so that the model reflects the changed num_iid before rows are checked.
    f.rows->rebuild();
    f.checkOnly({"1003", "2101"});

    f.run(std::make_unique<ListingJob>(f.context(), ListingJob::Action::List, false));

    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    // The gone item is held rather than failed, so the run still completes and only item 1002 is
    // sent.
    QCOMPARE(f.summary->held, 1);
    const auto calls = f.calls(kListing);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].value("num_iid"), "1002");
    QVERIFY(!f.model.isChecked(f.rowOf("1003")));
    QCOMPARE(f.scalar("select count(*) from TB_InFlightWrite"), "0");
    bool heldLine = false;
    for (const SyncJournalEntry &entry : f.journal()) {
        if (entry.numIid == "1009") {
            // The held line is journalled under its stored num_iid with the not-sent reason.
            QCOMPARE(entry.error, CheckedRowsJob::notSentText("不在店铺中"));
            heldLine = true;
        }
    }
    QVERIFY(heldLine);
}

void TestPriceAndListing::listingWhoseOutcomeIsUnknownKeepsItsMark()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(buildAll(f, {}, {"1003"}));
    // Executed, then a service error: the shop may or may not have taken it.
    SandboxFaultPlan fault;
    // The request is executed before the service error comes back, so the outcome is unknown to
    // the job.
    fault.fault = SandboxFault::ExecuteError;
    fault.argument = "isp";
    fault.method = kListing;
    f.sandbox().injectFault(fault);

    f.run(std::make_unique<ListingJob>(f.context(), ListingJob::Action::List, false));

    QCOMPARE(f.summary->outcome, JobOutcome::Failed);
    QCOMPARE(f.calls(kListing).size(), 1);
    // A stock write of the quantity read that changes nothing: a later change in the shop
    // reads back as unknown, not as a sale to overwrite.
    QCOMPARE(f.scalar("select num_iid || ':' || sku_id || ':' || OldNum || ':' || Increment "
                      "from TB_InFlightWrite"),
             "1003::4:0");
}

// Runs every private slot without a GUI application object.
QTEST_GUILESS_MAIN(TestPriceAndListing)
#include "TestPriceAndListing.moc"
