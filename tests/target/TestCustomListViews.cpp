/*
 * Exercises the price and stock list tabs the way the user meets them. init builds a tab widget
 * with one plain tab, lets CustomListView::addTabs append the two list views after it, and keeps
 * typed pointers to both views. Each test seeds rows through the fixture, acts through a view's
 * menu actions, slots or signals, and then checks the model, the footer text, the stored rows and
 * the messages the fixture's prompter recorded. The prompter takes its queued files, inputs and
 * answers in order as the user's replies. cleanup tears the widgets down before it replaces the
 * fixture.
 */
#include "CustomListsFixture.h"
#include "api/ProgressState.h"
#include "store/Gbk.h"
#include "target/CustomListView.h"
#include "target/CustomPriceListView.h"
#include "target/CustomStockListView.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

// The two custom list tabs as the main window hosts them, answered through a scripted prompter.
class TestCustomListViews : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void selectingATabLoadsItsList();
    void importShowsCountOrFailingLine();
    void editCellWithTheListsRules();
    void deleteSelectedRows();
    void mergeAndGenerateReloadTheList();
    void templateLinkWritesTheTemplate();

private:
    QAction *menuAction(CustomListView *view, const QString &text);
    void selectRow(CustomListView *view, int row);

    // Fixture owning the database connection, the directory that files are written to, and the
    // scripted prompter the views are given.
    CustomListsFixture f;
    // Progress panel handed to the views by reference; the visibility lambda built in init reads
    // it.
    std::unique_ptr<ProgressState> m_panel;
    std::unique_ptr<QTabWidget> m_tabs;
    // Non-owning pointers: the tab widget owns both views, so these dangle once m_tabs is reset.
    CustomPriceListView *m_prices = nullptr;
    CustomStockListView *m_stock = nullptr;
};

void TestCustomListViews::init()
{
    QVERIFY(f.open());
    m_panel = std::make_unique<ProgressState>();
    m_tabs = std::make_unique<QTabWidget>();
    m_tabs->addTab(new QWidget, u"source"_s);
    // The arguments are the database, the prompter, the panel, a callable telling whether the
    // panel is showing, a callable giving "shop" as the current account, and a null pointer. The
    // views are appended after the plain tab, so they land at indexes 1 and 2.
    CustomListView::addTabs(m_tabs.get(),
                            {f.db(), f.prompter, *m_panel, [this] { return m_panel->isVisible(); },
                             [] { return u"shop"_s; }, nullptr});
    // qobject_cast yields null if a tab holds another widget type, and the check below turns that
    // into a failure rather than a crash later.
    m_prices = qobject_cast<CustomPriceListView *>(m_tabs->widget(1));
    m_stock = qobject_cast<CustomStockListView *>(m_tabs->widget(2));
    QVERIFY(m_prices && m_stock);
    QCOMPARE(m_tabs->tabText(1), u"自宝义商品价格列表"_s);
    QCOMPARE(m_tabs->tabText(2), u"自宝义商品库存列表"_s);
}

void TestCustomListViews::cleanup()
{
    // The views were handed the panel and a lambda that reads m_panel, so the tab widget and its
    // views go first.
    m_tabs.reset();
    m_panel.reset();
    // Each test gets a fresh fixture, which init opens again.
    f = {};
}

