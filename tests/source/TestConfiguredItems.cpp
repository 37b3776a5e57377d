/*
 * Tests ConfiguredItems, the per-side database layer, and ConfiguredItemsModel directly without a
 * window, plus the path checks in ListExport and MerchantCodeImport. Each case opens a fresh
 * ConfiguredItemsFixture, adds rows with addItem and addGroup, calls one ConfiguredItems method,
 * and reads the results back through f.column, f.count or the titles helper. The _data slots feed
 * row tables to the main code, keyword and custom code cases. titles builds a ConfiguredItems for
 * one side, loads it with a filter and sorts the titles, so the comparisons do not depend on load
 * order.
 */
#include "ConfiguredItemsFixture.h"
#include "source/ConfiguredItems.h"
#include "source/ConfiguredItemsModel.h"
#include "ui/ListExport.h"
#include "source/MerchantCodeImport.h"

#include <QFile>

#include <QColor>

using Ids = QList<qint64>;
Q_DECLARE_METATYPE(Ids)

class TestConfiguredItems : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void mainCode_data();
    void mainCode();
    void keywordIsALikePatternAndNeverBreaksTheStatement_data();
    void keywordIsALikePatternAndNeverBreaksTheStatement();
    void listingFollowsTheSideGroups();
    void otherSideLacksFilter();
    void customCodeUniqueness_data();
    void customCodeUniqueness();
    void generatedCodes();
    void codeCommands();
    void copyCodesFromSourceTitles();
    void groupCommandsStayWithinTheSide();
    void deleteGroupDeletesItsItems();
    void groupSelectionIsStored();
    void modelShowsRowsAndSortsWithOneSharedDirection();
    void windowExportsNeverReplaceTheProgramsFiles();

private:
    QStringList titles(const ConfiguredItems::Filter &filter, int side = 0) const;
    ConfiguredItemsFixture f;
};

void TestConfiguredItems::init()
{
    f = {};
    QVERIFY(f.open());
}

void TestConfiguredItems::cleanup()
{
    f.close();
}

// Sorting makes the expected lists independent of the order load returns.
QStringList TestConfiguredItems::titles(const ConfiguredItems::Filter &filter, int side) const
{
    QStringList list;
    for (const ConfiguredItem &item : ConfiguredItems(f.data->db(), side).load(filter))
        list.append(item.title);
    list.sort();
    return list;
}

// Main code rules: a non-blank override in outer_id2 wins over outer_id, both are trimmed, and
// only a lowercase "null", blanks allowed, means an empty code. "NULL" and "Null" are ordinary
// codes.
void TestConfiguredItems::mainCode_data()
{
    QTest::addColumn<QString>("outerId");
    QTest::addColumn<QString>("outerId2");
    QTest::addColumn<QString>("shown");
    QTest::newRow("downloaded code") << " A1 "
                                     << ""
                                     << "A1";
    QTest::newRow("override wins") << "A1"
                                   << " B2 "
                                   << "B2";
    QTest::newRow("empty-code marker") << "A1"
                                       << "null"
                                       << "";
    QTest::newRow("marker with blanks") << "A1"
                                        << " null "
                                        << "";
    QTest::newRow("marker test is case-sensitive") << "A1"
                                                   << "NULL"
                                                   << "NULL";
    QTest::newRow("Null is a code") << "A1"
                                    << "Null"
                                    << "Null";
}

void TestConfiguredItems::mainCode()
{
    QFETCH(QString, outerId);
    QFETCH(QString, outerId2);
    QFETCH(QString, shown);
    // The uniqid on the loaded item is the one addItem returned.
    const qint64 id = f.addItem(0, f.groupId(0), "1", "t", outerId, outerId2);
    const QList<ConfiguredItem> items = ConfiguredItems(f.data->db(), 0).load({});
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().uniqid, id);
    QCOMPARE(items.first().mainCode(), shown);
}

// The keyword is a LIKE pattern, matched without regard to case against the title, num_iid and
// override. "50%off" matches "50% off" because % covers the space, and "a_b" also matches "axb"
// because _ covers the x.
void TestConfiguredItems::keywordIsALikePatternAndNeverBreaksTheStatement_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty matches all") << "" << QStringList{"50% off", "Tom's dress", "a_b", "axb"};
    QTest::newRow("apostrophe") << "'s" << QStringList{"Tom's dress"};
    QTest::newRow("quote and comment") << "'; drop table TB_URL; --" << QStringList{};
    QTest::newRow("percent is a wildcard") << "50%off" << QStringList{"50% off"};
    QTest::newRow("low line is a wildcard") << "a_b" << QStringList{"a_b", "axb"};
    QTest::newRow("case-insensitive") << "TOM" << QStringList{"Tom's dress"};
    QTest::newRow("matches the item ID") << "9002" << QStringList{"axb"};
    QTest::newRow("matches the override") << "OVR" << QStringList{"a_b"};
}

