/*
 * Checks DataModule::open against a new folder, a folder holding an older database, a file that is
 * not a database, and a place where nothing can be created. Opening creates or upgrades the SQLite
 * schema, seeds parameters, fills SessionSettings, and reports any problem through a Prompter;
 * here that is a FakePrompter, which records every message in shown. init gives each test a fresh
 * folder and an unopened module. openModule replaces the module, so calling it again acts as a
 * second start on the same files. The helpers dump, scalar and execAll all use
 * Database::connection(), so they work on whatever database the last open left current. Further
 * tests cover file permissions, the shape of the tower address, index creation and how
 * ParameterStore reads, writes and seeds.
 */
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "store/DataLocation.h"
#include "store/Database.h"
#include "store/ParameterStore.h"
#include "store/SchemaUpgrade.h"
#include "support/FakePrompter.h"

#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every schema statement and every row of every table, in a stable order.
QStringList dump(const QSqlDatabase &db)
{
    // Schema statements come first and rows after, so two equal dumps mean neither the schema nor
    // any data changed.
    QStringList lines;
    QSqlQuery schema(db);
    // Entries whose names start with sqlite_ are left out; type and name set the order.
    schema.exec(QStringLiteral("select type, name, sql from sqlite_master where name not like "
                               "'sqlite_%' order by type, name"));
    QStringList tables;
    while (schema.next()) {
        lines.append(schema.value(2).toString());
        if (schema.value(0).toString() == QLatin1String("table"))
            tables.append(schema.value(1).toString());
    }
    for (const QString &table : tables) {
        QSqlQuery rows(db);
        // Rows are sorted by their first two columns, so their storage order cannot change the
        // dump.
        rows.exec(QStringLiteral("select * from ") + table + QStringLiteral(" order by 1,2"));
        while (rows.next()) {
            QStringList values;
            for (int i = 0; i < rows.record().count(); ++i)
                values.append(rows.value(i).toString());
            // Each row becomes its table name followed by its values joined with '|'.
            lines.append(table + QLatin1Char(':') + values.join(QLatin1Char('|')));
        }
    }
    return lines;
}

// Returns the first value of the first row as text.
QString scalar(const QString &sql)
{
    QSqlQuery query(Database::connection());
    if (!query.exec(sql) || !query.next())
        return QStringLiteral("<none>");
    return query.value(0).toString();
}

// Runs the statements in order and stops at the first one that fails, after logging it. Statements
// that ran before it stay applied.
bool execAll(const QStringList &statements)
{
    QSqlQuery query(Database::connection());
    for (const QString &sql : statements) {
        if (!query.exec(sql)) {
            qWarning() << sql;
            return false;
        }
    }
    return true;
}

// The base tables as an older installation had them: no upgrade step has run yet.
const QStringList kOldShape = {
    QStringLiteral("create table TB_URL (Uniqid integer primary key autoincrement, uGroup int, "
                   "bCheck bit default 1, nick text default '', approve_status text default '', "
                   "title text default '', outer_id text default '', outer_id2 text default '', "
                   "num_iid text default '', detail_url text default '')"),
    QStringLiteral("create table TB_Groups (Uniqid integer primary key autoincrement, GroupName "
                   "text default '')"),
    QStringLiteral("create table _Account (Uniqid integer primary key autoincrement, UserName text "
                   "default '', Password text default '', remark text default '')"),
    QStringLiteral("create table _Parameter (NM int, ParaValue text default '', ParaDesc text "
                   "default '')"),
    QStringLiteral("create table _AppKey (bCheck bit default 0, appkey text default '', AppSecret "
                   "text default '')"),
    QStringLiteral("insert into _AppKey(bCheck) values(0)"),
    QStringLiteral("create table TB_Source (Uniqid integer primary key autoincrement, bCheck bit "
                   "default 1, title text default '', outer_id text default '', color text "
                   "default '', sku text default '', num int default 0, price Money default 0, "
                   "outer_id_sku text default '', num_iid text default '', sku_id text default "
                   "'', approve_status text default '', nick text default '')"),
    QStringLiteral("create table TB_Object (Uniqid integer primary key autoincrement, bCheck bit "
                   "default 1, title text default '', outer_id text default '', color text "
                   "default '', sku text default '', num int default 0, price Money default 0, "
                   "outer_id_sku text default '', num_iid text default '', sku_id text default "
                   "'', approve_status text default '', UserID text default '')"),
    QStringLiteral("insert into TB_Groups(GroupName) values('女装'),('男装')"),
};

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void freshDatabaseHasTheWholeSchema();
    void secondStartChangesNothing();
    void oldShapeIsUpgraded();
    void parameter200KeepsItsValue();
    void nonDatabaseFileIsRefusedUntouched();
    void dataFilesAreOwnerOnly();
    void unwritableLocationIsRefused();
    void failingStepStopsLaterSteps();
    void newDatabaseGetsItsSettingsWhenTheUpgradeCompletesLater();
    void hostileTowerFallbackIsNotUsed();
    void towerAddressShape_data();
    void towerAddressShape();
    void parameterStoreSemantics();
    void optimisationAddsMissingIndexOnce();

