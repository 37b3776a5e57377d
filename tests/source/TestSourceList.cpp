// The source list without widgets: which rows the filters and searches select, the column
// sort, the totals texts, deleting and clearing, and the export file.
#include "SourceRows.h"

#include "source/SourceListData.h"
#include "source/SourceListModel.h"
#include "source/SourceListQuery.h"
#include "store/Gbk.h"
#include "store/ParameterStore.h"

#include <QFile>

using Filter = SourceListQuery::Filter;
using Field = SourceListQuery::SearchField;

// Drives SourceListModel, the SourceListQuery criteria and the static SourceListData helpers
// against a SourceData database that each test function builds for itself, so no rows carry over
// between functions.
class TestSourceList : public QObject
{
    Q_OBJECT

private slots:
    // Each data row gives the criteria parts as ints and the SKU IDs expected in list order; every
    // row runs against the same five source rows and two target rows added in filtersAndSearch.
    void filtersAndSearch_data();
    void filtersAndSearch();
    void rowsShowTheirCells();
    void sortComparesNumbersAndTexts_data();
    void sortComparesNumbersAndTexts();
    void sortDirectionFlipsOnEveryClick();
    void totalsTexts();
    void deleteAndClear();
    void exportLayout();
    void pricesAreExactInTotalsAndExport();
    void exportOfTheCommandLineWritesEveryRow();

private:
    // Lists the SkuId column of every model row, which shows both which source rows a query kept
    // and their order.
    static QStringList skuIds(const SourceListModel &model);
    static QStringList column(const SourceListModel &model, int column);
};

QStringList TestSourceList::skuIds(const SourceListModel &model)
{
    return column(model, SourceListModel::SkuId);
}

// Reads the shown texts through SourceListModel::text, so the result follows the current sort and
// the cell formatting, such as the price 12.5 read back as "12.5".
QStringList TestSourceList::column(const SourceListModel &model, int column)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.text(row, column));
    return values;
}

void TestSourceList::filtersAndSearch_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("fieldSearch");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected"); // SKU IDs in list order

    const int all = int(Filter::All);
    // Rows whose fieldSearch is false still need a field value; ArticleNumber fills that column
    // there, and those rows expect the plain contains search.
    const int noField = int(Field::ArticleNumber);
    // s3 has an empty code and comes first, s1 and s2 share A100 and are ordered by colour, and
    // B200 (s4) sorts before B2X0 (s5).
    QTest::newRow("all rows, ordered by code, colour, size")
        << all << false << noField << "" << 0 << QStringList{"s3", "s1", "s2", "s4", "s5"};
    QTest::newRow("with code") << int(Filter::WithCode) << false << noField << "" << 0
                               << QStringList{"s1", "s2", "s4", "s5"};
    QTest::newRow("without code") << int(Filter::WithoutCode) << false << noField << "" << 0
                                  << QStringList{"s3"};
    // In mode 9 only the code is compared, against either account: A100 is on shop-a and B2X0 on
    // shop-b, so only s3 (no code) and s4 (B200) are missing.
    QTest::newRow("missing in target, code mode: any account")
        << int(Filter::MissingInTarget) << false << noField << "" << 9 << QStringList{"s3", "s4"};
    // With colour and size compared too, only s1 equals shop-a's A100/红色/M; s5 differs from
    // shop-b's empty colour and size, so it joins s2, s3 and s4.
    QTest::newRow("missing in target, code+colour+size mode")
        << int(Filter::MissingInTarget) << false << noField << "" << 0
        << QStringList{"s3", "s2", "s4", "s5"};

    QTest::newRow("field: size matches the whole value")
        << all << true << int(Field::Sku) << "L" << 0 << QStringList{"s2"};
    QTest::newRow("field: user's % is a wildcard")
        << all << true << int(Field::OuterId) << "A1%" << 0 << QStringList{"s1", "s2"};
    QTest::newRow("field: literal % in a title")
        << all << true << int(Field::Title) << "100% Cotton_Tee" << 0 << QStringList{"s4"};
    QTest::newRow("field: apostrophe")
        << all << true << int(Field::Title) << "Tom's Cap" << 0 << QStringList{"s3"};
    QTest::newRow("field: SKU merchant code entry searches the SKU ID")
        << all << true << int(Field::SkuMerchantCode) << "s3" << 0 << QStringList{"s3"};
    QTest::newRow("field: SKU merchant code entry finds the SKU merchant code")
        << all << true << int(Field::SkuMerchantCode) << "CAP-X" << 0 << QStringList{"s3"};
    // A100 is the main code of s1 and s2, but their SKU merchant codes are A100-R-M and A100-B-L,
    // so without % no whole value equals it.
    QTest::newRow("field: SKU merchant code entry matches whole values only")
        << all << true << int(Field::SkuMerchantCode) << "A100" << 0 << QStringList{};
    QTest::newRow("field: SKU merchant code entry with %")
        << all << true << int(Field::SkuMerchantCode) << "A100-%" << 0 << QStringList{"s1", "s2"};
    // Only s3 has an empty article number.
    QTest::newRow("field: empty keyword matches empty fields")
        << all << true << int(Field::ArticleNumber) << "" << 0 << QStringList{"s3"};
    QTest::newRow("field: item ID")
        << all << true << int(Field::ItemId) << "1001" << 0 << QStringList{"s1", "s2"};
    // Only s3 has the colour 黑色, and s3 has no code, so the code filter drops it.
    QTest::newRow("field: with the code filter")
        << int(Filter::WithCode) << true << int(Field::Color) << "黑色" << 0 << QStringList{};

    QTest::newRow("contains: title, any letter case")
        << all << false << noField << "shirt" << 0 << QStringList{"s1", "s2"};
    QTest::newRow("contains: article number")
        << all << false << noField << "K9" << 0 << QStringList{"s4", "s5"};
    QTest::newRow("contains: SKU ID") << all << false << noField << "s4" << 0 << QStringList{"s4"};
    // CAP-X is the SKU merchant code of s3; only the field search rows above reach that column.
    QTest::newRow("contains: outer_id_sku is not searched")
        << all << false << noField << "CAP-X" << 0 << QStringList{};
    QTest::newRow("contains: apostrophe")
        << all << false << noField << "m's" << 0 << QStringList{"s3"};
    // The _ stands for one character, so B2_0 matches the codes B200 of s4 and B2X0 of s5.
    QTest::newRow("contains: user's _ is a wildcard")
        << all << false << noField << "B2_0" << 0 << QStringList{"s4", "s5"};
    // The quotes and dashes are matched as part of the keyword, and no row contains them.
    QTest::newRow("contains: statement text stays a value")
        << all << false << noField << "' or 1=1 --" << 0 << QStringList{};
}

