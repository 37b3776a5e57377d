/*
 * Checks the TargetDataViewer list model against a ComparisonData database filled with addTarget
 * rows. load reads the rows that match a Criteria (account text, keyword, field search, the
 * 200-row limit) and reports each kept row to an optional progress callback, which may stop the
 * reading. text and the item roles then expose each row. exportContent builds the header and rows
 * in the export layout, and loadExportContent reads an account's rows for export straight from the
 * database. Deletion goes through TargetRowDeletion by row key, with removeListRows dropping the
 * same rows from the shown list by position.
 */
#include "ComparisonFixture.h"
#include "target/TargetDataViewer.h"
#include "target/TargetRowDeletion.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The downloaded target data viewer's list: accounts, search, the 200-row limit, delete.
class TestTargetDataViewer : public QObject
{
    Q_OBJECT

private slots:
    void firstTwoHundredRows();
    void search_data();
    void search();
    void rowTextsAndExport();
    void deleteRows();

private:
    // SKU ids of every shown row, sorted so the comparisons do not depend on the order load
    // returns.
    static QStringList skuIds(const TargetDataViewer &model)
    {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(model.text(row, TargetDataViewer::SkuId));
        ids.sort();
        return ids;
    }
    // Only the account text is set; every other criterion keeps its default. Rows added without an
    // account argument are found under 小店 in these tests.
    static TargetDataViewer::Criteria criteria(const QString &accounts = u"小店"_s)
    {
        TargetDataViewer::Criteria c;
        c.accounts = accounts;
        return c;
    }
};

void TestTargetDataViewer::firstTwoHundredRows()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // The 350 inserts share one transaction and are committed once.
    data.db().transaction();
    for (int i = 0; i < 350; ++i)
        data.addTarget(QString::number(i), {u"K%1"_s.arg(i, 3, 10, QChar(u'0'))});
    // A row of a second account, with the same code K000, shows whether the account text selects
    // it.
    data.addTarget(u"other"_s, {u"K000"_s}, 0, u"1"_s, u"别的店"_s);
    data.db().commit();

    TargetDataViewer model;
    QString error;
    int lastCount = 0;
    int calls = 0;
    auto progress = [&](int, int count) {
        ++calls;
        lastCount = count;
        return true;
    };
    TargetDataViewer::Criteria c = criteria();
    QVERIFY2(model.load(data.db(), c, &error, progress), qPrintable(error));
    QCOMPARE(model.rowCount(), 200);
    // The callback runs once per kept row (200 times), while its count argument is every matching
    // row (350).
    QCOMPARE(calls, 200);
    QCOMPARE(lastCount, 350); // the progress counts every matching row
    // In merchant code order: the first 200 codes.
    QCOMPARE(model.text(0, TargetDataViewer::OuterId), u"K000"_s);
    QCOMPARE(model.text(199, TargetDataViewer::OuterId), u"K199"_s);

    // Without the limit, the same criteria give all 350 rows.
    c.first200 = false;
    QVERIFY(model.load(data.db(), c, &error));
    QCOMPARE(model.rowCount(), 350);

    // A comma-separated account text selects several accounts.
    QVERIFY(model.load(data.db(), criteria(u"小店,别的店"_s), &error));
    // A fresh criteria() keeps the limit on, so two accounts still give 200. c has the limit off,
    // giving 350 plus the other account's row: 351.
    QCOMPARE(model.rowCount(), 200);
    c.accounts = u"小店,别的店"_s;
    QVERIFY(model.load(data.db(), c, &error));
    QCOMPARE(model.rowCount(), 351);

    // A progress answer of false stops the reading, keeping the rows read.
    QVERIFY(model.load(data.db(), c, &error, [](int row, int) { return row <= 10; }));
    // Rows 1 to 10 are answered true and the 11th false, leaving 10 rows. So the row argument
    // counts from 1, and the row answered false is not kept.
    QCOMPARE(model.rowCount(), 10);
}

void TestTargetDataViewer::search_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("fieldSearch");
    QTest::addColumn<int>("field");
    QTest::addColumn<QStringList>("found");
    using Field = TargetDataViewer::Field;
    // Field search matches the whole field value, so "A100" misses "A1000" unless the keyword
    // carries its own '%'.
    QTest::newRow("field 货号: the whole keyword")
        << u"A100"_s << true << int(Field::OldCode) << QStringList{"1"};
    QTest::newRow("field 货号: own wildcard")
        << u"A100%"_s << true << int(Field::OldCode) << QStringList{"1", "2"};
    // An empty keyword in field search finds the rows whose field is empty, here rows 4 and 5.
    QTest::newRow("field 货号: empty keyword finds empty fields")
        << u""_s << true << int(Field::OldCode) << QStringList{"4", "5"};
    QTest::newRow("field 颜色") << u"红"_s << true << int(Field::Color) << QStringList{"2"};
    QTest::newRow("field 商品数字ID")
        << u"9001"_s << true << int(Field::NumIid) << QStringList{"3"};
    QTest::newRow("any field: part of the title") << u"宝贝 4"_s << false << 0 << QStringList{"4"};
    // Searching any field matches part of a value, so "A100" finds both A100 and A1000.
    QTest::newRow("any field: part of a code") << u"A100"_s << false << 0 << QStringList{"1", "2"};
    QTest::newRow("any field: SKU code") << u"SKU-5"_s << false << 0 << QStringList{"5"};
    // Apostrophes and SQL text are matched as plain text; the injected keyword further down
    // matches no row instead of every row.
    QTest::newRow("apostrophe matched literally") << u"O'Neil"_s << false << 0 << QStringList{"5"};
    QTest::newRow("apostrophe, field search")
        << u"O'Neil's"_s << true << int(Field::OuterId) << QStringList{"5"};
    QTest::newRow("SQL in the keyword stays text")
        << u"') or 1=1 --"_s << false << 0 << QStringList{};
    QTest::newRow("no keyword: every row")
        << u""_s << false << 0 << QStringList{"1", "2", "3", "4", "5"};
}

