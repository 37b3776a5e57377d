// The command line as a whole: every setting through `config show`, `status`, the --json
// documents, the options every command takes and the one way questions are asked.
#include "cli/CliContext.h"
#include "cli/CliMain.h"
#include "cli/Confirmation.h"
#include "cli/JobProgress.h"
#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "store/AppConfig.h"
#include "store/DataLocation.h"
#include "store/Gbk.h"
#include "store/ParameterStore.h"
#include "support/CliRun.h"
#include "sync/SyncJournal.h"
#include "sync/UploadFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs the command line end to end against a fresh data folder and a local sandbox marketplace per
// test function, reading results from exit status, standard output and standard error, and
// sometimes from the folder's database or settings file directly.
class TestCliSurface : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row, so each row starts with an
    // empty folder and a freshly seeded sandbox.
    void init();
    void cleanup();
    void configKeysRoundTripThroughShow_data();
    void configKeysRoundTripThroughShow();
    void configRefusesBadValues_data();
    void configRefusesBadValues();
    void configShowNeverShowsTheSecret();
    void towerPlainHttpIsPerAddressAndWarned();
    void leavingTheSandboxRestoresTheMarketplacesPages();
    void statusOfAnEmptyFolder();
    void statusOfAFilledFolder();
    void jsonDocuments();
    void quietSilencesProgress();
    void progressCaptionsAreSpaced();
    void questionsWithoutTerminalAreRefused();
    void helpListsEveryCommand();
    void newcomerMistakesAreNamed_data();
    void newcomerMistakesAreNamed();
    void csvFilesNeedUtf8WhenTheCodePageWouldDamageThem();

private:
    // Every command goes through here, so every command targets this test's own folder and never
    // the user's real data.
    CliRun run(QStringList arguments, const QString &input = {});
    // `config show` as key -> value.
    QMap<QString, QString> shown();
    // The upload shop in the sandbox, its account with a session key, both sides' rows and
    // two journal runs (the second with one refused change).
    void fill();
    // Opens the folder's TBData.db under its own connection name and hands it to f; if the file
    // cannot be opened, f is not called and the caller's result flag stays as it was.
    template <typename F> void withDatabase(F f);
    // Runs a --json command, fails the test unless it exits 0 with parseable output, and returns
    // the parsed document.
    QJsonDocument json(const QStringList &arguments);

    // Holds TBData.db and the settings file; deleted with its contents in cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxServer> m_sandbox;
};

void TestCliSurface::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_sandbox = std::make_unique<SandboxServer>();
    QString error;
    // A seed that does not load fails the test with the loader's own message.
    QVERIFY2(m_sandbox->loadSeedJson(UploadShop::seed(), &error), qPrintable(error));
    // A result of 0 from listen() fails the test before any command runs.
    QVERIFY(m_sandbox->listen() != 0);
}

void TestCliSurface::cleanup()
{
    // Dropped in the reverse order of creation: the server first, then the folder.
    m_sandbox.reset();
    m_dir.reset();
}

CliRun TestCliSurface::run(QStringList arguments, const QString &input)
{
    // Prepending the path first and the flag second gives "--data-dir <path> ..." in front of the
    // caller's words; for example {"status"} becomes {"--data-dir", path, "status"}.
    arguments.prepend(m_dir->path());
    arguments.prepend("--data-dir");
    return runCli(arguments, input);
}

QMap<QString, QString> TestCliSurface::shown()
{
    const CliRun result = run({"config", "show"});
    // QCOMPARE returns from the enclosing function on failure, which only compiles in a void
    // function; the lambda lets this value-returning helper record the failure and still return
    // what it parsed.
    [&] {
        QCOMPARE(result.status, 0);
    }();
    QMap<QString, QString> values;
    // Each line splits at its first " = ": section(" = ", 1) keeps everything after it, so a value
    // such as "on (warning: ...)" that holds the separator again stays whole.
    for (const QString &line : result.out.split('\n', Qt::SkipEmptyParts))
        values.insert(line.section(" = ", 0, 0), line.section(" = ", 1));
    return values;
}

template <typename F> void TestCliSurface::withDatabase(F f)
{
    {
        // A named connection keeps this peek apart from the default connection and from any the
        // tested code opens.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir->filePath("TBData.db"));
        // A database that does not open leaves f uncalled, so callers must start their flags at a
        // failing value.
        if (db.open())
            f(db);
    }
    // Removed only after the inner block has destroyed db, because Qt expects no handle to the
    // connection to remain when it is removed.
    QSqlDatabase::removeDatabase("peek");
}