void TestConfiguredItems::keywordIsALikePatternAndNeverBreaksTheStatement()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, expected);
    const qint64 group = f.groupId(0);
    f.addItem(0, group, "9000", "Tom's dress");
    f.addItem(0, group, "9001", "a_b", "", "ovr-1");
    f.addItem(0, group, "9002", "axb");
    f.addItem(0, group, "9003", "50% off");
    ConfiguredItems::Filter filter;
    filter.keyword = keyword;
    QCOMPARE(titles(filter), expected);
    // The quote-and-comment keyword leaves all four rows in place.
    QCOMPARE(f.count("select count(*) from TB_URL"), 4);
}

// The side comes from the item's group, not its tag. An item in group 999, which does not exist,
// is listed on neither side.
void TestConfiguredItems::listingFollowsTheSideGroups()
{
    const qint64 first = f.groupId(0);
    const qint64 second = f.addGroup(0, " 二组 ");
    f.addItem(0, first, "1", "in first");
    f.addItem(0, second, "2", "in second");
    f.addItem(0, 999, "3", "group gone");
    // The side is decided by the group: an item tagged 1 in a side-0 group shows in side 0.
    f.addItem(1, first, "4", "tag 1 in a source group");
    f.addItem(0, f.groupId(1), "5", "tag 0 in a target group");

    QCOMPARE(titles({}), (QStringList{"in first", "in second", "tag 1 in a source group"}));
    ConfiguredItems::Filter filter;
    // The group was stored as " 二组 ", so the trimmed name still selects it.
    filter.groupNames = {"二组"}; // names are trimmed when listed
    QCOMPARE(titles(filter), QStringList{"in second"});
    QCOMPARE(titles({}, 1), QStringList{"tag 0 in a target group"});
    // total() gives 4 for side 0, while the listing shows 3.
    QCOMPARE(ConfiguredItems(f.data->db(), 0).total(), 4);
}

// An item is listed when its effective code (the override if set, else the downloaded code)
// matches no target effective code. The target codes are A, C and the raw "null". Item 2 is listed
// because its B hides behind the target's override C, item 4 is listed because D hides behind
// "null", and item 6 is excluded because its raw "null" matches.
void TestConfiguredItems::otherSideLacksFilter()
{
    const qint64 source = f.groupId(0);
    const qint64 target = f.groupId(1);
    f.addItem(1, target, "10", "t1", "A", "");
    f.addItem(1, target, "11", "t2", "B", "C");    // effective code C
    f.addItem(1, target, "12", "t3", "D", "null"); // effective code "null"
    f.addItem(0, source, "1", "matches A", "A", "");
    f.addItem(0, source, "2", "B is hidden behind C", "B", "");
    f.addItem(0, source, "3", "override matches C", "X", "C");
    f.addItem(0, source, "4", "D is not effective", "D", "");
    f.addItem(0, source, "5", "no codes", "", "");
    f.addItem(0, source, "6", "marker matches null", "", "null");

    ConfiguredItems::Filter filter;
    filter.otherSideLacks = true;
    QCOMPARE(titles(filter),
             (QStringList{"B is hidden behind C", "D is not effective", "no codes"}));
    // "=4" narrows the lacking list to the item whose num_iid is 4.
    filter.keyword = "=4";
    QCOMPARE(titles(filter), QStringList{"D is not effective"});
}

// The code is trimmed. Blank input gives Empty and writes nothing. AlreadyUsed is returned only
// for another same-side item's override. Downloaded codes, the other side's overrides, the item's
// own override, the "null" marker and apostrophes are all saved.
void TestConfiguredItems::customCodeUniqueness_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("stored");
    using R = ConfiguredItems::CustomCodeResult;
    QTest::newRow("new code, trimmed") << "  NEW-1 " << int(R::Saved) << "NEW-1";
    QTest::newRow("blank") << "   " << int(R::Empty) << "OLD";
    QTest::newRow("override of another item") << "TAKEN" << int(R::AlreadyUsed) << "OLD";
    QTest::newRow("only a downloaded code elsewhere") << "DL" << int(R::Saved) << "DL";
    QTest::newRow("override of the other side") << "OTHER" << int(R::Saved) << "OTHER";
    QTest::newRow("own override") << "OLD" << int(R::Saved) << "OLD";
    QTest::newRow("marker never counts") << "null" << int(R::Saved) << "null";
    QTest::newRow("apostrophe") << "O'K" << int(R::Saved) << "O'K";
}

