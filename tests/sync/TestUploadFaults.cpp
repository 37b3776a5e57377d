// Every upload job against a sandbox that spoils its second write: a reset, a time-out, a 502
// page, a reply cut inside an element, a call limit, a service error. Whatever the outcome,
// each row is either written in the shop, TB_Object and the journal (once) and unchecked, or
// in none of them and still checked; no other item is written to, and the panel is gone.
#include "UploadFixture.h"

#include "sync/ListingJob.h"
#include "sync/PriceUploadJob.h"
#include "sync/StockUploadJob.h"
#include "sync/SyncJournal.h"

#include <functional>

namespace {

// What a job wrote for a row: its value in the shop and in TB_Object.
struct JobUnderTest
{
    QString method;
    QStringList checked; // keys (UploadShop::keyOf) of the checked rows
    std::function<bool(UploadFixture &)> build;
    std::function<std::unique_ptr<PipelineJob>(UploadFixture &)> job;
    // The shop's value for a row, and TB_Object's column for it.
    std::function<QString(UploadFixture &, const UploadShop::Sku &)> shopValue;
    QString column;
    // The list shows the rows still to send checked after the run (the stock upload's
    // display of differing quantities); the others rebuild it with no row checked.
    bool keepsChecks = false;
    // The value a written row holds.
    std::function<QString(const UploadShop::Sku &)> newValue;
};

const QMap<QString, int> kNewQuantities{{"2001", 3}, {"2003", 8}, {"1003", 6}};
const QMap<QString, QString> kNewPrices{{"2001", "95"}, {"2002", "98"}, {"1003", "9.5"}};

JobUnderTest stockUpload()
{
    JobUnderTest t;
    t.method = QStringLiteral("taobao.item.quantity.update");
    t.checked = kNewQuantities.keys();
    t.build = [](UploadFixture &f) {
        QMap<QString, UploadFixture::Offer> offers;
        for (auto it = kNewQuantities.begin(); it != kNewQuantities.end(); ++it)
            offers.insert(it.key(), {it.value(), "1"});
        return f.build(offers);
    };
    t.job = [](UploadFixture &f) {
        return std::make_unique<StockUploadJob>(f.context(), StockMode::Full);
    };
    t.shopValue = [](UploadFixture &f, const UploadShop::Sku &sku) {
        return QString::number(sku.skuId == 0 ? f.sandbox().itemQuantity(sku.numIid)
                                              : f.sandbox().skuQuantity(sku.skuId));
    };
    t.column = QStringLiteral("num");
    t.keepsChecks = true;
    t.newValue = [](const UploadShop::Sku &sku) {
        return QString::number(kNewQuantities.value(UploadShop::keyOf(sku), sku.quantity));
    };
    return t;
}

JobUnderTest priceUpload()
{
    JobUnderTest t;
    t.method = QStringLiteral("taobao.item.sku.update");
    t.checked = {"2001", "2002"};
    t.build = [](UploadFixture &f) {
        f.settings.SessionKey = f.sandbox().createSession(
            UploadShop::kNick, {QStringLiteral("item"), QStringLiteral("price")});
        QMap<QString, UploadFixture::Offer> offers;
        for (const UploadShop::Sku &sku : UploadShop::kSkus) {
            const QString key = UploadShop::keyOf(sku);
            offers.insert(key, {sku.quantity, kNewPrices.value(key, sku.price)});
        }
        if (!f.build(offers, StockMode::Full, ComparisonDisplay::All))
            return false;
        f.checkOnly({"2001", "2002"});
        return true;
    };
    t.job = [](UploadFixture &f) {
        return std::make_unique<PriceUploadJob>(f.context(), false);
    };
    t.shopValue = [](UploadFixture &f, const UploadShop::Sku &sku) {
        return sku.skuId == 0 ? f.sandbox().itemPrice(sku.numIid) : f.sandbox().skuPrice(sku.skuId);
    };
    t.column = QStringLiteral("price");
    t.newValue = [](const UploadShop::Sku &sku) {
        const QString key = UploadShop::keyOf(sku);
        return (key == "2001" || key == "2002") ? kNewPrices.value(key) : sku.price;
    };
    return t;
}

JobUnderTest listing()
{
    JobUnderTest t;
    t.method = QStringLiteral("taobao.item.update.listing");
    // Item 1002 is off sale; 1003 is on sale and is listed again all the same.
    t.checked = {"1003", "2101", "2102", "2103"};
    t.build = [](UploadFixture &f) {
        QMap<QString, UploadFixture::Offer> offers;
        for (const UploadShop::Sku &sku : UploadShop::kSkus)
            offers.insert(UploadShop::keyOf(sku), {sku.quantity, sku.price});
        if (!f.build(offers, StockMode::Full, ComparisonDisplay::All))
            return false;
        f.checkOnly({"1003", "2101", "2102", "2103"});
        return true;
    };
    t.job = [](UploadFixture &f) {
        return std::make_unique<ListingJob>(f.context(), ListingJob::Action::List, false);
    };
    t.shopValue = [](UploadFixture &f, const UploadShop::Sku &sku) {
        return f.sandbox().itemApproveStatus(sku.numIid);
    };
    t.column = QStringLiteral("approve_status");
    t.newValue = [](const UploadShop::Sku &) {
        return QStringLiteral("onsale");
    };
    return t;
}

} // namespace

