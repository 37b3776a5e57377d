// The journal's list (newest first, filtered by run, account and item) and its CSV file: the
// program's code page 936 layout when every value fits it, UTF-8 with quoting when one would
// be cut or lost there.
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "store/Gbk.h"
#include "support/FakePrompter.h"
#include "sync/SyncJournal.h"
#include "sync/SyncJournalCsv.h"
#include "sync/SyncJournalModel.h"

#include <QColor>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Builds one journal line; the sku id is 9 followed by the item, so item 101 gives 9101, and every
// other column is fixed so exported lines differ only in run, account, item, title and error.
SyncJournalEntry entry(const QString &run, const QString &account, const QString &item,
                       const QString &title, const QString &error = {})
{
    SyncJournalEntry e;
    e.runId = run;
    e.time = QStringLiteral("2026-12-13 05:00:00");
    e.account = account;
    e.numIid = item;
    e.skuId = QStringLiteral("9") + item;
    e.title = title;
    e.color = QStringLiteral("黑色");
    e.sku = QStringLiteral("XL");
    e.oldValue = QStringLiteral("10");
    e.newValue = QStringLiteral("7");
    e.mode = QStringLiteral("增量");
    e.error = error;
    return e;
}

// Yields an empty array when the file cannot be opened, so a missing export fails the byte
// comparison.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestSyncJournalExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void modelListsNewestFirstAndFilters_data();
    void modelListsNewestFirstAndFilters();
    void refusedRequestShowsItsErrorInRed();
    void plainValuesKeepTheProgramsLayout();
    void valuesTheLayoutWouldLoseGoToUtf8WithQuoting_data();
    void valuesTheLayoutWouldLoseGoToUtf8WithQuoting();

private:
    void append(const SyncJournalEntry &e);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    FakePrompter m_prompter;
    SessionSettings m_settings;
};

// Four lines in append order: r1 shopA 101, r1 shopB 102, r2 shopA 101, r2 shopA 103 with an
// error; listed newest first, the items read 103, 101, 102, 101.
void TestSyncJournalExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    QVERIFY(m_data->open(m_prompter, m_settings));
    append(entry("r1", "shopA", "101", "连衣裙"));
    append(entry("r1", "shopB", "102", "衬衫"));
    append(entry("r2", "shopA", "101", "连衣裙"));
    append(entry("r2", "shopA", "103", "外套", "库存不足"));
}

// The data module closes its database before the temporary folder holding it is removed.
void TestSyncJournalExport::cleanup()
{
    m_data.reset();
    m_dir.reset();
}

void TestSyncJournalExport::append(const SyncJournalEntry &e)
{
    QString error;
    QVERIFY2(SyncJournal::append(m_data->db(), e, &error), qPrintable(error));
}

void TestSyncJournalExport::modelListsNewestFirstAndFilters_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("items"); // the item column, top down
    QTest::newRow("everything") << ""
                                << ""
                                << "" << QStringList{"103", "101", "102", "101"};
    QTest::newRow("one run") << "r1"
                             << ""
                             << "" << QStringList{"102", "101"};
    // An empty filter value matches any line; for instance shopA alone drops only 102, leaving
    // 103, 101, 101.
    QTest::newRow("one account") << ""
                                 << "shopA"
                                 << "" << QStringList{"103", "101", "101"};
    QTest::newRow("one item") << ""
                              << ""
                              << "101" << QStringList{"101", "101"};
    QTest::newRow("run, account and item") << "r2"
                                           << "shopA"
                                           << "101" << QStringList{"101"};
    // An item no line has leaves the model empty, while load still succeeds.
    QTest::newRow("no such item") << ""
                                  << ""
                                  << "999" << QStringList{};
}

void TestSyncJournalExport::modelListsNewestFirstAndFilters()
{
    QFETCH(QString, run);
    QFETCH(QString, account);
    QFETCH(QString, item);
    QFETCH(QStringList, items);
    SyncJournalModel model;
    // The filter's three values go in the order run, account, item.
    QVERIFY(model.load(m_data->db(), {run, account, item}));
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.index(row, SyncJournalModel::Item).data().toString());
    QCOMPARE(shown, items);
}

