/*
 * Checks the cipher pieces that stored passwords depend on. DesCipher is checked against known
 * single-DES answers, then for how it pads with NUL, how it shortens or fills keys, and how it
 * refuses text ending in NUL. SixBitCodec is checked for output lengths and for its agreement with
 * base64 when given the base64 order. InstallSecret is checked for writing an owner-only file that
 * reloads the same, and for failing on a damaged file without rewriting it. TextCipher joins a
 * secret with these pieces to turn a password into stored text and back, and one installation
 * cannot read another's text.
 */
#include "store/DesCipher.h"
#include "store/InstallSecret.h"
#include "store/SixBitCodec.h"
#include "store/TextCipher.h"

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCipher : public QObject
{
    Q_OBJECT

private slots:
    void desPublishedVectors_data();
    void desPublishedVectors();
    void desPadsAndStripsNul_data();
    void desPadsAndStripsNul();
    void desRefusesTextEndingInNul();
    void desUsesOnlyFirstEightKeyBytes();
    void sixBitLengths_data();
    void sixBitLengths();
    void sixBitKnownEncoding();
    void sixBitDecodeStopsAtForeignCharacter();
    void installSecretIsPrivateAndStable();
    void installSecretDamagedIsNotReplaced();
    void storedPasswordRoundTrip_data();
    void storedPasswordRoundTrip();
};

// Known-answer vectors published with the standard (FIPS 81 appendix and the classic
// single-block examples), computed independently of this code.
void TestCipher::desPublishedVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    QTest::newRow("FIPS 81 ECB block 1")
        << QByteArray::fromHex("0123456789abcdef") << QByteArray::fromHex("4e6f772069732074")
        << QByteArray::fromHex("3fa40e8a984d4815");
    QTest::newRow("FIPS 81 ECB three blocks")
        << QByteArray::fromHex("0123456789abcdef") << QByteArrayLiteral("Now is the time for all ")
        << QByteArray::fromHex("3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");
    QTest::newRow("textbook key 133457799BBCDFF1")
        << QByteArray::fromHex("133457799bbcdff1") << QByteArray::fromHex("0123456789abcdef")
        << QByteArray::fromHex("85e813540f0ab405");
    // This key differs from the first row only in the lowest bit of its first byte, which DES
    // treats as parity, so the cipher text is the same.
    QTest::newRow("parity bits ignored")
        << QByteArray::fromHex("0023456789abcdef") << QByteArray::fromHex("4e6f772069732074")
        << QByteArray::fromHex("3fa40e8a984d4815");
}

void TestCipher::desPublishedVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    // encrypt gives an optional result, read here with value(), while decrypt gives the bytes
    // directly; comparing in hex makes a failure readable.
    QCOMPARE(DesCipher::encrypt(plain, key).value().toHex(), cipher.toHex());
    QCOMPARE(DesCipher::decrypt(cipher, key), plain);
}

void TestCipher::desPadsAndStripsNul_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("cipherSize");
    QTest::newRow("8 bytes") << QByteArrayLiteral("12345678") << 8;
    // Nine bytes are padded with NUL up to the next multiple of eight, which makes two blocks of
    // 16 bytes. Empty input gives no blocks at all.
    QTest::newRow("9 bytes") << QByteArrayLiteral("123456789") << 16;
    QTest::newRow("1 byte") << QByteArrayLiteral("x") << 8;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestCipher::desPadsAndStripsNul()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, cipherSize);
    const QByteArray key = QByteArrayLiteral("k3y");
    const QByteArray cipher = DesCipher::encrypt(plain, key).value();
    QCOMPARE(cipher.size(), cipherSize);
    // decrypt removes the trailing NUL padding, which is why the exact plain text comes back.
    QCOMPARE(DesCipher::decrypt(cipher, key), plain);
    // A trailing partial block is ignored.
    QCOMPARE(DesCipher::decrypt(cipher + "abc", key), plain);
}

void TestCipher::desRefusesTextEndingInNul()
{
    QString error;
    // A plain text ending in NUL could not be told apart from padding once decrypt strips NULs.
    // encrypt therefore returns no value and fills in the error text.
    QVERIFY(!DesCipher::encrypt(QByteArray("abc\0", 4), "key", &error).has_value());
    QCOMPARE(error, QStringLiteral("Error: the last char is NULL char."));
}

void TestCipher::desUsesOnlyFirstEightKeyBytes()
{
    const QByteArray plain = QByteArrayLiteral("password");
    // Key bytes after the eighth make no difference.
    QCOMPARE(DesCipher::encrypt(plain, "12345678AAAA").value(),
             DesCipher::encrypt(plain, "12345678BBBB").value());
    // A short key is filled with NUL bytes.
    QCOMPARE(DesCipher::encrypt(plain, "abc").value(),
             DesCipher::encrypt(plain, QByteArray("abc\0\0\0\0\0", 8)).value());
}

