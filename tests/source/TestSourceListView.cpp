// The source list widget offscreen: showing and hiding, the filter bar, the header sort and
// the context menu commands with their questions and messages.
#include "SourceRows.h"

#include "source/SourceListModel.h"
#include "source/SourceListView.h"
#include "store/Gbk.h"
#include "store/ParameterStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QUrl>

// Builds a shown SourceListView over three source rows before each test function and drives it
// through its slots, the filter bar widgets and header clicks, then checks labels, signals,
// written files, the clipboard and what FakePrompter recorded.
class TestSourceListView : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function, so each starts from the same rows and a newly
    // shown view.
    void init();
    void cleanup();
    void showHideAndFilterBar();
    void headerClicksSortAndFlip();
    void reloadDuringReadingAndFailedRead();
    void deleteSelected_data();
    void deleteSelected();
    void clearAllAsksFirst();
    void exportCopyAndItemPage();

private:
    // Replaces the selection with whole rows and makes the first given row current without
    // changing the selection; an empty list leaves nothing selected.
    void select(const QList<int> &rows);
    // Titles of the model rows in the current filter and sort order.
    QStringList titles() const;

    std::unique_ptr<SourceData> m_data;
    std::unique_ptr<SourceListView> m_view;
    // Records the messages and questions the view shows and supplies the queued answers and file
    // names; reset in init so nothing carries over.
    FakePrompter m_prompter;
    // Returned by the busy callback given to the view; while true, toggleList does nothing.
    bool m_busy = false;
};

