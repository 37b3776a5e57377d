/*
 * Copies the program at CLI_RUNNER to a file named stocksync under a temporary root and runs its
 * `status` command from two directories, with no data folder given. It then checks where
 * TBData/TBData.db appeared. STOCKSYNC_DATA_DIR and XDG_DATA_HOME are removed and HOME points to
 * an empty folder under the root, so the location depends only on the program's directory and that
 * HOME.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Where a program without --data-dir keeps its data: beside itself when it is a copy of its
// own, never beside an installed program, whose folder every user of the machine shares.
class TestDataFolder : public QObject
{
    Q_OBJECT

private slots:
    void defaultFolder_data();
    void defaultFolder();
};

void TestDataFolder::defaultFolder_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<bool>("besideProgram");

    // "portable" is a plain directory, and "usr/bin" has the layout of an installed prefix.
    QTest::newRow("a copy of its own") << "portable" << true;
    QTest::newRow("installed in a prefix") << "usr/bin" << false;
}

void TestDataFolder::defaultFolder()
{
    QFETCH(QString, programDir);
    QFETCH(bool, besideProgram);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(programDir));
    const QString program = root.filePath(programDir + "/stocksync");
    QVERIFY(QFile::copy(QStringLiteral(CLI_RUNNER), program));
    const QString home = root.filePath("home");
    QVERIFY(QDir(root.path()).mkpath("home"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without either variable, neither one can override the default location.
    for (const char *name : {"STOCKSYNC_DATA_DIR", "XDG_DATA_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("HOME", home);
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(program, {"status"});
    // The program gets up to 30 seconds, and its stderr becomes the failure message.
    QVERIFY(run.waitForFinished(30000));
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());

    const bool beside = QFile::exists(root.filePath(programDir + "/TBData/TBData.db"));
    QStringList inHome;
    // QDir::Hidden lets the search reach entries such as `.local` below HOME.
    QDirIterator found(home, {"TBData.db"}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (found.hasNext())
        inHome.append(found.next());
    QCOMPARE(beside, besideProgram);
    // An installed program must create exactly one database in HOME, and a portable one must
    // create none there.
    QCOMPARE(inHome.size(), besideProgram ? 0 : 1);
    if (!besideProgram)
        QVERIFY2(inHome.first().startsWith(home + "/.local/share/"), qPrintable(inHome.first()));
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "TestDataFolder.moc"
