// The stock upload when the marketplace does not simply say yes: a sale between the read and
// the write, replies that do not vouch for what was sent, SKUs gone from the shop, marks of
// earlier runs, bans, refused items and dead sessions. Each case runs against the sandbox with
// its fault injector; what counts is the shop, the journal and the calls sent.
#include "UploadFixture.h"

#include "api/ErrorReply.h"
#include "api/RequestBuilder.h"
#include "sync/InFlightWrites.h"
#include "sync/StockUploadJob.h"
#include "sync/SyncJournal.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kSingle = QStringLiteral("taobao.item.quantity.update");
const QString kBatch = QStringLiteral("taobao.skus.quantity.update");
const QString kSkuRead = QStringLiteral("taobao.item.skus.get");
const QString kItemRead = QStringLiteral("taobao.items.seller.list.get");

// Item 1001: 2001 10 -> 3 and 2003 0 -> 8 (one batch); item 1003 4 -> 6.
const QMap<QString, UploadOffer> kOffers{
    {"2001", {3, "100"}}, {"2003", {8, "100"}}, {"1003", {6, "9.9"}}};

SandboxFaultPlan fault(const QString &text)
{
    QString error;
    const std::optional<SandboxFaultPlan> plan = SandboxFaultPlan::parse(text, &error);
    if (!plan)
        qWarning("%s", qPrintable(error));
    return plan.value_or(SandboxFaultPlan{});
}

std::unique_ptr<StockUploadJob> job(UploadFixture &f, StockWriteOptions options = {})
{
    return std::make_unique<StockUploadJob>(f.context(), StockMode::Full, options);
}

QStringList errorsShown(const FakePrompter &prompter)
{
    QStringList errors;
    for (const FakePrompter::Shown &shown : prompter.shown) {
        if (shown.icon == Prompter::Icon::Error)
            errors.append(shown.text);
    }
    return errors;
}

// Journal by key (sku_id, or num_iid for an item without SKUs): "old->new" for an accepted
// line, else its error text; the newest line of a key wins.
QMap<QString, QString> journalByKey(const UploadFixture &f)
{
    QMap<QString, QString> journal;
    const QList<SyncJournalEntry> entries = f.journal();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const QString key = it->skuId.isEmpty() ? it->numIid : it->skuId;
        journal.insert(key, it->accepted() ? it->oldValue + "->" + it->newValue : it->error);
    }
    return journal;
}

} // namespace

class TestUploadPushback : public QObject
{
    Q_OBJECT

private slots:
    void writeReplyShapes_data();
    void writeReplyShapes();
    void changeBelowZeroIsReadAgainOnceThenHeld_data();
    void changeBelowZeroIsReadAgainOnceThenHeld();
    void skuGoneFromTheShopIsHeld();
    void markResolvedAsTakenStillSendsTheNewChange();
    void marksThatCannotBeKeptStopTheRunBeforeAnyWrite_data();
    void marksThatCannotBeKeptStopTheRunBeforeAnyWrite();
    void banLengths_data();
    void banLengths();
    void itemRefusalsAgainstAccountRefusals_data();
    void itemRefusalsAgainstAccountRefusals();
    void rowHeldMidRunIsNotSent();
    void listBuiltBeforeAnotherProcessWroteIsBuiltAgain();
    void refusedTimestampNamesBothClocks();
    void errorTexts();
};

void TestUploadPushback::writeReplyShapes_data()
{
    QTest::addColumn<QString>("faultText"); // as `stocksync sandbox --fault` takes it
    QTest::addColumn<int>("skuReads");      // reads of the SKUs: before the writes, read-backs
    QTest::addColumn<int>("batchWrites");
    QTest::addColumn<int>("shop2001");
    QTest::addColumn<int>("shop2003");
    QTest::addColumn<QString>("journal2003");
    QTest::newRow("the reply names every SKU as intended") << "" << 1 << 1 << 3 << 8 << "0->8";
    // The reply names 2001 only: 2003 is read back and found written.
    QTest::newRow("a batch reply naming only some SKUs")
        << kBatch + ":partial-reply" << 2 << 1 << 3 << 8 << "0->8";
    QTest::newRow("an unreadable quantity in the reply")
        << kBatch + ":bad-quantity" << 2 << 1 << 3 << 8 << "0->8";
    // A buyer takes two units of 2001 before the write is executed: the change (-7) keeps the
    // sale; the reply's 1 is not the 3 intended, the read-back shows 1: taken.
    QTest::newRow("a sale between the read and the write")
        << kBatch + ":sale=2001,2" << 2 << 1 << 1 << 8 << "0->8";
}