// 外套 has code W1, Hat code W2 and status instock, Scarf no code, so the start filter shows 外套 and
// Hat, and "show all" puts Scarf first for its empty code.
void TestSourceListView::init()
{
    m_data = std::make_unique<SourceData>();
    QVERIFY(m_data->ok());
    m_data->add({"外套", "W1", "红", "L", 3, 99.9, "W1-L", "555", "66"});
    m_data->add({"Hat", "W2", "", "", 0, 5, "", "556", "67", "instock", "H2"});
    m_data->add({"Scarf", "", "", "", 8, 12, "", "557", "68"});
    ParameterStore(m_data->db()).write(1, "2026/05/01 14:03:09");
    m_prompter = {};
    m_busy = false;
    // copyColumn(-1) and openItemPage build item links from this base followed by /item.htm?id=
    // and the item ID.
    m_view = std::make_unique<SourceListView>(m_data->db(), m_prompter, "https://market.test",
                                              [this] { return m_busy; });
    m_view->resize(900, 400);
    m_view->show();
    // Waiting for exposure gives the header its geometry, which the mouse clicks in
    // headerClicksSortAndFlip need.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestSourceListView::cleanup()
{
    // The view was built on the database of m_data, so it is destroyed first.
    m_view.reset();
    m_data.reset();
}

void TestSourceListView::select(const QList<int> &rows)
{
    QItemSelectionModel *selection = m_view->list()->selectionModel();
    selection->clear();
    for (const int row : rows) {
        selection->select(m_view->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (!rows.isEmpty())
        selection->setCurrentIndex(m_view->model()->index(rows.first(), 0),
                                   QItemSelectionModel::NoUpdate);
}

QStringList TestSourceListView::titles() const
{
    QStringList values;
    for (int row = 0; row < m_view->model()->rowCount(); ++row)
        values.append(m_view->model()->text(row, SourceListModel::Title));
    return values;
}

void TestSourceListView::showHideAndFilterBar()
{
    // The filter bar and the list stay hidden until the list is shown.
    auto *filterBar = m_view->findChild<QWidget *>("_SourcePanelTop");
    QVERIFY(filterBar && filterBar->isHidden() && m_view->list()->isHidden());
    // Before the list is shown, the labels carry the totals line and the general update time.
    m_view->showTotals();
    QCOMPARE(m_view->totalsLabel()->text(),
             QString(" 共 3 项,其中有商家编码 2 项,无商家编码 1 项"));
    QCOMPARE(m_view->updateLabel()->text(), QString("更新时间:2026/05/01 14:03:09"));

    // Nothing happens while a progress panel is up.
    m_busy = true;
    m_view->toggleList();
    QVERIFY(!m_view->isListShown());
    m_busy = false;

    QSignalSpy shown(m_view.get(), &SourceListView::listShownChanged);
    QSignalSpy started(m_view.get(), &SourceListView::loadingStarted);
    QSignalSpy finished(m_view.get(), &SourceListView::loadingFinished);
    // One toggle shows the list and reads it, emitting listShownChanged, loadingStarted with its
    // text and loadingFinished once each.
    m_view->toggleList();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().first().toBool(), true);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().first().toString(), QString("读取数据中..."));
    QCOMPARE(finished.size(), 1);
    QVERIFY(filterBar->isVisible() && m_view->list()->isVisible());
    QCOMPARE(titles(), QStringList({"外套", "Hat"})); // start filter: with code
    QCOMPARE(m_view->totalsLabel()->text(), QString(" 当前显示共 2 项"));
    QCOMPARE(m_view->updateLabel()->text(), QString("源宝贝库存更新时间:2026/05/01 14:03:09"));

    // "Show all" ends with the totals line instead of the shown count.
    m_view->findChild<QRadioButton *>("_chkouterid1")->click();
    QCOMPARE(titles(), QStringList({"Scarf", "外套", "Hat"}));
    QCOMPARE(m_view->totalsLabel()->text(),
             QString(" 共 3 项,其中有商家编码 2 项,无商家编码 1 项"));
    QCOMPARE(m_view->updateLabel()->text(), QString("更新时间:2026/05/01 14:03:09"));

    // Enter in the keyword field searches; the field search matches whole values.
    auto *keyword = m_view->findChild<QLineEdit *>("_SourceKeyword");
    auto *fieldSearch = m_view->findChild<QCheckBox *>("chkSearch");
    auto *fields = m_view->findChild<QComboBox *>("_fields");
    QCOMPARE(fields->currentText(), QString("货号"));
    QVERIFY(!fields->isEnabled());
    m_view->findChild<QRadioButton *>("_chkouterid2")->click();
    // Hat is found although no field contains " a " with its spaces, so the keyword is trimmed; no
    // field of the 外套 row contains an a.
    keyword->setText(" a ");
    QTest::keyClick(keyword, Qt::Key_Return);
    QCOMPARE(titles(), QStringList({"Hat"}));
    QCOMPARE(m_view->totalsLabel()->text(), QString(" 当前显示共 1 项"));
    QVERIFY(keyword->placeholderText().isEmpty());
    // Checking the field search enables the field list and fills the placeholder.
    fieldSearch->setChecked(true);
    QVERIFY(fields->isEnabled());
    // The hint says that whole values are compared unless % is typed.
    QVERIFY(keyword->placeholderText().contains("完全相同") &&
            keyword->placeholderText().contains('%'));
    QVERIFY(fields->toolTip().contains("完全相同") && fields->toolTip().contains('%'));
    fields->setCurrentText("宝贝名称");
    // "a" is not the whole title of either row, so nothing remains.
    QTest::keyClick(keyword, Qt::Key_Return);
    QCOMPARE(titles(), QStringList());
    keyword->setText("h%");
    // With % the title becomes a pattern, and h% matches Hat regardless of letter case.
    QTest::keyClick(keyword, Qt::Key_Return);
    QCOMPARE(titles(), QStringList({"Hat"}));

    // Hiding emits listShownChanged(false) and brings the totals line back.
    m_view->toggleList();
    QVERIFY(filterBar->isHidden() && m_view->list()->isHidden());
    QCOMPARE(shown.last().first().toBool(), false);
    QCOMPARE(SourceListView::toggleCaption(false), QString("显示源宝贝列表"));
    QCOMPARE(m_view->totalsLabel()->text(),
             QString(" 共 3 项,其中有商家编码 2 项,无商家编码 1 项"));
}

void TestSourceListView::headerClicksSortAndFlip()
{
    m_view->setListShown(true);
    QHeaderView *header = m_view->list()->header();
    // Clicks 5 pixels into the column's section, inside the header viewport.
    auto clickHeader = [header](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    // The start filter shows 外套 (99.9) and Hat (5); the first click sorts descending.
    clickHeader(SourceListModel::Price);
    QCOMPARE(titles(), QStringList({"外套", "Hat"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader(SourceListModel::Price);
    QCOMPARE(titles(), QStringList({"Hat", "外套"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(header->sortIndicatorSection(), int(SourceListModel::Price));
}

void TestSourceListView::reloadDuringReadingAndFailedRead()
{
    m_view->findChild<QLineEdit *>("_SourceKeyword")->setText("Hat");
    QSignalSpy started(m_view.get(), &SourceListView::loadingStarted);
    QSignalSpy finished(m_view.get(), &SourceListView::loadingFinished);
    // The Cancel of the reading panel asks for a reload while the rows are read: the reading
    // ends first, then the list is read again without keyword.
    bool cancelled = false;
    connect(m_view.get(), &SourceListView::loadingStarted, this, [&] {
        // Each reload emits loadingStarted again, so std::exchange lets only the first call
        // reload.
        if (!std::exchange(cancelled, true))
            m_view->reload();
    });
    m_view->setListShown(true);
    QCOMPARE(started.size(), 2);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(titles(), QStringList({"外套", "Hat"}));

    // A failing read is reported and leaves the panel up: no "finished".
    QSqlQuery(m_data->db()).exec("drop table TB_Source");
    QSignalSpy failed(m_view.get(), &SourceListView::loadFailed);
    m_view->reload();
    QCOMPARE(failed.size(), 1);
    // finished stays at 2.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown.first().icon, Prompter::Icon::Error);
    QVERIFY(m_prompter.shown.first().text.contains("TB_Source"));
}

void TestSourceListView::deleteSelected_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QStringList>("titlesLeft");
    QTest::addColumn<int>("rowsInTable");

    // With nothing selected the view only tells, so the answer goes unused and nothing is deleted.
    QTest::newRow("nothing selected")
        << QList<int>{} << true << "请选择要删除的项" << QStringList{"Scarf", "外套", "Hat"} << 3;
    // After "show all" the rows are Scarf, 外套, Hat, so row 1 is 外套 and the question names its code
    // and title.
    QTest::newRow("one row: code and title")
        << QList<int>{1} << true << "是否要删除:W1.外套" << QStringList{"Scarf", "Hat"} << 2;
    QTest::newRow("two rows, No") << QList<int>{0, 2} << false << "是否要删除选中的 2 条记录"
                                  << QStringList{"Scarf", "外套", "Hat"} << 3;
    // Rows 0 and 2 are Scarf and Hat, leaving 外套.
    QTest::newRow("two rows, Yes")
        << QList<int>{0, 2} << true << "是否要删除选中的 2 条记录" << QStringList{"外套"} << 1;
}

void TestSourceListView::deleteSelected()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, answer);
    QFETCH(QString, shownText);
    QFETCH(QStringList, titlesLeft);
    QFETCH(int, rowsInTable);

    m_view->setListShown(true);
    // Shows all three rows so that the data rows can select Scarf too.
    m_view->findChild<QRadioButton *>("_chkouterid1")->click();
    select(rows);
    m_prompter.answers = {answer};
    m_view->deleteSelected();
    QCOMPARE(m_prompter.texts(), QStringList{shownText});
    QCOMPARE(m_prompter.shown.first().caption, QString("提示"));
    QCOMPARE(titles(), titlesLeft);
    QCOMPARE(m_data->sourceCount(), rowsInTable);
    // Every row is shown, so after a confirmed deletion the shown count equals the rows left in
    // the table.
    if (answer && !rows.isEmpty())
        QCOMPARE(m_view->totalsLabel()->text(), QString(" 当前显示共 %1 项").arg(rowsInTable));
}

void TestSourceListView::clearAllAsksFirst()
{
    m_view->setListShown(true);
    // Answering No keeps all three rows.
    m_prompter.answers = {false};
    m_view->clearAll();
    QCOMPARE(m_data->sourceCount(), 3);

    m_prompter.shown.clear();
    m_prompter.answers = {true};
    m_view->clearAll();
    QCOMPARE(m_prompter.texts(), QStringList({"是否要清空源店铺所有已下载数据?",
                                              "完成清空源店铺所有已下载数据，请确认."}));
    QCOMPARE(m_prompter.shown.last().icon, Prompter::Icon::Information);
    QCOMPARE(m_data->sourceCount(), 0);
    QCOMPARE(m_view->model()->rowCount(), 0);
    QCOMPARE(m_view->totalsLabel()->text(), QString(" 当前显示共 0 项"));
    // Showing the list again after clearing shows it empty.
    m_view->setListShown(false);
    m_view->setListShown(true);
    QCOMPARE(m_view->totalsLabel()->text(), QString(" 当前显示共 0 项"));
}

void TestSourceListView::exportCopyAndItemPage()
{
    m_view->setListShown(true);
    m_view->findChild<QRadioButton *>("_chkouterid1")->click();

    // Selected rows in list order, with the header line.
    select({2, 0});
    const QString path = m_data->path("picked"); // the default extension is added
    m_prompter.files = {path};
    m_view->exportSelected();
    QCOMPARE(m_prompter.texts().last(), QString("完成选中项另存为,请确认"));
    QFile file(path + ".csv");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Rows 2 and 0 are Hat and Scarf, written in list order as Scarf then Hat; the fourth piece is
    // the empty one after the last CR LF.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], Gbk::fromUnicode(u"宝贝名称,主商家编码,颜色,SKU(尺码),数量,价格,SKU商家编码,"
                                        u"商品数字ID,SKUID,状态,卖家昵称,SKU属性值,货号,\r"));
    QVERIFY(lines[1].startsWith("Scarf,"));
    QVERIFY(lines[2].startsWith("Hat,"));

    // A cancelled save dialog writes nothing and says nothing.
    m_prompter.shown.clear();
    m_view->exportAll();
    QCOMPARE(m_prompter.shown.size(), 1);

    QGuiApplication::clipboard()->setText("before");
    // With nothing selected, copyColumn leaves the clipboard as it was.
    select({});
    m_view->copyColumn(SourceListModel::OuterId);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
    select({0, 1, 2});
    m_view->copyColumn(SourceListModel::OuterId); // Scarf has no code: dropped at the start
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("W1\r\nW2"));
    // Column -1 copies item links, one per selected row in list order: 557 (Scarf), 555 (外套), 556
    // (Hat); Scarf stays because it has an item ID.
    m_view->copyColumn(-1);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString("https://market.test/item.htm?id=557\r\nhttps://market.test/item.htm?id=555"
                     "\r\nhttps://market.test/item.htm?id=556"));

    QList<QUrl> opened;
    // The opener is replaced so the URL is recorded instead of opened.
    m_view->setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
    // Row 1 is 外套, item ID 555.
    select({1});
    m_view->openItemPage();
    QCOMPARE(opened, QList<QUrl>{QUrl("https://market.test/item.htm?id=555")});
}

QTEST_MAIN(TestSourceListView)
#include "TestSourceListView.moc"
