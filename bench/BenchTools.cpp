// The statistics' counts and the uniqueness check over 100,000 source and 100,000 target SKUs,
// each against the bare grouping query of the same rows run in the same process (plain
// columns, no case or trailing-space keys, no scratch tables).
#include "bench/BenchSupport.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "tools/MatchHealth.h"
#include "tools/SourceTargetStats.h"
#include "tools/UniquenessCheck.h"

#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// This is the UserID of every target row. stepAll binds it to each statement that contains a '?'.
const QString kAccount = u"小美的衣橱"_s;

// 4,000 items of 25 SKUs on each side. Every seventh source code is written in lower case with
// a trailing space; every 50th target item lacks its last five SKUs and every 40th item has a
// doubled SKU on both sides, so both tools have lines to show.
void fill(QSqlDatabase db, int items, int skusPerItem)
{
    // With 25 SKUs, sku / 5 % 5 picks the colour and sku % 5 the size, so the 25 SKUs of an item
    // are 25 distinct pairs apart from the doubled one.
    const QStringList colours{u"黑色"_s, u"白色"_s, u"藏青色"_s, u"酒红色"_s, u"卡其色"_s};
    const QStringList sizes{u"S"_s, u"M"_s, u"L"_s, u"XL"_s, u"XXL"_s};
    db.transaction();
    QSqlQuery source(db);
    source.prepare(u"insert into TB_Source(outer_id,color,sku,outer_id_sku,oldcode,num) "
                   "values(?,?,?,?,?,1)"_s);
    QSqlQuery target(db);
    target.prepare(u"insert into TB_Object(outer_id,color,sku,outer_id_sku,oldcode,num,UserID) "
                   "values(?,?,?,?,?,1,?)"_s);
    for (int item = 0; item < items; ++item) {
        // Codes run from HX10000 to HX13999. Item 21 (21 % 7 == 0) is written on the source side
        // as "hx10021 " and on the target side as HX10021.
        const QString code = u"HX"_s + QString::number(10000 + item);
        const QString sourceCode = item % 7 == 0 ? code.toLower() + u' ' : code;
        for (int sku = 0; sku < skusPerItem; ++sku) {
            // For item 0, 40, 80 and so on, SKU index 1 takes size S. Its colour index is 1 / 5 =
            // 0, the same as SKU 0, so those two SKUs share colour and size on both sides while
            // their sku codes (-1 and -2) stay distinct.
            const bool doubled = item % 40 == 0 && sku == 1;
            const QString colour = colours.at(sku / sizes.size() % colours.size());
            const QString size = doubled ? sizes.at(0) : sizes.at(sku % sizes.size());
            const QString skuCode = code + u'-' + QString::number(sku + 1);
            for (QSqlQuery *insert : {&source, &target}) {
                const bool own = insert == &target;
                // For item 0, 50, 100 and so on, SKU indexes 20 to 24 exist only at the source.
                // That is 80 items, so the target holds 100,000 - 400 = 99,600 rows against
                // 100,000 source rows.
                if (own && item % 50 == 0 && sku >= skusPerItem - 5)
                    continue;
                insert->addBindValue(own ? code : sourceCode);
                insert->addBindValue(colour);
                insert->addBindValue(size);
                insert->addBindValue(skuCode);
                // The oldcode K3000 + item is the same on both sides.
                insert->addBindValue(u"K"_s + QString::number(3000 + item));
                if (own)
                    insert->addBindValue(kAccount);
                insert->exec();
            }
        }
    }
    db.commit();
}

// Holds the milliseconds of each run. With five runs, median() returns the third smallest.
struct Times
{
    std::vector<double> elapsed;
    std::vector<double> cpu;

    void add(const SpanClock &clock)
    {
        const Span span = clock.read();
        elapsed.push_back(span.elapsed / 1e6);
        cpu.push_back(span.cpu / 1e6);
    }
    double wall() const { return median(elapsed); }
    double processor() const { return median(cpu); }
};