void TestCipher::sixBitLengths_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("symbols");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 2;
    QTest::newRow("2") << 2 << 3;
    QTest::newRow("3") << 3 << 4;
    // Each symbol holds six bits and there is no fill: 8 bytes are 64 bits, and 64/6 rounds up to
    // 11 symbols. Likewise 16 bytes give 22 and 1 byte gives 2.
    QTest::newRow("8") << 8 << 11;
    QTest::newRow("16") << 16 << 22;
}

void TestCipher::sixBitLengths()
{
    QFETCH(int, bytes);
    QFETCH(int, symbols);
    // A freshly generated alphabet is used, so the lengths do not depend on any one symbol order.
    const SixBitCodec codec(InstallSecret::generate().alphabet());
    QByteArray data;
    for (int i = 0; i < bytes; ++i)
        data.append(char(i * 37 + 200));
    const QString text = codec.encode(data);
    QCOMPARE(text.size(), symbols);
    QCOMPARE(codec.decode(text), data);
}

void TestCipher::sixBitKnownEncoding()
{
    // With the standard base64 order the encoding equals base64 without fill characters.
    const SixBitCodec codec(
        QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
    QCOMPARE(codec.encode("Man"), QStringLiteral("TWFu"));
    // "Ma" is "TWE=" in base64; the codec leaves out the fill character.
    QCOMPARE(codec.encode("Ma"), QStringLiteral("TWE"));
    QCOMPARE(codec.encode("M"), QStringLiteral("TQ"));
}

void TestCipher::sixBitDecodeStopsAtForeignCharacter()
{
    const SixBitCodec codec(
        QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
    // The '=' is not in the alphabet, so decoding ends there, and the second "TWFu" is never read.
    QCOMPARE(codec.decode(QStringLiteral("TWFu=TWFu")), QByteArray("Man"));
    QVERIFY(!SixBitCodec::isValidAlphabet("ABC"));
    // The right length alone is not enough: 64 copies of one character are refused.
    QVERIFY(!SixBitCodec::isValidAlphabet(QByteArray(64, 'A')));
}

void TestCipher::installSecretIsPrivateAndStable()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stocksync.secret"));
    QString error;
    const auto first = InstallSecret::loadOrCreate(path, &error);
    QVERIFY2(first.has_value(), qPrintable(error));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Only the owner may read and write the secret file, whatever the process's default mode.
    QCOMPARE(info.st_mode & 0777, 0600u);
    // A second load reads the file back rather than making a new secret, so the alphabet and key
    // text match.
    const auto second = InstallSecret::loadOrCreate(path, &error);
    QVERIFY(second.has_value());
    QCOMPARE(second->alphabet(), first->alphabet());
    QCOMPARE(second->accountKeyText(), first->accountKeyText());
    // Another installation has another key and alphabet.
    QVERIFY(InstallSecret::generate().alphabet() != first->alphabet());
}

void TestCipher::installSecretDamagedIsNotReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stocksync.secret"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("alphabet=short\n");
    file.close();
    QString error;
    // A fresh secret would leave text stored under the old one unreadable. So the test requires a
    // failure, an error text and the file unchanged byte for byte.
    QVERIFY(!InstallSecret::loadOrCreate(path, &error).has_value());
    QVERIFY(!error.isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("alphabet=short\n"));
}

void TestCipher::storedPasswordRoundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << "secret123";
    QTest::newRow("exactly 8") << "12345678";
    QTest::newRow("chinese") << "密码abc";
    QTest::newRow("empty") << "";
}

void TestCipher::storedPasswordRoundTrip()
{
    QFETCH(QString, password);
    const InstallSecret secret = InstallSecret::generate();
    const TextCipher cipher(secret);
    const QString stored = cipher.store(password);
    // An empty password is stored as empty text, and any other password as non-empty text that
    // does not contain it.
    QCOMPARE(stored.isEmpty(), password.isEmpty());
    QVERIFY(password.isEmpty() || !stored.contains(password));
    // Text stored with one secret is revealed by a TextCipher built on the same secret.
    QCOMPARE(cipher.reveal(stored), password);
    // Another installation cannot read it.
    if (!password.isEmpty())
        QVERIFY(TextCipher(InstallSecret::generate()).reveal(stored) != password);
}

QTEST_GUILESS_MAIN(TestCipher)
#include "TestCipher.moc"
