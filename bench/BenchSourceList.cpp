// Time to show 100,000 downloaded source SKUs in the source list, from the click to a painted
// list, against stepping through the same query with a forward-only QSqlQuery in the same
// run; and the memory the list holds.
#include "bench/BenchSupport.h"
#include "session/DataModule.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "source/SourceListModel.h"
#include "source/SourceListQuery.h"
#include "source/SourceListView.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// Reads the second field of /proc/self/statm, the resident page count, and counts 4096 bytes a
// page, so 25,600 pages give 100 MB. When the file cannot be opened, or holds one field, it
// returns 0.
double residentMegabytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// 4,000 items of 25 SKUs: titles of 20 to 40 characters, codes, colours and sizes as a shop
// has them.
void fill(QSqlDatabase db, int items, int skusPerItem)
{
    // There are ten colours by five sizes. With 25 SKUs per item, sku / 5 stays in 0..4, so only
    // the first five colours occur; SKU 17 takes colour 17 / 5 % 10 = 3 and size 17 % 5 = 2.
    const QStringList colours{u"黑色"_s,   u"白色"_s,   u"藏青色"_s, u"酒红色"_s, u"卡其色"_s,
                              u"浅灰色"_s, u"军绿色"_s, u"杏色"_s,   u"雾霾蓝"_s, u"焦糖色"_s};
    const QStringList sizes{u"S"_s, u"M"_s, u"L"_s, u"XL"_s, u"XXL"_s};
    // Titles are drawn character by character from this string.
    const QString words = u"新款秋冬季韩版宽松百搭显瘦加绒加厚男女士休闲针织毛衣外套连帽卫衣"_s;
    // A fixed seed of 42 makes every run fill the same titles, prices and quantities.
    QRandomGenerator random(42);
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(u"insert into TB_Source(title,outer_id,color,sku,num,price,outer_id_sku,"
                   "num_iid,sku_id,approve_status,nick,oldcode,is_fenxiao) "
                   "values(?,?,?,?,?,?,?,?,?,?,?,?,?)"_s);
    for (int item = 0; item < items; ++item) {
        QString title;
        // bounded(21) yields 0..20, so titles are 20 to 40 characters before the " 2026" suffix is
        // added.
        const int length = 20 + int(random.bounded(21));
        for (int i = 0; i < length; ++i)
            title += words.at(int(random.bounded(words.size())));
        title += u" 2026"_s;
        const QString code = u"HX"_s + QString::number(10000 + item);
        // Item IDs are spaced 7919 apart; for example, item 2 gets 520000015838.
        const QString itemId = QString::number(520000000000LL + item * 7919LL);
        // Three consecutive items share one article code: items 0 to 2 get K3000 and item 3 gets
        // K3001.
        const QString article = u"K"_s + QString::number(3000 + item / 3);
        // The price is 39 to 438, plus .9 on roughly half the items, and all SKUs of an item share
        // it.
        const double price = 39 + random.bounded(400) + (random.bounded(2) ? 0.9 : 0.0);
        for (int sku = 0; sku < skusPerItem; ++sku) {
            const QString colour = colours.at(sku / sizes.size() % colours.size());
            const QString size = sizes.at(sku % sizes.size());
            insert.addBindValue(title);
            insert.addBindValue(code);
            insert.addBindValue(colour);
            insert.addBindValue(size);
            insert.addBindValue(int(random.bounded(500)));
            insert.addBindValue(price);
            insert.addBindValue(code + u'-' + QString::number(sku + 1));
            insert.addBindValue(itemId);
            // SKU IDs are 4000000000000 + item * 100 + sku, which stay distinct while an item has
            // fewer than 100 SKUs.
            insert.addBindValue(QString::number(4000000000000LL + item * 100LL + sku));
            // Every ninth item is instock and every thirteenth has is_fenxiao 1, so these columns
            // hold more than one value.
            insert.addBindValue(item % 9 == 0 ? u"instock"_s : u"onsale"_s);
            insert.addBindValue(u"供货商旗舰店"_s);
            insert.addBindValue(article);
            insert.addBindValue(item % 13 == 0 ? 1 : 0);
            insert.exec();
        }
    }
    db.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    // When no platform is set, the offscreen platform lets the widget be shown and painted without
    // a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PrintingPrompter prompter;
    SessionSettings settings;
    DataModule data(dir.path());
    if (!data.open(prompter, settings))
        return 1;
    QSqlDatabase db = data.db();
    constexpr int kItems = 4000;
    constexpr int kSkus = 25;
    // 4,000 items of 25 SKUs give 100,000 rows in one transaction.
    fill(db, kItems, kSkus);

    // The list's start filter (rows with a merchant code); every generated row has one.
    const SourceListQuery::Criteria criteria;
    // The list's own statement; the baselines reuse it so they step through exactly the query the
    // list runs.
    const SourceListQuery::Statement statement = SourceListQuery::select(criteria);

    // RSS is read just before the view exists and again after its first load and event pass, so
    // the difference covers the view and its first list.
    const double rssBefore = residentMegabytes();
    SourceListView view(db, prompter, u"https://market.test"_s, [] { return false; });
    view.resize(1200, 700);
    view.show();
    view.setListShown(true); // first load: warms the page cache and sizes the model
    app.processEvents();
    // This first row count is what the step-only baseline asserts against in every run.
    const int rows = view.model()->rowCount();
    const double rssAfter = residentMegabytes();
    const qsizetype stored = view.model()->storedBytes();

    constexpr int kRuns = 9;
    std::vector<double> stepOnly;
    std::vector<double> stepAndRead;
    std::vector<double> modelLoad;
    std::vector<double> viewShown;
    std::vector<double> sortTitle;
    std::vector<double> sortPrice;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        {
            QSqlQuery query(db);
            // Forward-only, so rows already passed are not kept. This loop only steps and reads no
            // value.
            query.setForwardOnly(true);
            statement.run(query, nullptr);
            int n = 0;
            while (query.next())
                ++n;
            // Q_ASSERT is compiled out when QT_NO_DEBUG is defined, so in release builds neither
            // this check nor the one below runs.
            Q_ASSERT(n == rows);
        }
        stepOnly.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            statement.run(query, nullptr);
            // Every list column is read as text and its length is added to sink, so each value is
            // really fetched and converted.
            const int columns = SourceListQuery::ListColumnCount;
            qsizetype sink = 0;
            while (query.next()) {
                for (int c = 0; c < columns; ++c)
                    sink += query.value(c).toString().size();
            }
            Q_ASSERT(sink > 0);
        }
        stepAndRead.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        {
            // A model of its own, built and destroyed inside the block and apart from the view's,
            // times the load alone with no widget or paint.
            SourceListModel model;
            model.load(db, criteria, nullptr);
        }
        modelLoad.push_back(clock.nsecsElapsed() / 1e6);

        // The click: load through the widget, then paint the list.
        clock.restart();
        view.reload();
        // repaint paints immediately instead of scheduling an update, so the paint falls inside
        // the clock.
        view.list()->viewport()->repaint();
        app.processEvents();
        viewShown.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        // Header-click sorts are timed on the view's model with no repaint after them, so these
        // figures are the model's sorting alone.
        view.model()->sortByClick(SourceListModel::Title);
        sortTitle.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        view.model()->sortByClick(SourceListModel::Price);
        sortPrice.push_back(clock.nsecsElapsed() / 1e6);
    }

    // The step-only median is the denominator of the first two ratios; the third ratio compares
    // the painted list with stepping plus reading.
    const double baseline = median(stepOnly);
    std::printf("source list, %d rows, medians over %d runs\n", rows, kRuns);
    std::printf("  baseline: step through the query (forward-only):    %8.1f ms\n", baseline);
    std::printf("  step through and read every value:                  %8.1f ms\n",
                median(stepAndRead));
    std::printf("  model load (count + query + fill):                  %8.1f ms\n",
                median(modelLoad));
    std::printf("  click to painted list (widget load + paint):        %8.1f ms  (target < 1000)\n",
                median(viewShown));
    std::printf("  ratio model load / baseline:     %.2fx\n", median(modelLoad) / baseline);
    std::printf("  ratio painted list / baseline:   %.2fx\n", median(viewShown) / baseline);
    std::printf("  ratio painted list / step+read:  %.2fx\n",
                median(viewShown) / median(stepAndRead));
    std::printf("  header click sort, title column: %8.1f ms; price column: %8.1f ms\n",
                median(sortTitle), median(sortPrice));
    // Bytes per row is storedBytes over the row count; for example, 50 MB over 100,000 rows prints
    // 524.
    std::printf("memory: rows held by the model %.1f MB (%.0f bytes per row); "
                "process RSS %.1f MB -> %.1f MB (+%.1f MB) for the first shown list "
                "(target < 200 MB)\n",
                stored / (1024.0 * 1024.0), double(stored) / rows, rssBefore, rssAfter,
                rssAfter - rssBefore);
    return 0;
}