private:
    bool openModule(FakePrompter &prompter, SessionSettings &settings);
    // cleanup resets the module before the folder, so the database is closed before its folder is
    // deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_module;
};

void TestSchema::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The module is created but not opened, so tests can first write files at databasePath().
    m_module = std::make_unique<DataModule>(m_dir->path());
}

void TestSchema::cleanup()
{
    m_module.reset();
    m_dir.reset();
}

bool TestSchema::openModule(FakePrompter &prompter, SessionSettings &settings)
{
    // Replaces the earlier module, so a second call acts like the program starting again on the
    // same folder.
    m_module = std::make_unique<DataModule>(m_dir->path());
    return m_module->open(prompter, settings);
}

void TestSchema::freshDatabaseHasTheWholeSchema()
{
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(openModule(prompter, settings));
    // A new database opens without a single message.
    QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.texts().join(u'\n')));

    // This SchemaUpgrade is used only for its queries about what exists.
    SchemaUpgrade schema(Database::connection(), QString());
    for (const char *table :
         {"TB_Source_Price", "TB_Source_Stock", "TB_Source_Stock_Tmp", "TB_Object_Inventory",
          "TB_Source_Tmp", "TB_Object_Tmp", "TB_Source_Promotion", "TB_InFlightWrite"})
        QVERIFY2(schema.tableExists(QLatin1String(table)), table);
    const QList<std::pair<const char *, const char *>> columns = {
        {"TB_Source", "Promo_Price"},   {"TB_Object", "Promo_Price"},
        {"TB_Object", "Item_Price"},    {"TB_URL", "Tag"},
        {"TB_Groups", "Tag"},           {"_AppKey", "IP"},
        {"TB_Source_Stock", "oldcode"}, {"TB_Source_Stock_Tmp", "oldcode"},
        {"TB_Object", "is_fenxiao"},    {"tb_object", "OLDCODE"}};
    for (const auto &[table, column] : columns)
        QVERIFY2(schema.columnExists(QLatin1String(table), QLatin1String(column)), column);
    // Indexes 01 to 08 exist on both sides, but IX_TB_Source_Price_01 is not made by opening;
    // ensureIndexes creates it further down.
    for (int i = 1; i <= 8; ++i) {
        QVERIFY(schema.indexExists(QStringLiteral("IX_Source_0%1").arg(i)));
        QVERIFY(schema.indexExists(QStringLiteral("IX_Object_0%1").arg(i)));
    }
    QVERIFY(schema.indexExists(QStringLiteral("IX_Object_Tmp_01")));
    QVERIFY(!schema.indexExists(QStringLiteral("IX_TB_Source_Price_01")));

    // A new database starts with every _AppKey flag at 0, including IsTower, unlike an older file
    // that keeps the column default.
    QCOMPARE(scalar(QStringLiteral("select bCheck||','||SelectKey||','||IsTower||','||IsRetry "
                                   "from _AppKey")),
             QStringLiteral("0,0,0,0"));
    QCOMPARE(scalar(QStringLiteral("select count(*) from _AppKey")), QStringLiteral("1"));
    // Two group rows are added, one for Tag 0 and one for Tag 1, both with the same name.
    QCOMPARE(scalar(QStringLiteral("select group_concat(Tag||':'||GroupName) from TB_Groups")),
             QStringLiteral("0:默认组,1:默认组"));
    ParameterStore parameters(Database::connection());
    // Each side starts with its default group ticked.
    QCOMPARE(parameters.read(4), QStringLiteral("默认组"));
    QCOMPARE(parameters.read(5), QStringLiteral("默认组"));
    // Parameter 200 starts at "0"; opening reads it into HideAmbiguous, checked below.
    QCOMPARE(parameters.read(200), QStringLiteral("0"));
    QCOMPARE(parameters.read(100), QStringLiteral("10"));
    QCOMPARE(parameters.read(101), QStringLiteral("1"));
    QCOMPARE(parameters.read(102), QStringLiteral("1"));
    QCOMPARE(parameters.read(9999), QStringLiteral("0"));
    // exists reports whether the row is there, apart from its value.
    QVERIFY(parameters.exists(1));
    QCOMPARE(settings.HideAmbiguous, 0);

    // New rows take their defaults: checked, with empty texts.
    QVERIFY(execAll({QStringLiteral("insert into TB_URL(num_iid) values('1')")}));
    // In SQLite, joining anything to null gives null, so getting "1[]0" shows that no column of
    // the new row is null.
    QCOMPARE(scalar(QStringLiteral("select bCheck||'['||outer_id2||']'||Tag from TB_URL")),
             QStringLiteral("1[]0"));
}

