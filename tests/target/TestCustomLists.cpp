/*
 * Tests the non-widget layer of the two custom lists. CSV import runs through CustomListImport,
 * and cell edits, deletion and clearing through CustomListTable. Merging and zero-row generation
 * run through CustomStockList, keyword and not-in-target filters through the two models, and
 * export through ListExport. init opens a fresh fixture for each test. Tests seed rows with
 * addPrice, addStock and addTarget, then read the tables back through priceRows and stockRows,
 * where each row's fields are joined by '|' in the import layout.
 */
#include "CustomListsFixture.h"
#include "store/Gbk.h"
#include "target/CustomListImport.h"
#include "target/CustomListTable.h"
#include "target/CustomPriceListModel.h"
#include "target/CustomStockList.h"
#include "target/CustomStockListModel.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using List = CustomListImport::List;
using Rule = CustomListTable::CellEdit::Rule;

// Registering both enums lets QTest carry them in data columns.
Q_DECLARE_METATYPE(List)
Q_DECLARE_METATYPE(Rule)

class TestCustomLists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void importsFiles_data();
    void importsFiles();
    void failedLineLeavesListUnchanged_data();
    void failedLineLeavesListUnchanged();
    void headerOnlyFileImportsNothing();
    void progressIsReportedInSteps();
    void templates_data();
    void templates();
    void editRules_data();
    void editRules();
    void editWritesQuotedTextAndWholeQuantity();
    void deleteAndClear();
    void mergeSumsDuplicateRows();
    void generateZeroRowsTwiceAddsNothingTheSecondTime();
    void generateZeroRowsKeepsToTitleFilter();
    void keywordWithQuoteAndWildcards_data();
    void keywordWithQuoteAndWildcards();
    void notInTargetFilters();
    void exportWritesImportLayout();
    void exportImportRoundTrip_data();
    void exportImportRoundTrip();

private:
    CustomListsFixture f;
};

void TestCustomLists::init()
{
    // There is no cleanup slot, so the previous test's fixture is replaced here before opening.
    f = {};
    QVERIFY(f.open());
}

void TestCustomLists::importsFiles_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasHeader");
    QTest::addColumn<QStringList>("rows");

    // The three bytes of the UTF-8 byte-order mark; the expected rows show that import reads the
    // text as UTF-8 and drops the mark.
    const QByteArray bom("\xEF\xBB\xBF");
    // Fields keep their spaces: " A " is stored with both of them.
    QTest::newRow("price, GBK, CR LF, header")
        << List::Price << Gbk::fromUnicode(u"主商家编码,价格\r\n红衣-1,12.5\r\n A ,3\r\n"_s) << true
        << QStringList{u"红衣-1|12.5"_s, u" A |3"_s};
    QTest::newRow("price, UTF-8 with byte-order mark, LF")
        << List::Price << bom + u"主商家编码,价格\n红衣-1,0.05\n"_s.toUtf8() << true
        << QStringList{u"红衣-1|0.05"_s};
    // Lines end in a lone CR. The line of two spaces counts as blank and is skipped, and import
    // accepts the negative quantity.
    QTest::newRow("stock, GBK, CR, no header, blank lines skipped")
        << List::Stock << Gbk::fromUnicode(u"K1,红,XL,K1-R,H9,5\r  \r\rK2,蓝,M,,,-2\r"_s) << false
        << QStringList{u"K1|红|XL|K1-R|H9|5"_s, u"K2|蓝|M|||-2"_s};
    // Spaces around stock fields are kept as well.
    QTest::newRow("stock, UTF-8 with byte-order mark, CR LF, fields untrimmed")
        << List::Stock
        << bom +
               u"主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量\r\n K1 ,红 , XL,,,7\r\n"_s.toUtf8()
        << true << QStringList{u" K1 |红 | XL|||7"_s};
}

void TestCustomLists::importsFiles()
{
    QFETCH(List, list);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasHeader);
    QFETCH(QStringList, rows);

    const QString path = f.writeFile(u"in.csv"_s, bytes);
    // The options are the append flag, then whether the first record is a header.
    const auto result = CustomListImport::importFile(f.db(), list, path, {false, hasHeader});
    QVERIFY2(result.ok, qPrintable(result.reason));
    // Every data line counts as imported; none is skipped.
    QCOMPARE(result.imported, rows.size());
    QCOMPARE(list == List::Price ? f.priceRows() : f.stockRows(), rows);
}