// Runs the statements and steps through their rows; the number of rows.
int stepAll(QSqlDatabase db, const QStringList &statements)
{
    // The count is the sum over all statements. A statement that fails to run adds 0.
    int rows = 0;
    for (const QString &sql : statements) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(sql);
        if (sql.contains(u'?'))
            query.addBindValue(kAccount);
        query.exec();
        while (query.next())
            ++rows;
    }
    return rows;
}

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
    fill(db, 4000, 25);

    const QStringList bareCounts{
        u"select outer_id,count(*) from TB_Source group by outer_id"_s,
        u"select outer_id,count(*) from TB_Object where UserID=? group by outer_id"_s};
    const QString value = u"outer_id||color||sku"_s;
    const QStringList bareDuplicates{
        u"select outer_id,"_s + value + u",count(*) from TB_Source group by outer_id,"_s + value +
            u" having count(*)>1"_s,
        u"select outer_id,"_s + value +
            u",count(*) from TB_Object where UserID=? group by outer_id,"_s + value +
            u" having count(*)>1"_s};

    SourceTargetStats::Options options;
    options.account = kAccount;
    QList<SourceTargetStats::Count> counts;
    UniquenessCheck::Result duplicates;
    QString error;
    // Warm the page cache.
    stepAll(db, bareCounts);
    if (!SourceTargetStats::computeCounts(db, options, &counts, &error) ||
        !UniquenessCheck::run(db, 0, kAccount, &duplicates, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    constexpr int kRuns = 5;
    Times bareCount;
    Times statistics;
    Times bareDuplicate;
    Times uniqueness;
    int bareCountRows = 0;
    int bareDuplicateRows = 0;
    // Each tool is timed right after the bare query it is set against, within the same run.
    for (int run = 0; run < kRuns; ++run) {
        {
            const SpanClock clock;
            bareCountRows = stepAll(db, bareCounts);
            bareCount.add(clock);
        }
        {
            const SpanClock clock;
            SourceTargetStats::computeCounts(db, options, &counts, &error);
            statistics.add(clock);
        }
        {
            const SpanClock clock;
            bareDuplicateRows = stepAll(db, bareDuplicates);
            bareDuplicate.add(clock);
        }
        {
            const SpanClock clock;
            UniquenessCheck::run(db, 0, kAccount, &duplicates, &error);
            uniqueness.add(clock);
        }
    }

    const auto line = [](const char *what, const Times &times, const char *note) {
        std::printf("  %-44s %8.1f ms elapsed %8.1f ms processor   %s\n", what, times.wall(),
                    times.processor(), note);
    };
    std::printf("tools over 100,000 source and 100,000 target SKUs (mode 0), median of %d runs\n",
                kRuns);
    line("bare grouping by merchant code, both sides", bareCount, "");
    line("statistics: scratch tables, join, lines", statistics, "(target < 1000 ms)");
    // A ratio is the tool's median over the bare median. For example, 300 ms against 60 ms prints
    // 5.00x.
    std::printf("    %d bare groups, %lld count lines; %.2fx elapsed, %.2fx processor\n",
                bareCountRows, static_cast<long long>(counts.size()),
                statistics.wall() / bareCount.wall(),
                statistics.processor() / bareCount.processor());
    line("bare duplicate grouping, both sides", bareDuplicate, "");
    line("uniqueness check, both lists", uniqueness, "(target < 1000 ms)");
    std::printf("    %d bare lines, %lld + %lld check lines; %.2fx elapsed, %.2fx processor\n",
                bareDuplicateRows, static_cast<long long>(duplicates.source.size()),
                static_cast<long long>(duplicates.target.size()),
                uniqueness.wall() / bareDuplicate.wall(),
                uniqueness.processor() / bareDuplicate.processor());

    // Every 11th source item's code written with a dash: near misses for the match health
    // report, set against reading the same columns of both sides.
    QSqlQuery(db).exec(u"update TB_Source set outer_id='HX-'||substr(outer_id,3) "
                       "where cast(substr(outer_id,3) as integer) % 11 = 0"_s);
    // The update changes only source codes. HX10010 becomes HX-10010, and "hx10021 " becomes
    // "HX-10021 ": substr keeps the trailing space and the cast still reads 10021, which is 11 ×
    // 911. The target keeps HX10021.
    const QStringList bareRead{u"select Uniqid,num_iid,outer_id,color,sku from TB_Source"_s,
                               u"select Uniqid,num_iid,outer_id,color,sku from TB_Object "
                               "where UserID=?"_s};
    QList<MatchHealth::NearMiss> nearMisses;
    Times bareReading;
    Times matchHealth;
    int bareReadRows = 0;
    // As above, each run times the bare read and then the match health search.
    for (int run = 0; run < kRuns; ++run) {
        {
            const SpanClock clock;
            bareReadRows = stepAll(db, bareRead);
            bareReading.add(clock);
        }
        {
            const SpanClock clock;
            MatchHealth::find(db, 0, kAccount, &nearMisses, &error);
            matchHealth.add(clock);
        }
    }
    // These figures cover reading the pairing columns of all 100,000 source rows and the 99,600
    // target rows under kAccount.
    line("bare reading of the pairing columns, both sides", bareReading, "");
    line("match health: keys, hash maps, near misses", matchHealth, "");
    std::printf("    %d rows read, %lld near misses; %.2fx elapsed, %.2fx processor\n",
                bareReadRows, static_cast<long long>(nearMisses.size()),
                matchHealth.wall() / bareReading.wall(),
                matchHealth.processor() / bareReading.processor());
    return 0;
}