void TestSourceList::filtersAndSearch()
{
    QFETCH(int, filter);
    QFETCH(bool, fieldSearch);
    QFETCH(int, field);
    QFETCH(QString, keyword);
    QFETCH(int, mode);
    QFETCH(QStringList, expected);

    SourceData data;
    QVERIFY(data.ok());
    // The values fill, in order, title, main code, colour, size, number, price, SKU merchant code,
    // item ID, SKU ID, status and article number.
    data.add({"Red Shirt", "A100", "红色", "M", 1, 10, "A100-R-M", "1001", "s1", "onsale", "H1"});
    data.add({"Blue Shirt", "A100", "蓝色", "L", 1, 10, "A100-B-L", "1001", "s2", "onsale", "H1"});
    data.add({"Tom's Cap", "", "黑色", "均码", 1, 10, "CAP-X", "1002", "s3", "onsale", ""});
    data.add({"100% Cotton_Tee", "B200", "白色", "XL", 1, 10, "ZZZ", "1003", "s4", "onsale", "K9"});
    data.add({"Plain", "B2X0", "灰色", "S", 1, 10, "", "1004", "s5", "onsale", "K9"});
    // A target row gives an account, a code, a colour and a size; the MissingInTarget rows compare
    // the source rows against these.
    data.addTarget("shop-a", "A100", "红色", "M");
    data.addTarget("shop-b", "B2X0", "", "");

    SourceListQuery::Criteria criteria;
    criteria.filter = Filter(filter);
    criteria.fieldSearch = fieldSearch;
    criteria.field = Field(field);
    criteria.keyword = keyword;
    criteria.associationMode = mode;
    SourceListModel model;
    QString error;
    // The error text of load is passed to QVERIFY2, so a failing query reports its reason.
    QVERIFY2(model.load(data.db(), criteria, &error), qPrintable(error));
    QCOMPARE(skuIds(model), expected);
}