void TestSyncJournalExport::refusedRequestShowsItsErrorInRed()
{
    SyncJournalModel model;
    QVERIFY(model.load(m_data->db(), {}));
    // Row 0 is the newest line, item 103: its Result column shows its error text and its title is
    // red; row 1 has no error, so it shows the success text and no foreground colour at all.
    QCOMPARE(model.index(0, SyncJournalModel::Result).data().toString(), "库存不足");
    QCOMPARE(model.index(0, SyncJournalModel::Title).data(Qt::ForegroundRole).value<QColor>(),
             QColor(Qt::red));
    QCOMPARE(model.index(1, SyncJournalModel::Result).data().toString(), "成功");
    QVERIFY(!model.index(1, SyncJournalModel::Title).data(Qt::ForegroundRole).isValid());
    // Thirteen columns; entry() never sets a field, so the field column shows the caption of the
    // field's default value.
    QCOMPARE(model.rowTexts(1),
             (QStringList{"2026-12-13 05:00:00", "r2", "shopA", "101", "9101", "连衣裙", "黑色",
                          "XL", "库存", "10", "7", "增量", "成功"}));
}

// Exports run r1 only, where every value fits code page 936. The file is a header plus two lines
// newest first, comma separated, CRLF ended and Gbk encoded. utf8 starts true to prove exportCsv
// clears it.
void TestSyncJournalExport::plainValuesKeepTheProgramsLayout()
{
    const QString path = m_dir->filePath("journal.csv");
    bool utf8 = true;
    QString error;
    QVERIFY2(SyncJournalCsv::exportCsv(m_data->db(), {"r1", {}, {}}, path, &utf8, &error),
             qPrintable(error));
    QVERIFY(!utf8);
    QCOMPARE(fileBytes(path),
             Gbk::fromUnicode(
                 SyncJournalModel::captions().join(u',') + "\r\n" +
                 "2026-12-13 05:00:00,r1,shopB,102,9102,衬衫,黑色,XL,库存,10,7,增量,成功\r\n" +
                 "2026-12-13 05:00:00,r1,shopA,101,9101,连衣裙,黑色,XL,库存,10,7,增量,成功\r\n"));
}

void TestSyncJournalExport::valuesTheLayoutWouldLoseGoToUtf8WithQuoting_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("field"); // as the file holds it
    // A comma, quote or line break makes the field quoted, with inner quotes doubled; characters
    // outside code page 936 only switch the file to UTF-8 and stay unquoted.
    QTest::newRow("comma") << "裙子,夏季"
                           << "\"裙子,夏季\"";
    QTest::newRow("quote and line break") << "5\" 屏\r\n新款"
                                          << "\"5\"\" 屏\r\n新款\"";
    QTest::newRow("outside code page 936") << "T恤 ☃ 🎁"
                                           << "T恤 ☃ 🎁";
}

void TestSyncJournalExport::valuesTheLayoutWouldLoseGoToUtf8WithQuoting()
{
    QFETCH(QString, title);
    QFETCH(QString, field);
    // The new line is the only one in run r3, so the export holds just it; utf8 starts false so
    // that true has to come from exportCsv.
    append(entry("r3", "shopA", "104", title));
    const QString path = m_dir->filePath("journal.csv");
    bool utf8 = false;
    QString error;
    QVERIFY2(SyncJournalCsv::exportCsv(m_data->db(), {"r3", {}, {}}, path, &utf8, &error),
             qPrintable(error));
    QVERIFY(utf8);
    const QByteArray bytes = fileBytes(path);
    // The UTF-8 file starts with a byte order mark, which mid(3) skips before the rest is decoded
    // and compared.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), SyncJournalModel::captions().join(u',') +
                                                  "\r\n2026-12-13 05:00:00,r3,shopA,104,9104," +
                                                  field + ",黑色,XL,库存,10,7,增量,成功\r\n");
}

QTEST_GUILESS_MAIN(TestSyncJournalExport)
#include "TestSyncJournalExport.moc"
