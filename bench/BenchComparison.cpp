// Time to fill the comparison list with 100,000 target SKUs of the current account paired with
// 100,000 source SKUs (mode 0, "显示所有"), against the bare pairing query run in the same
// process; the memory the list holds; the uniqueness pre-check and the unique-values filter.
#include "bench/BenchSupport.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "store/AssociationModes.h"
#include "target/ComparisonModel.h"
#include "target/ComparisonQuery.h"

#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Written as every target row's UserID and used as the criteria's account, so the whole target
// side belongs to the current account.
const QString kAccount = u"小美的衣橱"_s;

// The second field of /proc/self/statm is the resident page count, multiplied here by 4096 bytes.
// E.g. 25,600 pages give 100 MB; 0 when the file cannot be read.
double residentMegabytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// The same 4,000 items of 25 SKUs on both sides, as a shop copies its supplier: titles of 20
// to 40 characters; every seventh source item writes its code in lower case with a trailing
// space, which still pairs.
void fill(QSqlDatabase db, int items, int skusPerItem)
{
    const QStringList colours{u"黑色"_s,   u"白色"_s,   u"藏青色"_s, u"酒红色"_s, u"卡其色"_s,
                              u"浅灰色"_s, u"军绿色"_s, u"杏色"_s,   u"雾霾蓝"_s, u"焦糖色"_s};
    const QStringList sizes{u"S"_s, u"M"_s, u"L"_s, u"XL"_s, u"XXL"_s};
    const QString words = u"新款秋冬季韩版宽松百搭显瘦加绒加厚男女士休闲针织毛衣外套连帽卫衣"_s;
    // A fixed seed, so every run writes the same titles, prices and quantities and the timings
    // stay comparable.
    QRandomGenerator random(42);
    // The 200,000 inserts run in one transaction.
    db.transaction();
    QSqlQuery source(db);
    source.prepare(u"insert into TB_Source(title,outer_id,color,sku,num,price,outer_id_sku,"
                   "num_iid,sku_id,approve_status,nick,oldcode) values(?,?,?,?,?,?,?,?,?,?,?,?)"_s);
    QSqlQuery target(db);
    target.prepare(u"insert into TB_Object(title,outer_id,color,sku,num,price,outer_id_sku,"
                   "num_iid,sku_id,approve_status,UserID,oldcode,sku_properties,is_fenxiao) "
                   "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s);
    for (int item = 0; item < items; ++item) {
        QString title;
        // bounded(21) yields 0 to 20, so titles run from 20 to 40 characters.
        const int length = 20 + int(random.bounded(21));
        for (int i = 0; i < length; ++i)
            title += words.at(int(random.bounded(words.size())));
        // Item 0 is "HX10000" on the target side; since 0 % 7 == 0, its source code is "hx10000 ".
        const QString code = u"HX"_s + QString::number(10000 + item);
        const QString sourceCode = item % 7 == 0 ? code.toLower() + u' ' : code;
        const QString article = u"K"_s + QString::number(3000 + item);
        // 39 to 438, plus 0.9 for about half the items; the target side is 10 higher.
        const double price = 39 + random.bounded(400) + (random.bounded(2) ? 0.9 : 0.0);
        for (int sku = 0; sku < skusPerItem; ++sku) {
            // 25 SKUs give 5 colours × 5 sizes: SKU 7 takes colour 7/5 = 1 and size 7%5 = 2.
            const QString colour = colours.at(sku / sizes.size() % colours.size());
            const QString size = sizes.at(sku % sizes.size());
            // The same SKU code on both sides, e.g. "HX10003-8" for SKU 7 of item 3.
            const QString skuCode = code + u'-' + QString::number(sku + 1);
            // Each SKU writes one row to each table, 4,000 × 25 = 100,000 per side, with
            // quantities drawn separately for each side.
            for (QSqlQuery *insert : {&source, &target}) {
                const bool own = insert == &target;
                insert->addBindValue(title);
                insert->addBindValue(own ? code : sourceCode);
                insert->addBindValue(colour);
                insert->addBindValue(size);
                insert->addBindValue(int(random.bounded(500)));
                insert->addBindValue(own ? price + 10 : price);
                insert->addBindValue(skuCode);
                insert->addBindValue(
                    QString::number((own ? 620000000000LL : 520000000000LL) + item * 7919LL));
                // sku + item*100 stays unique per side because each item has fewer than 100 SKUs.
                insert->addBindValue(QString::number((own ? 5000000000000LL : 4000000000000LL) +
                                                     item * 100LL + sku));
                insert->addBindValue(item % 9 == 0 ? u"instock"_s : u"onsale"_s);
                insert->addBindValue(own ? kAccount : u"供货商旗舰店"_s);
                insert->addBindValue(article);
                // Only TB_Object has sku_properties and is_fenxiao; every thirteenth item gets 1
                // in the latter.
                if (own) {
                    insert->addBindValue(u"1627207:28341;20509:28314"_s);
                    insert->addBindValue(item % 13 == 0 ? 1 : 0);
                }
                insert->exec();
            }
        }
    }
    db.commit();
}

// Elapsed and processor milliseconds of the spans of one kind.
struct Times
{
    std::vector<double> elapsed;
    std::vector<double> cpu;

    void add(const SpanClock &clock)
    {
        const Span span = clock.read();
        // SpanClock's readings divided by 1e6, and printed as milliseconds.
        elapsed.push_back(span.elapsed / 1e6);
        cpu.push_back(span.cpu / 1e6);
    }
    // The median over the runs; with kRuns = 5 that is the third of the five sorted values.
    double wall() const { return median(elapsed); }
    double processor() const { return median(cpu); }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    PrintingPrompter prompter;
    SessionSettings settings;
    DataModule data(dir.path());
    if (!data.open(prompter, settings))
        return 1;
    QSqlDatabase db = data.db();
    // 100,000 SKUs per side.
    fill(db, 4000, 25);

    ComparisonCriteria criteria;
    criteria.mode = 0;
    criteria.display = ComparisonDisplay::All;
    criteria.account = kAccount;
    const ComparisonQuery::Statement join = ComparisonQuery::select(criteria);
    QString error;
    // Built before any clock starts, so no measured span includes building it.
    if (!AssociationModes::ensurePairingIndex(db, u"TB_Source"_s, 0, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // The unique-values filter's key indexes, built once after a download.
    Times keyIndexes;
    {
        const SpanClock clock;
        // Both sides' key indexes are timed once, outside the run loop, as the single build after
        // a download.
        if (!AssociationModes::ensureKeyIndex(db, u"TB_Source"_s, 0, &error) ||
            !AssociationModes::ensureKeyIndex(db, u"TB_Object"_s, 0, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        keyIndexes.add(clock);
    }

    {
        QSqlQuery plan(db);
        // SQLite's query plan, one row per step; column 3 holds each step's detail text.
        plan.prepare(u"explain query plan "_s + join.sql);
        for (const QVariant &value : join.values)
            plan.addBindValue(value);
        plan.exec();
        while (plan.next())
            std::printf("  plan: %s\n", qPrintable(plan.value(3).toString()));
    }

    {
        ComparisonCriteria unique = criteria;
        unique.uniqueOnly = true;
        for (const auto &statement : ComparisonQuery::uniqueValueFill(unique)) {
            // Only the insert statements are explained.
            if (!statement.sql.startsWith(u"insert"_s))
                continue;
            QSqlQuery plan(db);
            plan.prepare(u"explain query plan "_s + statement.sql);
            for (const QVariant &value : statement.values)
                plan.addBindValue(value);
            plan.exec();
            while (plan.next())
                std::printf("  key table plan: %s\n", qPrintable(plan.value(3).toString()));
        }
    }

    // The first refresh warms the page cache and measures the memory the list takes.
    const double rssBefore = residentMegabytes();
    auto model = std::make_unique<ComparisonModel>();
    // Untimed: it warms the cache, and the resident growth around it is taken as the list's
    // memory.
    if (!model->refresh(db, criteria).ok())
        return 1;
    const double rssAfter = residentMegabytes();
    const int lines = model->rowCount();
    const qsizetype stored = model->storedBytes();

    constexpr int kRuns = 5;
    Times stepOnly;
    Times stepAndRead;
    Times refresh;
    Times preCheck;
    Times uniqueFill;
    Times uniqueRefresh;
    Times onceFill;
    for (int run = 0; run < kRuns; ++run) {
        {
            const SpanClock clock;
            QSqlQuery query(db);
            // Forward only, so the query keeps no rows it has passed.
            query.setForwardOnly(true);
            join.run(query, nullptr);
            int n = 0;
            while (query.next())
                ++n;
            stepOnly.add(clock);
            // The bare join must yield as many rows as the list holds, or a mismatch is printed.
            if (n != lines)
                std::fprintf(stderr, "join gave %d lines, the list %d\n", n, lines);
        }
        {
            const SpanClock clock;
            QSqlQuery query(db);
            query.setForwardOnly(true);
            join.run(query, nullptr);
            qsizetype sink = 0;
            while (query.next()) {
                // Converting every list column to text adds the reading cost. The sum keeps the
                // reads from being dropped; a zero sum means nothing was read, and the program
                // exits with 1.
                for (int c = 0; c < ComparisonQuery::ListColumnCount; ++c)
                    sink += query.value(c).toString().size();
            }
            stepAndRead.add(clock);
            if (sink == 0)
                return 1;
        }
        {
            const SpanClock clock;
            if (!model->refresh(db, criteria).ok())
                return 1;
            refresh.add(clock);
        }
        {
            const SpanClock clock;
            QSqlQuery query(db);
            ComparisonQuery::duplicateCount(criteria).run(query, nullptr);
            query.next();
            preCheck.add(clock);
        }
        ComparisonCriteria unique = criteria;
        unique.uniqueOnly = true;
        {
            const SpanClock clock;
            // The filter's statements run in one committed transaction, unlike the baseline, which
            // is rolled back.
            db.transaction();
            for (const auto &statement : ComparisonQuery::uniqueValueFill(unique)) {
                QSqlQuery query(db);
                statement.run(query, nullptr);
            }
            db.commit();
            uniqueFill.add(clock);
        }
        {
            const SpanClock clock;
            if (!model->refresh(db, unique).ok())
                return 1;
            uniqueRefresh.add(clock);
        }
        {
            // Baseline: the key tables filled with the values that occur once, as the filter
            // first did (every value of both sides written).
            const SpanClock clock;
            db.transaction();
            for (auto statement : ComparisonQuery::uniqueValueFill(unique)) {
                // Each statement's `count(*)>1` becomes `count(*)=1`, so the key tables are filled
                // with the values that occur once.
                statement.sql.replace(u"count(*)>1"_s, u"count(*)=1"_s);
                QSqlQuery query(db);
                statement.run(query, nullptr);
            }
            // Rolled back, so the baseline's rows do not carry over into the next run.
            db.rollback();
            onceFill.add(clock);
        }
    }

    const auto line = [](const char *what, const Times &times, const char *note) {
        std::printf("  %-36s %8.1f ms elapsed %8.1f ms processor   %s\n", what, times.wall(),
                    times.processor(), note);
    };
    std::printf("comparison list: %d lines (mode 0, 显示所有), median of %d runs\n", lines, kRuns);
    line("bare join, rows stepped only", stepOnly, "");
    line("bare join, every column read", stepAndRead, "");
    line("model refresh (call to full model)", refresh, "(target < 1500 ms, <= 2x bare join)");
    // Refresh against the bare join, step-only and then with every column read: 1500 ms against
    // 750 ms prints 2.00x.
    std::printf(
        "  refresh / bare join: %.2fx elapsed, %.2fx processor; / join+read: %.2fx, %.2fx\n",
        refresh.wall() / stepOnly.wall(), refresh.processor() / stepOnly.processor(),
        refresh.wall() / stepAndRead.wall(), refresh.processor() / stepAndRead.processor());
    line("uniqueness pre-check", preCheck, "(target < 500 ms)");
    line("unique-values filter (key tables)", uniqueFill, "(target < 500 ms)");
    line("refresh with unique values only", uniqueRefresh, "");
    line("baseline: key tables of the values once", onceFill, "");
    std::printf("  unique-values filter / baseline: %.2fx elapsed, %.2fx processor\n",
                uniqueFill.wall() / onceFill.wall(), uniqueFill.processor() / onceFill.processor());
    line("key indexes, built once after a download", keyIndexes, "");
    // Resident growth around the first refresh, next to the bytes the model reports storing, in
    // MiB.
    std::printf("  memory: resident growth %.1f MB, list storage %.1f MB   (target < 300 MB)\n",
                rssAfter - rssBefore, stored / (1024.0 * 1024.0));
    return 0;
}