void TestSchema::secondStartChangesNothing()
{
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(openModule(prompter, settings));
    const QStringList before = dump(Database::connection());
    QVERIFY(openModule(prompter, settings));
    // A second start leaves every schema statement and every row exactly as the first start left
    // them.
    QCOMPARE(dump(Database::connection()), before);
    QVERIFY(prompter.shown.isEmpty());
}

void TestSchema::oldShapeIsUpgraded()
{
    QString error;
    QVERIFY(Database::open(m_module->databasePath(), &error));
    // The older tables are built directly and the file is closed before the module opens it.
    QVERIFY(execAll(kOldShape));
    Database::close();

    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(openModule(prompter, settings));
    QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.texts().join(u'\n')));
    // The older groups keep their rows and get Tag 0. The default group is added after them with
    // Tag 1, which the order by Uniqid makes visible.
    QCOMPARE(scalar(QStringLiteral("select group_concat(Tag||':'||GroupName, ',') from "
                                   "(select * from TB_Groups order by Uniqid)")),
             QStringLiteral("0:女装,0:男装,1:默认组"));
    ParameterStore parameters(Database::connection());
    QCOMPARE(parameters.read(5), QStringLiteral("默认组"));
    QCOMPARE(parameters.read(200), QStringLiteral("0"));
    QCOMPARE(settings.HideAmbiguous, 0);
    // The user of an older file chooses the source groups.
    QCOMPARE(parameters.read(4), QString());
    // An older file keeps the column default of the tower option.
    QCOMPARE(scalar(QStringLiteral("select IsTower||IP from _AppKey")),
             QStringLiteral("1") + AppConfig::defaultValue(AppConfig::Key::TowerFallbackAddress));
    SchemaUpgrade schema(Database::connection(), QString());
    QVERIFY(schema.columnExists(QStringLiteral("TB_URL"), QStringLiteral("Tag")));
    // Columns added by the upgrade steps are now present in the older tables.
    QVERIFY(schema.columnExists(QStringLiteral("TB_Source_Stock"), QStringLiteral("oldcode")));
}

