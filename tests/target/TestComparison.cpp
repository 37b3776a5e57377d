// The comparison list without widgets: which target and source SKUs pair in each association
// mode, the uniqueness rules, the formulas and custom lists, the search, and what the list
// commands do to the list and the database.
#include "ComparisonFixture.h"

#include "store/ParameterStore.h"
#include "store/AssociationModes.h"
#include "target/ComparisonModel.h"
#include "target/ComparisonQuery.h"
#include "tools/UniquenessCheck.h"

#include <QSignalSpy>
#include <QSqlQuery>

using Show = ComparisonDisplay;
using Status = ComparisonModel::RefreshStatus;

// A QtTest test class: each private slot runs as one test, and a slot whose name ends in _data
// fills the rows that its namesake slot runs once per row.
class TestComparison : public QObject
{
    Q_OBJECT

private slots:
    void pairingPerMode_data();
    void pairingPerMode();
    void articleNumberModesNeedAFullDownload_data();
    void articleNumberModesNeedAFullDownload();
    void targetRowPairedTwiceIsHiddenByUniqueOnly();
    void pairingAndDuplicateChecksShareOneKey();
    void targetRowWithDisagreeingSourcesIsHeld();
    void formulaThatCannotBeComputedIsHeld_data();
    void formulaThatCannotBeComputedIsHeld();
    void duplicateValuesAreTolerated_data();
    void duplicateValuesAreTolerated();
    void quantityFormulaDecidesCellsAndFilters();
    void priceListPairsItsSingleCodeColumn();
    void stockListValuesShowUnchanged();
    void keywordSearch_data();
    void keywordSearch();
    void incrementalModeFollowsTheUploadFlag();
    void databaseErrorEmptiesTheList();
    void sortByClickFlipsDirection();
    void checkCommandsAndWriteBack();
    void deleteSelectedAndClearAccount();
    void textsOfTheList();
};

// Target rows of the account and of another account, and source rows whose codes differ from
// them in letter case and trailing spaces only, or in one column.
void TestComparison::pairingPerMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");

    // Each expected entry joins a target SKU ID to the source quantity its line shows. So T1:11
    // means T1 paired with the source holding 11, and T2:22 means the two empty-coded rows paired.
    const QString t1 = QStringLiteral("T1:11");
    const QString t2 = QStringLiteral("T2:22");
    const QString t3 = QStringLiteral("T3:33");
    // Case by case: T1 matches its source in every column once case and trailing spaces are set
    // aside. T3's colour differs from its source while its code, size, SKU code and article number
    // match. T2 pairs only in modes 2, 3, 4 and 9.
    QTest::newRow("0 code+colour+size: no empty codes") << 0 << QStringList{t1};
    QTest::newRow("1 SKU code") << 1 << QStringList{t1, t3};
    // T3 drops out of modes 2 and 4 because colour is part of their key. It stays in modes 3, 5, 8
    // and 9, whose keys leave colour out.
    QTest::newRow("2 all four: empty codes pair") << 2 << QStringList{t1, t2};
    QTest::newRow("3 code+SKU code: empty codes pair") << 3 << QStringList{t1, t2, t3};
    QTest::newRow("4 code+SKU code+colour") << 4 << QStringList{t1, t2};
    QTest::newRow("5 code+size") << 5 << QStringList{t1, t3};
    QTest::newRow("6 article+colour+size") << 6 << QStringList{t1};
    QTest::newRow("7 article+colour") << 7 << QStringList{t1};
    QTest::newRow("8 article+size") << 8 << QStringList{t1, t3};
    QTest::newRow("9 code: empty codes pair") << 9 << QStringList{t1, t2, t3};
}

void TestComparison::pairingPerMode()
{
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    ComparisonData data;
    QVERIFY(data.ok());
    // Codes are given in the order code, colour, size, SKU code, article number, as the mode names
    // in the data rows bear out. An empty list leaves all five empty.
    data.addTarget("T1", {"AB-1", "红", "L", "S1", "H1"});
    data.addTarget("T2", {});
    data.addTarget("T3", {"X", "蓝", "M", "S3", "H3"});
    // OTHER has T1's codes, so it would pair with the source holding 11. It never appears in any
    // expected list because the list covers only the fixture's account.
    data.addTarget("OTHER", {"AB-1", "红", "L", "S1", "H1"}, 0, "10", "别的店");
    // The source codes vary only in letter case and trailing spaces, except for T3's colour.
    data.addSource({"ab-1 ", "红 ", "l", "s1  ", "h1"}, 11);
    data.addSource({}, 22);
    data.addSource({"x", "绿", "M ", "S3", "H3 "}, 33);

    ComparisonModel model;
    // ComparisonData::criteria takes the display filter and the association mode. The tests that
    // omit the mode get the fixture's default.
    const auto result = model.refresh(data.db(), ComparisonData::criteria(Show::All, mode));
    QVERIFY2(result.ok(), qPrintable(result.message));
    // The comparison covers T1 in every mode, so a case or trailing-space difference that broke
    // pairing would fail every row.
    QCOMPARE(pairs(model), expected);
}

