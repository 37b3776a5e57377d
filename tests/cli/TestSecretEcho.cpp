// Secrets typed at a terminal are not shown: the command line as a process, its standard input
// a pseudo-terminal, the test typing at the other end and reading what the terminal echoes.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSecretEcho : public QObject
{
    Q_OBJECT

private slots:
    void secretsAreNotEchoed_data();
    void secretsAreNotEchoed();
};

void TestSecretEcho::secretsAreNotEchoed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("account add") << QStringList{"account", "add", "shop"};
    QTest::newRow("config set secret") << QStringList{"config", "set", "secret"};
    QTest::newRow("session set") << QStringList{"session", "set"};
}

void TestSecretEcho::secretsAreNotEchoed()
{
    QFETCH(QStringList, arguments);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString terminal = QString::fromLocal8Bit(::ptsname(master));
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    QTemporaryDir dir;
    // An account to hold a session key, and a gateway on this machine where nothing answers.
    for (const QStringList &setUpArguments :
         {QStringList{"account", "add", "first"},
          QStringList{"config", "set", "gateway", "http://127.0.0.1:1/router/rest"}}) {
        QProcess setUp;
        setUp.start(CLI_RUNNER, QStringList{"--data-dir", dir.path()} + setUpArguments);
        setUp.write("pw\n");
        setUp.closeWriteChannel();
        QVERIFY(setUp.waitForFinished(20000) && setUp.exitCode() == 0);
    }
    QProcess process;
    process.setStandardInputFile(terminal);
    process.start(CLI_RUNNER, QStringList{"--data-dir", dir.path()} + arguments);
    QVERIFY(process.waitForStarted());
    // The terminal's settings are the pair's: echo goes off once the command asks.
    termios settings{};
    QVERIFY(QTest::qWaitFor(
        [&] { return ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) == 0; },
        15000));
    const QByteArray secret = "0123456789abcdef0123456789abcdef";
    QCOMPARE(::write(master, secret.constData(), secret.size()), secret.size());
    QCOMPARE(::write(master, "\n", 1), 1);
    QVERIFY(process.waitForFinished(20000));
    QVERIFY(::tcgetattr(master, &settings) == 0);
    QVERIFY2(settings.c_lflag & ECHO, "echo is on again after the command");
    QByteArray shown;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, got);
    ::close(master);
    QVERIFY2(!shown.contains(secret), shown.constData());
}

QTEST_GUILESS_MAIN(TestSecretEcho)
#include "TestSecretEcho.moc"