QJsonDocument TestCliSurface::json(const QStringList &arguments)
{
    const CliRun result = run(arguments);
    // Same lambda trick as in shown(); on failure the command's standard error becomes the
    // message.
    [&] {
        QVERIFY2(result.status == 0, qPrintable(result.err));
    }();
    QJsonParseError error;
    // Standard output is parsed as UTF-8, so non-ASCII titles and names survive the round trip.
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
    [&] {
        // A parse failure prints the raw output, which shows at once what the command wrote
        // instead of JSON.
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(result.out));
    }();
    return document;
}

void TestCliSurface::fill()
{
    // Points the gateway at the sandbox, so later commands that call the marketplace reach the
    // local server.
    QCOMPARE(run({"config", "set", "gateway", m_sandbox->gatewayUrl()}).status, 0);
    QCOMPARE(run({"config", "set", "appkey", "21800001"}).status, 0);
    // The secret goes in on standard input, not as an argument.
    QCOMPARE(run({"config", "set", "secret"}, "5f5c602be8d749222032b62b750166f6").status, 0);
    // Passwords go in on standard input; the remark is what account list --json later reports for
    // this account.
    QCOMPARE(run({"account", "add", UploadShop::kNick, "--remark", "主店"}, "pw\n").status, 0);
    // A second account without rows or a session key, used by statusOfAFilledFolder for the other
    // side of the comparison.
    QCOMPARE(run({"account", "add", "备用店"}, "pw\n").status, 0);
    QCOMPARE(run({"account", "use", UploadShop::kNick}).status, 0);
    // The sandbox issues a session key for the current account, and session set reads it from
    // standard input.
    const QString key = m_sandbox->createSession(UploadShop::kNick, {"item"});
    QCOMPARE(run({"session", "set"}, key + "\n").status, 0);
    // Everything after "id=1001," is the title, comma included; jsonDocuments expects it back as
    // the single value "Dress, red".
    QCOMPARE(run({"items", "add", "--side", "source",
                  "https://item.taobao.com/item.htm?id=1001,Dress, red"})
                 .status,
             0);
    // Starts false, so a database that fails to open also fails the QVERIFY below.
    bool written = false;
    withDatabase([&](QSqlDatabase db) {
        QMap<QString, qint64> uniqids;
        // Two SKUs differ from the source: the stock upload would send both.
        written = writeShopRows(db, {{"2001", {3, "100"}}, {"2101", {7, "50"}}}, &uniqids);
        ParameterStore parameters(db);
        // Seeds parameter codes 1 and 2 with two times, which status later reports as
        // source-updated 08:00:00 and target-updated 09:00:00.
        for (const auto &[code, time] :
             {std::pair{1, "2026-12-01 08:00:00"}, std::pair{2, "2026-12-01 09:00:00"}}) {
            // The && chain stops at the first failed write and keeps written false from then on.
            written =
                written && parameters.seed(code, time, "time") && parameters.write(code, time);
        }
        // Three journal rows make two runs: one change on the 1st, then on the 2nd the same change
        // again plus one refused change.
        SyncJournalEntry entry;
        entry.account = UploadShop::kNick;
        entry.numIid = "1001";
        entry.skuId = "2001";
        entry.title = "宝贝1001";
        entry.oldValue = "10";
        entry.newValue = "3";
        entry.runId = "20261201-090000-000";
        entry.time = "2026-12-01 09:00:00";
        written = written && SyncJournal::append(db, entry, nullptr);
        // The same change under a later run id, so this run is the last one status reports.
        entry.runId = "20261202-090000-000";
        entry.time = "2026-12-02 09:00:00";
        written = written && SyncJournal::append(db, entry, nullptr);
        // A second SKU in the same run, with a comma in its title and an error text, which makes
        // it the run's one refused change.
        entry.skuId = "2002";
        entry.title = "宝贝1001, 蓝";
        entry.time = "2026-12-02 09:00:01";
        entry.error = "isv.item-quantity-update-failed";
        written = written && SyncJournal::append(db, entry, nullptr);
    });
    QVERIFY(written);
}