void TestComparison::articleNumberModesNeedAFullDownload_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("lastDownload");
    QTest::addColumn<bool>("refused");
    // Only the article-number modes, 6 to 8, are refused, and only when the last target download
    // was simple. Mode 0 still runs after a simple download.
    QTest::newRow("6 after simple") << 6 << "simple" << true;
    QTest::newRow("7 after simple") << 7 << "simple" << true;
    QTest::newRow("8 after simple") << 8 << "simple" << true;
    QTest::newRow("0 after simple") << 0 << "simple" << false;
    QTest::newRow("6 after full") << 6 << "full" << false;
    // An empty download mode is not treated as simple, so the refusal needs the recorded value.
    QTest::newRow("6, mode unknown") << 6 << "" << false;
}

// A simple download fills no 货号: an article-number pairing would find nothing and read as
// "in sync".
void TestComparison::articleNumberModesNeedAFullDownload()
{
    QFETCH(int, mode);
    QFETCH(QString, lastDownload);
    QFETCH(bool, refused);
    ComparisonData data;
    QVERIFY(data.ok());
    // The account row records the last target download mode that the refresh reads for this
    // account.
    data.insert("_Account", {{"UserName", QString::fromUtf8(ComparisonData::kAccount)},
                             {"TargetDownloadMode", lastDownload}});
    data.addTarget("T1", {"AB-1", "红", "L", "S1", "H1"});
    data.addSource({"AB-1", "红", "L", "S1", "H1"}, 11);

    ComparisonModel model;
    const auto result = model.refresh(data.db(), ComparisonData::criteria(Show::All, mode));
    // A refusal reports MissingColumns rather than a database error, and it leaves the list empty
    // rather than showing a false "in sync".
    QCOMPARE(result.status, refused ? ComparisonModel::RefreshStatus::MissingColumns
                                    : ComparisonModel::RefreshStatus::Ok);
    QCOMPARE(model.rowCount(), refused ? 0 : 1);
    if (refused)
        QVERIFY2(result.message.contains(u"使用简易sku(尺码)"), qPrintable(result.message));
}

void TestComparison::targetRowPairedTwiceIsHiddenByUniqueOnly()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // T1 pairs with sources 1 and 2 (A/a, L/"L "), and T2 pairs with source 3 alone.
    data.addTarget("T1", {"A", "红", "L"});
    data.addTarget("T2", {"B", "红", "L"});
    // Two target rows with one value, and a pair whose columns match one by one ("C " and
    // "C"): its value is unique on both sides, as every column is trimmed on its own.
    data.addTarget("T3", {"D", "红", "L"});
    data.addTarget("T4", {"d", "红", "L "});
    data.addTarget("T5", {"C ", "红", "L"});
    // Sources 1 and 2 share one value after trimming and folding case, so T1 gets two lines.
    data.addSource({"A", "红", "L"}, 1);
    data.addSource({"a", "红", "L "}, 2);
    data.addSource({"B", "红", "L"}, 3);
    data.addSource({"D", "红", "L"}, 4);
    data.addSource({"C", "红", "L"}, 5);

    ComparisonModel model;
    ComparisonCriteria criteria = ComparisonData::criteria(Show::All);
    // ignoreCheck skips the duplicate-count refusal exercised in duplicateValuesAreTolerated.
    criteria.ignoreCheck = true;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // T1 shows twice, once per source. T3 and T4 both take source 4.
    QCOMPARE(pairs(model), (QStringList{"T1:1", "T1:2", "T2:3", "T3:4", "T4:4", "T5:5"}));
    // Parameter 200 reads "0" here and "1" after the uniqueOnly refresh below.
    QCOMPARE(ParameterStore(data.db()).read(200), QStringLiteral("0"));

    criteria.uniqueOnly = true;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // uniqueOnly drops T1, which has two sources, and T3 and T4, which share one source. Only the
    // rows paired one to one remain.
    QCOMPARE(pairs(model), (QStringList{"T2:3", "T5:5"}));
    QCOMPARE(ParameterStore(data.db()).read(200), QStringLiteral("1"));

    // A target download drops the key index; the next filter builds it again.
    const auto keyIndexes = [&] {
        QSqlQuery query(data.db());
        query.exec("select count(*) from sqlite_master where name like 'IX_Key_TB_Object%'");
        return query.next() ? query.value(0).toInt() : -1;
    };
    QCOMPARE(keyIndexes(), 1);
    QString error;
    // dropKeyIndexes stands in for the index drop that a target download performs.
    QVERIFY(AssociationModes::dropKeyIndexes(data.db(), "TB_Object", &error));
    QCOMPARE(keyIndexes(), 0);
    QVERIFY(model.refresh(data.db(), criteria).ok());
    QCOMPARE(pairs(model), (QStringList{"T2:3", "T5:5"}));
    // The rebuilt index gives the same filtered pairs as before it was dropped.
    QCOMPARE(keyIndexes(), 1);
}

