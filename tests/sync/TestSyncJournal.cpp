/*
 * Appends three journal lines to a database in a fresh temporary folder and reads them back
 * through SyncJournal. It checks that all three come back newest first and that filtering by run
 * and account leaves one. It also checks that a title with quote, percent, semicolon, underscore
 * and backslash characters returns exactly as stored, and that the run ids come back newest first,
 * each once.
 */
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "support/FakePrompter.h"
#include "sync/SyncJournal.h"

#include <QTemporaryDir>
#include <QTest>

class TestSyncJournal : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_data = std::make_unique<DataModule>(m_dir->path());
        QVERIFY(m_data->open(m_prompter, m_settings));
    }
    // The data module goes before the temporary folder, so the database is closed before its
    // folder is deleted.
    void cleanup()
    {
        m_data.reset();
        m_dir.reset();
    }

    void linesComeBackNewestFirstAndFilteredAsStored()
    {
        // Only run, account, item, old value and error vary; the old value is what tells the lines
        // apart once they are read back.
        const auto entry = [](const QString &run, const QString &account, const QString &item,
                              const QString &oldValue, const QString &error = {}) {
            SyncJournalEntry e;
            e.runId = run;
            e.time = QStringLiteral("2026-12-13 05:00:00");
            e.account = account;
            e.numIid = item;
            e.skuId = QStringLiteral("77");
            e.title = QStringLiteral("it's 100% \"cotton\"; a_b\\c");
            e.field = SyncJournalEntry::Field::Price;
            e.oldValue = oldValue;
            e.newValue = QStringLiteral("12.5");
            e.error = error;
            return e;
        };
        QString error;
        QVERIFY2(SyncJournal::append(m_data->db(), entry("r1", "shop", "1", "10"), &error),
                 qPrintable(error));
        QVERIFY(SyncJournal::append(m_data->db(), entry("r2", "shop", "2", "11"), &error));
        QVERIFY(
            SyncJournal::append(m_data->db(), entry("r2", "other", "2", "12", "isp.x"), &error));

        QList<SyncJournalEntry> lines;
        QVERIFY(SyncJournal::read(m_data->db(), {}, &lines, &error));
        // Newest first: the third append (old value 12) leads, and its error makes accepted()
        // false; the first append ends the list.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.first().oldValue, QStringLiteral("12"));
        QVERIFY(!lines.first().accepted());
        QCOMPARE(lines.last().title, QStringLiteral("it's 100% \"cotton\"; a_b\\c"));
        QCOMPARE(lines.last().field, SyncJournalEntry::Field::Price);

        // Run r2 and account shop with an empty item filter leave only the second append, old
        // value 11.
        QVERIFY(SyncJournal::read(m_data->db(), {QStringLiteral("r2"), QStringLiteral("shop"), {}},
                                  &lines, &error));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().oldValue, QStringLiteral("11"));
        // Run r2 has two lines but is listed once, ahead of the older r1.
        QCOMPARE(SyncJournal::runIds(m_data->db()), (QStringList{"r2", "r1"}));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    FakePrompter m_prompter;
    SessionSettings m_settings;
};

QTEST_GUILESS_MAIN(TestSyncJournal)
#include "TestSyncJournal.moc"