void TestCliSurface::configKeysRoundTripThroughShow_data()
{
    // shownAs is what `config show` must print after the value is set; where it differs from
    // value, the row checks how the setting is normalised.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shownAs");
    QTest::newRow("gateway") << "gateway"
                             << "https://gw.example.com/router/rest"
                             << "https://gw.example.com/router/rest";
    QTest::newRow("appkey") << "appkey"
                            << "12345678"
                            << "12345678";
    QTest::newRow("builtin 2") << "builtin"
                               << "2"
                               << "2";
    QTest::newRow("builtin 1") << "builtin"
                               << "1"
                               << "1";
    QTest::newRow("tower on") << "tower"
                              << "on"
                              << "on";
    QTest::newRow("tower address with port") << "tower-address"
                                             << "relay.example.com:8080"
                                             << "relay.example.com:8080";
    QTest::newRow("tower address") << "tower-address"
                                   << "10.0.0.7"
                                   << "10.0.0.7";
    QTest::newRow("retry on") << "retry"
                              << "on"
                              << "on";
    QTest::newRow("simple sku off") << "simple-sku"
                                    << "off"
                                    << "off";
    QTest::newRow("mode") << "mode"
                          << "7"
                          << "7";
    QTest::newRow("stock mode") << "stock-mode"
                                << "incremental"
                                << "incremental";
    // The stock formula's first number is printed with two decimals while the whole number 2 stays
    // as it is, giving "1.50 2 cut".
    QTest::newRow("stock formula") << "stock-formula"
                                   << "1.5 2 cut"
                                   << "1.50 2 cut";
    // Both numbers of the price formula come back with two decimals, negative ones included.
    QTest::newRow("price formula") << "price-formula"
                                   << "1.1 -0.5 none"
                                   << "1.10 -0.50 none";
    // 2 and 99999 are accepted; 1 and 100000 are refused in configRefusesBadValues, so these rows
    // sit on both edges of the accepted range.
    QTest::newRow("plan minutes low") << "plan-minutes"
                                      << "2"
                                      << "2";
    QTest::newRow("plan minutes high") << "plan-minutes"
                                       << "99999"
                                       << "99999";
    QTest::newRow("plan upload only") << "plan-items"
                                      << "upload"
                                      << "upload";
    // Plan items come back in a fixed order whatever order they were given in.
    QTest::newRow("plan both, any order") << "plan-items"
                                          << "upload,download"
                                          << "download,upload";
    QTest::newRow("plan nothing") << "plan-items"
                                  << "none"
                                  << "none";
    QTest::newRow("batch limit") << "sku-batch-limit"
                                 << "5"
                                 << "5";
    QTest::newRow("batch off") << "sku-batch-limit"
                               << "off"
                               << "off";
    QTest::newRow("sale-safe off") << "sale-safe"
                                   << "off"
                                   << "off";
    // Read-batch accepts 1 to 40; the spaces around " 1 " are dropped before it is stored.
    QTest::newRow("read-batch most") << "read-batch"
                                     << "40"
                                     << "40";
    QTest::newRow("read-batch least") << "read-batch"
                                      << " 1 "
                                      << "1";
    QTest::newRow("unique-only on") << "unique-only"
                                    << "on"
                                    << "on";
    QTest::newRow("unique-only off") << "unique-only"
                                     << "off"
                                     << "off";
}

// Sets one key, then checks what show prints, that the printed form is accepted back unchanged,
// and that no other setting moved.
void TestCliSurface::configKeysRoundTripThroughShow()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, shownAs);
    const QMap<QString, QString> before = shown();
    const CliRun set = run({"config", "set", key, value});
    QVERIFY2(set.status == 0, qPrintable(set.err));
    QMap<QString, QString> after = shown();
    QCOMPARE(after.value(key), shownAs);
    // What show prints is taken back as it is.
    QCOMPARE(run({"config", "set", key, shownAs}).status, 0);
    QCOMPARE(shown(), after);
    // Only that setting moved (and which credentials are in use, for the App Key settings).
    after.remove(key);
    QMap<QString, QString> expected = before;
    expected.remove(key);
    // An App Key setting also switches credentials: appkey to "custom", builtin to "built-in";
    // that line is checked here and then removed from both maps.
    if (key == "appkey" || key == "builtin") {
        QCOMPARE(after.take("credentials"), key == "appkey" ? "custom" : "built-in");
        expected.remove("credentials");
    }
    QCOMPARE(after, expected);
}