void TestUploadPushback::writeReplyShapes()
{
    QFETCH(QString, faultText);
    QFETCH(int, skuReads);
    QFETCH(int, batchWrites);
    QFETCH(int, shop2001);
    QFETCH(int, shop2003);
    QFETCH(QString, journal2003);
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build(kOffers));
    if (!faultText.isEmpty())
        f.sandbox().injectFault(fault(faultText));

    f.run(job(f));

    QVERIFY(f.summary);
    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    QCOMPARE(f.summary->unknown, QStringList());
    QCOMPARE(f.calls(kSkuRead).size(), skuReads);
    QCOMPARE(f.calls(kBatch).size(), batchWrites);
    // Every write is a change from the read, never an absolute quantity.
    for (const auto &call : f.calls(kBatch) + f.calls(kSingle))
        QCOMPARE(call.value("type"), "2");
    QCOMPARE(f.sandbox().skuQuantity(2001), shop2001);
    QCOMPARE(f.sandbox().skuQuantity(2003), shop2003);
    QCOMPARE(f.sandbox().itemQuantity(1003), 6);
    const QMap<QString, QString> journal = journalByKey(f);
    QCOMPARE(journal.value("2003"), journal2003);
    QCOMPARE(journal.value("2001"), "10->" + QString::number(shop2001));
    QCOMPARE(f.scalar("select count(*) from TB_InFlightWrite"), "0");
}

void TestUploadPushback::changeBelowZeroIsReadAgainOnceThenHeld_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("shop2001");
    QTest::addColumn<bool>("held");
    // 2001: 10 -> 3 is a change of -7. A buyer takes 8 first: 2 - 7 is refused; read again
    // (2 now), sale-safe: nothing left to sell, 2 - 2 -> 0.
    QTest::newRow("read again, recomputed")
        << QStringList{kSingle + ":sale=2001,8"} << 2 << 0 << false;
    // Another buyer before the second write too: refused again, held.
    QTest::newRow("refused again: held")
        << QStringList{kSingle + ":sale=2001,8", kSingle + ":sale=2001,1"} << 2 << 1 << true;
}

void TestUploadPushback::changeBelowZeroIsReadAgainOnceThenHeld()
{
    QFETCH(QStringList, faults);
    QFETCH(int, writes);
    QFETCH(int, shop2001);
    QFETCH(bool, held);
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build({{"2001", {3, "100"}}}));
    for (const QString &text : faults)
        f.sandbox().injectFault(fault(text));

    f.run(job(f, {0, true}));

    QVERIFY(f.summary);
    QCOMPARE(f.calls(kSingle).size(), writes);
    QCOMPARE(f.calls(kSkuRead).size(), 2);
    QCOMPARE(f.sandbox().skuQuantity(2001), shop2001);
    QCOMPARE(f.summary->held, held ? 1 : 0);
    QCOMPARE(f.summary->unknown, QStringList());
    const QString journal = journalByKey(f).value("2001");
    if (held)
        QVERIFY2(journal.startsWith(CheckedRowsJob::notSentText("")), qPrintable(journal));
    else
        QCOMPARE(journal, "2->0");
    QCOMPARE(f.scalar("select count(*) from TB_InFlightWrite"), "0");
}

