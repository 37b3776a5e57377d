/*
 * Qt Test cases that drive ConfigurationWindow through its captioned commands on a database
 * prepared by ConfiguredItemsFixture, then check both the window's list model and the rows left in
 * TB_URL, TB_Groups and _Parameter. init builds a fresh fixture with three source items over two
 * groups and one target item, clears the stored source group ticks, and only then builds the
 * window; cleanup destroys the window before closing the fixture. Each case calls open to prepare
 * a side and wait for the delayed list load, select to mark rows, and trigger to fire a command by
 * caption. The fixture's prompter records every message and hands out queued answers, text inputs
 * and file paths, so no dialog waits for a person.
 */
#include "ConfiguredItemsFixture.h"
#include "source/ConfigurationWindow.h"
#include "source/ConfiguredItemsModel.h"
#include "source/MoveToGroupDialog.h"
#include "store/Gbk.h"
#include "store/ParameterStore.h"
#include "ui/ProgressPanel.h"
#include "ui/CheckComboBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

// QTest runs each private slot as one case, with init before it and cleanup after it. The members
// hold the window under test and the uniqids of the three source items, so cases can read those
// items' columns back through f.column.
class TestConfigurationWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensEachSideWithItsControlsAndList();
    void checkMarksAreSavedByTheSaveButton();
    void rowCommandsAskAndWrite();
    void customCodeRefusesCodesInUse();
    void keywordAndGroupFilters();
    void groupCommands();
    void groupDropDownTicksWithoutClosing();
    void moveToGroupThroughTheDialog();
    void importStopsAtABadLineAndKeepsEarlierOnes();
    void titlesAndCodesFromItemPages();
    void copyAndExport();

private:
    void open(int side);
    void select(const QList<int> &rows);
    void trigger(const QString &caption);
    int rowOf(const QString &title) const;

    // Reassigned in init, so no rows, groups or queued prompter replies carry over from one case
    // to the next.
    ConfiguredItemsFixture f;
    // Held by pointer so cleanup can destroy the window before f.close runs.
    std::unique_ptr<ConfigurationWindow> m_window;
    // Uniqids returned by addItem. They stay valid after the list is re-sorted, unlike row
    // numbers.
    qint64 m_dress = 0;
    qint64 m_coat = 0;
    qint64 m_hat = 0;
};

void TestConfigurationWindow::init()
{
    // Replaces the previous case's fixture with a default-constructed one before opening it.
    f = {};
    QVERIFY(f.open());
    // The title ends in "AB-123", which the auto-extract command in rowCommandsAskAndWrite cuts
    // out as the dress's code.
    m_dress = f.addItem(0, f.groupId(0), "1001", "新款连衣裙AB-123", "D1", "");
    m_coat = f.addItem(0, f.groupId(0), "1002", "Tom's coat", "C1", "", false);
    // The hat gets its own new group, so there is a second group for the group filters, deletes
    // and moves.
    m_hat = f.addItem(0, f.addGroup(0, "帽子"), "1003", "hat_1", "H1", "");
    // The target item shares D1 with the dress, but its override is the "null" marker, so its main
    // code shows as empty.
    f.addItem(1, f.groupId(1), "2001", "target dress", "D1", "null");
    // A new database ticks each side's default group; these cases start with none ticked on
    // the source side, so the items of every group are listed.
    QVERIFY(ParameterStore(f.data->db()).write(4, ""));
    // The window gets the fixture's prompter, so every question and message it raises lands in
    // f.prompter.shown.
    m_window = std::make_unique<ConfigurationWindow>(f.data->db(), f.prompter);
}

void TestConfigurationWindow::cleanup()
{
    m_window.reset();
    f.close();
}

void TestConfigurationWindow::open(int side)
{
    // The second argument becomes the window title, as opensEachSideWithItsControlsAndList checks
    // for side 0.
    m_window->prepare(side, side == 0 ? "配置源下载源(对方店铺)" : "配置目标下载源(我的店铺)");
    m_window->show();
    // If this fails, QVERIFY returns only from this helper; the calling case is marked failed but
    // keeps running.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The list loads 500 ms after opening.
    QTRY_VERIFY(m_window->model()->rowCount() > 0);
}