void TestCliSurface::configRefusesBadValues_data()
{
    // Each row is what follows "config set", including wrong word counts, so too few and too many
    // values are covered as well.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("builtin 3") << QStringList{"builtin", "3"};
    QTest::newRow("builtin 0") << QStringList{"builtin", "0"};
    QTest::newRow("tower yes") << QStringList{"tower", "yes"};
    QTest::newRow("tower plain http yes") << QStringList{"tower-plain-http", "yes"};
    QTest::newRow("port 0") << QStringList{"tower-address", "relay.example.com:0"};
    QTest::newRow("port too high") << QStringList{"tower-address", "relay.example.com:65536"};
    // An address ending in ":" with no digits counts as a bad port, not as an address without a
    // port.
    QTest::newRow("no port") << QStringList{"tower-address", "relay.example.com:"};
    QTest::newRow("address with a path") << QStringList{"tower-address", "relay/x"};
    QTest::newRow("address too long") << QStringList{"tower-address", QString(65, 'a')};
    QTest::newRow("empty address") << QStringList{"tower-address", ""};
    QTest::newRow("retry 1") << QStringList{"retry", "1"};
    QTest::newRow("simple sku true") << QStringList{"simple-sku", "true"};
    QTest::newRow("plan minutes 1") << QStringList{"plan-minutes", "1"};
    QTest::newRow("plan minutes 100000") << QStringList{"plan-minutes", "100000"};
    QTest::newRow("plan minutes ten") << QStringList{"plan-minutes", "ten"};
    QTest::newRow("plan item unknown") << QStringList{"plan-items", "download,sync"};
    QTest::newRow("plan item twice") << QStringList{"plan-items", "download,download"};
    QTest::newRow("plan items empty") << QStringList{"plan-items", ""};
    QTest::newRow("no value") << QStringList{"tower"};
    QTest::newRow("two values") << QStringList{"retry", "on", "off"};
    QTest::newRow("unique-only 1") << QStringList{"unique-only", "1"};
    QTest::newRow("read-batch 0") << QStringList{"read-batch", "0"};
    QTest::newRow("read-batch above the marketplace's 40") << QStringList{"read-batch", "41"};
    QTest::newRow("read-batch twenty") << QStringList{"read-batch", "twenty"};
    QTest::newRow("plain http gateway") << QStringList{"gateway", "http://gw.example.com/r"};
    QTest::newRow("gateway not a URL") << QStringList{"gateway", "gw example"};
    QTest::newRow("sandbox with a path") << QStringList{"sandbox", "http://127.0.0.1:5/router"};
}

void TestCliSurface::configRefusesBadValues()
{
    // Every refusal must exit 2, print usage, and leave every shown setting as it was before.
    QFETCH(QStringList, arguments);
    const QMap<QString, QString> before = shown();
    const CliRun result = run(QStringList{"config", "set"} + arguments);
    QCOMPARE(result.status, 2);
    QVERIFY(result.err.contains("usage:"));
    QCOMPARE(shown(), before);
}

// A mistyped word or folder is said as such, with what was meant where it can be guessed.
void TestCliSurface::newcomerMistakesAreNamed_data()
{
    // status is the expected exit code: 2 for a usage mistake, 1 for a command run on a folder
    // that has never been set up, 0 for success.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("command typo") << QStringList{"stauts"} << 2 << "did you mean 'status'?";
    QTest::newRow("unknown download option")
        << QStringList{"download", "source", "--dry_run"} << 2 << "unknown option '--dry_run'";
    // Most commands on a folder with no database exit 1 and say so instead of creating one.
    QTest::newRow("new folder") << QStringList{"status"} << 1 << "is a new data folder";
    QTest::newRow("new folder, items")
        << QStringList{"items", "list", "--side", "source"} << 1 << "is a new data folder";
    // account add is one of the commands that may set up a new folder, so here the database
    // appears and the account becomes current.
    QTest::newRow("a new folder may be started by account add")
        << QStringList{"account", "add", "me"} << 0 << "当前帐号: me";
}

void TestCliSurface::newcomerMistakesAreNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    // "pw\n" is there for account add; the other commands leave it unread.
    const CliRun result = run(arguments, "pw\n");
    QCOMPARE(result.status, status);
    QVERIFY2(result.err.contains(said), qPrintable(result.err));
    // The database file exists afterwards only when the command succeeded, so a failed first
    // command leaves the folder without one.
    QCOMPARE(QFile::exists(m_dir->filePath("TBData.db")), status == 0);
}

