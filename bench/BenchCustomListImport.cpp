// A custom stock list import of 100,000 lines, from the file's bytes to the committed rows,
// against the bare prepared inserts of the same rows in one transaction in the same run.
#include "bench/BenchSupport.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "store/Gbk.h"
#include "target/CustomListImport.h"

#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

namespace {

// The count is the data lines only, under one header line, and main fails the run unless the
// import reports exactly this many rows imported, so no line may be dropped.
constexpr int kLines = 100000;
constexpr int kRuns = 5;

// Builds the file as text with CRLF line ends and converts it to GBK, so the import reads it in
// that code page. For example, i = 25 gives KX-2, colours[1], XL1, KX-2-1, HH0 and 25.
QByteArray stockFile()
{
    QString text = QStringLiteral("主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量\r\n");
    const QString colours[] = {QStringLiteral("红色"), QStringLiteral("藏青"),
                               QStringLiteral("白色")};
    // Every 12 consecutive lines share one main code, while the pair i / 12 and i % 12 keeps each
    // SKU code distinct.
    for (int i = 0; i < kLines; ++i) {
        text += QStringLiteral("KX-%1,%2,%3,KX-%1-%4,HH%5,%6\r\n")
                    .arg(i / 12)
                    .arg(colours[i % 3])
                    .arg(QStringLiteral("XL%1").arg(i % 4))
                    .arg(i % 12)
                    .arg(i / 40)
                    .arg(i % 97);
    }
    return Gbk::fromUnicode(text);
}

// The floor: the same rows, already split, through one prepared insert.
double bareInserts(QSqlDatabase db, const QList<QStringList> &rows)
{
    // The clock starts before the transaction, so the begin, delete, prepare and commit count
    // toward the floor as well as the inserts.
    SpanClock clock;
    db.transaction();
    // Empties the table the import just filled, so the floor inserts into the same empty table
    // each run.
    QSqlQuery(db).exec(QStringLiteral("delete from TB_Source_Stock"));
    QSqlQuery query(db);
    query.prepare(QStringLiteral("insert into TB_Source_Stock"
                                 "(outer_id,color,sku,outer_id_sku,oldcode,num) "
                                 "values(?,?,?,?,?,?)"));
    for (const QStringList &row : rows) {
        for (int f = 0; f < 5; ++f)
            query.bindValue(f, row.at(f));
        // Only the last field is bound as a number; toInt gives 0 for text that is not a number.
        query.bindValue(5, row.at(5).toInt());
        query.exec();
    }
    db.commit();
    // Elapsed is divided by 1e6 to get the milliseconds printed by main.
    return clock.read().elapsed / 1e6;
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
    const QString path = dir.filePath(QStringLiteral("stock.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(stockFile()) < 0)
            return 1;
    }
    QList<QStringList> rows;
    QString error;
    // The rows are split once, outside the timed loop, so splitting is not part of the floor; if
    // reading fails, rows stays empty and the floor times an empty transaction.
    CustomListImport::readRecords(path, &rows, &error);
    if (!rows.isEmpty())
        rows.removeFirst(); // the header

    std::vector<double> imports;
    std::vector<double> floors;
    std::vector<double> cpu;
    // Each run times the import and then the floor against the same table, and main reports the
    // median of the five runs for each.
    for (int run = 0; run < kRuns; ++run) {
        SpanClock clock;
        int progressCalls = 0;
        const auto result = CustomListImport::importFile(
            data.db(), CustomListImport::List::Stock, path, {}, [&](int, int) { ++progressCalls; });
        const Span span = clock.read();
        // A failure or a short count ends the bench with status 1 before this run's times are
        // kept.
        if (!result.ok || result.imported != kLines) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(result.reason));
            return 1;
        }
        imports.push_back(span.elapsed / 1e6);
        cpu.push_back(span.cpu / 1e6);
        floors.push_back(bareInserts(data.db(), rows));
    }
    const double import = median(imports);
    const double floor = median(floors);
    std::printf("custom stock list import, %d lines (file read, decode, checks, one "
                "transaction): median %.0f ms elapsed, %.0f ms processor (target < 2000 ms)\n",
                kLines, import, median(cpu));
    std::printf("bare prepared inserts of the same rows:                             median "
                "%.0f ms\n",
                floor);
    // A ratio above 1 is the import's cost beyond the bare inserts: file read, decode and checks.
    std::printf("ratio import / bare inserts: %.2f\n", import / floor);
    return 0;
}
