/*
 * Drives TargetDataViewerDialog, built before each test on a fresh ComparisonData database, a
 * FakePrompter, a function giving the account text and an item-page base address. The tests call
 * the dialog's commands directly and read back its model, totals label, the clipboard, written
 * files and what the prompter recorded. The prompter hands out queued file paths and yes/no
 * answers and keeps every prompt shown, with its icon. cleanup destroys the dialog before the
 * database it reads.
 */
#include "ComparisonFixture.h"
#include "store/Gbk.h"
#include "target/TargetDataViewer.h"
#include "target/TargetDataViewerDialog.h"
#include "ui/ProgressPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <QUrl>

using namespace Qt::StringLiterals;

// The viewer window: loading on show, the 200-row box, copy, export, delete and item pages.
class TestTargetDataViewerDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showLoadsAndTheBoxReloads();
    void copyCommands();
    void exportOfAnEmptyList();
    void exportWithCommaAsksForUtf8();
    void deleteThreeRows();
    void lateCancelDoesNotEmptyTheNextLoad();
    void openItemPage();

private:
    // cleanup releases the dialog before this database, since the dialog was built on m_data->db()
    // and on m_prompter.
    std::unique_ptr<ComparisonData> m_data;
    FakePrompter m_prompter;
    std::unique_ptr<TargetDataViewerDialog> m_dialog;

    // Clears the selection, then selects whole rows at the given positions. The current index is
    // left where it was, and an empty list leaves nothing selected.
    void select(const QList<int> &rows)
    {
        QItemSelectionModel *selection = m_dialog->list()->selectionModel();
        selection->clear();
        for (const int row : rows)
            selection->select(m_dialog->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // A file that cannot be opened reads as "<missing>", so a failed comparison shows the absence
    // instead of matching empty content.
    QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

void TestTargetDataViewerDialog::init()
{
    m_data = std::make_unique<ComparisonData>();
    QVERIFY(m_data->ok());
    // The prompter is emptied before the new dialog is handed it.
    m_prompter = {};
    // Item pages are built as the base address + "/item.htm?id=" + num_iid, as the copy and open
    // tests expect.
    m_dialog = std::make_unique<TargetDataViewerDialog>(
        m_data->db(), m_prompter, [] { return u"小店"_s; }, u"http://item.test"_s);
}

void TestTargetDataViewerDialog::cleanup()
{
    m_dialog.reset();
    m_data.reset();
}

void TestTargetDataViewerDialog::showLoadsAndTheBoxReloads()
{
    m_data->db().transaction();
    for (int i = 0; i < 350; ++i)
        m_data->addTarget(QString::number(i), {u"K"_s + QString::number(i)});
    m_data->db().commit();
    QCOMPARE(m_dialog->windowTitle(), u"目标店铺(我的店铺)已下载数据"_s);
    QVERIFY(m_dialog->first200Box()->isChecked());
    m_dialog->show();
    // Showing the window starts the load, which may finish after show returns, so the count is
    // polled until it reaches 200.
    QTRY_COMPARE(m_dialog->model()->rowCount(), 200);
    QCOMPARE(m_dialog->totalsLabel()->text(), u" 当前显示共 200 项"_s);
    // The progress panel is hidden again once the load ends.
    QVERIFY(!m_dialog->progressPanel()->isVisible());
    // Clicking the box reloads without the limit at once: the count and the totals label are
    // checked right after the click.
    m_dialog->first200Box()->click();
    QCOMPARE(m_dialog->model()->rowCount(), 350);
    QCOMPARE(m_dialog->totalsLabel()->text(), u" 当前显示共 350 项"_s);
}

void TestTargetDataViewerDialog::copyCommands()
{
    // The fifth value is the old code; only row 2 has one, H2. Rows 1 and 2 carry num_iid values
    // for their page addresses.
    m_data->addTarget(u"1"_s, {u"A"_s, u""_s, u""_s, u""_s, u""_s}, 0, u"1"_s, u"小店"_s,
                      {{u"num_iid"_s, u"1001"_s}});
    m_data->addTarget(u"2"_s, {u"B"_s, u""_s, u""_s, u""_s, u"H2"_s}, 0, u"1"_s, u"小店"_s,
                      {{u"num_iid"_s, u"1002"_s}});
    m_data->addTarget(u"3"_s, {u"C"_s, u""_s, u""_s, u""_s, u""_s});
    m_dialog->loadList();
    QCOMPARE(m_dialog->model()->rowCount(), 3);
    QClipboard *clipboard = QApplication::clipboard();

    // Nothing selected, or only empty values: the clipboard keeps its text.
    clipboard->setText(u"before"_s);
    select({});
    m_dialog->copyColumn(TargetDataViewer::OldCode);
    QCOMPARE(clipboard->text(), u"before"_s);
    select({0});
    m_dialog->copyColumn(TargetDataViewer::OldCode);
    QCOMPARE(clipboard->text(), u"before"_s);

    // Empty values before the first value are dropped, later ones give empty lines.
    select({0, 1, 2});
    m_dialog->copyColumn(TargetDataViewer::OldCode);
    // Row 1's empty value is dropped, row 2's H2 is taken, and row 3's empty value leaves a
    // trailing line break.
    QCOMPARE(clipboard->text(), u"H2\r\n"_s);
    m_dialog->copyColumn(TargetDataViewer::OuterId);
    // Lines are joined with "\r\n", and no separator follows the last one.
    QCOMPARE(clipboard->text(), u"A\r\nB\r\nC"_s);
    select({0, 1});
    // Column -1 copies each selected row's item page address.
    m_dialog->copyColumn(-1);
    QCOMPARE(clipboard->text(), u"http://item.test/item.htm?id=1001\r\n"
                                "http://item.test/item.htm?id=1002"_s);

    // The menu's copy commands, in the Part's order, end with the address command.
    QMenu *copy = nullptr;
    // The last action that has a submenu is taken as the copy submenu.
    for (QAction *action : m_dialog->contextMenu()->actions()) {
        if (action->menu())
            copy = action->menu();
    }
    QVERIFY(copy);
    QStringList captions;
    for (QAction *action : copy->actions())
        captions.append(action->text());
    // The submenu lists the model's copy captions in their order, followed by one address command.
    QCOMPARE(captions, TargetDataViewer::copyCaptions() + QStringList{u"复制URL链接"_s});
}

void TestTargetDataViewerDialog::exportOfAnEmptyList()
{
    m_dialog->loadList();
    QCOMPARE(m_dialog->model()->rowCount(), 0);
    QTemporaryDir dir;
    // The queued path answers the save dialog; an empty list still writes a file.
    m_prompter.files = {dir.filePath(u"empty.csv"_s)};
    m_dialog->exportAll();
    // The file holds only the header, GBK-encoded and ending in "\r\n".
    QCOMPARE(read(dir.filePath(u"empty.csv"_s)),
             Gbk::fromUnicode(u"淘宝会员号,宝贝名称,主商家编码,颜色,SKU(尺码),数量,价格,"
                              "SKU商家编码,商品数字ID,SKUID,状态,sku属性值,货号\r\n"_s));
    QCOMPARE(m_prompter.texts().last(), u"完成导出列表数据,请确认"_s);
}

void TestTargetDataViewerDialog::exportWithCommaAsksForUtf8()
{
    // Only the first row's title holds a comma, and only that row is selected.
    m_data->addTarget(u"1"_s, {u"K1"_s}, 0, u"1"_s, u"小店"_s, {{u"title"_s, u"裙子,红"_s}});
    m_data->addTarget(u"2"_s, {u"K2"_s});
    m_dialog->loadList();
    select({0});
    QTemporaryDir dir;
    // The path is given without an extension; the file is read back as "sel.csv".
    m_prompter.files = {dir.filePath(u"sel"_s)};
    // The queued true answers ListExport::lossQuestion, which comes as the second prompt.
    m_prompter.answers = {true};
    m_dialog->exportSelected();
    QCOMPARE(m_prompter.texts().at(1), ListExport::lossQuestion());
    QCOMPARE(m_prompter.texts().last(), u"完成选中项另存为,请确认"_s);
    // The records are the header and the one selected row. The comma stays inside the title field,
    // and every column is present.
    const QList<QStringList> records = ListExport::readRecords(read(dir.filePath(u"sel.csv"_s)));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1).at(TargetDataViewer::Title), u"裙子,红"_s);
    QCOMPARE(records.at(1).size(), int(TargetDataViewer::ColumnCount));
}