void TestUploadPushback::skuGoneFromTheShopIsHeld()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build(kOffers));
    // The downloaded row of 2003 names a SKU the item no longer has.
    QSqlQuery gone(f.db());
    QVERIFY(gone.exec(QStringLiteral("update TB_Object set sku_id='2999' where sku_id='2003'")));
    ComparisonCriteria criteria = f.model.criteria();
    QVERIFY(f.model.refresh(f.db(), criteria).ok());

    f.run(job(f));

    QVERIFY(f.summary);
    // Nothing is sent for it: neither from the stale comparison value nor at all.
    for (const auto &call : f.calls(kBatch) + f.calls(kSingle)) {
        QVERIFY(!call.value("skuid_quantities").contains("2999"));
        QVERIFY(call.value("sku_id") != "2999");
    }
    QCOMPARE(f.summary->held, 1);
    QCOMPARE(journalByKey(f).value("2999"),
             CheckedRowsJob::notSentText(StockUploadJob::goneText()));
    QCOMPARE(f.sandbox().skuQuantity(2001), 3);
    QCOMPARE(f.sandbox().itemQuantity(1003), 6);
}

void TestUploadPushback::markResolvedAsTakenStillSendsTheNewChange()
{
    UploadFixture f;
    QVERIFY(f.ok());
    // A run wrote 2001 from 10 to 3 and lost the answer; the shop took it. A new download
    // shows 3, and the supplier now has 5.
    QVERIFY(f.build({{"2001", {5, "100"}}}));
    f.sandbox().sellSku(2001, 7);
    QSqlQuery setUp(f.db());
    QVERIFY(setUp.exec(QStringLiteral("update TB_Object set num=3 where sku_id='2001'")));
    setUp.prepare("insert into TB_InFlightWrite (ObjectId, num_iid, sku_id, OldNum, Increment, "
                  "RunId) values (?, '1001', '2001', 10, -7, 'old')");
    setUp.addBindValue(f.uniqid("2001"));
    QVERIFY2(setUp.exec(), qPrintable(setUp.lastError().text()));
    ComparisonCriteria criteria = f.model.criteria();
    QVERIFY(f.model.refresh(f.db(), criteria).ok());

    f.run(job(f, {0, true}));

    QVERIFY(f.summary);
    QCOMPARE(f.summary->outcome, JobOutcome::Completed);
    QCOMPARE(f.sandbox().skuQuantity(2001), 5);
    QCOMPARE(f.calls(kSingle).size(), 1);
    QCOMPARE(f.calls(kSingle).value(0).value("quantity"), "2");
    QCOMPARE(f.scalar("select count(*) from TB_InFlightWrite"), "0");
}

void TestUploadPushback::marksThatCannotBeKeptStopTheRunBeforeAnyWrite_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<int>("reads");
    QTest::newRow("the marks cannot be read") << "drop table TB_InFlightWrite" << 0;
    QTest::newRow("a mark cannot be written")
        << "create trigger no_marks before insert on TB_InFlightWrite begin "
           "select raise(abort, 'disk full'); end"
        << 1;
}

void TestUploadPushback::marksThatCannotBeKeptStopTheRunBeforeAnyWrite()
{
    QFETCH(QString, breakage);
    QFETCH(int, reads);
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build(kOffers));
    QSqlQuery query(f.db());
    QVERIFY2(query.exec(breakage), qPrintable(query.lastError().text()));

    f.run(job(f));

    QCOMPARE(f.calls(kBatch).size() + f.calls(kSingle).size(), 0);
    QCOMPARE(f.calls(kSkuRead).size() + f.calls(kItemRead).size(), reads);
    QCOMPARE(f.sandbox().skuQuantity(2001), 10);
    QVERIFY(!errorsShown(f.prompter).isEmpty());
    if (f.summary)
        QVERIFY(f.summary->outcome != JobOutcome::Completed);
}

void TestUploadPushback::banLengths_data()
{
    QTest::addColumn<int>("banSeconds");
    QTest::addColumn<int>("waitLimit"); // -1: the window's way
    QTest::addColumn<bool>("retry");
    QTest::addColumn<bool>("completed");
    QTest::newRow("within the wait: waited out") << 2 << 5 << false << true;
    QTest::newRow("longer than the wait: ends at once") << 30 << 5 << false << false;
    QTest::newRow("no wait at all") << 1 << 0 << false << false;
    QTest::newRow("window, retrying on: the ban's own seconds") << 2 << -1 << true << true;
    QTest::newRow("window, retrying off: ends") << 2 << -1 << false << false;
}