void TestCustomLists::failedLineLeavesListUnchanged_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const QString stockHead = u"h\r\nA,c,s,k,o,1\r\n\r\n"_s;
    for (const bool append : {false, true}) {
        const char *mode = append ? "append" : "replace";
        QTest::addRow("price, three fields, %s", mode)
            << List::Price << append << u"h\nA,1\nB,2,3\n"_s << 3 << u"应有 2 个字段"_s;
        // A price must be plain decimal text, so 1e3 is refused.
        QTest::addRow("price, not a number, %s", mode)
            << List::Price << append << u"h\nA,1\nB,1e3\n"_s << 3 << u"价格 \"1e3\""_s;
        // Import refuses a fractional quantity, whereas a cell edit cuts it down (see
        // editRules_data).
        QTest::addRow("stock, quantity with a fraction, %s", mode)
            << List::Stock << append << stockHead + u"B,c,s,k,o,3.5\r\n"_s << 4
            << u"数量 \"3.5\" 不是整数"_s;
        QTest::addRow("stock, empty quantity, %s", mode)
            << List::Stock << append << stockHead + u"B,c,s,k,o,\r\n"_s << 4 << u"数量 \"\""_s;
        QTest::addRow("stock, five fields, %s", mode)
            << List::Stock << append << stockHead + u"B,c,s,k,1\r\n"_s << 4
            << u"应有 6 个字段,实有 5 个"_s;
    }
}

void TestCustomLists::failedLineLeavesListUnchanged()
{
    QFETCH(List, list);
    QFETCH(bool, append);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, reason);

    // Both lists hold a row, so a failed import into either list shows that nothing was replaced
    // or appended.
    f.addPrice(u"OLD"_s, u"9.9"_s);
    f.addStock(u"OLD"_s, u"c"_s, u"s"_s, 4);
    const QStringList pricesBefore = f.priceRows();
    const QStringList stockBefore = f.stockRows();

    // readRecords splits the GBK bytes into records; the options take the append flag from the
    // data row and treat the first record as the header.
    const auto result = CustomListImport::importRecords(
        f.db(), list, ListExport::readRecords(Gbk::fromUnicode(text)), {append, true});
    QVERIFY(!result.ok);
    QCOMPARE(result.failedLine, line);
    // Even the valid lines before the failing one are not kept.
    QCOMPARE(result.imported, 0);
    QCOMPARE(f.priceRows(), pricesBefore);
    QCOMPARE(f.stockRows(), stockBefore);
    // The message starts with the fixed notice, the zero count and the 1-based line number, and
    // the reason follows.
    const QString message = CustomListImport::failureText(result);
    QVERIFY2(
        message.startsWith(u"导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:第 "_s +
                           QString::number(line) + u" 行: "_s),
        qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
}

void TestCustomLists::headerOnlyFileImportsNothing()
{
    f.addPrice(u"OLD"_s, u"1"_s);
    // With default options the single record is taken as the header, and the list is replaced by
    // no rows.
    const auto result =
        CustomListImport::importRecords(f.db(), List::Price, {{u"主商家编码"_s, u"价格"_s}}, {});
    QVERIFY(result.ok);
    QCOMPARE(CustomListImport::doneText(List::Price, result.imported),
             u"导入商品价格数据,请确认. 共 0 项"_s);
    QVERIFY(f.priceRows().isEmpty()); // replace mode emptied the list
}

void TestCustomLists::progressIsReportedInSteps()
{
    // One header record plus 5000 data records gives the total of 5001 that the callback receives.
    QList<QStringList> lines{{u"header"_s}};
    for (int i = 0; i < 5000; ++i)
        lines.append({u"C"_s + QString::number(i), u"1"_s});
    QList<int> reported;
    const auto result =
        CustomListImport::importRecords(f.db(), List::Price, lines, {}, [&](int line, int total) {
            QCOMPARE(total, 5001);
            reported.append(line);
        });
    QCOMPARE(result.imported, 5000);
    // Progress comes in steps, and the final report is the last record.
    QVERIFY2(reported.size() < 10, "progress must not be reported for every line");
    QCOMPARE(reported.last(), 5001);
    // The caption carries the list's name and the current and total counts as (7/9).
    QCOMPARE(CustomListImport::progressCaption(List::Stock, 7, 9),
             u"正在从文件导入商品库存数据...(7/9)"_s);
}

