// The commands that only read the data folder (`status`, `compare`, `export compare`), each run
// as a process of its own on a folder with downloaded and compared rows: the database file is
// byte for byte as it was, and no write-ahead log or rollback journal is left behind (a command
// that wrote could make a writer's insert in another process fail as locked). The one write a
// list needs, its lookup index after a download, is made under the folder's lock when it is free.
#include "store/WriteLock.h"
#include "support/CliProcess.h"
#include "support/CliShopFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>

class TestReadingCommands : public QObject, private CliShopFolder
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void leavesTheDatabaseAsItWas_data();
    void leavesTheDatabaseAsItWas();
    void missingLookupIndexIsMadeOnlyWhenTheFolderIsFree();

private:
    QByteArray databaseHash() const;
    QStringList journalFiles() const;
    QStringList pairingIndexes() const;
};

void TestReadingCommands::init()
{
    // SKU 2001 differs: the list has a line to show.
    setUpShop(UploadShop::seed(), {{"2001", {3, "100"}}});
    if (QTest::currentTestFailed())
        return;
    // The lists were built once since the download: their lookup indexes are there.
    QCOMPARE(run({"compare"}).status, 0);
    QCOMPARE(run({"compare", "--unique-only"}).status, 0);
    // A one-off --unique-only is no stored choice: the uploads and the plan do not follow it.
    QCOMPARE(run({"config", "set", "unique-only", "off"}).status, 0);
}

void TestReadingCommands::cleanup()
{
    tearDownShop();
}

QByteArray TestReadingCommands::databaseHash() const
{
    QFile file(m_dir->filePath("TBData.db"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

QStringList TestReadingCommands::journalFiles() const
{
    return QDir(m_dir->path())
        .entryList({"*-wal", "*-journal", "*-shm"}, QDir::Files | QDir::Hidden);
}

QStringList TestReadingCommands::pairingIndexes() const
{
    QStringList names;
    withDatabase([&names](QSqlDatabase db) {
        QSqlQuery query(db);
        query.exec("select name from sqlite_master where type='index' and name like 'IX_Pair_%'");
        while (query.next())
            names.append(query.value(0).toString());
    });
    return names;
}

void TestReadingCommands::leavesTheDatabaseAsItWas_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("printed"); // a piece of standard output that shows it read
    QTest::newRow("status") << QStringList{"status"} << "";
    QTest::newRow("compare") << QStringList{"compare"} << "2001";
    QTest::newRow("compare, unique only, every line")
        << QStringList{"compare", "--show", "all", "--unique-only"} << "2001";
    QTest::newRow("export compare") << QStringList{"export", "compare", "EXPORT"} << "";
}

void TestReadingCommands::leavesTheDatabaseAsItWas()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, printed);
    // The file written by `export` goes beside the folder, not in it.
    QTemporaryDir exportDir;
    arguments.replaceInStrings("EXPORT", exportDir.filePath("compare.csv"));
    const QByteArray before = databaseHash();
    QVERIFY(!before.isEmpty());
    QCOMPARE(journalFiles(), QStringList());

    CliProcess reader;
    reader.start(m_dir->path(), arguments);
    QVERIFY(reader.waitForEnd());

    QVERIFY2(reader.exitCode() == 0, qPrintable(reader.err()));
    QVERIFY2(reader.out().contains(printed), qPrintable(reader.out()));
    QCOMPARE(databaseHash(), before);
    QCOMPARE(journalFiles(), QStringList());
}

void TestReadingCommands::missingLookupIndexIsMadeOnlyWhenTheFolderIsFree()
{
    // A download rebuilt the supplier's table: the pairing's lookup index is gone.
    const QStringList indexes = pairingIndexes();
    QCOMPARE(indexes.size(), 1);
    withDatabase([&indexes](QSqlDatabase db) {
        QSqlQuery drop(db);
        QVERIFY(drop.exec("drop index " + indexes.first()));
    });
    const QByteArray before = databaseHash();

    // Another writer holds the folder: a reader does not wait for it; the index is not made
    // beside it and the list is read without it.
    {
        QString refusal;
        const WriteLock held =
            WriteLock::take(m_dir->filePath("TBData.db"), "download source", &refusal);
        QVERIFY2(held.isHeld(), qPrintable(refusal));
        QElapsedTimer reading;
        reading.start();
        CliProcess reader;
        reader.start(m_dir->path(), {"compare"});
        QVERIFY(reader.waitForEnd());
        QVERIFY2(reader.exitCode() == 0, qPrintable(reader.err()));
        QVERIFY(reader.out().contains("2001"));
        QVERIFY(reading.elapsed() < WriteLock::waitMs());
        QCOMPARE(databaseHash(), before);
        QCOMPARE(pairingIndexes(), QStringList());
    }

    // Free: the index is made, and the list printed.
    CliProcess reader;
    reader.start(m_dir->path(), {"compare"});
    QVERIFY(reader.waitForEnd());
    QVERIFY2(reader.exitCode() == 0, qPrintable(reader.err()));
    QVERIFY(reader.out().contains("2001"));
    QCOMPARE(pairingIndexes(), indexes);
}

QTEST_MAIN(TestReadingCommands)
#include "TestReadingCommands.moc"