void TestSchema::parameter200KeepsItsValue()
{
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(openModule(prompter, settings));
    // The value is written between two starts; the second start loads 1 rather than setting it
    // back.
    ParameterStore(Database::connection()).write(200, QStringLiteral("1"));
    QVERIFY(openModule(prompter, settings));
    QCOMPARE(settings.HideAmbiguous, 1);
}

void TestSchema::nonDatabaseFileIsRefusedUntouched()
{
    const QByteArray content = QByteArrayLiteral("my shopping list\r\nnot a database\r\n");
    QFile file(m_module->databasePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(!openModule(prompter, settings));
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown.first().caption, QStringLiteral("错误"));
    QCOMPARE(prompter.shown.first().icon, Prompter::Icon::Error);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is left exactly as it was, and no write-ahead log file is created next to it.
    QCOMPARE(file.readAll(), content);
    QVERIFY(!QFile::exists(m_module->databasePath() + QStringLiteral("-wal")));
}

void TestSchema::dataFilesAreOwnerOnly()
{
    // With this mask, newly created files could be read by group and others; the check below
    // requires 0600 all the same.
    const mode_t previousMask = ::umask(022);
    auto modeOf = [](const QString &path) {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777)
                                                                       : -1;
    };
    const QString db = m_module->databasePath();
    // The database with its -wal and -shm files, the secret file and the settings file.
    const QStringList files = {db, db + "-wal", db + "-shm",
                               DataLocation::secretPath(m_dir->path()),
                               DataLocation::settingsPath(m_dir->path())};
    // The first pass opens a new folder. The second pass loosens the files' permissions, then
    // opens again, and the same modes must hold.
    for (const bool existing : {false, true}) {
        if (existing) {
            // Files an older version left readable by others are restricted at the next start.
            m_module.reset();
            for (const QString &file : files)
                QVERIFY(QFile::exists(file)
                            ? QFile::setPermissions(file, QFile::Permissions(0x6644))
                            : true);
        }
        FakePrompter prompter;
        SessionSettings settings;
        QVERIFY(openModule(prompter, settings));
        // Writing to the database and syncing the settings makes every file in the list exist
        // before its mode is read.
        QVERIFY(execAll({QStringLiteral("update _AppKey set appkey='1'")}));
        m_module->config().setValue(AppConfig::Key::WebSite, QStringLiteral("http://x.example"));
        m_module->config().sync();
        for (const QString &file : files)
            QVERIFY2(modeOf(file) == 0600,
                     qPrintable(file + " " + QString::number(modeOf(file), 8)));
    }
    ::umask(previousMask);
}

void TestSchema::unwritableLocationIsRefused()
{
    // A plain file where the data folder should be: nothing can be created below it.
    const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The folder path runs through a regular file, so no folder can be made there.
    DataModule module(blocked + QStringLiteral("/TBData"));
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(!module.open(prompter, settings));
    QCOMPARE(prompter.shown.size(), 1);
    // The failure is reported once, as an error message.
    QCOMPARE(prompter.shown.first().caption, QStringLiteral("错误"));
}

void TestSchema::failingStepStopsLaterSteps()
{
    QString error;
    QVERIFY(Database::open(m_module->databasePath(), &error));
    QVERIFY(execAll(kOldShape));
    // A view in the place of a table the upgrade creates makes that step fail.
    QVERIFY(execAll({QStringLiteral("create view TB_Source_Stock as select 1 as x")}));
    Database::close();

    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(openModule(prompter, settings)); // the program goes on
    QCOMPARE(prompter.shown.size(), 1);
    // The one message names the table whose step failed.
    QVERIFY(prompter.shown.first().text.contains(QStringLiteral("TB_Source_Stock")));
    SchemaUpgrade schema(Database::connection(), QString());
    QVERIFY(schema.columnExists(QStringLiteral("TB_Groups"), QStringLiteral("Tag"))); // step 14
    QVERIFY(!schema.columnExists(QStringLiteral("TB_Source"), QStringLiteral("is_fenxiao"))); // 16
    // The steps after the failing one did not run: the column from the later step is missing, and
    // so are the indexes.
    QVERIFY(!schema.indexExists(QStringLiteral("IX_Source_01")));
}