void TestComparison::pairingAndDuplicateChecksShareOneKey()
{
    // "K100 " and "K100" with the same colour and size pair with the same own SKU: the
    // uniqueness check, the list's pre-check and "不显示不是唯一关联值的宝贝" must all see it.
    ComparisonData data;
    QVERIFY(data.ok());
    // T2 and T3 differ only by a trailing space, in the code for one and the colour for the other.
    // They pair with no source but form one duplicated target value.
    data.addTarget("T1", {"K100", "红", "L"});
    data.addTarget("T2", {"K200 ", "蓝", "M"});
    data.addTarget("T3", {"K200", "蓝 ", "M"});
    data.addSource({"K100 ", "红", "L"}, 3);
    data.addSource({"K100", "红", "L"}, 5);

    ComparisonModel model;
    ComparisonCriteria criteria = ComparisonData::criteria(Show::All);
    criteria.ignoreCheck = true;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // T1 pairs with both sources, 3 and 5, because "K100 " trims to "K100".
    QCOMPARE(pairs(model), (QStringList{"T1:3", "T1:5"}));
    criteria.uniqueOnly = true;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // uniqueOnly hides T1, and nothing else paired, so the list is empty.
    QCOMPARE(pairs(model), QStringList{});

    UniquenessCheck::Result found;
    QString error;
    QVERIFY2(UniquenessCheck::run(data.db(), 0, QString::fromUtf8(ComparisonData::kAccount), &found,
                                  &error),
             qPrintable(error));
    // The check finds one duplicated source value, the two K100 rows, counted twice.
    QCOMPARE(found.source.size(), 1);
    QCOMPARE(found.source.first().count, 2);
    // On the target side it finds one duplicated value, T2 and T3, also counted twice.
    QCOMPARE(found.target.size(), 1);
    QCOMPARE(found.target.first().count, 2);

    QSqlQuery check(data.db());
    QVERIFY(
        ComparisonQuery::duplicateCount(ComparisonData::criteria(Show::All)).run(check, &error));
    QVERIFY(check.next());
    // The list's duplicate-count query sees that same single duplicated target value.
    QCOMPARE(check.value(0).toInt(), 1);
}

void TestComparison::targetRowWithDisagreeingSourcesIsHeld()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // T1 pairs with two supplier SKUs holding 3 and 5; T2 with two holding 7 and 7.
    data.addTarget("T1", {"A", "红", "L"}, 3);
    data.addTarget("T2", {"B", "红", "L"}, 1);
    data.addTarget("T3", {"C", "红", "L"}, 2);
    data.addSource({"A", "红", "L"}, 3, "10");
    data.addSource({"A ", "红", "L"}, 5, "12");
    data.addSource({"B", "红", "L"}, 7);
    data.addSource({"b", "红", "L"}, 7);
    data.addSource({"C", "红", "L"}, 9);
    // The lambda collects "SKU ID:source quantity" for the checked lines and sorts them, so the
    // result does not depend on row order. T2:7 appearing once shows that only one of T2's two
    // lines is checked.
    const auto checkedLines = [](const ComparisonModel &model) {
        QStringList lines;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.isChecked(row))
                lines.append(model.skuId(row) + u':' + model.sourceQuantity(row));
        }
        lines.sort();
        return lines;
    };

    // The same assertions run under both filters, because which of T1's lines shows depends on the
    // filter.
    for (const Show show : {Show::All, Show::QuantityDiffers}) {
        ComparisonModel model;
        ComparisonCriteria criteria = ComparisonData::criteria(show);
        criteria.ignoreCheck = true;
        QVERIFY(model.refresh(data.db(), criteria).ok());
        // Which value would reach the shop depends on the order: T1 is sent nothing, even
        // where only its line with 5 is shown; T2 is sent once.
        QCOMPARE(checkedLines(model), (QStringList{"T2:7", "T3:9"}));
        for (int row = 0; row < model.rowCount(); ++row) {
            const bool t1 = model.skuId(row) == "T1";
            // Only T1 carries holds. Its quantities (3 / 5) disagree, and so do its prices (10 /
            // 12). T2's two sources agree on 7, so it has no hold.
            QCOMPARE(model.quantityHold(row).isEmpty(), !t1);
            QCOMPARE(model.priceHold(row).isEmpty(), !t1);
            if (t1) {
                QCOMPARE(model.quantityHold(row),
                         "该SKU关联了多个源SKU,源数量不一致(3 / 5),未上传库存,请核对关联值");
                // The title tooltip joins the quantity hold and the price hold with a newline.
                QCOMPARE(model.data(model.index(row, ComparisonModel::Title), Qt::ToolTipRole)
                             .toString(),
                         model.quantityHold(row) + '\n' + model.priceHold(row));
                QVERIFY(model.isRed(row));
            }
        }
        // All shows T1 twice, T2 twice and T3 once, for 5 lines. QuantityDiffers hides T1's line
        // with 3, which equals T1's own 3, leaving 4.
        QCOMPARE(model.rowCount(), show == Show::All ? 5 : 4);
    }
}

void TestComparison::formulaThatCannotBeComputedIsHeld_data()
{
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<QStringList>("held"); // SKU IDs
    // A multiplier that cannot be read holds both rows.
    QTest::newRow("unreadable multiplier") << "abc" << QStringList{"T1", "T2"};
    // 1 × 1000000000 fits in a signed 32-bit quantity, but 3 × 1000000000 = 3000000000 exceeds
    // 2147483647, so only T2, whose source holds 3, is held.
    QTest::newRow("a result past 32 bits") << "1000000000" << QStringList{"T2"};
    // With 2 the sources give 2 and 6, and neither is held.
    QTest::newRow("computed") << "2" << QStringList{};
}

