// The comparison list's export of 100,000 lines, from the list to the file on disk: the
// lines' texts, the check whether the code page would damage a value, the GBK bytes and the
// write. Against the floor of writing the same bytes with one QFile::write in the same run.
// The UTF-8 form (byte-order mark, quoting) is timed beside it.
#include "bench/BenchSupport.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "target/ComparisonCriteria.h"
#include "target/ComparisonExport.h"
#include "target/ComparisonModel.h"
#include "ui/ListExport.h"

#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int kItems = 4000;
// 4,000 items of 25 SKUs each give the 100,000 lines.
constexpr int kSkusPerItem = 25; // 100,000 lines
constexpr int kRuns = 5;
// Bound as UserID on every own-shop row and set as the criteria's account, so the comparison list
// picks these rows.
const QString kAccount = u"小美的衣橱"_s;

// Both shops hold the same SKUs: titles of 30 characters, colours, sizes, codes and IDs.
void fill(QSqlDatabase db)
{
    const QStringList colours{u"黑色"_s, u"白色"_s, u"藏青色"_s, u"酒红色"_s, u"卡其色"_s};
    const QStringList sizes{u"S"_s, u"M"_s, u"L"_s, u"XL"_s, u"XXL"_s};
    const QString words = u"新款秋冬季韩版宽松百搭显瘦加绒加厚男女士休闲针织毛衣外套连帽卫衣"_s;
    // All 200,000 inserts, one per SKU in each table, go into one transaction.
    db.transaction();
    QSqlQuery source(db);
    source.prepare(u"insert into TB_Source(title,outer_id,color,sku,num,price,outer_id_sku,"
                   "num_iid,sku_id,approve_status,oldcode) values(?,?,?,?,?,?,?,?,?,?,?)"_s);
    QSqlQuery target(db);
    target.prepare(u"insert into TB_Object(title,outer_id,color,sku,num,price,outer_id_sku,"
                   "num_iid,sku_id,approve_status,UserID,oldcode) "
                   "values(?,?,?,?,?,?,?,?,?,?,?,?)"_s);
    for (int item = 0; item < kItems; ++item) {
        QString title;
        // Each of the 30 characters is taken at (item * 7 + i * 3) mod the word list's length, so
        // titles vary from item to item. Item 0 takes positions 0, 3, 6 and so on.
        for (int i = 0; i < 30; ++i)
            title += words.at((item * 7 + i * 3) % words.size());
        const QString code = u"HX"_s + QString::number(10000 + item);
        for (int sku = 0; sku < kSkusPerItem; ++sku) {
            // Each SKU goes into both tables with the same title, codes and IDs. The own shop's
            // row gets another quantity (mod 97 against mod 89) and another price (129.9 against
            // 99.5).
            for (QSqlQuery *insert : {&source, &target}) {
                const bool own = insert == &target;
                insert->addBindValue(title);
                insert->addBindValue(code);
                // sku / 5 picks the colour and sku % 5 the size, so the 25 SKUs cover all 5 × 5
                // pairs. SKU 7 gives colours[1] and sizes[2].
                insert->addBindValue(colours.at(sku / sizes.size()));
                insert->addBindValue(sizes.at(sku % sizes.size()));
                insert->addBindValue((item + sku) % (own ? 97 : 89));
                insert->addBindValue(own ? 129.9 : 99.5);
                insert->addBindValue(code + u'-' + QString::number(sku + 1));
                insert->addBindValue(QString::number(620000000000LL + item * 7919LL));
                insert->addBindValue(QString::number(5000000000000LL + item * 100LL + sku));
                insert->addBindValue(u"onsale"_s);
                // Values are bound by position, so the account must come between approve_status
                // and oldcode, the order of the target insert's columns.
                if (own)
                    insert->addBindValue(kAccount);
                insert->addBindValue(u"K"_s + QString::number(3000 + item));
                insert->exec();
            }
        }
    }
    db.commit();
}

double milliseconds(const Span &span)
{
    // Elapsed is in nanoseconds, so dividing by 1e6 gives milliseconds.
    return double(span.elapsed) / 1e6;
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
    fill(data.db());
    ComparisonCriteria criteria;
    criteria.mode = 0;
    criteria.display = ComparisonDisplay::All;
    criteria.account = kAccount;
    ComparisonModel model;
    // With display All the list must hold all 100,000 SKUs; any other count ends the bench with
    // status 1.
    if (!model.refresh(data.db(), criteria).ok() || model.rowCount() != kItems * kSkusPerItem) {
        std::fprintf(stderr, "the list holds %d lines\n", model.rowCount());
        return 1;
    }

    const QString path = dir.filePath(u"tExport.csv"_s);
    const QString floorPath = dir.filePath(u"floor.csv"_s);
    std::vector<double> exports;
    std::vector<double> exportsCpu;
    std::vector<double> utf8;
    std::vector<double> floors;
    qsizetype size = 0;
    for (int run = 0; run < kRuns; ++run) {
        QByteArray written;
        {
            // The timed span covers building the texts, the code page check, the GBK bytes and the
            // write, the whole export path.
            const SpanClock clock;
            const ListContent content = ComparisonExport::content(model);
            bool loses = false;
            written = ListExport::codePageBytes(content, true, &loses);
            // All filled values are expected to survive the code page, so a reported loss stops
            // the bench instead of timing a damaged export.
            if (loses) {
                std::fprintf(stderr, "unexpected: the code page would damage a value\n");
                return 1;
            }
            QString error;
            if (!ListExport::writeFile(path, written, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            const Span span = clock.read();
            exports.push_back(milliseconds(span));
            exportsCpu.push_back(double(span.cpu) / 1e6);
        }
        // Kept from the last run for the size printed in MB.
        size = written.size();
        {
            const SpanClock clock;
            const ListContent content = ComparisonExport::content(model);
            QString error;
            // The UTF-8 form writes to the same path; its error is not checked and only its time
            // is kept.
            ListExport::write(path, content, true, ListExport::Form::Utf8, &error);
            utf8.push_back(milliseconds(clock.read()));
        }
        {
            const SpanClock clock;
            QFile file(floorPath);
            // The floor writes this run's exact export bytes to a separate file, so only the disk
            // write is measured.
            if (!file.open(QIODevice::WriteOnly) || file.write(written) != written.size())
                return 1;
            file.close();
            floors.push_back(milliseconds(clock.read()));
        }
    }
    const double exportMs = median(exports);
    const double floorMs = median(floors);
    std::printf("comparison list export, %d lines, %.1f MB GBK (median of %d runs)\n",
                model.rowCount(), double(size) / (1024.0 * 1024.0), kRuns);
    std::printf("  export (texts, check, GBK, write): %8.1f ms  (cpu %.1f ms)  %s 1 s\n", exportMs,
                median(exportsCpu), exportMs < 1000 ? "under" : "OVER");
    std::printf("  UTF-8 form with quoting:           %8.1f ms\n", median(utf8));
    std::printf("  floor, one QFile::write:           %8.1f ms  (export = %.1f x floor)\n", floorMs,
                floorMs > 0 ? exportMs / floorMs : 0.0);
    // Exit status 2 marks a median export of 1000 ms or more, kept apart from status 1 for a
    // failed setup.
    return exportMs < 1000 ? 0 : 2;
}