void TestCustomLists::templates_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::newRow("price") << List::Price << u"主商家编码(或SKU商家编码),价格"_s
                           << u"导入商品价格模版.csv"_s;
    QTest::newRow("stock") << List::Stock << u"主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量"_s
                           << u"导入商品库存模版.csv"_s;
}

void TestCustomLists::templates()
{
    QFETCH(List, list);
    QFETCH(QString, line);
    QFETCH(QString, name);
    const QString path = f.dir->filePath(u"t.csv"_s);
    QString error;
    // The template is written in GBK, as one line ended with CR LF.
    QVERIFY(CustomListImport::writeTemplate(path, list, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), Gbk::fromUnicode(line + u"\r\n"_s));
    QCOMPARE(CustomListImport::templateFileName(list), name);
    // The template is the list's captions without the running number.
    if (list == List::Price)
        QCOMPARE(CustomPriceListModel().captions().mid(1).join(u','), line);
    else
        QCOMPARE(CustomStockListModel().captions().mid(1).join(u','), line);
}

void TestCustomLists::editRules_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // "-" when the edit is ignored

    // A valid price is stored as typed; 12.50 is not normalised.
    QTest::newRow("price") << Rule::Price << u"12"_s << u"12.50"_s << u"12.50"_s;
    // Text that is not a number, a negative value or an unchanged value gives no value, so nothing
    // is written.
    QTest::newRow("price, not a number") << Rule::Price << u"12"_s << u"abc"_s << u"-"_s;
    QTest::newRow("price, minus") << Rule::Price << u"12"_s << u"-1"_s << u"-"_s;
    QTest::newRow("price, unchanged") << Rule::Price << u"12"_s << u"12"_s << u"-"_s;
    // The quantity rule drops the fraction without rounding: 12.7 becomes 12 and 3.9 becomes 3.
    QTest::newRow("quantity, fraction cut") << Rule::Quantity << u"5"_s << u"12.7"_s << u"12"_s;
    QTest::newRow("quantity 3.9") << Rule::Quantity << u"5"_s << u"3.9"_s << u"3"_s;
    // 12.7 cut to 12 equals the old 12, so the edit is ignored.
    QTest::newRow("quantity, same once cut") << Rule::Quantity << u"12"_s << u"12.7"_s << u"-"_s;
    QTest::newRow("quantity, minus") << Rule::Quantity << u"5"_s << u"-3"_s << u"-"_s;
    // An empty quantity is refused, whereas an emptied text cell is stored empty.
    QTest::newRow("quantity, empty") << Rule::Quantity << u"5"_s << QString() << u"-"_s;
    QTest::newRow("text with quote") << Rule::Text << u"a"_s << u"O'Brien"_s << u"O'Brien"_s;
    QTest::newRow("text emptied") << Rule::Text << u"a"_s << QString() << QString();
    QTest::newRow("text unchanged") << Rule::Text << u"a"_s << u"a"_s << u"-"_s;
}

void TestCustomLists::editRules()
{
    QFETCH(Rule, rule);
    QFETCH(QString, oldText);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const auto value = CustomListTable::acceptedValue(rule, oldText, typed);
    // value_or turns an ignored edit into "-" so it can be compared with the data column.
    QCOMPARE(value.value_or(u"-"_s), stored);
}

void TestCustomLists::editWritesQuotedTextAndWholeQuantity()
{
    f.addStock(u"K"_s, u"c"_s, u"s"_s, 4);
    CustomStockListModel model;
    QString error;
    QVERIFY(model.load(f.db(), {}, &error));
    // Stock has six editable columns, one for each field after the running number.
    const auto edits = CustomListTable::cellEdits(List::Stock);
    QCOMPARE(edits.size(), 6);
    for (const auto &[column, typed] :
         {std::pair{CustomStockListModel::Color, u"x'); drop table TB_Source_Stock; --"_s},
          std::pair{CustomStockListModel::Num, u"12.7"_s}}) {
        // Edits are listed in column order starting at column 1, so column c sits at index c - 1.
        const auto &edit = edits.at(column - 1);
        QCOMPARE(edit.column, column);
        // The colour text passes the text rule unchanged, and 12.7 becomes 12 under the quantity
        // rule.
        const auto value = CustomListTable::acceptedValue(edit.rule, model.text(0, column), typed);
        QVERIFY(value);
        QVERIFY2(
            CustomListTable::updateCell(f.db(), List::Stock, edit, model.uniqid(0), *value, &error),
            qPrintable(error));
    }
    // The quote and the statement are stored as part of the colour value, and the table they name
    // still reads back.
    QCOMPARE(f.stockRows(), QStringList{u"K|x'); drop table TB_Source_Stock; --|s|||12"_s});
}