void TestComparison::formulaThatCannotBeComputedIsHeld()
{
    QFETCH(QString, multiplier);
    QFETCH(QStringList, held);
    ComparisonData data;
    QVERIFY(data.ok());
    data.addTarget("T1", {"A", "", "1"}, 5, "10");
    data.addTarget("T2", {"A", "", "2"}, 5, "10");
    data.addSource({"A", "", "1"}, 1, "8");
    data.addSource({"A", "", "2"}, 3, "8");
    ComparisonModel model;
    ComparisonCriteria criteria = ComparisonData::criteria(Show::QuantityDiffers);
    criteria.formulas.quantity.enabled = true;
    criteria.formulas.quantity.multiplier = multiplier;
    criteria.formulas.price.enabled = true;
    criteria.formulas.price.multiplier = multiplier;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // With 2, both 2 and 6 differ from the targets' 5. With 1000000000, T1's result also differs
    // from 5.
    QCOMPARE(model.rowCount(), 2); // a line that cannot be computed differs
    for (int row = 0; row < model.rowCount(); ++row) {
        const bool isHeld = held.contains(model.skuId(row));
        // Never the raw source value: the cell says so, and the line is not checked.
        QCOMPARE(model.isChecked(row), !isHeld);
        // Row 0 is T1, whose source quantity is 1, and row 1 is T2, with 3. The hold text quotes
        // the source quantity and the multiplier as entered.
        QCOMPARE(model.quantityHold(row).startsWith(
                     "数量公式无法计算(" + QString::number(row == 0 ? 1 : 3) + " × " + multiplier),
                 isHeld);
        if (isHeld)
            QCOMPARE(model.sourceQuantity(row), "无法计算");
    }
    // The price formula is judged on its own: 8 × 1000000000 fits in cents.
    if (multiplier == "abc")
        QVERIFY(model.priceHold(0).startsWith("价格公式无法计算(8 × abc + 0.00)"));
    else
        QVERIFY(model.priceHold(0).isEmpty());
}

void TestComparison::duplicateValuesAreTolerated_data()
{
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<bool>("ignoreCheck");
    QTest::addColumn<bool>("withoutOuterId");
    QTest::addColumn<bool>("refused");

    // Ten duplicated target values are accepted and eleven are refused, so the limit lies between
    // them.
    QTest::newRow("10 tolerated") << 10 << false << false << false;
    QTest::newRow("11 refused") << 11 << false << false << true;
    QTest::newRow("11 with the check ignored") << 11 << true << false << false;
    // Grouping without the code does not avoid the refusal.
    QTest::newRow("11 grouped without the code") << 11 << false << true << true;
}

void TestComparison::duplicateValuesAreTolerated()
{
    QFETCH(int, duplicates);
    QFETCH(bool, ignoreCheck);
    QFETCH(bool, withoutOuterId);
    QFETCH(bool, refused);
    ComparisonData data;
    QVERIFY(data.ok());
    // Each value twice, the second time in other letter case and with a trailing space. (A
    // space inside the concatenated value counts: the value is the columns' text joined.)
    for (int i = 0; i < duplicates; ++i) {
        const QString code = QStringLiteral("D%1").arg(i);
        // The two target rows of each value differ only in case and a trailing space, so they
        // count as one duplicated value. Both rows also pair with the single source, whose colour
        // is "RED".
        data.addTarget(code + "a", {code, "Red", "L"});
        data.addTarget(code + "b", {code.toLower(), "red", "l "});
        data.addSource({code, "RED", "L"}, 5);
    }
    ComparisonModel model;
    ComparisonCriteria criteria = ComparisonData::criteria(Show::All);
    criteria.ignoreCheck = ignoreCheck;
    criteria.groupWithoutOuterId = withoutOuterId;
    const auto result = model.refresh(data.db(), criteria);
    if (refused) {
        // A refusal returns TooManyDuplicates with this exact message and shows no rows.
        QCOMPARE(result.status, Status::TooManyDuplicates);
        QCOMPARE(result.message,
                 QStringLiteral("检查到目标店铺过多关联值不是唯一的，请维护或改变关联值设定,"
                                "确保商品可以一一对应.\n\n(可通过“关联值自动检查工具”查看哪些关联值"
                                "不唯一)"));
        QCOMPARE(model.rowCount(), 0);
    } else {
        QVERIFY2(result.ok(), qPrintable(result.message));
        // When allowed, both target rows of each value show.
        QCOMPARE(model.rowCount(), 2 * duplicates);
    }
}