void TestSourceList::rowsShowTheirCells()
{
    SourceData data;
    QVERIFY(data.ok());
    // The twelfth and thirteenth values end up in FenxiaoRole and the seller nickname column; the
    // status is padded with spaces and still shows as 销售中.
    const qint64 key = data.add(
        {"Coat", "C1", "黑", "XL", 7, 12.5, "C1-XL", "888", "77", " onsale ", "H8", 1, "nick1"});
    data.add({"Hat", "C2", "", "", 0, 3, "", "889", "78", "instock", "", 0, ""});
    SourceListModel model;
    SourceListQuery::Criteria criteria;
    criteria.filter = Filter::All;
    QVERIFY(model.load(data.db(), criteria, nullptr));
    // Cells follow the header order: H8 lands in the thirteenth column after the nickname and an
    // empty SKU attribute, and the fourteenth column stays empty.
    QCOMPARE(model.rowTexts(0), QStringList({"Coat", "C1", "黑", "XL", "7", "12.5", "C1-XL", "888",
                                             "77", "销售中", "nick1", "", "H8", ""}));
    QCOMPARE(model.text(1, SourceListModel::Status), QString("已下架"));
    // The key returned by add comes back through UniqidRole, here read from column 3.
    QCOMPARE(model.data(model.index(0, 3), SourceListModel::UniqidRole).toLongLong(), key);
    QCOMPARE(model.data(model.index(0, 0), SourceListModel::FenxiaoRole).toInt(), 1);
    QCOMPARE(model.data(model.index(1, 0), SourceListModel::FenxiaoRole).toInt(), 0);
    // The check box of column 0 shows the Fenxiao value: 1 gives Checked, 0 does not.
    QCOMPARE(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // This is the second row's background; sortDirectionFlipsOnEveryClick checks the first row's
    // colour.
    QCOMPARE(model.data(model.index(1, 5), Qt::BackgroundRole).value<QColor>(),
             QColor(255, 255, 240));
    QCOMPARE(model.headerData(8, Qt::Horizontal).toString(), QString("SKUID"));
}

void TestSourceList::sortComparesNumbersAndTexts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("values"); // in load order
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");

    // 12.4 and 12 both round to 12: equal, so they keep their load order either way.
    const QStringList prices{"12.4", "9.5", "100", "12"};
    // 9.5 is below 12 whichever way it rounds, so it leads, and the two values that round to 12
    // keep 12.4 before 12.
    QTest::newRow("prices ascending")
        << int(SourceListModel::Price) << prices << int(Qt::AscendingOrder)
        << QStringList{"9.5", "12.4", "12", "100"};
    // Descending does not reverse the tie: 12.4 still precedes 12.
    QTest::newRow("prices descending")
        << int(SourceListModel::Price) << prices << int(Qt::DescendingOrder)
        << QStringList{"100", "12.4", "12", "9.5"};
    QTest::newRow("texts ignore letter case")
        << int(SourceListModel::Title) << QStringList{"cherry", "Banana", "apple"}
        << int(Qt::AscendingOrder) << QStringList{"apple", "Banana", "cherry"};
    // 9 and 10 are both numbers and compare as 9 < 10; 9a is text, so against each of them it
    // compares as text, and both "10" and "9" come before "9a".
    QTest::newRow("a number and a text compare as texts")
        << int(SourceListModel::Title) << QStringList{"9a", "10", "9"} << int(Qt::AscendingOrder)
        << QStringList{"9", "10", "9a"};
}

void TestSourceList::sortComparesNumbersAndTexts()
{
    QFETCH(int, column);
    QFETCH(QStringList, values);
    QFETCH(int, order);
    QFETCH(QStringList, expected);

    SourceData data;
    QVERIFY(data.ok());
    for (int i = 0; i < values.size(); ++i) {
        SourceRow row;
        // The list is ordered by code, so code0 to code3 make the rows load in insertion order.
        row.outerId = QString("code%1").arg(i); // load order = insertion order
        if (column == SourceListModel::Price)
            row.price = values[i].toDouble();
        else
            row.title = values[i];
        data.add(row);
    }
    SourceListModel model;
    QVERIFY(model.load(data.db(), {}, nullptr));
    model.sort(column, Qt::SortOrder(order));
    QCOMPARE(this->column(model, column), expected);
}