void TestTargetDataViewerDialog::deleteThreeRows()
{
    for (const QString &id : {u"1"_s, u"2"_s, u"3"_s, u"4"_s})
        m_data->addTarget(id, {u"K"_s + id});
    m_dialog->loadList();

    // With nothing selected, the only prompt is a warning and no question is asked.
    select({});
    m_dialog->deleteSelected();
    QCOMPARE(m_prompter.texts(), QStringList{u"请选择要删除的项"_s});
    QCOMPARE(m_prompter.shown.last().icon, Prompter::Icon::Warning);

    m_prompter = {};
    // With one row selected, the question names that row's title and account. The queued false
    // answer keeps all four rows.
    m_dialog->list()->setCurrentIndex(m_dialog->model()->index(3, 0));
    select({3});
    m_prompter.answers = {false};
    m_dialog->deleteSelected();
    QCOMPARE(m_prompter.texts(), QStringList{u"是否要删除:宝贝 4.小店"_s});
    QCOMPARE(m_data->count(u"TB_Object"_s), 4);

    // After Ctrl+clicks the focused row need not be the selected one: the question names
    // the row that would go.
    m_prompter = {};
    select({1});
    m_dialog->list()->selectionModel()->setCurrentIndex(m_dialog->model()->index(3, 0),
                                                        QItemSelectionModel::NoUpdate);
    m_prompter.answers = {false};
    m_dialog->deleteSelected();
    // The question names the selected row 2, not the focused row 4.
    QCOMPARE(m_prompter.texts(), QStringList{u"是否要删除:宝贝 2.小店"_s});

    m_prompter = {};
    select({0, 1, 3});
    // No answer is queued here, yet the three rows go: the prompter's reply with an empty queue
    // lets the deletion proceed.
    m_dialog->deleteSelected();
    QCOMPARE(m_prompter.texts(), QStringList{u"是否要删除选中的 3 条记录"_s});
    QCOMPARE(m_data->count(u"TB_Object"_s), 1);
    QCOMPARE(m_dialog->model()->rowCount(), 1);
    // The one row left is the third one added, SKU id "3", and the totals label follows the new
    // count.
    QCOMPARE(m_dialog->model()->text(0, TargetDataViewer::SkuId), u"3"_s);
    QCOMPARE(m_dialog->totalsLabel()->text(), u" 当前显示共 1 项"_s);
}