void TestConfigurationWindow::select(const QList<int> &rows)
{
    // Clears first, so each call sets the full selection rather than adding to the old one.
    QTreeView *list = m_window->list();
    list->clearSelection();
    for (int row : rows)
        list->selectionModel()->select(m_window->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The current index moves to the first listed row with NoUpdate, so the selection just built
    // is kept. An empty list leaves no selection and does not touch the current index.
    if (!rows.isEmpty())
        list->selectionModel()->setCurrentIndex(m_window->model()->index(rows.first(), 0),
                                                QItemSelectionModel::NoUpdate);
}

void TestConfigurationWindow::trigger(const QString &caption)
{
    // Looks the action up by its visible caption, mnemonic included. A missing caption fails with
    // that caption as the message.
    QAction *action = m_window->command(caption);
    QVERIFY2(action, qPrintable(caption));
    action->trigger();
}

// Rows are found by title because sorting and deletes change row numbers. Returns -1 when no row
// has that title.
int TestConfigurationWindow::rowOf(const QString &title) const
{
    const ConfiguredItemsModel *model = m_window->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->text(row, ConfiguredItemsModel::Title) == title)
            return row;
    }
    return -1;
}

// The same window is prepared for side 0 and then side 1. Command visibility, the sale-download
// control and the search caption all switch with the side.
void TestConfigurationWindow::opensEachSideWithItsControlsAndList()
{
    open(0);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("配置源下载源(对方店铺)"));
    QCOMPARE(m_window->model()->rowCount(), 3);
    QCOMPARE(m_window->statusLabel()->text(), QStringLiteral(" 共 3 项  ,  当前显示3 项"));
    QVERIFY(!m_window->command("选中商家编码设为空")->isVisible());
    QVERIFY(m_window->command("选中项-批量生成主商家编码")->isVisible());
    QVERIFY(m_window->findChild<QWidget *>("_DownloadSale")->isHidden());
    QCOMPARE(m_window->findChild<QWidget *>("_SearchURL")->property("text").toString(),
             QStringLiteral("搜索添加宝贝链接(源店铺)"));
    // On the source side, rows carry a BackgroundRole value.
    QVERIFY(m_window->model()->data(m_window->model()->index(0, 0), Qt::BackgroundRole).isValid());

    // Preparing side 1 on the open window reloads the list with only the target item.
    open(1);
    QCOMPARE(m_window->model()->rowCount(), 1);
    QCOMPARE(m_window->model()->text(0, ConfiguredItemsModel::MainCode), QString());
    QVERIFY(m_window->command("选中商家编码设为空")->isVisible());
    QVERIFY(m_window->command("选中项-与源标题关联生成自定义商家编码")->isVisible());
    QVERIFY(!m_window->command("选中项-批量生成主商家编码")->isVisible());
    QVERIFY(!m_window->findChild<QWidget *>("_DownloadSale")->isHidden());
    QCOMPARE(m_window->otherSideLacksBox()->text(),
             QStringLiteral("显示[配置源下载源]没有的宝贝-以主商家编码关联判断"));
    // The warehouse-list command only emits downloadShopListRequested, with WarehouseList as its
    // first argument.
    QSignalSpy shopList(m_window.get(), &ConfigurationWindow::downloadShopListRequested);
    trigger("下载当前店铺仓库中的列表(&K)");
    QCOMPARE(shopList.size(), 1);
    QCOMPARE(shopList.first().first().toInt(), int(ConfigurationWindow::WarehouseList));
}