void TestSourceList::sortDirectionFlipsOnEveryClick()
{
    SourceData data;
    QVERIFY(data.ok());
    data.add({"b", "X1", "", "", 5});
    data.add({"a", "X2", "", "", 7});
    data.add({"c", "X3", "", "", 6});
    SourceListModel model;
    QVERIFY(model.load(data.db(), {}, nullptr));

    // The first click sorts descending, here by number: 7, 6, 5.
    QCOMPARE(model.sortByClick(SourceListModel::Num), Qt::DescendingOrder);
    QCOMPARE(column(model, SourceListModel::Num), QStringList({"7", "6", "5"}));
    // The flag belongs to the list, not to the column.
    QCOMPARE(model.sortByClick(SourceListModel::Title), Qt::AscendingOrder);
    QCOMPARE(column(model, SourceListModel::Title), QStringList({"a", "b", "c"}));
    // The next click flips to descending, whichever column it falls on.
    QCOMPARE(model.sortByClick(SourceListModel::Title), Qt::DescendingOrder);
    QCOMPARE(column(model, SourceListModel::Title), QStringList({"c", "b", "a"}));
    // Row colours follow the position, not the row.
    QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(),
             QColor(240, 255, 240));
}

void TestSourceList::totalsTexts()
{
    SourceData data;
    QVERIFY(data.ok());
    data.add({"a", "X1"});
    data.add({"b", ""});
    data.add({"c", "X3"});
    // lastDownloadTime reads back the text stored under parameter 1.
    ParameterStore(data.db()).write(1, "2026/05/01 14:03:09");

    SourceListData::Totals totals;
    QVERIFY(SourceListData::readTotals(data.db(), &totals, nullptr));
    // Three rows: two with a code (X1, X3) and one with an empty code.
    QCOMPARE(SourceListData::totalsText(totals),
             QString(" 共 3 项,其中有商家编码 2 项,无商家编码 1 项"));
    // shownText formats the count of rows in the list, here 0.
    QCOMPARE(SourceListData::shownText(0), QString(" 当前显示共 0 项"));
    const QString time = SourceListData::lastDownloadTime(data.db());
    QCOMPARE(SourceListData::totalsUpdateLabel(time), QString("更新时间:2026/05/01 14:03:09"));
    QCOMPARE(SourceListData::listUpdateLabel(time),
             QString("源宝贝库存更新时间:2026/05/01 14:03:09"));
}

void TestSourceList::deleteAndClear()
{
    SourceData data;
    QVERIFY(data.ok());
    QList<qint64> keys;
    QSqlDatabase db = data.db();
    // The 1203 inserts are committed together.
    db.transaction();
    for (int i = 0; i < 1203; ++i)
        keys.append(data.add({QString("t%1").arg(i), "X"}));
    db.commit();

    // More keys than one statement takes: every chunk is deleted, the rest stays.
    const QList<qint64> gone = keys.mid(1, 1201);
    QVERIFY(SourceListData::deleteRows(db, gone, nullptr));
    QCOMPARE(data.sourceCount(), 2);
    SourceListModel model;
    QVERIFY(model.load(db, {}, nullptr));
    QCOMPARE(column(model, SourceListModel::Title), QStringList({"t0", "t1202"}));

    // Taking rows out of the list leaves the others with their keys.
    model.removeListRows({0});
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.uniqid(0), keys.last());

    QVERIFY(SourceListData::clearAll(db, nullptr));
    QCOMPARE(data.sourceCount(), 0);
}