void TestComparison::quantityFormulaDecidesCellsAndFilters()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // x 1.5 rounded to even: 3 -> 4 (4.5), 5 -> 8 (7.5); SQL's round would give 5 for 4.5.
    data.addTarget("SAME", {"A", "", "1"}, 4, "10");
    data.addTarget("DIFF", {"A", "", "2"}, 5, "10");
    data.addTarget("ZERO", {"A", "", "3"}, 0, "10");
    data.addSource({"A", "", "1"}, 3, "19.9");
    data.addSource({"A", "", "2"}, 3, "19.9");
    data.addSource({"A", "", "3"}, 0, "19.9");

    ComparisonCriteria criteria = ComparisonData::criteria(Show::All);
    // Quantity formula: multiply by 1.50, add 0, round. DIFF: 3 × 1.5 = 4.5 → 4, which differs
    // from the target's 5. SAME: 4.5 → 4, which equals 4. ZERO: 0 → 0.
    criteria.formulas.quantity = {true, "1.50", "0", Formulas::QuantityRounding::Round};
    // Price formula: 19.9 × 1.10 = 21.89 in cents, the value checked for every row below.
    criteria.formulas.price = {true, "1.10", "0.00", Money::Rounding::Cents};
    ComparisonModel model;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // The pairs show the computed source quantity, 4, not the stored 3.
    QCOMPARE(pairs(model), (QStringList{"DIFF:4", "SAME:4", "ZERO:0"}));
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(model.sourcePrice(row), QStringLiteral("21.89"));
        const bool differs = model.skuId(row) == u"DIFF";
        // Only DIFF is checked and gets a foreground colour on its title. SAME and ZERO match once
        // the formula is applied.
        QCOMPARE(model.isChecked(row), differs);
        QCOMPARE(model.data(model.index(row, ComparisonModel::Title), Qt::ForegroundRole).isValid(),
                 differs);
    }
    // The totals split the three rows into one with a quantity difference and two without.
    QCOMPARE(model.totalsText(),
             QStringLiteral(" 共 3 项,其中有库存差异宝贝 1 项,无库存差异宝贝 2 项"));

    // The difference filters agree with the cells; "0" against 0 is never a difference.
    criteria.display = Show::QuantityDiffers;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // With a filter active, the totals text gives only the shown count.
    QCOMPARE(pairs(model), QStringList{"DIFF:4"});
    QCOMPARE(model.totalsText(), QStringLiteral(" 当前显示共 1 项"));
    criteria.display = Show::QuantitySame;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    QCOMPARE(pairs(model), (QStringList{"SAME:4", "ZERO:0"}));

    // Without the formula the filters compare the stored quantities.
    criteria.formulas.quantity.enabled = false;
    criteria.display = Show::QuantityDiffers;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // The raw values give DIFF 5 vs 3 and SAME 4 vs 3, so both differ. ZERO's 0 vs 0 does not.
    QCOMPARE(pairs(model), (QStringList{"DIFF:3", "SAME:3"}));
}

void TestComparison::priceListPairsItsSingleCodeColumn()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // Mode 7 pairs the list's code with article number + colour.
    data.addTarget("SAME", {"A", "红", "L", "", "H1"}, 6, "12.5");
    data.addTarget("DIFF", {"A", "蓝", "L", "", "H1"}, 6, "12.5");
    data.addTarget("NONE", {"A", "绿", "L", "", "H1"}, 6, "12.5");
    // "h1红 " matches H1 + 红 after case folding and trimming. NONE (绿) has no list entry, so it is
    // not shown.
    data.insert("TB_Source_Price", {{"outer_id", "h1红 "}, {"Price", "12.50"}});
    data.insert("TB_Source_Price", {{"outer_id", "H1蓝"}, {"Price", "20"}});

    ComparisonCriteria criteria = ComparisonData::criteria(Show::PriceList, 7);
    // The ×2 price formula is enabled, yet the list prices below show unchanged.
    criteria.formulas.price = {true, "2.00", "0.00", Money::Rounding::Cents};
    ComparisonModel model;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    model.sort(ComparisonModel::SkuId, Qt::AscendingOrder);
    // The number after each SKU ID is the target's own quantity, 6.
    QCOMPARE(pairs(model), (QStringList{"DIFF:6", "SAME:6"}));
    // The list's price as it is, the target's own quantity as the source quantity; the check
    // mark and the red font follow the prices.
    QCOMPARE(model.sourcePrice(0), QStringLiteral("20"));
    QCOMPARE(model.sourcePrice(1), QStringLiteral("12.5"));
    // After the ascending sort, row 0 is DIFF (20 vs 12.5) and row 1 is SAME (12.50 shown as
    // 12.5).
    QVERIFY(model.isChecked(0) && model.isRed(0));
    QVERIFY(!model.isChecked(1) && !model.isRed(1));
    QCOMPARE(model.sourceStatus(0), QString());

    criteria.priceListDifference = ListDifference::Same;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    QCOMPARE(pairs(model), QStringList{"SAME:6"});
}