void TestConfiguredItems::customCodeUniqueness()
{
    QFETCH(QString, code);
    QFETCH(int, result);
    QFETCH(QString, stored);
    // The item starts with OLD in both columns, so a refusal shows as OLD unchanged.
    const qint64 item = f.addItem(0, f.groupId(0), "1", "t", "OLD", "OLD");
    f.addItem(0, f.groupId(0), "2", "t", "", "TAKEN");
    f.addItem(0, f.groupId(0), "3", "t", "DL", "");
    f.addItem(0, f.groupId(0), "4", "t", "", "null");
    f.addItem(1, f.groupId(1), "5", "t", "", "OTHER");
    ConfiguredItems items(f.data->db(), 0);
    QString trimmed;
    QCOMPARE(int(items.setCustomCode(item, code, &trimmed)), result);
    QCOMPARE(f.column(item, "outer_id2"), stored);
    // A saved custom code is written to outer_id as well as outer_id2.
    QCOMPARE(f.column(item, "outer_id"), stored);
}

void TestConfiguredItems::generatedCodes()
{
    // The uniqid is zero-padded to ten digits after "QN": 12345 becomes QN0000012345.
    QCOMPARE(ConfiguredItems::generatedCode(1), QStringLiteral("QN0000000001"));
    QCOMPARE(ConfiguredItems::generatedCode(12345), QStringLiteral("QN0000012345"));
    const qint64 a = f.addItem(0, f.groupId(0), "1", "a", "X", "Y");
    const qint64 b = f.addItem(0, f.groupId(0), "2", "b", "X", "");
    // Only the override of the listed item is written. Its outer_id X and the other item's
    // override Y are untouched.
    QVERIFY(ConfiguredItems(f.data->db(), 0).generateCodes({b}));
    QCOMPARE(f.column(b, "outer_id2"), ConfiguredItems::generatedCode(b));
    QCOMPARE(f.column(b, "outer_id"), QStringLiteral("X"));
    QCOMPARE(f.column(a, "outer_id2"), QStringLiteral("Y"));
}

void TestConfiguredItems::codeCommands()
{
    const qint64 group = f.groupId(1);
    const qint64 a = f.addItem(1, group, "1", "a", "A", "A2", true);
    const qint64 b = f.addItem(1, group, "2", "b", "B", "B2", true);
    const qint64 c = f.addItem(1, group, "3", "c", "C", "C2", true);
    ConfiguredItems items(f.data->db(), 1);

    // clearCodes blanks both outer_id and outer_id2.
    QVERIFY(items.clearCodes({a}));
    QCOMPARE(f.column(a, "outer_id") + f.column(a, "outer_id2"), QString());
    // The marker goes only into outer_id2. The downloaded B stays.
    QVERIFY(items.setEmptyCodeMarker({b}));
    QCOMPARE(f.column(b, "outer_id2"), QStringLiteral("null"));
    QCOMPARE(f.column(b, "outer_id"), QStringLiteral("B"));
    // An empty string in setOverrides clears the override.
    QVERIFY(items.setOverrides({{c, QString()}}));
    QCOMPARE(f.column(c, "outer_id2"), QString());

    // Check marks are stored as "0" and "1" in bCheck.
    QVERIFY(items.saveChecks({{a, false}, {b, true}}));
    QCOMPARE(f.column(a, "bCheck"), QStringLiteral("0"));
    QCOMPARE(f.column(b, "bCheck"), QStringLiteral("1"));

    const qint64 other = f.addGroup(1, "其他");
    // Only the listed items move. b stays in its group.
    QVERIFY(items.moveToGroup({a, c}, other));
    QCOMPARE(f.column(a, "uGroup").toLongLong(), other);
    QCOMPARE(f.column(b, "uGroup").toLongLong(), group);

    // Removing a and b leaves c as the only row.
    QVERIFY(items.remove({a, b}));
    QCOMPARE(f.count("select count(*) from TB_URL"), 1);
}