void TestCliSurface::configShowNeverShowsTheSecret()
{
    // Stored secrets must not appear in either output form; json() then shows the JSON form
    // reports only whether a secret is stored.
    const QString secret = "0fcbe43a4a730a4ac6326f793beae681";
    // Before any secret is set, show prints "not stored".
    QCOMPARE(shown().value("secret"), "not stored");
    QCOMPARE(run({"config", "set", "secret"}, secret + "\n").status, 0);
    const CliRun text = run({"config", "show"});
    const CliRun asJson = run({"config", "show", "--json"});
    QVERIFY(text.out.contains("secret = stored\n"));
    QVERIFY(!text.out.contains(secret) && !asJson.out.contains(secret));
    // In JSON the secret becomes a boolean saying whether one is stored.
    QCOMPARE(json({"config", "show", "--json"}).object().value("secret"), QJsonValue(true));
}

// The session key over plain HTTP is the user's explicit choice for one tower address, and
// the listing warns while it holds.
void TestCliSurface::towerPlainHttpIsPerAddressAndWarned()
{
    // Plain HTTP is off by default and only takes effect for the address that was current when it
    // was switched on.
    QCOMPARE(shown().value("tower-plain-http"), "off");
    QCOMPARE(run({"config", "set", "tower-address", "10.0.0.7"}).status, 0);
    const CliRun allowed = run({"config", "set", "tower-plain-http", "on"});
    QCOMPARE(allowed.status, 0);
    // Switching it on still succeeds, but a warning naming the address goes to standard error.
    QVERIFY2(allowed.err.contains("warning: the session key now goes to 10.0.0.7 unencrypted"),
             qPrintable(allowed.err));
    // While it holds, the text listing carries a warning after "on"; the JSON form is a plain
    // true.
    QVERIFY(shown().value("tower-plain-http").startsWith("on (warning:"));
    QCOMPARE(json({"config", "show", "--json"}).object().value("tower-plain-http"),
             QJsonValue(true));
    // Another address is another tower: HTTPS again.
    QCOMPARE(run({"config", "set", "tower-address", "10.0.0.8"}).status, 0);
    QCOMPARE(shown().value("tower-plain-http"), "off");
    // A looked-up address comes over the network: never allowed.
    QCOMPARE(run({"config", "set", "tower-address",
                  AppConfig::defaultValue(AppConfig::Key::TowerLookupAddress)})
                 .status,
             0);
    const CliRun refused = run({"config", "set", "tower-plain-http", "on"});
    QCOMPARE(refused.status, 2);
    QCOMPARE(shown().value("tower-plain-http"), "off");
    // Switching it off is accepted even where switching it on is refused.
    QCOMPARE(run({"config", "set", "tower-plain-http", "off"}).status, 0);
}

// `config set sandbox` writes the folder's page addresses; a real gateway, or `config reset
// hosts`, puts the marketplace's back, and only accounts added meanwhile count as the
// sandbox's.
void TestCliSurface::leavingTheSandboxRestoresTheMarketplacesPages()
{
    // Builds a new AppConfig on every call, so each read sees what the last command wrote to the
    // settings file.
    const auto fileValue = [this](AppConfig::Key key) {
        return AppConfig(DataLocation::settingsPath(m_dir->path())).fileValue(key);
    };
    // Added before the sandbox, so this account must not be listed as one of the sandbox's.
    QCOMPARE(run({"account", "add", "real shop"}, "real-password\n").status, 0);
    QCOMPARE(run({"config", "set", "sandbox", m_sandbox->baseUrl()}).status, 0);
    // Setting the sandbox writes its base URL as the login host in the settings file.
    QCOMPARE(fileValue(AppConfig::Key::LoginHost), m_sandbox->baseUrl());
    QCOMPARE(run({"account", "add", "小美的衣橱"}, "demo1234\n").status, 0);
    // Only the account added while the sandbox was set is recorded.
    QCOMPARE(fileValue(AppConfig::Key::SandboxAccounts), "小美的衣橱");

    // Setting a real gateway restores every page address and clears the sandbox's account list,
    // telling the user on standard error.
    const CliRun real = run({"config", "set", "gateway", "https://gw.example.com/router/rest"});
    QCOMPARE(real.status, 0);
    QVERIFY2(real.err.contains("they are the marketplace's again"), qPrintable(real.err));
    for (const AppConfig::Key key :
         {AppConfig::Key::LoginHost, AppConfig::Key::MarketHost, AppConfig::Key::ShopDomain,
          AppConfig::Key::ContainerHost, AppConfig::Key::SandboxAccounts})
        QCOMPARE(fileValue(key), AppConfig::defaultValue(key));
    QCOMPARE(fileValue(AppConfig::Key::GatewayUrl), "https://gw.example.com/router/rest");

    // The sandbox is set again, so reset hosts starts from the sandbox's addresses.
    QCOMPARE(run({"config", "set", "sandbox", m_sandbox->baseUrl()}).status, 0);
    QCOMPARE(run({"config", "reset", "hosts"}).status, 0);
    // reset hosts restores the gateway and Pair1AppKey as well as the page addresses.
    for (const AppConfig::Key key :
         {AppConfig::Key::GatewayUrl, AppConfig::Key::LoginHost, AppConfig::Key::Pair1AppKey})
        QCOMPARE(fileValue(key), AppConfig::defaultValue(key));
    // An unknown reset target is a usage error.
    QCOMPARE(run({"config", "reset", "everything"}).status, 2);
}