void TestComparison::stockListValuesShowUnchanged()
{
    ComparisonData data;
    QVERIFY(data.ok());
    data.addTarget("NEG", {"A", "红", "L"}, 1);
    data.addTarget("POS", {"B", "红", "L"}, 7);
    data.addTarget("MISSING", {"C", "红", "L"}, 2);
    // Stock rows pair like source rows: "a"/"L " match A/L. The negative stock value -3 is kept.
    data.addStock({"a", "红", "L "}, -3);
    data.addStock({"B", "红", "L"}, 7);

    ComparisonCriteria criteria = ComparisonData::criteria(Show::StockList);
    // With the formula 2x + 1, -3 would become -5, yet the pairs below show -3: stock-list values
    // bypass the formula.
    criteria.formulas.quantity = {true, "2.00", "1", Formulas::QuantityRounding::Round};
    ComparisonModel model;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    QCOMPARE(pairs(model), (QStringList{"NEG:-3", "POS:7"}));

    criteria.stockListDifference = ListDifference::Differs;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // NEG differs (1 vs -3), while POS's 7 equals 7.
    QCOMPARE(pairs(model), QStringList{"NEG:-3"});
    QVERIFY(model.isChecked(0));

    // The rows the stock list does not name show their own quantity.
    criteria.formulas.quantity.enabled = false;
    criteria.display = Show::NotInStockList;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // MISSING has no stock entry and shows its own 2.
    QCOMPARE(pairs(model), QStringList{"MISSING:2"});

    // Back on the source shop, the formula applies again.
    data.addSource({"B", "红", "L"}, 3);
    criteria.formulas.quantity.enabled = true;
    criteria.display = Show::All;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    QCOMPARE(pairs(model), QStringList{"POS:7"});
}

void TestComparison::keywordSearch_data()
{
    QTest::addColumn<bool>("fieldSearch");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("expected"); // SKU IDs

    using Field = SourceListQuery::SearchField;
    // A plain search finds the keyword anywhere. An apostrophe in it does not break the query.
    QTest::newRow("contains an apostrophe") << false << 0 << "it's" << QStringList{"Q"};
    // The % in "100%棉" spans the space in P's title "100% 棉".
    QTest::newRow("the user's % is a wildcard") << false << 0 << "100%棉" << QStringList{"P"};
    // _ matches one character, so "a_b" finds both "a_b" and "axb".
    QTest::newRow("the user's _ is a wildcard") << false << 0 << "a_b" << QStringList{"U", "X"};
    QTest::newRow("contains ignores ASCII case") << false << 0 << "IT'S" << QStringList{"Q"};
    // The plain search also covers the size column: X's title "axb" does not contain "xl", but its
    // size "XL" does.
    QTest::newRow("contains: size") << false << 0 << "xl" << QStringList{"X"};
    // A field search uses the keyword as a pattern as typed. With no wildcard it needs the whole
    // value, so "L" finds Q but not "L2".
    QTest::newRow("size starting with L")
        << true << int(Field::Sku) << "L%" << QStringList{"P", "Q"};
    QTest::newRow("size is the keyword") << true << int(Field::Sku) << "L" << QStringList{"Q"};
    QTest::newRow("SKU code entry searches SKU IDs")
        << true << int(Field::SkuMerchantCode) << "U" << QStringList{"U"};
    QTest::newRow("article number")
        << true << int(Field::ArticleNumber) << "h'1" << QStringList{"X"};
}

void TestComparison::keywordSearch()
{
    QFETCH(bool, fieldSearch);
    QFETCH(int, field);
    QFETCH(QString, keyword);
    QFETCH(QStringList, expected);
    ComparisonData data;
    QVERIFY(data.ok());
    // Each row gives a SKU ID, a title, and the values placed in the size and article-number
    // columns of the codes below.
    const struct
    {
        const char *skuId;
        const char *title;
        const char *sku;
        const char *oldcode;
    } rows[] = {{"Q", "it's", "L", ""},
                {"P", "100% 棉", "L2", ""},
                {"U", "a_b", "M", ""},
                {"X", "axb", "XL", "h'1"}};
    for (const auto &row : rows) {
        const Codes codes{"A", "", QString::fromUtf8(row.sku), "", QString::fromUtf8(row.oldcode)};
        data.addTarget(row.skuId, codes, 0, "10", QString::fromUtf8(ComparisonData::kAccount),
                       {{"title", QString::fromUtf8(row.title)}});
        // Each source has the same codes as its target, so every row pairs and the search alone
        // decides what shows.
        data.addSource(codes, 1);
    }
    ComparisonCriteria criteria = ComparisonData::criteria(Show::All);
    criteria.fieldSearch = fieldSearch;
    criteria.field = SourceListQuery::SearchField(field);
    criteria.keyword = keyword;
    ComparisonModel model;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    QStringList found;
    for (int row = 0; row < model.rowCount(); ++row)
        found.append(model.skuId(row));
    found.sort();
    QCOMPARE(found, expected);
}

void TestComparison::incrementalModeFollowsTheUploadFlag()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // bCheck is the upload flag: NEW has 1 and SENT has 0.
    data.addTarget("NEW", {"A", "", "1"}, 5, "10", ComparisonData::kAccount, {{"bCheck", 1}});
    data.addTarget("SENT", {"A", "", "2"}, 9, "10", ComparisonData::kAccount, {{"bCheck", 0}});
    data.addSource({"A", "", "1"}, 5);
    data.addSource({"A", "", "2"}, 3);

    ComparisonCriteria criteria = ComparisonData::criteria(Show::QuantityDiffers);
    criteria.stockMode = StockMode::Incremental;
    ComparisonModel model;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // In incremental mode QuantityDiffers shows the rows whose flag is set, although NEW's 5
    // equals its source's 5.
    QCOMPARE(pairs(model), QStringList{"NEW:5"});
    // Checked and red by the flag, though the quantities agree.
    QVERIFY(model.isChecked(0) && model.isRed(0));

    criteria.display = Show::QuantitySame;
    QVERIFY(model.refresh(data.db(), criteria).ok());
    // QuantitySame shows SENT, whose flag is clear, despite 9 vs 3. It is neither checked nor red.
    QCOMPARE(pairs(model), QStringList{"SENT:3"});
    QVERIFY(!model.isChecked(0) && !model.isRed(0));
    // The caption of the differences filter changes under incremental mode.
    QCOMPARE(ComparisonCriteriaText::displayCaption(Show::QuantityDiffers, StockMode::Incremental),
             QStringLiteral("仅显示未上传增量更新过宝贝"));
}

