/*
 * Produces or reads the per-installation secret file: text lines holding a shuffled 64-symbol
 * alphabet and a random key written in that alphabet's 6-bit encoding. generate draws both from
 * the system random source. loadOrCreate either validates an existing file or writes a new one
 * atomically with owner-only permissions. fingerprint hashes both parts behind a fixed label, so
 * the same secret can be recognised without being stored.
 */
#include "store/InstallSecret.h"

#include "store/PrivateFile.h"
#include "store/SixBitCodec.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {
const QByteArray kAlphabetKey = QByteArrayLiteral("alphabet=");
const QByteArray kAccountKeyKey = QByteArrayLiteral("account_key=");

QByteArray valueOf(const QList<QByteArray> &lines, const QByteArray &key)
{
    // The first line starting with the key wins, and the rest of that line is trimmed, which also
    // drops a trailing '\r'. A missing key gives an empty value, which the validity check then
    // refuses.
    for (const QByteArray &line : lines) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    }
    return {};
}
} // namespace

InstallSecret InstallSecret::generate()
{
    QByteArray symbols =
        QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    // The shuffle uses the system generator, so the symbol order is as unpredictable as the key
    // bytes.
    std::shuffle(symbols.begin(), symbols.end(), *QRandomGenerator::system());
    QByteArray keyBytes(16, Qt::Uninitialized);
    // bounded(1, 256) yields 1 to 255, so none of the 16 key bytes is NUL.
    for (char &b : keyBytes)
        b = static_cast<char>(QRandomGenerator::system()->bounded(1, 256));
    InstallSecret secret;
    secret.m_alphabet = symbols;
    secret.m_accountKeyText = SixBitCodec(symbols).encode(keyBytes);
    return secret;
}

QString InstallSecret::fingerprint() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The fixed label and the newline between the parts tie the hash to this use and keep the
    // alphabet and key from running together.
    hash.addData(QByteArrayLiteral("stocksync installation secret check\n"));
    hash.addData(m_alphabet);
    hash.addData(QByteArrayLiteral("\n"));
    hash.addData(m_accountKeyText.toLatin1());
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<InstallSecret> InstallSecret::loadOrCreate(const QString &filePath, QString *error)
{
    QFile file(filePath);
    if (file.exists()) {
        // Tightens the permissions of an existing file before reading it.
        if (!PrivateFile::restrictIfExists(filePath, error))
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(filePath, file.errorString());
            return std::nullopt;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        InstallSecret secret;
        secret.m_alphabet = valueOf(lines, kAlphabetKey);
        secret.m_accountKeyText = QString::fromLatin1(valueOf(lines, kAccountKeyKey));
        // An alphabet the codec refuses, or a key that decodes to fewer than 8 bytes, marks the
        // file as damaged.
        if (!SixBitCodec::isValidAlphabet(secret.m_alphabet) ||
            SixBitCodec(secret.m_alphabet).decode(secret.m_accountKeyText).size() < 8) {
            *error = QStringLiteral("%1: the installation secret is damaged").arg(filePath);
            return std::nullopt;
        }
        return secret;
    }

    const InstallSecret secret = generate();
    // Owner-only from its first byte: the temporary file and the file it becomes.
    const PrivateFile::OwnerOnlyFiles ownerOnly;
    // QSaveFile writes to a temporary file and puts it in place of filePath only on commit, so a
    // failed write leaves no half-written secret.
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(filePath, out.errorString());
        return std::nullopt;
    }
    out.write("# Per-installation secret of the stock sync tool. Keep it private; without it\n"
              "# the stored passwords and App Secrets in the database cannot be read.\n");
    out.write(kAlphabetKey + secret.m_alphabet + '\n');
    out.write(kAccountKeyKey + secret.m_accountKeyText.toLatin1() + '\n');
    if (!out.commit()) {
        *error = QStringLiteral("%1: %2").arg(filePath, out.errorString());
        return std::nullopt;
    }
    return secret;
}