QAction *TestCustomListViews::menuAction(CustomListView *view, const QString &text)
{
    // Searches every action under the view's context menu for an exact text match, returning null
    // when none matches.
    for (QAction *action : view->contextMenu()->findChildren<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

void TestCustomListViews::selectRow(CustomListView *view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    // The row is both made current and selected. ClearAndSelect drops any earlier selection, so a
    // later call replaces the selection rather than adding to it.
    view->list()->setCurrentIndex(index);
    view->list()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
}

void TestCustomListViews::selectingATabLoadsItsList()
{
    f.addPrice(u"A"_s, u"1.5"_s);
    f.addPrice(u"B"_s, u"2"_s);
    f.addStock(u"K"_s, u"c"_s, u"s"_s, 3);
    // Switching to the price tab is what loads it; the stock tab, not yet shown, still has no
    // rows, as checked below.
    m_tabs->setCurrentIndex(1);
    QCOMPARE(m_prices->model()->rowCount(), 2);
    QCOMPARE(m_prices->footer()->text(), u" 当前显示共 2 项"_s);
    // Column 0 holds the running number, so row 1 reads "2"; column 2 holds the price as stored,
    // "1.5".
    QCOMPARE(m_prices->model()->text(1, 0), u"2"_s);
    QCOMPARE(m_prices->model()->text(0, 2), u"1.5"_s);
    QCOMPARE(m_stock->model()->rowCount(), 0);
    m_tabs->setCurrentIndex(2);
    QCOMPARE(m_stock->footer()->text(), u" 当前显示共 1 项"_s);
    // Loading on a tab switch leaves the progress panel hidden.
    QVERIFY(!m_panel->isVisible());

    // The keyword search of the stock tab takes the text as typed.
    m_stock->findChild<QLineEdit *>(u"_SourceKeywordStock"_s)->setText(u"K "_s);
    m_stock->search();
    // With its trailing space, "K " matches no stock row, so the list empties.
    QCOMPARE(m_stock->model()->rowCount(), 0);
}

void TestCustomListViews::importShowsCountOrFailingLine()
{
    f.addStock(u"OLD"_s, u"c"_s, u"s"_s, 1);
    const QString good = f.writeFile(u"good.csv"_s, Gbk::fromUnicode(u"h\r\nK,红,M,,,4\r\n"_s));
    const QString bad = f.writeFile(u"bad.csv"_s, Gbk::fromUnicode(u"h\r\nK,红,M,,,x\r\n"_s));
    // The first import takes the bad file and the second takes the good one.
    f.prompter.files = {bad, good};
    m_stock->importFile();
    QCOMPARE(f.prompter.shown.at(0).caption,
             u"导入商品库存列表-csv格式: 主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量"_s);
    QCOMPARE(f.prompter.shown.at(1).text, u"请确认是否要从文件导入商品库存数据?"_s);
    QCOMPARE(f.prompter.shown.at(2).icon, Prompter::Icon::Warning);
    QVERIFY(f.prompter.shown.at(2).text.startsWith(
        u"导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:第 2 行"_s));
    // The failed import leaves the earlier row in place.
    QCOMPARE(m_stock->model()->rowCount(), 1);
    QCOMPARE(m_stock->model()->text(0, 1), u"OLD"_s);

    f.prompter.shown.clear();
    m_stock->importFile();
    QCOMPARE(f.prompter.shown.last().text, u"导入商品库存数据,请确认. 共 1 项"_s);
    // The good file replaced OLD with its one row; the empty SKU code and article number fields
    // stay empty.
    QCOMPARE(f.stockRows(), QStringList{u"K|红|M|||4"_s});
    QCOMPARE(m_stock->footer()->text(), u" 当前显示共 1 项"_s);
}

void TestCustomListViews::editCellWithTheListsRules()
{
    f.addStock(u"K"_s, u"c"_s, u"s"_s, 5);
    f.addPrice(u"A"_s, u"1"_s);
    m_stock->reload();
    m_prices->reload();

    // No row is selected yet, so the action only warns.
    menuAction(m_stock, u"修改数量"_s)->trigger();
    QCOMPARE(f.prompter.shown.last().text, u"请选择要修改的项."_s);

    selectRow(m_stock, 0);
    // The quantity rule cuts 12.7 to 12, which differs from 5 and is therefore written.
    f.prompter.inputs = {u"12.7"_s};
    menuAction(m_stock, u"修改数量"_s)->trigger();
    // The input prompt's caption quotes the cell's current value.
    QCOMPARE(f.prompter.shown.last().caption, u"修改数量:\"5\""_s);
    QCOMPARE(f.prompter.shown.last().text, u"请输入新值:"_s);
    QCOMPARE(m_stock->model()->text(0, 6), u"12"_s);

    f.prompter.inputs = {u"-1"_s}; // fails the number test: ignored without a message
    const auto shown = f.prompter.shown.size();
    menuAction(m_stock, u"修改数量"_s)->trigger();
    // Only the input prompt was added, with no error message after it.
    QCOMPARE(f.prompter.shown.size(), shown + 1);
    QCOMPARE(f.stockRows(), QStringList{u"K|c|s|||12"_s});

    selectRow(m_prices, 0);
    // An apostrophe is written and shown exactly as typed.
    f.prompter.inputs = {u"it's"_s};
    menuAction(m_prices, u"修改主商家编码"_s)->trigger();
    QCOMPARE(f.priceRows(), QStringList{u"it's|1"_s});
    QCOMPARE(m_prices->model()->text(0, 1), u"it's"_s);
}

void TestCustomListViews::deleteSelectedRows()
{
    for (const QString &code : {u"A"_s, u"B"_s, u"C"_s})
        f.addPrice(code, u"1"_s);
    m_prices->reload();
    selectRow(m_prices, 1);
    // The queued answer declines the single-row question, so all three rows stay.
    f.prompter.answers = {false};
    m_prices->deleteSelected();
    QCOMPARE(f.prompter.shown.last().text, u"是否要删除:B"_s);
    QCOMPARE(f.priceRows().size(), 3);

    // With every row selected, the question counts them. The answer queue is already used up, and
    // the emptied table shows that the deletion went ahead.
    m_prices->list()->selectAll();
    m_prices->deleteSelected();
    QCOMPARE(f.prompter.shown.last().text, u"是否要删除选中的 3 条记录"_s);
    QVERIFY(f.priceRows().isEmpty());
    QCOMPARE(m_prices->footer()->text(), u" 当前显示共 0 项"_s);
}

void TestCustomListViews::mergeAndGenerateReloadTheList()
{
    f.addTarget(u"shop"_s, u"春季 T恤"_s, u"K1"_s, u"红"_s, u"M"_s);
    f.addTarget(u"shop"_s, u"冬季外套"_s, u"K2"_s, u"红"_s, u"M"_s);
    // The padded filter still matches the title holding T恤 but not the other title, so only K1's
    // combination gets a zero row.
    m_stock->titleFilter()->setText(u" T恤 "_s);
    m_stock->generateZeroRows();
    QCOMPARE(f.prompter.shown.at(0).text, u"根据关联生成库存数量为0数据?"_s);
    QCOMPARE(f.prompter.shown.at(1).text, u"完成根据关联生成数量为0数据，请确认。"_s);
    QCOMPARE(m_stock->model()->rowCount(), 1);

    // This row duplicates the generated zero row, so merging sums 0 and 6 into one row holding 6.
    f.addStock(u"K1"_s, u"红"_s, u"M"_s, 6);
    m_stock->mergeDuplicates();
    QCOMPARE(f.prompter.shown.at(2).text, u"是否要合并重复行?"_s);
    QCOMPARE(f.prompter.shown.at(3).text, u"完成合并重复行,请确认"_s);
    QCOMPARE(m_stock->model()->rowCount(), 1);
    QCOMPARE(m_stock->model()->text(0, 6), u"6"_s);
}

void TestCustomListViews::templateLinkWritesTheTemplate()
{
    const QString path = f.dir->filePath(u"template"_s); // the extension is added
    f.prompter.files = {path};
    // Emitting the label's signal runs the template handler as a link click would; the file dialog
    // returns the path without its extension.
    emit m_prices->findChild<QLabel *>(u"RzURLLabel2"_s)->linkActivated(u"template"_s);
    QFile file(path + u".csv"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The template is the price header line encoded in GBK and ended with CR LF.
    QCOMPARE(file.readAll(), Gbk::fromUnicode(u"主商家编码(或SKU商家编码),价格\r\n"_s));
    QCOMPARE(f.prompter.shown.size(), 1); // the save dialog, no message
}

QTEST_MAIN(TestCustomListViews)
#include "TestCustomListViews.moc"