void TestComparison::databaseErrorEmptiesTheList()
{
    ComparisonData data;
    QVERIFY(data.ok());
    data.addTarget("T", {"A", "红", "L"});
    data.addSource({"A", "红", "L"}, 3);
    ComparisonModel model;
    const ComparisonCriteria criteria = ComparisonData::criteria(Show::All);
    QVERIFY(model.refresh(data.db(), criteria).ok());
    QCOMPARE(model.rowCount(), 1);

    // Dropping the source table makes the next refresh's query fail.
    QVERIFY(data.exec("drop table TB_Source"));
    // The spy records the model resets that empty the list on failure.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const auto result = model.refresh(data.db(), criteria);
    QCOMPARE(result.status, Status::DatabaseError);
    QVERIFY2(result.message.contains("TB_Source"), qPrintable(result.message));
    QCOMPARE(model.rowCount(), 0);
    // At least one reset is required so that attached views drop the old rows.
    QVERIFY(reset.count() >= 1);
    // No transaction is left open: the next write goes through.
    QVERIFY(ParameterStore(data.db()).write(200, "1"));
    QVERIFY(data.db().transaction());
    QVERIFY(data.db().commit());
}

void TestComparison::sortByClickFlipsDirection()
{
    ComparisonData data;
    QVERIFY(data.ok());
    data.addTarget("a", {"A", "", "1"}, 10);
    data.addTarget("b", {"A", "", "2"}, 9);
    data.addTarget("c", {"A", "", "3"}, 100);
    for (const char *sku : {"1", "2", "3"})
        data.addSource({"A", "", sku}, 1);
    ComparisonModel model;
    QVERIFY(model.refresh(data.db(), ComparisonData::criteria(Show::All)).ok());
    // The lambda collects the target-quantity column in row order.
    const auto nums = [&] {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values.append(model.targetQuantity(row));
        return values;
    };
    // The first click on a column sorts ascending, and the order is numeric: text order would put
    // "10" and "100" before "9".
    QCOMPARE(model.sortByClick(ComparisonModel::Num), Qt::AscendingOrder);
    QCOMPARE(nums(), (QStringList{"9", "10", "100"}));
    // A second click on the same column reverses the direction.
    QCOMPARE(model.sortByClick(ComparisonModel::Num), Qt::DescendingOrder);
    QCOMPARE(nums(), (QStringList{"100", "10", "9"}));
    // Texts ignore letter case.
    model.sort(ComparisonModel::SkuId, Qt::AscendingOrder);
    QCOMPARE(model.skuId(0), QStringLiteral("a"));
}

void TestComparison::checkCommandsAndWriteBack()
{
    ComparisonData data;
    QVERIFY(data.ok());
    // addTarget returns the row's uniqid. T1 pairs with two sources, so it spans two lines, and
    // the list has 3 lines.
    const qint64 twice = data.addTarget("T1", {"A", "红", "L"}, 1);
    data.addTarget("T2", {"B", "红", "L"}, 3);
    data.addSource({"A", "红", "L"}, 2);
    data.addSource({"A", "红", "L "}, 2);
    data.addSource({"B", "红", "L"}, 3);
    ComparisonModel model;
    QVERIFY(model.refresh(data.db(), ComparisonData::criteria(Show::All)).ok());
    QCOMPARE(model.rowCount(), 3);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Checking every line emits one dataChanged, not one per row.
    model.setAllChecked(true);
    QCOMPARE(changed.count(), 1);
    for (int row = 0; row < 3; ++row)
        QVERIFY(model.isChecked(row));
    // Unchecking a set of rows also emits a single dataChanged.
    model.setRowsChecked({0, 2}, false);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!model.isChecked(0) && model.isChecked(1) && !model.isChecked(2));
    // Setting CheckStateRole through setData on any column checks the row.
    QVERIFY(
        model.setData(model.index(0, ComparisonModel::Account), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.isChecked(0));

    // The upload writes the sent quantity back to every line of the target row.
    const QList<int> lines = model.rowsOfUniqid(twice);
    QCOMPARE(lines.size(), 2);
    model.setTargetQuantity(twice, "2");
    model.setChecked(twice, false);
    for (const int row : lines) {
        QCOMPARE(model.targetQuantity(row), QStringLiteral("2"));
        QVERIFY(!model.isChecked(row));
        QVERIFY(!model.isRed(row));
    }
    model.setTargetPrice(twice, "12.50");
    // The price is stored as written but shown without the trailing zero.
    QCOMPARE(model.targetPrice(lines.first()), QStringLiteral("12.5"));
    model.setTargetOnSale(twice, false);
    for (const int row : lines)
        QCOMPARE(model.targetStatus(row), QStringLiteral("已下架"));
    // twice + 1 is T2's uniqid, taken from the order of the addTarget calls. Its status stays on
    // sale.
    const int other = model.rowsOfUniqid(twice + 1).value(0);
    QCOMPARE(model.targetStatus(other), QStringLiteral("销售中"));

    // The lines of a target row follow a sort and a delete.
    model.sort(ComparisonModel::SkuId, Qt::DescendingOrder);
    QCOMPARE(model.rowsOfUniqid(twice), (QList<int>{1, 2}));
    QCOMPARE(model.rowsOfUniqid(twice + 1), QList<int>{0});
    QVERIFY(model.deleteRows(data.db(), {0}));
    QCOMPARE(model.rowsOfUniqid(twice), (QList<int>{0, 1}));
    QVERIFY(model.rowsOfUniqid(twice + 1).isEmpty());
}

