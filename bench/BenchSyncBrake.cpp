// The brake's look at a stock upload of 10,000 checked rows: reading the checked rows off the
// comparison list and applying the three rules, against building that list from the database,
// which every upload does anyway.
#include "bench/BenchSupport.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/SyncBrake.h"
#include "target/ComparisonModel.h"

#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
constexpr int kRows = 10000;
const QString kNick = QStringLiteral("基准店铺");

// Writes kRows pairs in one transaction and returns false at the first insert that fails;
// otherwise it returns the commit's result.
bool writeRows(QSqlDatabase db)
{
    db.transaction();
    QSqlQuery target(db);
    target.prepare(QStringLiteral(
        "insert into TB_Object(bCheck,title,outer_id,color,sku,outer_id_sku,UserID,"
        "approve_status,num,price,num_iid,sku_id,sku_properties,oldcode,is_fenxiao,Item_Price) "
        "values(0,'t','O',?,'L',?,?,'onsale',?,10,?,?,'','',0,0)"));
    QSqlQuery source(db);
    source.prepare(QStringLiteral(
        "insert into TB_Source(outer_id,color,sku,outer_id_sku,oldcode,num,price,approve_status) "
        "values('O',?,'L',?,'',?,10,'onsale')"));
    for (int i = 0; i < kRows; ++i) {
        // The code S0 to S9999 is the outer_id_sku of both rows in a pair. Target binds, in order:
        // color, outer_id_sku, UserID, num, num_iid and sku_id. For i = 45 that gives num 50 + 3 =
        // 53, num_iid 100002 (20 rows share one item) and sku_id 200045. Target quantities run
        // from 50 to 56 and source quantities are 0 or 40, so every pair differs in quantity.
        const QString code = QStringLiteral("S%1").arg(i);
        for (const QVariant &v :
             QVariantList{QString::number(i), code, kNick, 50 + i % 7,
                          QString::number(100000 + i / 20), QString::number(200000 + i)})
            target.addBindValue(v);
        // Two rows in five sold out at the source (the brake holds), the rest shifted a little.
        for (const QVariant &v : QVariantList{QString::number(i), code, i % 5 < 2 ? 0 : 40})
            source.addBindValue(v);
        if (!target.exec() || !source.exec())
            return false;
    }
    return db.commit();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    DataModule data(dir.path());
    PrintingPrompter prompter;
    SessionSettings settings;
    if (!data.open(prompter, settings) || !writeRows(data.db())) {
        std::fprintf(stderr, "setup failed\n");
        return 1;
    }
    // The account must equal the UserID written into the target rows, or the list would have no
    // rows to compare.
    ComparisonCriteria criteria;
    criteria.mode = 1;
    criteria.display = ComparisonDisplay::QuantityDiffers;
    criteria.account = kNick;
    ComparisonModel model;
    std::vector<double> build;
    std::vector<double> brake;
    BrakeVerdict verdict;
    // With seven rounds, median() sorts the times and takes index 3, the fourth value.
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The list is rebuilt every round, so each brake check reads a freshly built list.
        model.refresh(data.db(), criteria);
        build.push_back(timer.nsecsElapsed() / 1e6);
        // The upload rows are built after the build time is taken and before the timer restarts,
        // so neither figure includes their construction.
        ComparisonUploadRows rows(model, data.db());
        timer.restart();
        // Only the last round's verdict is kept, for the summary line.
        verdict = SyncBrake::check(data.db(), rows, criteria.stockMode);
        brake.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("rows: %d, held: %s\n", model.rowCount(), verdict.held() ? "yes" : "no");
    std::printf("comparison list build: %.1f ms (median of 7)\n", median(build));
    // For example, a 200 ms build and a 0.5 ms brake check print 0.25 %.
    std::printf("brake check:           %.2f ms (median of 7), %.1f %% of the build\n",
                median(brake), 100.0 * median(brake) / median(build));
    return 0;
}