// Each target item takes the override of a source item with the same title. " FIRST " on the
// second Dress is never used.
void TestConfiguredItems::copyCodesFromSourceTitles()
{
    f.addItem(0, f.groupId(0), "1", "Dress", "SRC", "");
    f.addItem(0, f.groupId(0), "2", "Dress", "", " FIRST ");
    f.addItem(0, f.groupId(0), "3", "Coat", "", "COAT");
    const qint64 dress = f.addItem(1, f.groupId(1), "10", "Dress", "", "OLD");
    const qint64 coat = f.addItem(1, f.groupId(1), "11", "Coat", "", "");
    const qint64 lone = f.addItem(1, f.groupId(1), "12", "Lone", "", "OLD");
    QVERIFY(ConfiguredItems(f.data->db(), 1)
                .copyCodesFromSourceTitles({{dress, "Dress"}, {coat, "Coat"}, {lone, "Lone"}}));
    // The first source item with the title has no override: the downloaded code is not used.
    QCOMPARE(f.column(dress, "outer_id2"), QString());
    QCOMPARE(f.column(coat, "outer_id2"), QStringLiteral("COAT"));
    // A title with no source item still clears the target's old override.
    QCOMPARE(f.column(lone, "outer_id2"), QString());
}

void TestConfiguredItems::groupCommandsStayWithinTheSide()
{
    ConfiguredItems source(f.data->db(), 0);
    ConfiguredItems target(f.data->db(), 1);
    QVERIFY(source.groupExists("默认组"));
    // Group names match exactly, without trimming.
    QVERIFY(!source.groupExists(" 默认组")); // exact, untrimmed
    QVERIFY(source.addGroup("A"));
    QVERIFY(source.groupExists("A"));
    QVERIFY(!target.groupExists("A"));
    // Each side has its own names, so both may hold "A".
    QVERIFY(target.addGroup("A")); // the other side may bear the same name

    QVERIFY(target.addGroup("B"));
    // Renaming a source group to "B" succeeds although the target also has "B", and only the
    // source group changes.
    QVERIFY(source.renameGroup("A", "B"));
    QCOMPARE(source.groups().last().name, QStringLiteral("B"));
    QStringList targetNames;
    for (const ItemGroup &group : target.groups())
        targetNames.append(group.name);
    QCOMPARE(targetNames, (QStringList{"默认组", "A", "B"}));
}

void TestConfiguredItems::deleteGroupDeletesItsItems()
{
    const qint64 keep = f.groupId(0);
    const qint64 gone = f.addGroup(0, "旧组");
    const qint64 targetSameName = f.addGroup(1, "旧组");
    f.addItem(0, keep, "1", "kept");
    f.addItem(0, gone, "2", "deleted");
    f.addItem(1, targetSameName, "3", "other side kept");
    // deleteGroups removes the group and its items on this side only. The target group of the same
    // name and its item remain.
    QVERIFY(ConfiguredItems(f.data->db(), 0).deleteGroups({"旧组"}));
    QCOMPARE(f.count("select count(*) from TB_URL"), 2);
    QCOMPARE(f.count("select count(*) from TB_Groups where GroupName='旧组'"), 1);
    QCOMPARE(titles({}), QStringList{"kept"});
    QCOMPARE(titles({}, 1), QStringList{"other side kept"});
}

void TestConfiguredItems::groupSelectionIsStored()
{
    ConfiguredItems source(f.data->db(), 0);
    ConfiguredItems target(f.data->db(), 1);
    // A new database starts with each side's default group ticked.
    QCOMPARE(source.groupSelection(), QStringList{"默认组"});
    QCOMPARE(target.groupSelection(), QStringList{"默认组"});
    QVERIFY(source.setGroupSelection({"A", "B"}));
    QCOMPARE(source.groupSelection(), (QStringList{"A", "B"}));
    QVERIFY(source.setGroupSelection({}));
    QCOMPARE(source.groupSelection(), QStringList());
    // An empty selection is stored as an empty ParaValue under NM=4.
    QCOMPARE(f.count("select count(*) from _Parameter where NM=4 and ParaValue=''"), 1);

    // A database that refuses writes loses no choice without a word.
    QSqlQuery(f.data->db()).exec("PRAGMA query_only=1");
    QVERIFY(!target.setGroupSelection({"X"}));
    QVERIFY(target.lastError().contains("readonly"));
    QSqlQuery(f.data->db()).exec("PRAGMA query_only=0");
    QCOMPARE(target.groupSelection(), QStringList{"默认组"});
}