void TestCliSurface::statusOfAnEmptyFolder()
{
    // Sets up the folder first, because status alone on a new folder exits 1 (see
    // newcomerMistakesAreNamed).
    QCOMPARE(run({"config", "show"}).status, 0); // started, nothing in it
    const CliRun result = run({"status"});
    QCOMPARE(result.status, 0);
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    // Whole lines are compared, so keys with nothing to report, such as "account = ", must still
    // be printed with an empty value.
    for (const char *line :
         {"account = ", "session-key = no", "source-updated = ", "source-rows = 0",
          "target-rows = 0", "compare-checked = 0", "last-run = ", "last-run-changes = 0"})
        QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
}

void TestCliSurface::statusOfAFilledFolder()
{
    fill();
    const CliRun result = run({"status"});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    for (const QString &line : QStringList{
             "account = " + UploadShop::kNick, "session-key = yes",
             "source-updated = 2026-12-01 08:00:00", "target-updated = 2026-12-01 09:00:00",
             "source-rows = 7", "target-rows = 7", "compare-lines = 2", "compare-checked = 2",
             "last-run = 20261202-090000-000", "last-run-time = 2026-12-02 09:00:00",
             "last-run-changes = 1", "last-run-refused = 1"})
        QVERIFY2(lines.contains(line), qPrintable(line + "\n" + result.out));
    // Another account has no rows of its own and no session key.
    QCOMPARE(run({"account", "use", "备用店"}).status, 0);
    // Switching accounts changes what status reports: the second account has neither a session key
    // nor target rows.
    const QStringList other = run({"status"}).out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(other.contains("session-key = no"));
    QVERIFY(other.contains("target-rows = 0"));
}