void TestUploadPushback::banLengths()
{
    QFETCH(int, banSeconds);
    QFETCH(int, waitLimit);
    QFETCH(bool, retry);
    QFETCH(bool, completed);
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build(kOffers));
    f.settings.RetryEnabled = retry;
    f.engine->setBanWaitLimit(waitLimit);
    // The ban starts at the first write.
    f.sandbox().injectFault(fault(kBatch + ":ban=" + QString::number(banSeconds)));

    f.run(job(f));

    QVERIFY(f.summary);
    QCOMPARE(f.summary->outcome == JobOutcome::Completed, completed);
    // Nothing sent while the ban lasted: the refused write, then the next call after it.
    const auto log = f.sandbox().requestLog();
    QDateTime banStart;
    int duringBan = 0;
    for (const auto &request : log) {
        if (request.params.value("method") == kBatch && !banStart.isValid()) {
            banStart = request.at;
            continue;
        }
        if (banStart.isValid() && request.at < banStart.addMSecs(banSeconds * 1000 - 50))
            ++duringBan;
    }
    QCOMPARE(duringBan, 0);
    if (completed) {
        QCOMPARE(f.sandbox().skuQuantity(2001), 3);
        QCOMPARE(f.sandbox().itemQuantity(1003), 6);
        return;
    }
    QCOMPARE(f.sandbox().skuQuantity(2001), 10);
    QCOMPARE(f.sandbox().itemQuantity(1003), 4);
    if (waitLimit >= 0) {
        QVERIFY(f.summary->limitedUntil.isValid());
        QVERIFY(errorsShown(f.prompter).join("\n").contains("接口调用受限,将于 "));
    }
}

void TestUploadPushback::itemRefusalsAgainstAccountRefusals_data()
{
    QTest::addColumn<QString>("faultText");
    QTest::addColumn<bool>("otherItemWritten");
    QTest::addColumn<int>("singleWrites");
    QTest::newRow("an item locked by a promotion: passed over")
        << "*:refuse-item=1001" << true << 0;
    QTest::newRow("an item deleted (isv.item-not-exist): passed over")
        << kBatch + ":error=item-not-exist" << true << 0;
    QTest::newRow("invalid session (27): every write stops")
        << kBatch + ":error=invalid-session" << false << 0;
    QTest::newRow("authorisation to refresh (53): every write stops")
        << kBatch + ":error=authorisation" << false << 0;
    QTest::newRow("invalid signature (25): every write stops")
        << kBatch + ":error=invalid-signature" << false << 0;
    QTest::newRow("session expires after the read") << "*:session-expiry=1" << false << 0;
}

void TestUploadPushback::itemRefusalsAgainstAccountRefusals()
{
    QFETCH(QString, faultText);
    QFETCH(bool, otherItemWritten);
    QFETCH(int, singleWrites);
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build(kOffers));
    f.sandbox().injectFault(fault(faultText));
    StockWriteOptions options;
    options.skipRefusedItems = true;

    f.run(job(f, options));

    QVERIFY(f.summary);
    QCOMPARE(f.sandbox().skuQuantity(2001), 10);
    QCOMPARE(f.sandbox().skuQuantity(2003), 0);
    QCOMPARE(f.sandbox().itemQuantity(1003), otherItemWritten ? 6 : 4);
    // No SKU-by-SKU resend of a refused batch.
    QCOMPARE(f.calls(kSingle).size(), singleWrites + (otherItemWritten ? 1 : 0));
    if (otherItemWritten) {
        QCOMPARE(f.summary->outcome, JobOutcome::Completed);
        QCOMPARE(f.summary->refused.size(), 1);
        QVERIFY(f.summary->refused.first().startsWith("1001 "));
        // Left checked, journalled as refused.
        QCOMPARE(f.scalar("select bCheck from TB_Object where sku_id='2001'"), "1");
        QVERIFY(!journalByKey(f).value("2001").isEmpty());
        QVERIFY(!journalByKey(f).value("2001").contains("->"));
        return;
    }
    QCOMPARE(f.summary->outcome, JobOutcome::Failed);
    QCOMPARE(errorsShown(f.prompter).size(), 1);
}