// A Cancel that comes when no load runs any more does not cut the next one short.
void TestTargetDataViewerDialog::lateCancelDoesNotEmptyTheNextLoad()
{
    for (const QString &id : {u"1"_s, u"2"_s, u"3"_s})
        m_data->addTarget(id, {u"K"_s + id});
    m_dialog->loadList();
    QCOMPARE(m_dialog->model()->rowCount(), 3);
    m_dialog->cancelLoading();
    m_dialog->loadList();
    QCOMPARE(m_dialog->model()->rowCount(), 3);
    QCOMPARE(m_dialog->totalsLabel()->text(), u" 当前显示共 3 项"_s);
}

void TestTargetDataViewerDialog::openItemPage()
{
    m_data->addTarget(u"1"_s, {u"K1"_s}, 0, u"1"_s, u"小店"_s, {{u"num_iid"_s, u"1001"_s}});
    QList<QUrl> opened;
    // The opener replaces real page opening and collects each address instead.
    m_dialog->setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
    m_dialog->loadList();
    m_dialog->openItemPage(); // no focused row
    QVERIFY(opened.isEmpty());
    // Once a row is current, its num_iid gives the address that is opened.
    m_dialog->list()->setCurrentIndex(m_dialog->model()->index(0, 0));
    m_dialog->openItemPage();
    QCOMPARE(opened, QList<QUrl>{QUrl(u"http://item.test/item.htm?id=1001"_s)});
}

// QTEST_MAIN creates a widget application, which the dialog and the clipboard need.
QTEST_MAIN(TestTargetDataViewerDialog)
#include "TestTargetDataViewerDialog.moc"
