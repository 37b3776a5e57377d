// After a whole session against the sandbox (App Secret, an account password, a session key,
// both downloads, a stock upload and every export), neither the clear password, the App
// Secret nor the session key is found in any file the program wrote (database, its journal
// files, settings, exports), in what it printed, or in the debug log with its echoes on.
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "api/Timing.h"
#include "cli/CliMain.h"
#include "cli/SessionCommand.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "source/SourceDownloadJob.h"
#include "support/CliRun.h"
#include "support/FakePrompter.h"
#include "sync/SupplierShop.h"
#include "target/TargetDownloadJob.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Only the App Secret, the password and the session key are searched for later; the App Key is
// handed to the program in plain sight by `config set appkey` and is not one of the searched
// secrets.
const QString kAppKey = QStringLiteral("21800001");
const QString kAppSecret = QStringLiteral("5f5c602be8d749222032b62b750166f6");
// Distinct enough that no other text holds it by chance.
const QString kPassword = QStringLiteral("Kw9'q%Zx_密码-71843");

} // namespace

// Both tests work on one data folder and one sandbox held as members. initTestCase seeds the
// sandbox and takes a session key. filesAndOutputHoldNoClearSecret then runs a whole command-line
// session that fills the folder. debugLogEchoesHoldNoClearSecret comes next in declaration order,
// the order QTest runs slots in, and opens that same folder, so its final search also covers
// whatever it wrote there.
class TestSecretsAtRest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filesAndOutputHoldNoClearSecret();
    void debugLogEchoesHoldNoClearSecret();

private:
    // Every command goes through this helper so that its standard output and error pile up in
    // m_printed, which the first test searches for secrets once the session is done.
    CliRun run(const QStringList &arguments, const QString &input = {});
    // Each secret in the byte forms a file could hold it in: UTF-8 and UTF-16.
    QList<QPair<QString, QByteArray>> secretForms() const;
    // "file: secret" for every file under the data folder that holds a secret.
    QStringList filesWithSecrets() const;
    // Each hit is labelled with `where` and the secret's form, such as "printed: password
    // (UTF-8)"; the text is searched as UTF-8 bytes.
    QStringList textsWithSecrets(const QString &where, const QString &text) const;

    // Lives as long as the test case, so files written by the first test are still present, and
    // searched again, when the second test ends.
    QTemporaryDir m_dir;
    SandboxServer m_sandbox;
    // Filled by initTestCase from the sandbox; it is both fed to `session set` and searched for
    // afterwards.
    QString m_sessionKey;
    // Everything the commands run through run() printed, in run order.
    QString m_printed;
};

CliRun TestSecretsAtRest::run(const QStringList &arguments, const QString &input)
{
    // --data-dir is prepended so every command reads and writes inside m_dir, the folder that
    // filesWithSecrets walks.
    CliRun result = runCli(QStringList{"--data-dir", m_dir.path()} + arguments, input);
    m_printed += result.out + result.err;
    return result;
}

namespace {

QStringList itemUrls(const QList<qint64> &numIids)
{
    QStringList urls;
    for (const qint64 numIid : numIids)
        urls.append(QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(numIid));
    return urls;
}

} // namespace

QList<QPair<QString, QByteArray>> TestSecretsAtRest::secretForms() const
{
    QList<QPair<QString, QByteArray>> forms;
    // m_sessionKey is read at call time, so the forms follow whatever key initTestCase took.
    const QList<QPair<QString, QString>> secrets{
        {"password", kPassword}, {"App Secret", kAppSecret}, {"session key", m_sessionKey}};
    for (const auto &[name, value] : secrets) {
        forms.append({name + " (UTF-8)", value.toUtf8()});
        // The UTF-16 form is the raw bytes of the string's 16-bit units in the machine's byte
        // order, two bytes per unit: a secret of 8 characters gives 16 bytes.
        forms.append({name + " (UTF-16)",
                      QByteArray(reinterpret_cast<const char *>(value.utf16()), value.size() * 2)});
    }
    return forms;
}