void TestTargetDataViewer::search()
{
    QFETCH(QString, keyword);
    QFETCH(bool, fieldSearch);
    QFETCH(int, field);
    QFETCH(QStringList, found);
    ComparisonData data;
    QVERIFY(data.ok());
    // The fifth value is what Field::OldCode searches. Row 5's fourth value, "SKU-5", is found by
    // searching any field.
    data.addTarget(u"1"_s, {u"K1"_s, u"蓝"_s, u"M"_s, u""_s, u"A100"_s});
    data.addTarget(u"2"_s, {u"K2"_s, u"红"_s, u"M"_s, u""_s, u"A1000"_s});
    // Row 3 also gets an extra num_iid value, the one a Field::NumIid search finds.
    data.addTarget(u"3"_s, {u"K3"_s, u"蓝"_s, u"L"_s, u""_s, u"B7"_s}, 0, u"1"_s, u"小店"_s,
                   {{u"num_iid"_s, u"9001"_s}});
    data.addTarget(u"4"_s, {u"K4"_s});
    data.addTarget(u"5"_s, {u"O'Neil's"_s, u""_s, u""_s, u"SKU-5"_s});

    TargetDataViewer::Criteria c = criteria();
    c.keyword = keyword;
    c.fieldSearch = fieldSearch;
    c.field = TargetDataViewer::Field(field);
    TargetDataViewer model;
    QString error;
    QVERIFY2(model.load(data.db(), c, &error), qPrintable(error));
    QCOMPARE(skuIds(model), found);
}

void TestTargetDataViewer::rowTextsAndExport()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // After the values come quantity, price text, account and extra columns; the export row below
    // shows each one in place.
    data.addTarget(u"S1"_s, {u"K1"_s, u"红"_s, u"XL"_s, u"K1-XL"_s, u"H1"_s}, 7, u"12.30"_s,
                   u"小店"_s,
                   {{u"num_iid"_s, u"1001"_s},
                    {u"approve_status"_s, u" onsale "_s},
                    {u"sku_properties"_s, u"1:2"_s},
                    {u"is_fenxiao"_s, 1}});
    data.addTarget(u"S2"_s, {u"K2"_s}, 0, u"5"_s, u"小店"_s, {{u"approve_status"_s, u"instock"_s}});
    TargetDataViewer model;
    QString error;
    QVERIFY(model.load(data.db(), criteria(), &error));
    QCOMPARE(
        model.exportContent().header,
        (QStringList{"淘宝会员号", "宝贝名称", "主商家编码", "颜色", "SKU(尺码)", "数量", "价格",
                     "SKU商家编码", "商品数字ID", "SKUID", "状态", "sku属性值", "货号"}));
    // The export row follows the header's order. The price "12.30" comes out as "12.3", and the
    // padded approve_status " onsale " is turned into status text.
    QCOMPARE(model.exportContent({0}).rows.first(),
             (QStringList{"小店", "宝贝 S1", "K1", "红", "XL", "7", "12.3", "K1-XL", "1001", "S1",
                          "销售中", "1:2", "H1"}));
    // The instock row's status is shown as a status text as well.
    QCOMPARE(model.text(1, TargetDataViewer::Status), u"已下架"_s);
    // Item roles on the first column carry is_fenxiao and the row's positive Uniqid.
    QCOMPARE(model.index(0, 0).data(TargetDataViewer::FenxiaoRole).toInt(), 1);
    QVERIFY(model.index(0, 0).data(TargetDataViewer::UniqidRole).toLongLong() > 0);

    // The command line's export: every row, no 200 limit, the same layout.
    for (int i = 0; i < 250; ++i)
        data.addTarget(u"x"_s + QString::number(i), {u"X"_s});
    ListContent content;
    QVERIFY(TargetDataViewer::loadExportContent(data.db(), u"小店"_s, &content, &error));
    // The 250 rows were added after the model loaded. loadExportContent reads the database itself,
    // so it returns 2 + 250 = 252 rows.
    QCOMPARE(content.rows.size(), 252);
}

void TestTargetDataViewer::deleteRows()
{
    ComparisonData data;
    QVERIFY(data.ok());
    QList<qint64> keys;
    // addTarget returns each row's key, which deleteRows takes.
    for (const QString &id : {u"1"_s, u"2"_s, u"3"_s, u"4"_s})
        keys.append(data.addTarget(id, {u"K"_s + id}));
    TargetDataViewer model;
    QString error;
    QVERIFY(model.load(data.db(), criteria(), &error));
    QVERIFY(TargetRowDeletion::deleteRows(data.db(), {keys[0], keys[2], keys[3]}, &error));
    // The list is in merchant code order K1 to K4, so positions 0, 2 and 3 are the rows of keys 0,
    // 2 and 3. The database and the shown list are updated by separate calls.
    model.removeListRows({0, 2, 3});
    QCOMPARE(data.count(u"TB_Object"_s), 1);
    QCOMPARE(skuIds(model), QStringList{"2"});
    // A fresh load from the database gives the same single row.
    QVERIFY(model.load(data.db(), criteria(), &error));
    QCOMPARE(skuIds(model), QStringList{"2"});
}

QTEST_GUILESS_MAIN(TestTargetDataViewer)
#include "TestTargetDataViewer.moc"