void TestSchema::newDatabaseGetsItsSettingsWhenTheUpgradeCompletesLater()
{
    // A view in the place of a table the upgrade creates makes the first start fail midway.
    QString error;
    QVERIFY(Database::open(m_module->databasePath(), &error));
    // This file holds only the view, so the first start stops midway through the upgrade.
    QVERIFY(execAll({QStringLiteral("create view TB_Source_Stock as select 1 as x")}));
    Database::close();
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(openModule(prompter, settings));
    QCOMPARE(prompter.shown.size(), 1);
    // The settings for a new database have not been applied yet, so IsTower still has its column
    // default of 1.
    QCOMPARE(scalar(QStringLiteral("select IsTower from _AppKey")), QStringLiteral("1"));

    QVERIFY(execAll({QStringLiteral("drop view TB_Source_Stock")}));
    // The old message is cleared, so the next check sees only what the second start shows.
    prompter.shown.clear();
    QVERIFY(openModule(prompter, settings));
    QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.texts().join(u'\n')));
    // Once the upgrade completes, the new-database settings are applied: IsTower 0 and both
    // default groups ticked.
    QCOMPARE(scalar(QStringLiteral("select IsTower from _AppKey")), QStringLiteral("0"));
    ParameterStore parameters(Database::connection());
    QCOMPARE(parameters.read(4), QStringLiteral("默认组"));
    QCOMPARE(parameters.read(5), QStringLiteral("默认组"));

    // Applied once: what the user chooses afterwards stays.
    QVERIFY(execAll({QStringLiteral("update _AppKey set IsTower=1")}));
    QVERIFY(parameters.write(4, QString()));
    // The third start does not apply the new-database settings again, so the user's IsTower and
    // emptied parameter 4 remain.
    QVERIFY(openModule(prompter, settings));
    QCOMPARE(scalar(QStringLiteral("select IsTower from _AppKey")), QStringLiteral("1"));
    QCOMPARE(ParameterStore(Database::connection()).read(4), QString());
}

void TestSchema::hostileTowerFallbackIsNotUsed()
{
    const QString hostile = QStringLiteral("1.2.3.4' ); drop table TB_URL; --");
    {
        // QSettings writes the value when it is destroyed, so the inner scope makes the file
        // complete before the module reads it.
        QSettings ini(DataLocation::settingsPath(m_dir->path()), QSettings::IniFormat);
        ini.setValue(AppConfig::name(AppConfig::Key::TowerFallbackAddress), hostile);
    }
    QString error;
    QVERIFY(Database::open(m_module->databasePath(), &error));
    QVERIFY(execAll(kOldShape));
    Database::close();

    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(openModule(prompter, settings));
    QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.texts().join(u'\n')));
    const QString builtIn = AppConfig::defaultValue(AppConfig::Key::TowerFallbackAddress);
    // The hostile value is not used: the built-in default is stored in _AppKey and kept in the
    // config.
    QCOMPARE(scalar(QStringLiteral("select IP from _AppKey")), builtIn);
    QCOMPARE(scalar(QStringLiteral("select count(*) from TB_URL")), QStringLiteral("0"));
    QCOMPARE(m_module->config().value(AppConfig::Key::TowerFallbackAddress), builtIn);
}

void TestSchema::towerAddressShape_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("name") << "tower.example-1.com" << true;
    // A host name or an IPv4 address may carry a port, which must lie between 1 and 65535.
    QTest::newRow("ip and port") << "203.0.113.80:8080" << true;
    QTest::newRow("highest port") << "h:65535" << true;
    QTest::newRow("port 0") << "h:0" << false;
    QTest::newRow("port too large") << "h:65536" << false;
    QTest::newRow("empty port") << "h:" << false;
    QTest::newRow("no host") << ":80" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("apostrophe") << "h'" << false;
    QTest::newRow("path") << "h/x" << false;
    QTest::newRow("blank") << "h x" << false;
    // Only ASCII letters, digits, dots and hyphens pass; blanks, slashes, apostrophes and other
    // letters do not.
    QTest::newRow("non-ASCII letter") << "塔.cn" << false;
}