void TestUploadPushback::rowHeldMidRunIsNotSent()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build(kOffers));
    // Item 1003's pair has a second source row that disagrees: a conflicting pair, held.
    QSqlQuery add(f.db());
    QVERIFY(add.exec(QStringLiteral("insert into TB_Source(outer_id,color,sku,outer_id_sku,oldcode,"
                                    "num,price,approve_status) values('O1003','','','S1003','',9,"
                                    "'9.9','onsale')")));
    ComparisonCriteria criteria = f.model.criteria();
    QVERIFY(f.model.refresh(f.db(), criteria).ok());
    QVERIFY(!f.model.quantityHold(f.rowOf("1003")).isEmpty());
    // The user ticks it while the first item is under way.
    QObject::connect(f.engine.get(), &PipelineEngine::unitCompleted, &f.model, [&f](int done) {
        if (done == 1)
            f.model.setChecked(f.uniqid("1003"), true);
    });

    f.run(job(f));

    QVERIFY(f.summary);
    QCOMPARE(f.sandbox().itemQuantity(1003), 4);
    QCOMPARE(f.calls(kSingle).size(), 0);
    QCOMPARE(f.sandbox().skuQuantity(2001), 3);
}

void TestUploadPushback::listBuiltBeforeAnotherProcessWroteIsBuiltAgain()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build(kOffers));
    // A plan service in another process wrote 2001 (10 -> 3) after the window built its list:
    // in the shop and in its download.
    f.sandbox().sellSku(2001, 7);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "service");
        other.setDatabaseName(f.db().databaseName());
        QVERIFY(other.open());
        QSqlQuery update(other);
        QVERIFY(update.exec("update TB_Object set num=3 where sku_id='2001'"));
    }
    QSqlDatabase::removeDatabase("service");

    f.run(job(f));

    QVERIFY(f.summary);
    // Its own write is no sale: 2001 is not sent again (sale-safe would have written 0).
    QCOMPARE(f.sandbox().skuQuantity(2001), 3);
    QCOMPARE(f.sandbox().skuQuantity(2003), 8);
    QVERIFY(f.prompter.texts().contains(CheckedRowsJob::staleListText()));
    for (const auto &call : f.calls(kBatch) + f.calls(kSingle))
        QVERIFY(!call.value("skuid_quantities").contains("2001:"));
}

void TestUploadPushback::refusedTimestampNamesBothClocks()
{
    UploadFixture f;
    QVERIFY(f.ok());
    QVERIFY(f.build(kOffers));
    // The computer's clock an hour behind: the marketplace refuses the timestamp (31).
    const QDateTime behind = QDateTime::currentDateTimeUtc().addSecs(-3600);
    f.engine->setClock([behind] { return behind; });

    f.run(job(f));

    const QString shown = errorsShown(f.prompter).join("\n");
    QVERIFY2(shown.contains("Invalid timestamp"), qPrintable(shown));
    QVERIFY2(shown.contains(RequestBuilder::marketTimestamp(behind)), qPrintable(shown));
    QVERIFY(shown.contains("GMT+8"));
    QCOMPARE(f.sandbox().skuQuantity(2001), 10);
}

void TestUploadPushback::errorTexts()
{
    const QString limited = QStringLiteral(
        "<error_response><code>7</code><msg>App Call Limited</msg><sub_code>accesscontrol."
        "limited-by-app-api-access-count</sub_code><sub_msg>This ban will last for 71 more "
        "seconds</sub_msg></error_response>");
    QCOMPARE(ErrorReply::banSeconds(limited), 71);
    QCOMPARE(ErrorReply::banSeconds("<error_response><code>7</code></error_response>"), -1);
    const QDateTime until(QDate(2026, 1, 2), QTime(13, 4, 5));
    QCOMPARE(ErrorReply::limitedMessage(until), "接口调用受限,将于 13:04:05 解除");
    const QString clock = ErrorReply::clockNote(
        "<error_response><code>31</code><msg>Invalid timestamp</msg></error_response>",
        "2026-01-02 13:04:05");
    QVERIFY(clock.contains("2026-01-02 13:04:05"));
    QVERIFY(clock.contains("GMT+8"));
    QVERIFY(ErrorReply::clockNote(limited, "x").isEmpty());
}

QTEST_GUILESS_MAIN(TestUploadPushback)
#include "TestUploadPushback.moc"