void TestCustomLists::deleteAndClear()
{
    for (const QString &code : {u"A"_s, u"B"_s, u"C"_s})
        f.addPrice(code, u"1"_s);
    CustomPriceListModel model;
    QString error;
    QVERIFY(model.load(f.db(), {}, &error));
    // Rows are deleted by their unique id, here those of model rows 0 and 2.
    QVERIFY(CustomListTable::deleteRows(f.db(), List::Price, {model.uniqid(0), model.uniqid(2)},
                                        &error));
    // The model drops the same rows without reloading.
    model.removeListRows({2, 0});
    QCOMPARE(f.priceRows(), QStringList{u"B|1"_s});
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.text(0, CustomPriceListModel::Number), u"1"_s); // numbered again from 1
    QCOMPARE(model.text(0, CustomPriceListModel::OuterId), u"B"_s);
    // clear empties the whole list.
    QVERIFY(CustomListTable::clear(f.db(), List::Price, &error));
    QVERIFY(f.priceRows().isEmpty());
}

void TestCustomLists::mergeSumsDuplicateRows()
{
    f.addStock(u"K1"_s, u"红"_s, u"M"_s, 5);
    f.addStock(u"A"_s, u"c"_s, u"s"_s, 1, u"x"_s);
    f.addStock(u"k1 "_s, u"红"_s, u"M"_s, 7);      // the same row to the database's text equality
    f.addStock(u"A"_s, u"c"_s, u"s"_s, 1, u"y"_s); // differs in the SKU code
    f.addStock(u"A"_s, u"c"_s, u"s"_s, 1, u"x"_s, u"H"_s); // differs in the article number
    QString error;
    // Rows equal in outer code, colour, size, SKU code and article number under the database's
    // comparison become one row holding the summed quantity. K1 with 5 and "k1 " with 7 give 12,
    // kept under the first row's spelling; the three A rows differ in SKU code or article number
    // and stay apart.
    QVERIFY2(CustomStockList::mergeDuplicates(f.db(), &error), qPrintable(error));
    QCOMPARE(f.stockRows(),
             (QStringList{u"K1|红|M|||12"_s, u"A|c|s|x||1"_s, u"A|c|s|y||1"_s, u"A|c|s|x|H|1"_s}));
    // A second merge finds no duplicates and leaves the four rows.
    QVERIFY2(CustomStockList::mergeDuplicates(f.db(), &error), qPrintable(error));
    QCOMPARE(f.stockRows().size(), 4);
}

void TestCustomLists::generateZeroRowsTwiceAddsNothingTheSecondTime()
{
    f.addTarget(u"shop"_s, u"T"_s, u"K1"_s, u"红"_s, u"M"_s);
    f.addTarget(u"shop"_s, u"T"_s, u"K1"_s, u"红"_s, u"L"_s);
    f.addTarget(u"shop"_s, u"T"_s, u"k1"_s, u"红"_s, u"L "_s); // same combination as the last
    f.addTarget(u"shop"_s, u"T"_s, u"AB-1"_s, u"蓝"_s, u"S"_s);
    f.addTarget(u"other"_s, u"T"_s, u"Z"_s, u"c"_s, u"s"_s); // another account
    f.addStock(u"ab-1"_s, u"蓝"_s, u"s "_s, 3);              // already present, to the pairing

    QString error;
    // The arguments are the mode, the account and the title filter. Of the shop's four targets,
    // the third repeats the second's combination and the fourth already has a stock row, so two
    // zero rows are added after the existing row. The other account's target is left out.
    QCOMPARE(CustomStockList::generateZeroRows(f.db(), 0, u"shop"_s, {}, &error), 2);
    QCOMPARE(f.stockRows(), (QStringList{u"ab-1|蓝|s |||3"_s, u"K1|红|M|||0"_s, u"K1|红|L|||0"_s}));
    // Every combination now has a row, so nothing more is added.
    QCOMPARE(CustomStockList::generateZeroRows(f.db(), 0, u"shop"_s, {}, &error), 0);
    QCOMPARE(f.stockRows().size(), 3);
}