void TestComparison::deleteSelectedAndClearAccount()
{
    ComparisonData data;
    QVERIFY(data.ok());
    const qint64 twice = data.addTarget("T1", {"A", "红", "L"});
    data.addTarget("T2", {"B", "红", "L"});
    data.addTarget("T3", {"C", "红", "L"});
    data.addTarget("OTHER", {"C", "红", "L"}, 0, "10", "别的店");
    data.addSource({"A", "红", "L"}, 2);
    data.addSource({"A", "红", "L"}, 3);
    data.addSource({"B", "红", "L"}, 2);
    data.addSource({"C", "红", "L"}, 2);
    ComparisonModel model;
    QVERIFY(model.refresh(data.db(), ComparisonData::criteria(Show::All)).ok());
    // T1 has two lines, T2 and T3 one each, and OTHER is not shown: 4 lines.
    QCOMPARE(model.rowCount(), 4);

    const int first = model.rowsOfUniqid(twice).first();
    // The question for a single line names the SKU ID and the account. For several lines it gives
    // the count.
    QCOMPARE(model.deleteQuestion({first}),
             QStringLiteral("是否要删除:宝贝 T1.") + QString::fromUtf8(ComparisonData::kAccount));
    QCOMPARE(model.deleteQuestion({0, 1}), QStringLiteral("是否要删除选中的 2 条记录"));
    QString error;
    QVERIFY2(model.deleteRows(data.db(), {first}, &error), qPrintable(error));
    // Both lines of the deleted target row go.
    QCOMPARE(pairs(model), (QStringList{"T2:2", "T3:2"}));
    // One database row goes, although two lines left the list.
    QCOMPARE(data.count("TB_Object"), 3);
    QCOMPARE(model.shortTotalsText(), QStringLiteral(" 当前显示共 2 项"));

    // Clearing the account removes its target rows from the list and from TB_Object.
    QVERIFY(model.clearAccountRows(data.db(), ComparisonData::kAccount, &error));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(data.count("TB_Object"), 1); // the other account's row stays
}

void TestComparison::textsOfTheList()
{
    ComparisonData data;
    QVERIFY(data.ok());
    data.addTarget("T", {"A", "红", "L", "S", "H"}, 1, "9.90", ComparisonData::kAccount,
                   {{"approve_status", "instock"}, {"num_iid", "42"}, {"is_fenxiao", 1}});
    data.addSource({"A", "红", "L"}, 2, "10", "instock");
    ParameterStore(data.db()).write(2, "2026-12-13 05:00:00");
    ComparisonModel model;
    QVERIFY(model.refresh(data.db(), ComparisonData::criteria(Show::QuantityDiffers)).ok());
    // The texts follow the column order. The target price "9.90" shows as 9.9. Both status columns
    // show the same text because target and source share the same approve status.
    QCOMPARE(model.rowTexts(0),
             (QStringList{ComparisonData::kAccount, "宝贝 T", "A", "红", "L", "1", "2", "9.9", "10",
                          "S", "42", "T", "已下架", "", "H", "", "已下架"}));
    // FenxiaoRole returns the row's is_fenxiao value.
    QCOMPARE(model.data(model.index(0, 0), ComparisonModel::FenxiaoRole).toInt(), 1);
    QCOMPARE(model.data(model.index(0, 3), Qt::BackgroundRole).value<QColor>(),
             QColor(240, 255, 240));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("淘宝会员号"));
    // The label text is built from parameter 2, written above.
    QCOMPARE(ComparisonModel::updateLabelText(data.db()),
             QStringLiteral("目标店铺更新时间:2026-12-13 05:00:00"));
    QCOMPARE(ComparisonModel::modeChangeQuestion(),
             QStringLiteral("是否要更改\"关联值设定\"?\n\n(提示:关联值是作为同步的唯一识别标志,"
                            "如源与目标不一致,将不能同步到数据)"));
}

// Builds a main that runs the test with a QCoreApplication, needing no GUI.
QTEST_GUILESS_MAIN(TestComparison)
#include "TestComparison.moc"