void TestSourceList::exportLayout()
{
    SourceData data;
    QVERIFY(data.ok());
    data.add({"外套,冬", "W1", "红", "L", 3, 99.9, "W1-L", "555", "66", "onsale", "H1", 0, "店"});
    data.add({"Hat", "W2", "", "", 0, 5, "", "556", "67", "instock", "", 0, ""});
    SourceListModel model;
    QVERIFY(model.load(data.db(), {}, nullptr));

    const QString path = data.path("out.csv");
    QFile::remove(path);
    {
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // 5000 bytes is longer than the export, so any bytes left behind after the written content
        // would fail the comparison.
        existing.write(QByteArray(5000, 'x')); // replaced, not appended to
    }
    // Rows are written in the order given, {1, 0}, so Hat comes before 外套 although the model shows
    // 外套 first.
    QVERIFY(ListExport::write(path, SourceListData::exportContent(model, {1, 0}), true,
                              ListExport::Form::CodePage, nullptr));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A "," inside a value is written as it is and shifts the fields after it.
    const QString expected =
        "宝贝名称,主商家编码,颜色,SKU(尺码),数量,价格,SKU商家编码,商品数字ID,SKUID,"
        "状态,卖家昵称,SKU属性值,货号,\r\n"
        "Hat,W2,,,0,5,,556,67,已下架,,,,\r\n"
        "外套,冬,W1,红,L,3,99.9,W1-L,555,66,销售中,店,,H1,\r\n";
    // The whole file must equal the code page encoding of the text: header with a trailing comma,
    // CR LF line ends, the price 5 as "5" and instock as 已下架.
    QCOMPARE(bytes, Gbk::fromUnicode(expected));
    QVERIFY(bytes.contains(QByteArray("\xcd\xe2\xcc\xd7"))); // 外套 in code page 936

    // Writing into a folder that does not exist fails with a reason.
    QString error;
    // The same export into a missing folder must fail and fill the error text.
    QVERIFY(!ListExport::write(data.path("no/such/dir/x.csv"),
                               SourceListData::exportContent(model, {0}), true,
                               ListExport::Form::CodePage, &error));
    QVERIFY(!error.isEmpty());
}

void TestSourceList::pricesAreExactInTotalsAndExport()
{
    SourceData data;
    QVERIFY(data.ok());
    QSqlDatabase db = data.db();
    db.transaction();
    // Bound as doubles, as older downloads wrote them, one of them with float noise.
    for (int i = 0; i < 10000; ++i)
        data.add({"t", "A", "", "", 1, 0.1});
    for (const QVariant &price :
         {QVariant(19.99), QVariant(0.01), QVariant("12.30"), QVariant(0.1 + 0.2), QVariant(7)})
        data.add({"m", "B", "", "", 1, price});
    db.commit();

    SourceListData::Totals totals;
    QString error;
    QVERIFY2(SourceListData::readTotals(db, &totals, &error), qPrintable(error));
    // priceSum is a Money, and its text carries no float noise.
    QCOMPARE(totals.priceSum.toText(), QString("1039.6"));

    const QString path = data.path("prices.csv");
    ListContent content;
    QVERIFY2(SourceListData::loadExportContent(db, &content, &error), qPrintable(error));
    QVERIFY(ListExport::write(path, content, true, ListExport::Form::CodePage, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting on LF leaves the header first and an empty piece after the final CR LF; without
    // both, one line per row is left, 10005.
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeFirst(); // header
    lines.removeLast();  // after the last CR LF
    QCOMPARE(lines.size(), 10005);
    Money sum;
    QStringList mixed;
    for (const QByteArray &line : lines) {
        // The titles t and m contain no comma, so the comma split lines up with the column
        // numbers.
        const QString price = QString::fromLatin1(line.split(',').at(SourceListModel::Price));
        const auto money = Money::parse(price);
        // Each written price must parse as Money and print back to the same text, so no price
        // carries extra digits from the doubles.
        QVERIFY2(money && money->toText() == price, qPrintable(price));
        sum += *money;
        if (line.startsWith("m,"))
            mixed.append(price);
    }
    // The exported prices add up to the same Money as readTotals.
    QCOMPARE(sum, totals.priceSum);
    // 12.30 is written without its trailing zero, and 0.1 + 0.2 as 0.3.
    QCOMPARE(mixed, QStringList({"19.99", "0.01", "12.3", "0.3", "7"}));
}

void TestSourceList::exportOfTheCommandLineWritesEveryRow()
{
    SourceData data;
    QVERIFY(data.ok());
    data.add({"b", "B"});
    data.add({"a", ""}); // no code: not in the list's start filter, still exported
    const QString path = data.path("cli.csv");
    QString error;
    ListContent content;
    // loadExportContent reads the database directly, not a model, so no list filter applies.
    QVERIFY2(SourceListData::loadExportContent(data.db(), &content, &error), qPrintable(error));
    QVERIFY(ListExport::write(path, content, true, ListExport::Form::CodePage, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Rows come in code order, so a with its empty code precedes b.
    QCOMPARE(lines.size(), 4); // header, two rows, nothing after the last CR LF
    QVERIFY(lines[1].startsWith("a,,"));
    QVERIFY(lines[2].startsWith("b,B,"));
    QVERIFY(lines[3].isEmpty());
}

QTEST_GUILESS_MAIN(TestSourceList)
#include "TestSourceList.moc"