QStringList TestSecretsAtRest::filesWithSecrets() const
{
    QStringList found;
    // QDir::Hidden brings in dot-files, and Subdirectories brings in the exports folder and
    // anything else below the data folder.
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened counts as a finding, so the test fails rather than silently
        // passing over a file it could not check.
        if (!file.open(QIODevice::ReadOnly)) {
            found.append(file.fileName() + ": unreadable");
            continue;
        }
        const QByteArray bytes = file.readAll();
        for (const auto &[name, form] : secretForms()) {
            if (bytes.contains(form))
                found.append(file.fileName() + ": " + name);
        }
    }
    return found;
}

QStringList TestSecretsAtRest::textsWithSecrets(const QString &where, const QString &text) const
{
    QStringList found;
    for (const auto &[name, form] : secretForms()) {
        if (text.toUtf8().contains(form))
            found.append(where + ": " + name);
    }
    return found;
}

void TestSecretsAtRest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    // The seed is loaded before listen() so that the sandbox answers from the seeded shops from
    // its first request.
    QVERIFY2(m_sandbox.loadSeedJson(SupplierShop::seedWithSupplier(), &error), qPrintable(error));
    // A zero result from listen() counts as failure.
    QVERIFY(m_sandbox.listen() != 0);
    // The key comes from the sandbox itself, so the test knows the exact value to feed in and then
    // search for.
    m_sessionKey = m_sandbox.createSession(UploadShop::kNick, {"item"});
    // A key of at least 16 characters is unlikely to turn up by chance in unrelated text, so a hit
    // means the key itself leaked.
    QVERIFY(m_sessionKey.size() >= 16);
}