void TestCustomLists::generateZeroRowsKeepsToTitleFilter()
{
    f.addTarget(u"shop"_s, u"春季 T恤"_s, u"K1"_s, u"红"_s, u"M"_s);
    f.addTarget(u"shop"_s, u"冬季外套"_s, u"K2"_s, u"红"_s, u"M"_s);
    QString error;
    // Mode 1 pairs by SKU code alone, which every row has empty: the one empty value counts.
    QCOMPARE(CustomStockList::generateZeroRows(f.db(), 9, u"shop"_s, u"T恤"_s, &error), 1);
    // Only the target whose title holds T恤 is taken; K2's title lacks it.
    QCOMPARE(f.stockRows(), QStringList{u"K1|红|M|||0"_s});
}

void TestCustomLists::keywordWithQuoteAndWildcards_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("apostrophe") << u"'"_s << QStringList{u"O'K"_s};
    // This keyword matches nothing and deletes nothing, as the count of four stock rows at the end
    // shows.
    QTest::newRow("quote and statement")
        << u"'; delete from TB_Source_Stock; --"_s << QStringList{};
    // % matches any text, so every code is listed in the order it was added.
    QTest::newRow("percent is a wildcard")
        << u"%"_s << QStringList{u"O'K"_s, u"50%"_s, u"A_1"_s, u"AB1"_s};
    // _ matches any one character, so A_1 also matches AB1.
    QTest::newRow("underscore is a wildcard") << u"A_1"_s << QStringList{u"A_1"_s, u"AB1"_s};
    QTest::newRow("letter case ignored") << u"ab"_s << QStringList{u"AB1"_s};
}

void TestCustomLists::keywordWithQuoteAndWildcards()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, codes);
    // Each code goes into both lists, as the price code and as the stock size.
    for (const QString &code : {u"O'K"_s, u"50%"_s, u"A_1"_s, u"AB1"_s}) {
        f.addPrice(code, u"1"_s);
        f.addStock(u"-"_s, u"c"_s, code, 1); // the stock list searches the size as well
    }
    QString error;
    CustomPriceListModel prices;
    // The price filter takes the keyword, the not-in-target flag and the account; the stock filter
    // takes the keyword, the flag and the pairing mode.
    QVERIFY2(prices.load(f.db(), {keyword, false, {}}, &error), qPrintable(error));
    CustomStockListModel stock;
    QVERIFY2(stock.load(f.db(), {keyword, false, 0}, &error), qPrintable(error));
    QStringList priceCodes;
    QStringList stockSizes;
    for (int row = 0; row < prices.rowCount(); ++row)
        priceCodes.append(prices.text(row, CustomPriceListModel::OuterId));
    for (int row = 0; row < stock.rowCount(); ++row)
        stockSizes.append(stock.text(row, CustomStockListModel::Sku));
    QCOMPARE(priceCodes, codes);
    QCOMPARE(stockSizes, codes);
    QCOMPARE(f.stockRows().size(), 4);
}

void TestCustomLists::notInTargetFilters()
{
    f.addTarget(u"shop"_s, u"T"_s, u"AB-1"_s, u"红"_s, u"M"_s);
    f.addTarget(u"other"_s, u"T"_s, u"C-3"_s, u"红"_s, u"M"_s);
    f.addPrice(u"ab-1 "_s, u"1"_s);
    f.addPrice(u"C-3"_s, u"2"_s);
    f.addStock(u"ab-1"_s, u"红"_s, u"m "_s, 1); // in the own shop, to the pairing of mode 0
    f.addStock(u"C-3"_s, u"红"_s, u"M"_s, 2);   // in the own shop, under another account
    f.addStock(u"D-4"_s, u"红"_s, u"M"_s, 3);

    QString error;
    CustomPriceListModel prices;
    // The price filter keeps codes that none of the given account's targets holds. "ab-1 " pairs
    // with shop's AB-1, while C-3 belongs only to the other account and so remains.
    QVERIFY(prices.load(f.db(), {{}, true, u"shop"_s}, &error));
    QCOMPARE(prices.rowCount(), 1); // only the current account's codes count
    QCOMPARE(prices.text(0, CustomPriceListModel::OuterId), u"C-3"_s);
    QCOMPARE(prices.text(0, CustomPriceListModel::Price), u"2"_s);

    CustomStockListModel stock;
    // Mode 0 pairs code, colour and size against every account's targets. "ab-1" with "m " pairs
    // with AB-1 with M, and C-3 pairs with the other account's target, leaving D-4.
    QVERIFY(stock.load(f.db(), {{}, true, 0}, &error));
    QCOMPARE(stock.rowCount(), 1); // every account's SKUs count
    QCOMPARE(stock.text(0, CustomStockListModel::OuterId), u"D-4"_s);
    QVERIFY(stock.load(f.db(), {{}, true, 1}, &error)); // by SKU code: all empty, all paired
    QCOMPARE(stock.rowCount(), 0);
}

