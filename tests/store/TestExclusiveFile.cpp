#include "store/ExclusiveFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The folder's lock file.
class TestExclusiveFile : public QObject
{
    Q_OBJECT

private slots:
    void linkInThePlaceOfTheLockIsNotFollowed();
};

// Another user of the machine puts a link where the lock file goes: taking the lock fails
// rather than writing through the link, and its target keeps its content.
void TestExclusiveFile::linkInThePlaceOfTheLockIsNotFollowed()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("precious.txt"));
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const QString lockPath = dir.filePath(QStringLiteral("TBData.db.lock"));
    QVERIFY(QFile::link(target, lockPath));
    {
        ExclusiveFile lock(lockPath);
        QString error;
        QCOMPARE(lock.tryTake(&error), ExclusiveFile::Result::Failed);
        QVERIFY(error.startsWith(lockPath));
        QVERIFY(!lock.writeText("holder"));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));

    // An ordinary lock file is taken as before.
    ExclusiveFile plain(dir.filePath(QStringLiteral("other.lock")));
    QString error;
    QCOMPARE(plain.tryTake(&error), ExclusiveFile::Result::Taken);
    QVERIFY(plain.writeText("holder"));
}

QTEST_GUILESS_MAIN(TestExclusiveFile)
#include "TestExclusiveFile.moc"