void TestCliSurface::jsonDocuments()
{
    fill();
    // The JSON status uses the same key names as the text form, with booleans and numbers in place
    // of text.
    const QJsonObject status = json({"status", "--json"}).object();
    QCOMPARE(status.value("account").toString(), UploadShop::kNick);
    QCOMPARE(status.value("session-key"), QJsonValue(true));
    QCOMPARE(status.value("compare-checked").toInt(), 2);
    QCOMPARE(status.value("last-run-refused").toInt(), 1);

    const QJsonObject config = json({"config", "show", "--json"}).object();
    QCOMPARE(config.value("gateway").toString(), m_sandbox->gatewayUrl());
    // plan-items is an array in JSON, and with no plan set it holds download and upload.
    QCOMPARE(config.value("plan-items").toArray(), (QJsonArray{"download", "upload"}));
    QCOMPARE(config.value("plan-minutes").toInt(), 10);
    QCOMPARE(config.value("tower"), QJsonValue(false));

    const QJsonArray accounts = json({"account", "list", "--json"}).array();
    // Accounts come back in the order they were added, so the one with the remark is first.
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts.at(0).toObject().value("name").toString(), UploadShop::kNick);
    QCOMPARE(accounts.at(0).toObject().value("remark").toString(), "主店");

    const QJsonArray items = json({"items", "list", "--side", "source", "--json"}).array();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).toObject().value("numIid").toString(), "1001");
    // A title with a comma stays one value.
    QCOMPARE(items.at(0).toObject().value("title").toString(), "Dress, red");
    QCOMPARE(items.at(0).toObject().value("checked"), QJsonValue(true));

    const QJsonObject compare = json({"compare", "--json"}).object();
    const QJsonArray lines = compare.value("lines").toArray();
    QCOMPARE(lines.size(), 2);
    const QJsonObject first = lines.at(0).toObject();
    QCOMPARE(first.value("skuId").toString(), "2001");
    // num is the shop's quantity and sourceNum the source's, both as strings: 10 against 3 for SKU
    // 2001.
    QCOMPARE(first.value("num").toString(), "10");
    QCOMPARE(first.value("sourceNum").toString(), "3");
    QCOMPARE(first.value("checked"), QJsonValue(true));
    QCOMPARE(lines.at(1).toObject().value("sourceNum").toString(), "7");
    QVERIFY(!compare.value("totals").toString().isEmpty());

    const QJsonArray journal = json({"journal", "--json"}).array();
    // The journal lists its newest row first: index 0 is the refused change of the second run,
    // index 2 the only change of the first run.
    QCOMPARE(journal.size(), 3);
    QCOMPARE(journal.at(0).toObject().value("title").toString(), "宝贝1001, 蓝");
    QCOMPARE(journal.at(0).toObject().value("error").toString(), "isv.item-quantity-update-failed");
    QCOMPARE(journal.at(2).toObject().value("run").toString(), "20261201-090000-000");
    QCOMPARE(journal.at(2).toObject().value("new").toString(), "3");
    // The field is "quantity" although fill() never sets one, so the journal fills it in itself.
    QCOMPARE(journal.at(2).toObject().value("field").toString(), "quantity");
    // --json and --csv together are a usage error.
    QCOMPARE(run({"journal", "--json", "--csv", m_dir->filePath("j.csv")}).status, 2);
}

void TestCliSurface::quietSilencesProgress()
{
    fill();
    // Without --quiet the download caption shows on standard error.
    const CliRun loud = run({"download", "source"});
    QVERIFY2(loud.status == 0, qPrintable(loud.err));
    QVERIFY(loud.err.contains("正在下载源宝贝库存数据"));
    // --quiet is accepted before and after the command words alike.
    for (const QStringList &arguments : {QStringList{"--quiet", "download", "source"},
                                         QStringList{"download", "source", "--quiet"}}) {
        const CliRun quiet = run(arguments);
        QVERIFY2(quiet.status == 0, qPrintable(quiet.err));
        QVERIFY2(!quiet.err.contains("正在下载"), qPrintable(quiet.err));
        // Quiet silences only the progress captions; the result line still goes to standard
        // output.
        QVERIFY(quiet.out.contains("source rows written: 3"));
    }
}

void TestCliSurface::progressCaptionsAreSpaced()
{
    QString out, err, input;
    // CliContext is built over in-memory streams, so the test reads standard error as a string and
    // controls the input.
    QTextStream outStream(&out), errStream(&err), inStream(&input);
    CliContext context(m_dir->path(), outStream, errStream, inStream);
    SessionSettings settings;
    DebugLog log(&settings);
    ProgressState panel;
    {
        // The reporting lives only as long as owner; destroying it at the end of this block prints
        // the last caption still waiting.
        QObject owner;
        reportJobProgress(panel, log, settings, &owner, context);
        // A burst of replies: the first caption at once, then nothing faster than a person reads.
        for (int percent = 0; percent <= 100; ++percent)
            panel.setCaption(u"正在下载源宝贝库存数据...(%1%)"_s.arg(percent));
        // Of 101 quick captions only the first is printed at once; the rest wait their turn.
        QCOMPARE(err, u"正在下载源宝贝库存数据...(0%)\n"_s);
        // QTRY_COMPARE runs the event loop until one more line appears, which is the latest
        // caption (100%); the captions in between are dropped.
        QTRY_COMPARE(err.count('\n'), 2);
        QVERIFY(err.endsWith(u"(100%)\n"_s));
        // The job's last caption shows even when the job ends before its turn.
        panel.setCaption(u"上传完成."_s);
    }
    // The caption set just before owner was destroyed still shows, making three lines in all.
    QVERIFY(err.endsWith(u"上传完成.\n"_s));
    QCOMPARE(err.count('\n'), 3);
}