// Ticks made through setData stay in the model until saveChecks writes them to bCheck.
void TestConfigurationWindow::checkMarksAreSavedByTheSaveButton()
{
    open(0);
    ConfiguredItemsModel *model = m_window->model();
    model->setData(model->index(rowOf("新款连衣裙AB-123"), 0), Qt::Unchecked, Qt::CheckStateRole);
    model->setData(model->index(rowOf("Tom's coat"), 0), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(f.column(m_dress, "bCheck"), QStringLiteral("1")); // nothing saved yet
    m_window->saveChecks();
    QCOMPARE(f.column(m_dress, "bCheck"), QStringLiteral("0"));
    QCOMPARE(f.column(m_coat, "bCheck"), QStringLiteral("1"));
    // Saving ends with a confirmation message, which is the last text the prompter recorded.
    QCOMPARE(f.prompter.texts().last(), QStringLiteral("保存配置下载源完成,请确认"));

    // Unticking everything and saving clears bCheck only for Tag=0 rows. The target item, which is
    // not listed, keeps its tick, so the count for Tag=1 is still 1.
    m_window->checkAll(false);
    m_window->saveChecks();
    QCOMPARE(f.count("select count(*) from TB_URL where Tag=0 and bCheck=1"), 0);
    QCOMPARE(f.count("select count(*) from TB_URL where Tag=1 and bCheck=1"), 1);
}

void TestConfigurationWindow::rowCommandsAskAndWrite()
{
    open(0);
    f.prompter.shown.clear();
    // With nothing selected, delete only asks for a selection and removes nothing.
    trigger("删除选中项(&D)");
    QCOMPARE(f.prompter.texts(), QStringList{"请选择要删除的项"});

    const int dress = rowOf("新款连衣裙AB-123");
    const int coat = rowOf("Tom's coat");
    select({dress, coat});
    f.prompter.shown.clear();
    trigger("选中项-自动截取标题中商家编码(推荐)(&W)");
    QVERIFY(f.prompter.texts().first().startsWith("是否要 选中项自动截取标题中商家编码 ?\r\n"));
    // The extracted code shows in column 0 of the model and is written to the outer_id2 override.
    QCOMPARE(m_window->model()->text(dress, 0), QStringLiteral("AB-123"));
    QCOMPARE(f.column(m_dress, "outer_id2"), QStringLiteral("AB-123"));
    QCOMPARE(f.column(m_coat, "outer_id2"), QStringLiteral("s coat")); // stops at the apostrophe

    select({rowOf("Tom's coat")});
    // The override becomes the item's numeric ID, 1002 for the coat.
    trigger("选中项-将宝贝数字ID设为主商家编码");
    QCOMPARE(f.column(m_coat, "outer_id2"), QStringLiteral("1002"));

    select({rowOf("hat_1")});
    f.prompter.shown.clear();
    // The queued false declines the confirmation, so outer_id stays H1. The question names the
    // item URL built from num_iid 1003.
    f.prompter.answers = {false};
    trigger("清除商家编码");
    QCOMPARE(
        f.prompter.texts(),
        QStringList{"是否要对: http://item.example/item.htm?id=1003 进行 \"清除商家编码\" 操作?"});
    QCOMPARE(f.column(m_hat, "outer_id"), QStringLiteral("H1"));

    select({rowOf("hat_1"), rowOf("Tom's coat")});
    f.prompter.shown.clear();
    // The generated code is "QN" followed by the uniqid padded to ten digits; uniqid 3, for
    // example, gives QN0000000003.
    trigger("选中项-批量生成主商家编码");
    QCOMPARE(f.prompter.texts(), QStringList{"是否要将选中的 2 个项批量生成主商家编码?"});
    QCOMPARE(f.column(m_hat, "outer_id2"), QStringLiteral("QN%1").arg(m_hat, 10, 10, QChar('0')));

    select({rowOf("hat_1"), rowOf("Tom's coat")});
    f.prompter.shown.clear();
    trigger("删除选中项(&D)");
    QCOMPARE(f.prompter.texts(), QStringList{"是否要删除选中的 2 个项?"});
    // Deleting the hat and the coat leaves only the dress in the list. TB_URL keeps the dress and
    // the target item, so its count is 2.
    QCOMPARE(m_window->model()->rowCount(), 1);
    QCOMPARE(f.count("select count(*) from TB_URL"), 2);

    QUrl opened;
    // The opener is replaced by a lambda that records the URL, so no browser is launched.
    m_window->setUrlOpener([&opened](const QUrl &url) { opened = url; });
    select({0});
    trigger("打开所选项网页地址(&T)");
    QCOMPARE(opened, QUrl("http://item.example/item.htm?id=1001"));
}

void TestConfigurationWindow::customCodeRefusesCodesInUse()
{
    // A second target item already uses TAKEN as its override.
    f.addItem(1, f.groupId(1), "2002", "other", "", "TAKEN");
    open(1);
    const int row = rowOf("target dress");
    select({row});
    f.prompter.shown.clear();
    // One input is used per trigger. "TAKEN" is refused as in use, "  " is refused as blank, and "
    // MY-1 " is trimmed and saved. That gives five shown entries: three input prompts and two
    // refusals, with no message after the success.
    f.prompter.inputs = {"TAKEN", "  ", " MY-1 "};
    trigger("自定义商家编码");
    trigger("自定义商家编码");
    trigger("自定义商家编码");
    QCOMPARE(f.prompter.shown.at(0).caption,
             QStringLiteral("自定义商家编码 URL:http://item.example/item.htm?id=2001"));
    QCOMPARE(f.prompter.shown.at(0).text, QStringLiteral("请输入商家编码:             "));
    QCOMPARE(f.prompter.shown.at(1).text,
             QStringLiteral("自定义商家编码失败,原因:\"TAKEN\"商家编码已存在."));
    QCOMPARE(f.prompter.shown.at(3).text, QStringLiteral("自定义商家编码不能为空,请重新输入."));
    QCOMPARE(f.prompter.shown.size(), 5);
    QCOMPARE(m_window->model()->text(row, 0), QStringLiteral("MY-1"));

    // Setting the code to empty writes the "null" marker to outer_id2, while the model shows an
    // empty main code.
    trigger("选中商家编码设为空");
    QCOMPARE(f.prompter.shown.last().text,
             QStringLiteral("是否要将选中的 1 个项主商家编码设为空?"));
    QCOMPARE(m_window->model()->text(row, 0), QString());
    QCOMPARE(f.count("select count(*) from TB_URL where num_iid='2001' and outer_id2='null'"), 1);
}

void TestConfigurationWindow::keywordAndGroupFilters()
{
    open(0);
    // The apostrophe in the keyword matches only "Tom's coat". The status label keeps the total of
    // 3 while showing 1.
    m_window->keywordEdit()->setText("'s co");
    QTest::keyClick(m_window->keywordEdit(), Qt::Key_Return);
    QCOMPARE(m_window->model()->rowCount(), 1);
    QCOMPARE(m_window->statusLabel()->text(), QStringLiteral(" 共 3 项  ,  当前显示1 项"));

    m_window->keywordEdit()->setText("hat_");
    // The _Search button applies the keyword just as Return does.
    m_window->findChild<QAbstractButton *>("_Search")->click();
    QCOMPARE(m_window->model()->rowCount(), 1);
    // Cleared so the group filter below works alone.
    m_window->keywordEdit()->clear();

    // Ticking a group is stored at once and narrows the next search.
    CheckComboBox *groups = m_window->groupBox();
    QCOMPARE(groups->names(), (QStringList{"默认组", "帽子"}));
    // The signal is emitted by hand after setNameChecked, so the window's handler stores the tick
    // under NM=4 in _Parameter.
    groups->setNameChecked(1, true);
    emit groups->checkedNamesChanged();
    QCOMPARE(f.count("select count(*) from _Parameter where NM=4 and ParaValue='帽子'"), 1);
    m_window->findChild<QAbstractButton *>("_Search")->click();
    QCOMPARE(m_window->model()->rowCount(), 1);

    groups->setAllChecked(false);
    m_window->otherSideLacksBox()->click(); // target has D1 hidden behind "null"
    // With no group ticked, all three source rows show. The target's only code is hidden by the
    // marker, so none of D1, C1 or H1 exists on the target side.
    QCOMPARE(m_window->model()->rowCount(), 3);
}

void TestConfigurationWindow::groupCommands()
{
    open(0);
    f.prompter.shown.clear();
    // Inputs are used in order. "帽子" already exists, "新组" is created, and "" is refused. Each
    // attempt shows the name prompt and then one message, giving six texts.
    f.prompter.inputs = {"帽子", "新组", ""};
    trigger("新建分组");
    trigger("新建分组");
    trigger("新建分组");
    QCOMPARE(f.prompter.texts(),
             (QStringList{"请输入新组名:      ", "\"帽子\"该组已存在,请重新输入组名.",
                          "请输入新组名:      ", "新建组完成,请确认.",
                          "请输入新组名:      ", "新建失败,组名不能为空."}));
    QCOMPARE(m_window->groupBox()->names(), (QStringList{"默认组", "帽子", "新组"}));

    f.prompter.shown.clear();
    trigger("删除分组");
    // With no group ticked, delete only asks for a group.
    QCOMPARE(f.prompter.texts(), QStringList{"请选择组."});

    m_window->groupBox()->setCheckedNames({"帽子", "新组"});
    f.prompter.shown.clear();
    trigger("删除分组");
    // The delete confirmation uses the Warning icon and lists the ticked names joined by a comma.
    QCOMPARE(f.prompter.shown.first().icon, Prompter::Icon::Warning);
    QCOMPARE(
        f.prompter.texts(),
        (QStringList{
            "是否要删除所选组:\"帽子,新组\"\r\n\r\n注意:删除组将会删除该组下所有人员,是否继续?",
            "删除组完成,请确认."}));
    QCOMPARE(m_window->groupBox()->names(), QStringList{"默认组"});
    QCOMPARE(m_window->model()->rowCount(), 2);
    // The hat's row was deleted along with its group, so the fixture reports it as "<missing>".
    QCOMPARE(f.column(m_hat, "title"), QStringLiteral("<missing>"));

    m_window->groupBox()->setCheckedNames({"默认组"});
    f.prompter.shown.clear();
    f.prompter.inputs = {"源组"};
    trigger("修改组名");
    // The rename prompt's caption names the ticked group being renamed.
    QCOMPARE(f.prompter.shown.first().caption, QStringLiteral("修改组名:\"默认组\""));
    QCOMPARE(f.prompter.texts().last(), QStringLiteral("修改组名完成,请确认."));
    QCOMPARE(m_window->groupBox()->names(), QStringList{"源组"});
    // After the rename, no group is ticked.
    QCOMPARE(m_window->groupBox()->checkedNames(), QStringList());
    // The target side's group of the same name is left as it was.
    QCOMPARE(f.count("select count(*) from TB_Groups where Tag=1 and GroupName='默认组'"), 1);
}

void TestConfigurationWindow::groupDropDownTicksWithoutClosing()
{
    open(0);
    CheckComboBox *groups = m_window->groupBox();
    QSignalSpy changed(groups, &CheckComboBox::checkedNamesChanged);
    groups->showPopup();
    QAbstractItemView *view = groups->view();
    QTRY_VERIFY(view->isVisible());
    auto click = [view](int row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    };
    // The first two view rows are the select-all and clear-all commands, so group rows start at 2,
    // and 帽子 is row 3.
    click(3); // "帽子", after the two commands
    QCOMPARE(groups->checkedNames(), QStringList{"帽子"});
    // The popup stays open after a click on a group row.
    QVERIFY(view->isVisible());
    click(0); // "全选"
    QCOMPARE(groups->checkedText(), QStringLiteral("默认组,帽子"));
    // Select-all stores the joined names at once.
    QCOMPARE(f.count("select count(*) from _Parameter where NM=4 and ParaValue='默认组,帽子'"), 1);
    click(1); // "取消全选"
    QCOMPARE(groups->checkedNames(), QStringList());
    // Each of the three clicks emits checkedNamesChanged once.
    QCOMPARE(changed.size(), 3);
    groups->hidePopup();
}

void TestConfigurationWindow::moveToGroupThroughTheDialog()
{
    open(0);
    f.prompter.shown.clear();
    trigger("移动到组...");
    // With nothing selected, the command only asks for a selection and no dialog opens.
    QCOMPARE(f.prompter.texts(), QStringList{"请选择要移动到组的项"});

    select({rowOf("新款连衣裙AB-123"), rowOf("Tom's coat")});
    f.prompter.shown.clear();
    // The dialog is driven from a zero-delay timer because trigger returns only once the dialog is
    // done. QVERIFY here leaves the lambda, not the test case.
    QTimer::singleShot(0, m_window.get(), [this] {
        auto *dialog = m_window->findChild<MoveToGroupDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->groupBox()->currentText(), QStringLiteral("默认组"));
        // Index 0 is the preselected 默认组, and index 1 is 帽子.
        dialog->groupBox()->setCurrentIndex(1);
        dialog->confirm();
    });
    trigger("移动到组...");
    QCOMPARE(f.prompter.texts(), (QStringList{"确定要将所选的 2 项移动到组\"帽子\" 吗?",
                                              "完成移动到组,共移动 2 项，请确认."}));
    // Both moved items now share the hat's uGroup.
    QCOMPARE(f.column(m_dress, "uGroup"), f.column(m_hat, "uGroup"));
}