void TestSchema::towerAddressShape()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    QCOMPARE(AppConfig::isHostAddress(address), accepted);
}

void TestSchema::parameterStoreSemantics()
{
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(openModule(prompter, settings));
    ParameterStore parameters(Database::connection());
    QVERIFY(!parameters.exists(777));
    QCOMPARE(parameters.read(777), QString());
    // write only changes a row that exists: it succeeds, but no row 777 appears.
    QVERIFY(parameters.write(777, QStringLiteral("x"))); // success, yet no row appears
    QVERIFY(!parameters.exists(777));
    QVERIFY(parameters.write(3, QStringLiteral("it's 'quoted'")));
    // Apostrophes in a value come back unchanged.
    QCOMPARE(parameters.read(3), QStringLiteral("it's 'quoted'"));
    // An empty value (a null text) empties the row instead of failing quietly.
    QVERIFY(parameters.write(3, QString()));
    QVERIFY(parameters.exists(3));
    QCOMPARE(parameters.read(3), QString());
    // seed adds the row even when its texts are null.
    QVERIFY(parameters.seed(778, QString(), QString()));
    QVERIFY(parameters.exists(778));
    QVERIFY(parameters.seed(777, QStringLiteral("v"), QStringLiteral("d")));
    // A second seed leaves the existing value in place.
    QVERIFY(parameters.seed(777, QStringLiteral("other"), QStringLiteral("d")));
    QCOMPARE(parameters.read(777), QStringLiteral("v"));

    // A database that refuses writes: the write and the seed say so, and the value stays.
    QString error = QStringLiteral("stale");
    QVERIFY(execAll({QStringLiteral("PRAGMA query_only=1")}));
    QVERIFY(!parameters.write(777, QStringLiteral("lost"), &error));
    QVERIFY2(error.contains(QStringLiteral("readonly")), qPrintable(error));
    error.clear();
    QVERIFY(!parameters.seed(779, QStringLiteral("v"), QStringLiteral("d"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(execAll({QStringLiteral("PRAGMA query_only=0")}));
    QCOMPARE(parameters.read(777, &error), QStringLiteral("v"));
    // A read that succeeds clears the error the failed seed left behind.
    QVERIFY(error.isEmpty());
    // A read that fails is not mistaken for an empty setting.
    QVERIFY(execAll({QStringLiteral("alter table _Parameter rename to _Parameter_gone")}));
    QCOMPARE(parameters.read(777, &error), QString());
    QVERIFY2(error.contains(QStringLiteral("_Parameter")), qPrintable(error));
    // exists returns false and also sets an error, so its caller can tell a failed query from a
    // missing row.
    QVERIFY(!parameters.exists(777, &error));
    QVERIFY(!error.isEmpty());
}

void TestSchema::optimisationAddsMissingIndexOnce()
{
    FakePrompter prompter;
    SessionSettings settings;
    QVERIFY(openModule(prompter, settings));
    SchemaUpgrade schema(Database::connection(), QString());
    // One index that opening does not make and two that it does.
    const QStringList names = {QStringLiteral("IX_TB_Source_Price_01"),
                               QStringLiteral("IX_Source_01"), QStringLiteral("IX_Object_07")};
    QString error;
    // Only the missing index is created; names that already exist are left alone.
    QVERIFY(schema.ensureIndexes(names, &error));
    QVERIFY(schema.indexExists(QStringLiteral("IX_TB_Source_Price_01")));
    const QStringList before = dump(Database::connection());
    QVERIFY(schema.ensureIndexes(names, &error));
    // A second call changes nothing at all in the dump.
    QCOMPARE(dump(Database::connection()), before);
    // The stored definition of IX_Object_07 covers oldcode and color together.
    QVERIFY(scalar(QStringLiteral("select sql from sqlite_master where name='IX_Object_07'"))
                .contains(QStringLiteral("oldcode,color")));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "TestSchema.moc"