void TestCliSurface::questionsWithoutTerminalAreRefused()
{
    // Text handed in on standard input is no terminal: nobody can be asked, so nothing happens.
    fill();
    // "y\n" on standard input is not taken as an answer: the upload exits 1, names --yes, and
    // sends nothing.
    const CliRun upload = run({"upload", "stock"}, "y\n");
    QCOMPARE(upload.status, 1);
    QVERIFY2(upload.err.contains("no terminal to ask on") && upload.err.contains("--yes"),
             qPrintable(upload.err));
    // The shop's quantity for SKU 2001 is still the sandbox's 10, so the refused upload changed
    // nothing.
    QCOMPARE(m_sandbox->skuQuantity(2001), 10);

    QString out, err, input = "y\n";
    QTextStream outStream(&out), errStream(&err), inStream(&input);
    CliContext context(m_dir->path(), outStream, errStream, inStream);
    // A context over a string stream reports that it cannot ask.
    QVERIFY(!context.canAsk());
    // Without a terminal, ask returns the default it was given: false here, true on the next line.
    QVERIFY(!Confirmation::ask(context, "是否继续?", false));
    QVERIFY(Confirmation::ask(context, "是否继续?", true));
    // mayProceed allows the action only when its last argument is true, the case that stands for
    // --yes.
    QVERIFY(Confirmation::mayProceed(context, "upload", "x", true));
    QVERIFY(!Confirmation::mayProceed(context, "upload", "x", false));
    QCOMPARE(input, "y\n"); // not read
}

void TestCliSurface::helpListsEveryCommand()
{
    // Help is run without --data-dir, so it needs no data folder.
    const CliRun help = runCli({"--help"});
    QCOMPARE(help.status, 0);
    const QStringList lines = help.out.split('\n');
    // The groups in the order a user meets them, each command under one of them.
    QStringList groups;
    for (const QString &line : lines) {
        // Group headings are unindented lines ending in ":"; option headings are left out.
        if (!line.startsWith(' ') && line.endsWith(':') && !line.startsWith("options"))
            groups.append(line.chopped(1));
    }
    QCOMPARE(groups, (QStringList{"set up", "items", "download", "compare", "upload", "plan",
                                  "reports", "sandbox"}));
    // A command added without its line in the overview is caught here.
    for (const QString &name : Cli::commandNames() + QStringList{"sandbox"})
        QVERIFY2(help.out.contains("\n  " + name + ' '), qPrintable(name));
    // Every command answers --help with its usage, wherever the option stands.
    QList<QStringList> asked{QStringList{"config", "show", "--help"},
                             QStringList{"upload", "stock", "-h"},
                             QStringList{"--quiet", "journal", "--help"}};
    for (const QString &name : Cli::commandNames())
        asked.append({name, "--help"});
    for (const QStringList &arguments : std::as_const(asked)) {
        const CliRun usage = run(arguments);
        QCOMPARE(usage.status, 0);
        QVERIFY2(usage.out.startsWith("usage: stocksync"), qPrintable(arguments.join(' ')));
    }
    // An extra word after a command that takes none is a usage error.
    QCOMPARE(run({"status", "now"}).status, 2);
}

void TestCliSurface::csvFilesNeedUtf8WhenTheCodePageWouldDamageThem()
{
    fill();
    // The journal's second run has a title holding ",": the plain layout would shift it.
    const QString journal = m_dir->filePath("journal.csv");
    // Without --utf8 the export exits 1, asks for --utf8, and writes no file at all.
    CliRun result = run({"journal", "--csv", journal});
    QCOMPARE(result.status, 1);
    QVERIFY(result.err.contains("--utf8"));
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(run({"journal", "--csv", journal, "--utf8"}).status, 0);
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The UTF-8 file starts with a byte order mark, and the title holding a comma is quoted as one
    // field.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains("\"宝贝1001, 蓝\""));
    file.close();
    // A run whose values fit is written in the code page without being asked.
    QCOMPARE(run({"journal", "--run", "20261201-090000-000", "--csv", journal}).status, 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(Gbk::toUnicode(file.readAll()).contains(",宝贝1001,"));
    // --utf8 without --csv is a usage error.
    QCOMPARE(run({"journal", "--utf8"}).status, 2);
}

// The GUI-less main still creates a core application, whose event loop QTRY_COMPARE and the
// sandbox server need.
QTEST_GUILESS_MAIN(TestCliSurface)
#include "TestCliSurface.moc"