void TestCustomLists::exportWritesImportLayout()
{
    f.addPrice(u"A"_s, u"12.30"_s);
    f.addPrice(u"红"_s, u"0"_s);
    CustomPriceListModel model;
    QString error;
    QVERIFY(model.load(f.db(), {}, &error));
    // The export drops the running-number column, writes 12.30 as 12.3, and encodes the text in
    // GBK with CR LF line ends.
    QCOMPARE(ListExport::bytes(model.exportContent(), true, ListExport::Form::CodePage),
             Gbk::fromUnicode(u"主商家编码(或SKU商家编码),价格\r\nA,12.3\r\n红,0\r\n"_s));
}

void TestCustomLists::exportImportRoundTrip_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<bool>("special");
    QTest::newRow("price, plain values: code page") << List::Price << false;
    QTest::newRow("price, comma and non-GBK code: UTF-8") << List::Price << true;
    QTest::newRow("stock, plain values: code page") << List::Stock << false;
    QTest::newRow("stock, comma and non-GBK codes: UTF-8") << List::Stock << true;
}

void TestCustomLists::exportImportRoundTrip()
{
    QFETCH(List, list);
    QFETCH(bool, special);
    // 𝄞 and 가 are outside code page 936; the "," would shift every field after it.
    const QString code = special ? u"连衣裙,红-𝄞"_s : u"连衣裙-红"_s;
    const QString color = special ? u"가 \"亮\""_s : u"亮红"_s;
    if (list == List::Price) {
        f.addPrice(code, u"12.30"_s);
        f.addPrice(u"B-2"_s, u"0"_s);
    } else {
        // Stock rows also get a SKU code and an article number; in the special case the article
        // number holds a comma.
        f.addStock(code, color, u"XL"_s, 5, code + u"-XL"_s, special ? u"H,1"_s : u"H1"_s);
        f.addStock(u"B-2"_s, u""_s, u"M"_s, -2);
    }
    // QVERIFY returns from the enclosing function, which a lambda that returns a value cannot do,
    // so a load error is only logged and the comparison below fails instead.
    auto listed = [this, list]() {
        QString error;
        ListContent content;
        if (!CustomListTable::loadExportContent(f.db(), list, &content, &error))
            qWarning() << error;
        // Sorting makes the comparison independent of the order rows come back in.
        std::sort(content.rows.begin(), content.rows.end());
        return content.rows;
    };
    const QList<QStringList> before = listed();
    QCOMPARE(before.size(), 2);

    ListContent content;
    QString error;
    QVERIFY(CustomListTable::loadExportContent(f.db(), list, &content, &error));
    FakePrompter prompter;
    const QString path = f.dir->filePath(u"list.csv"_s);
    prompter.files = {path};
    prompter.answers = {true}; // save in UTF-8 when asked
    // run asks for the file, asks the loss question only when the content cannot be held in the
    // code page, and then reports completion.
    QCOMPARE(ListExport::run(prompter, CustomListTable::exportCommand(list), content),
             ListExport::Outcome::Saved);
    // The loss question appears exactly when a value lies outside code page 936.
    QCOMPARE(prompter.texts().contains(ListExport::lossQuestion()), special);
    QCOMPARE(prompter.texts().last(), u"完成导出列表数据,请确认."_s);

    // The list is emptied, so the import has to bring back both rows; default options replace the
    // list and read the header.
    QVERIFY(CustomListTable::clear(f.db(), list, &error));
    const CustomListImport::Result result = CustomListImport::importFile(f.db(), list, path, {});
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(result.imported, 2);
    // The rows come back identical, so the comma-holding fields and the UTF-8 text survived the
    // round trip whole.
    QCOMPARE(listed(), before);
}

QTEST_GUILESS_MAIN(TestCustomLists)
#include "TestCustomLists.moc"