void TestConfigurationWindow::importStopsAtABadLineAndKeepsEarlierOnes()
{
    open(0);
    const QString path = f.dir->filePath("codes.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is GBK-encoded with a header row. Its second data line has the non-numeric ID
    // "abc", so import stops there. The first line's code is kept, and the hat's line after the
    // break is never applied.
    file.write(Gbk::fromUnicode(
        QStringLiteral("主商家编码,宝贝数字ID\r\n款-1,1001\r\nX,abc\r\nY,1003\r\n")));
    file.close();

    f.prompter.shown.clear();
    f.prompter.files = {path};
    trigger("从文件导入商家编码(&I)...");
    // The first recorded entry is the file dialog, so it is skipped.
    QCOMPARE(f.prompter.texts().mid(1),
             (QStringList{"导入后，将自动更改对应宝贝的主商家编码,是否继续?",
                          "导入被中断.\r\n原因:第 2 行 数据非宝贝数字ID", "完成导入，请确认"}));
    QCOMPARE(f.column(m_dress, "outer_id2"), QStringLiteral("款-1"));
    QCOMPARE(f.column(m_hat, "outer_id2"), QString());
    QCOMPARE(m_window->model()->text(rowOf("新款连衣裙AB-123"), 0), QStringLiteral("款-1"));
    // The window is no longer busy after the interrupted import.
    QVERIFY(!m_window->isBusy());

    const QString empty = f.dir->filePath("empty.txt");
    // Creates a zero-byte file, which the import reports as having no content.
    QFile(empty).open(QIODevice::WriteOnly);
    f.prompter.shown.clear();
    f.prompter.files = {empty};
    trigger("从文件导入商家编码(&I)...");
    QCOMPARE(f.prompter.texts().last(),
             QStringLiteral("没发现任何内容，请重新选择文件导入.(注：第一行为标题行.)"));

    f.prompter.shown.clear();
    // The template is saved to the path the prompter returns for the save dialog captioned with
    // the command name.
    f.prompter.files = {f.dir->filePath("template.txt")};
    trigger("下载导入模版");
    QCOMPARE(f.prompter.shown.first().caption, QStringLiteral("下载导入模版"));
    QCOMPARE(f.prompter.texts().last(), QStringLiteral("下载完成，请确认."));
    QVERIFY(QFile::exists(f.dir->filePath("template.txt")));
}

void TestConfigurationWindow::titlesAndCodesFromItemPages()
{
    open(0);
    QStringList loaded;
    // Pages arrive later, as from a browser; the coat's page has no article number.
    m_window->setPageLoader([&loaded](const QUrl &url, const ItemDetailsFetch::PageDone &done) {
        const QString id = url.query().section(u'=', 1);
        loaded.append(id);
        QTimer::singleShot(5, [done, id] {
            done(true, "<h1 class=tb-main-title>页面 " + id + "</h1>" +
                           (id == "1002" ? QString() : "<li>货号: P" + id + "</li>"));
        });
    });
    f.prompter.shown.clear();
    select({});
    // With nothing selected, the command asks for a selection and loads no page.
    trigger("从网页获取宝贝商家编码(性能较慢)...");
    QCOMPARE(f.prompter.texts(), QStringList{"请选择要处理的项"});
    QVERIFY(loaded.isEmpty());

    // The hat gets an override before fetching. Afterwards it keeps outer_id H1 even though its
    // page carries P1003, while the dress, with no override, later gets P1001.
    QVERIFY(
        f.data->db().exec("update TB_URL set outer_id2='MINE' where num_iid='1003'").isActive());
    select({rowOf("Tom's coat"), rowOf("hat_1")});
    f.prompter.shown.clear();
    trigger("从网页获取宝贝商家编码(性能较慢)...");
    // Pages arrive asynchronously, so the window is busy right after the trigger and the case
    // waits for it to finish.
    QVERIFY(m_window->isBusy());
    QTRY_VERIFY(!m_window->isBusy());
    QCOMPARE(loaded, (QStringList{"1002", "1003"}));
    QCOMPARE(f.prompter.texts(),
             QStringList{"完成获取,共读取 2 项(其中无货号 1 项),失败 0 项,请确认."});
    QCOMPARE(f.column(m_coat, "title"), QString("页面 1002"));
    QCOMPARE(f.column(m_coat, "outer_id"), QString("C1"));
    QCOMPARE(f.column(m_hat, "title"), QString("页面 1003"));
    QCOMPARE(f.column(m_hat, "outer_id"), QString("H1"));
    QCOMPARE(f.column(m_dress, "title"), QString("新款连衣裙AB-123"));
    // The list is read again.
    QTRY_VERIFY(rowOf("页面 1002") >= 0);

    // Cancel stops after the page being loaded.
    select({rowOf("新款连衣裙AB-123"), rowOf("页面 1003")});
    loaded.clear();
    trigger("从网页获取宝贝商家编码(性能较慢)...");
    // Clicking the progress panel's button right after the trigger lets only the dress's page
    // load. Its number is still written.
    m_window->progressPanel()->findChild<QPushButton *>()->click();
    QTRY_VERIFY(!m_window->isBusy());
    QCOMPARE(loaded, QStringList{"1001"});
    QCOMPARE(f.column(m_dress, "outer_id"), QString("P1001"));
}

void TestConfigurationWindow::copyAndExport()
{
    open(0);
    QApplication::clipboard()->setText("unchanged");
    select({});
    trigger("复制宝贝数字ID");
    // With nothing selected, the clipboard is left as it was.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("unchanged"));

    select({rowOf("Tom's coat"), rowOf("新款连衣裙AB-123")});
    trigger("复制宝贝数字ID");
    // List order (by merchant code C1, D1), not the order of selecting.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1002\r\n1001"));

    const QString all = f.dir->filePath("all.csv");
    f.prompter.shown.clear();
    f.prompter.files = {all};
    trigger("导出列表数据(&E)...");
    QCOMPARE(f.prompter.shown.first().caption, QStringLiteral("导出"));
    QCOMPARE(f.prompter.texts().last(), QStringLiteral("完成导出列表数据,请确认"));
    QFile file(all);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The export is GBK text with CR LF line ends.
    const QStringList lines = Gbk::toUnicode(file.readAll()).split("\r\n");
    QCOMPARE(lines.size(), 5); // header, three rows, empty piece after the last CR LF
    QCOMPARE(lines.first(),
             QStringLiteral("主商家编码,宝贝数字ID,宝贝名称,宝贝链接地址(URL),宝贝状态,卖家昵称"));
    // Rows are exported in list order, so a row's line is its list row plus 1 for the header. The
    // status and seller columns are empty here.
    QCOMPARE(lines.at(1 + rowOf("Tom's coat")),
             QStringLiteral("C1,1002,Tom's coat,http://item.example/item.htm?id=1002,,"));

    const QString selected = f.dir->filePath("selected");
    f.prompter.shown.clear();
    f.prompter.files = {selected};
    select({rowOf("hat_1")});
    trigger("选中项另存为...");
    // The selected rows are written to the chosen name with ".csv" added, with no header line and
    // no closing message.
    QCOMPARE(f.prompter.texts(), QStringList{QString()}); // the save dialog only, no message
    QFile urls(selected + ".csv");
    QVERIFY(urls.open(QIODevice::ReadOnly));
    QCOMPARE(urls.readAll(),
             QByteArray("H1,1003,hat_1,http://item.example/item.htm?id=1003,,\r\n"));
}

QTEST_MAIN(TestConfigurationWindow)
#include "TestConfigurationWindow.moc"