void TestConfiguredItems::modelShowsRowsAndSortsWithOneSharedDirection()
{
    // The model is fed three hand-built items on side 0: a ticked with status onsale, b with the
    // "null" override, and c with no codes and an unknown status.
    ConfiguredItemsModel model;
    ConfiguredItem a;
    a.uniqid = 7;
    a.checked = true;
    a.title = " beta ";
    a.approveStatus = "onsale";
    a.outerId = "x";
    ConfiguredItem b;
    b.uniqid = 8;
    b.title = "Alpha";
    b.approveStatus = "instock";
    b.outerId2 = "null";
    ConfiguredItem c;
    c.uniqid = 9;
    c.title = "gamma";
    c.approveStatus = "other";
    model.setSide(0);
    model.setItems({a, b, c});

    // CheckStateRole follows each item's checked field.
    QCOMPARE(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The title is shown trimmed, so " beta " appears as "beta".
    QCOMPARE(model.data(model.index(0, ConfiguredItemsModel::Title)).toString(),
             QStringLiteral("beta"));
    // onsale and instock map to fixed labels, and any other status is shown as stored.
    QCOMPARE(model.data(model.index(0, ConfiguredItemsModel::Status)).toString(),
             QStringLiteral("销售中"));
    QCOMPARE(model.data(model.index(1, ConfiguredItemsModel::Status)).toString(),
             QStringLiteral("已下架"));
    QCOMPARE(model.data(model.index(2, ConfiguredItemsModel::Status)).toString(),
             QStringLiteral("other"));
    // Column 0 is the main code, which is empty for b's "null" override.
    QCOMPARE(model.data(model.index(1, 0)).toString(), QString());
    // UniqidRole gives the item's uniqid from any column.
    QCOMPARE(model.data(model.index(2, 3), ConfiguredItemsModel::UniqidRole).toLongLong(),
             qint64(9));
    // On side 0 the gamma row gets this background colour. After setSide(1), the same index has
    // none.
    QCOMPARE(model.data(model.index(2, 1), Qt::BackgroundRole).value<QColor>(),
             QColor(255, 240, 240));
    model.setSide(1);
    QVERIFY(!model.data(model.index(2, 1), Qt::BackgroundRole).isValid());

    QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    // checkMarks lists the uniqid and state of every row in row order, including the tick just set
    // on b.
    QCOMPARE(model.checkMarks(), (QList<QPair<qint64, bool>>{{7, true}, {8, true}, {9, false}}));

    auto order = [&model] {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list.append(model.text(row, ConfiguredItemsModel::Title));
        return list;
    };
    // The first toggle sorts descending: gamma, beta, Alpha.
    model.sortToggled(ConfiguredItemsModel::Title);
    QCOMPARE(order(), (QStringList{"gamma", "beta", "Alpha"}));
    // The direction is shared by every column and flips at each sort.
    model.sortToggled(ConfiguredItemsModel::Status);
    QCOMPARE(model.text(0, ConfiguredItemsModel::Status), QStringLiteral("other"));
    QCOMPARE(model.text(2, ConfiguredItemsModel::Status), QStringLiteral("销售中"));
    model.sortToggled(ConfiguredItemsModel::Title);
    // The third toggle is descending again, and uniqid follows the re-sorted rows.
    QCOMPARE(order(), (QStringList{"gamma", "beta", "Alpha"}));
    QCOMPARE(model.uniqid(0), qint64(9));
}

void TestConfiguredItems::windowExportsNeverReplaceTheProgramsFiles()
{
    // The windows' save paths (list export, import template) check the open data folder.
    const QString secret = f.dir->filePath("stocksync.secret");
    // The fixture's secret file is read first so its bytes can be compared after the refused
    // writes.
    QFile file(secret);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QString error;
    // The "sub/../" path still resolves to the secret file, so the write is refused with the
    // data-file message.
    QVERIFY(!ListExport::writeFile(f.dir->filePath("sub/../stocksync.secret"), "x", &error));
    QVERIFY(error.contains(QStringLiteral("本软件自己的数据文件")));
    error.clear();
    // The template cannot be written over the open database file.
    QVERIFY(!MerchantCodeImport::writeTemplate(f.data->databasePath(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // An ordinary path in the same folder is written.
    QVERIFY(ListExport::writeFile(f.dir->filePath("list.csv"), "x", &error));
}

QTEST_GUILESS_MAIN(TestConfiguredItems)
#include "TestConfiguredItems.moc"