void TestSecretsAtRest::filesAndOutputHoldNoClearSecret()
{
    // The exports go under m_dir, so the final walk over the data folder also searches every
    // export.
    const QString exports = m_dir.filePath("exports");
    QVERIFY(QDir().mkpath(exports));
    // The supplier's item carries the own item's merchant code, so that their SKUs pair.
    const QString codes = m_dir.filePath("codes.csv");
    {
        QFile file(codes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Header "code,id", then one line pairing the code O1001 with the supplier item's ID, with
        // CRLF line ends.
        file.write("code,id\r\nO1001," + QByteArray::number(SupplierShop::kSupplierItem) + "\r\n");
    }
    // Each entry is a command and what is typed on its standard input, so the App Secret, password
    // and session key go in through input, not as arguments. The order matters: gateway and App
    // Key are set before anything talks to the sandbox, the account is added and chosen before its
    // session key is set, and items and codes are in place before the downloads, the upload and
    // the exports.
    const QList<std::pair<QStringList, QString>> session{
        {{"config", "set", "gateway", m_sandbox.gatewayUrl()}, {}},
        {{"config", "set", "appkey", kAppKey}, {}},
        {{"config", "set", "secret"}, kAppSecret},
        {{"account", "add", UploadShop::kNick, "--remark", "main shop"}, kPassword + "\n"},
        {{"account", "use", UploadShop::kNick}, {}},
        {{"session", "set"}, m_sessionKey + "\n"},
        {QStringList{"items", "add", "--side", "source"} + itemUrls({SupplierShop::kSupplierItem}),
         {}},
        {{"items", "import-codes", "--side", "source", codes}, {}},
        {QStringList{"items", "add", "--side", "target"} + itemUrls({1001, 1002, 1003}), {}},
        {{"download", "source"}, {}},
        {{"download", "target", "--full"}, {}},
        {{"upload", "stock", "--yes"}, {}},
        {{"account", "list"}, {}},
        {{"compare", "--csv", exports + "/compare-view.csv", "--utf8"}, {}},
        {{"export", "compare", exports + "/compare.csv", "--utf8"}, {}},
        {{"export", "target", exports + "/target.csv", "--utf8"}, {}},
        {{"export", "source", exports + "/source.csv", "--utf8"}, {}},
        {{"export", "price", exports + "/price.csv", "--utf8"}, {}},
        {{"export", "stock", exports + "/stock.csv", "--utf8"}, {}},
        {{"journal", "--csv", exports + "/journal.csv"}, {}},
        {{"check", "stats", "--csv", exports + "/stats.csv"}, {}},
        {{"check", "uniqueness", "--csv", exports + "/unique.csv"}, {}},
    };
    for (const auto &[arguments, input] : session) {
        const CliRun result = run(arguments, input);
        // On a failure QVERIFY2 returns at once, so the commands after the failing one are not
        // run.
        QVERIFY2(result.status == 0, qPrintable(arguments.join(' ') + ": " + result.err));
    }

    // The session did what it is meant to cover: rows on both sides and journalled uploads.
    {
        // A separately named connection, removed only after the block has closed so that no
        // QSqlDatabase object still holds it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir.filePath("TBData.db"));
        QVERIFY(db.open());
        for (const QString &table :
             QStringList{"TB_Source", "TB_Object", "TB_SyncJournal", "_Account"}) {
            QSqlQuery q(db);
            QVERIFY(q.exec("select count(*) from " + table) && q.next());
            QVERIFY2(q.value(0).toInt() > 0, qPrintable(table));
        }
    }
    QSqlDatabase::removeDatabase("peek");
    for (const QString &name :
         QStringList{"compare.csv", "target.csv", "source.csv", "journal.csv"})
        QVERIFY2(QFileInfo(exports + "/" + name).size() > 100, qPrintable(name));

    QStringList found = filesWithSecrets() + textsWithSecrets("printed", m_printed);
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
}

// The command line keeps its log's echoes off; the window's debug log shows every request and
// reply once it is opened, and the signed requests carry the session key.
void TestSecretsAtRest::debugLogEchoesHoldNoClearSecret()
{
    SessionSettings settings;
    FakePrompter prompter;
    DataModule data(m_dir.path());
    // Opens the data folder the first test filled; any question opening asks goes to the
    // FakePrompter.
    QVERIFY(data.open(prompter, settings));
    fillSession(data, settings);
    QCOMPARE(settings.SessionKey, m_sessionKey);
    QCOMPARE(settings.AppSecret, kAppSecret);

    JobPanels panels;
    DebugLog log(&settings);
    log.setVisible(true);
    PipelineEngine engine(settings, panels, log, prompter);
    // Steps and retry ticks of 1 ms keep the two downloads from waiting between requests.
    Timing fast;
    fast.sourceDownloadStepMs = 1;
    fast.targetDownloadStepMs = 1;
    fast.retryTickMs = 1;
    engine.setTiming(fast);
    // Runs one job to its end: a local event loop quits on jobEnded or after 30 seconds, whichever
    // comes first. A timeout is not reported here; the checks that follow fail instead.
    const auto runJob = [&](std::unique_ptr<PipelineJob> job) {
        QEventLoop loop;
        connect(&engine, &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        QCOMPARE(engine.start(std::move(job)), PipelineEngine::StartResult::Started);
        loop.exec();
    };
    runJob(std::make_unique<SourceDownloadJob>(data.db(), prompter, &log));
    runJob(std::make_unique<TargetDownloadJob>(data.db(), settings.CurrentAccount, prompter, &log,
                                               TargetDownloadJob::Options{},
                                               TargetDownloadJob::Hooks{}));

    const QString lines = log.lines().join('\n');
    // These two checks show the log really holds a signed request and its reply, so a clean search
    // below has actually searched something.
    QVERIFY(lines.contains("method=taobao.item.skus.get"));
    QVERIFY(lines.contains("<item_skus_get_response>"));
    QStringList found = textsWithSecrets("debug log", lines) + filesWithSecrets();
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
}

QTEST_GUILESS_MAIN(TestSecretsAtRest)
#include "TestSecretsAtRest.moc"