class TestUploadFaults : public QObject
{
    Q_OBJECT

private slots:
    void stockUpload_data() { faults(); }
    void stockUpload() { check(::stockUpload()); }
    void priceUpload_data() { faults(); }
    void priceUpload() { check(::priceUpload()); }
    void listing_data() { faults(); }
    void listing() { check(::listing()); }

private:
    void faults();
    void check(const JobUnderTest &t);
};

void TestUploadFaults::faults()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("retry");
    QTest::newRow("connection reset") << int(SandboxFault::ConnectionReset) << "" << true;
    QTest::newRow("time-out") << int(SandboxFault::Delay) << "1500" << true;
    QTest::newRow("502 page") << int(SandboxFault::Http502) << "" << true;
    QTest::newRow("executed, reply cut inside an element")
        << int(SandboxFault::MalformedXml) << "" << true;
    QTest::newRow("executed, connection reset") << int(SandboxFault::ExecuteReset) << "" << true;
    QTest::newRow("call limit, retrying on") << int(SandboxFault::ErrorReply) << "limited" << true;
    QTest::newRow("call limit, retrying off")
        << int(SandboxFault::ErrorReply) << "limited" << false;
    QTest::newRow("isp. service error") << int(SandboxFault::ErrorReply) << "service" << true;
}

void TestUploadFaults::check(const JobUnderTest &t)
{
    QFETCH(int, fault);
    QFETCH(QString, argument);
    QFETCH(bool, retry);
    UploadFixture f;
    QVERIFY(f.ok());
    f.settings.RetryEnabled = retry;
    Timing timing;
    timing.stockUploadStepMs = timing.priceUploadStepMs = timing.listingStepMs = 5;
    timing.retryTickMs = 1;
    timing.transferTimeoutMs = 500;
    f.engine->setTiming(timing);
    QVERIFY(t.build(f));
    QMap<QString, QString> before;
    for (const UploadShop::Sku &sku : UploadShop::kSkus)
        before.insert(UploadShop::keyOf(sku), t.shopValue(f, sku));
    SandboxFaultPlan plan;
    plan.fault = SandboxFault(fault);
    plan.argument = argument;
    plan.method = t.method;
    plan.skip = 1;
    f.sandbox().injectFault(plan);

    f.run(t.job(f));
    QVERIFY(f.summary.has_value());
    QVERIFY(!f.panels.target().isVisible());
    if (SandboxFault(fault) == SandboxFault::Delay)
        QTest::qWait(1600); // the late answer of the time-out has been sent by now

    // The journal's accepted lines, one per written row or item.
    QMultiMap<QString, QString> accepted;
    for (const SyncJournalEntry &entry : f.journal()) {
        if (entry.accepted())
            accepted.insert(entry.skuId.isEmpty() ? entry.numIid : entry.skuId, entry.newValue);
    }
    for (const QString &key : accepted.uniqueKeys())
        QVERIFY2(accepted.count(key) == 1, qPrintable(key + " journalled twice"));

    const bool listingJob = t.column == "approve_status";
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const QString key = UploadShop::keyOf(sku);
        const QString stored =
            f.scalar("select " + t.column + " from TB_Object where Uniqid=?", {f.uniqid(key)});
        const bool isChecked = t.checked.contains(key);
        // A listing is journalled once per item, under one of its rows.
        bool journalled = accepted.contains(key);
        for (const UploadShop::Sku &other : UploadShop::kSkus) {
            if (listingJob && other.numIid == sku.numIid &&
                accepted.contains(UploadShop::keyOf(other)))
                journalled = true;
        }
        if (!isChecked) {
            QCOMPARE(t.shopValue(f, sku), before.value(key));
            QVERIFY2(!journalled, qPrintable(key));
            continue;
        }
        // Numbers compare as numbers: "100" is stored as 100.
        const auto same = [listingJob](const QString &a, const QString &b) {
            return listingJob ? a == b : a.toDouble() == b.toDouble();
        };
        if (journalled) {
            // Written everywhere, and no longer waiting to be sent.
            QVERIFY2(same(t.shopValue(f, sku), t.newValue(sku)), qPrintable(key));
            QVERIFY2(same(stored, t.newValue(sku)), qPrintable(key + ": " + stored));
        } else {
            // Not known to be written: TB_Object keeps the old value (and the row stays checked
            // for the next start); the shop holds the old value, or the new one when a write
            // took effect without its answer.
            if (t.keepsChecks)
                QVERIFY2(f.model.isChecked(f.rowOf(key)), qPrintable(key));
            QVERIFY2(same(stored, before.value(key)), qPrintable(key + ": " + stored));
            QVERIFY2(same(t.shopValue(f, sku), before.value(key)) ||
                         same(t.shopValue(f, sku), t.newValue(sku)),
                     qPrintable(key));
        }
    }
    // Every write named a checked row's item.
    for (const auto &call : f.calls(t.method)) {
        bool known = false;
        for (const UploadShop::Sku &sku : UploadShop::kSkus) {
            if (t.checked.contains(UploadShop::keyOf(sku)) &&
                call.value("num_iid") == QString::number(sku.numIid))
                known = true;
        }
        QVERIFY2(known, qPrintable(call.value("num_iid")));
    }
    if (f.summary->outcome == JobOutcome::Completed)
        QCOMPARE(accepted.size(), listingJob ? 2 : t.checked.size());
}

QTEST_GUILESS_MAIN(TestUploadFaults)
#include "TestUploadFaults.moc"
