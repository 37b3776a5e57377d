#include "store/SchemaUpgrade.h"

#include "store/AppConfig.h"
#include "store/TextHelpers.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The shape of the base tables before any upgrade step ran: the steps themselves add the
// later columns. Check marks default to 1, so newly added items take part in the next
// download; every text column defaults to ''.
const char *const kBaseTables[] = {
    "Create Table TB_URL (Uniqid bigint identity(1,1), uGroup int not null default 0, "
    "bCheck bit not null default 1, nick nvarchar(128) not null default '', "
    "approve_status nvarchar(24) not null default '', title nvarchar(256) not null default '', "
    "outer_id nvarchar(128) not null default '', outer_id2 nvarchar(128) not null default '', "
    "num_iid nvarchar(64) not null default '', detail_url nvarchar(512) not null default '')",
    "Create Table TB_Groups (Uniqid bigint identity(1,1), "
    "GroupName nvarchar(128) not null default '')",
    "Create Table _Account (Uniqid bigint identity(1,1), UserName nvarchar(128) not null "
    "default '', Password nvarchar(512) not null default '', remark nvarchar(256) not null "
    "default '')",
    "Create Table _Parameter (NM int not null default 0, ParaValue nvarchar(1024) not null "
    "default '', ParaDesc nvarchar(256) not null default '')",
    "Create Table _AppKey (bCheck bit not null default 0, appkey nvarchar(64) not null default "
    "'', AppSecret nvarchar(512) not null default '')",
    "Create Table TB_Source (Uniqid bigint identity(1,1), bCheck bit not null default 1, "
    "title nvarchar(256) not null default '', outer_id nvarchar(128) not null default '', "
    "color nvarchar(256) not null default '', sku nvarchar(256) not null default '', "
    "num int not null default 0, price Money not null default 0, outer_id_sku nvarchar(128) "
    "not null default '', num_iid nvarchar(64) not null default '', sku_id nvarchar(64) not "
    "null default '', approve_status nvarchar(24) not null default '', nick nvarchar(128) not "
    "null default '')",
    "Create Table TB_Object (Uniqid bigint identity(1,1), bCheck bit not null default 1, "
    "title nvarchar(256) not null default '', outer_id nvarchar(128) not null default '', "
    "color nvarchar(256) not null default '', sku nvarchar(256) not null default '', "
    "num int not null default 0, price Money not null default 0, outer_id_sku nvarchar(128) "
    "not null default '', num_iid nvarchar(64) not null default '', sku_id nvarchar(64) not "
    "null default '', approve_status nvarchar(24) not null default '', UserID nvarchar(128) "
    "not null default '')",
};

// Table runs its step when the table is missing; Column when the table exists and lacks the
// column; Index when no index of that name exists; ParameterRow when parameter row 200 is missing.
enum class Probe { Table, Column, Index, ParameterRow };

// A step's position in upgradeSteps, counted from 1, is its number in failure reports and in the
// checks for steps 13 and 14.
struct Step
{
    Probe probe;
    const char *table;  // table probed, or the table the column belongs to
    const char *object; // column or index name
    // The statement split into lines; run joins them with newlines before executing.
    QStringList lines;
};

// Entry i-1 gives the columns of index number i, for both TB_Source and TB_Object. The oldcode
// entries need that column, which earlier steps add.
const char *const kSourceIndexColumns[] = {
    "outer_id,color,sku",
    "sku",
    "outer_id,color,sku,outer_id_sku",
    "outer_id,outer_id_sku",
    "outer_id,color,outer_id_sku",
    "oldcode,color,sku",
    "oldcode,color",
    "oldcode,sku",
};

// The same columns for TB_Source_Stock and its _Tmp twin, with the identity column last.
QStringList stockTableLines(const QString &table)
{
    return {QStringLiteral("Create Table ") + table,
            QStringLiteral("("),
            QStringLiteral("outer_id nvarchar(128) not null default '', "),
            QStringLiteral("color nvarchar(256) not null default '',"),
            QStringLiteral("sku   nvarchar(256) not null default '',"),
            QStringLiteral("outer_id_sku nvarchar(128) not null default '',"),
            QStringLiteral("num   int not null default 0,"),
            QStringLiteral("Uniqid  bigint identity(1,1)"),
            QStringLiteral(")")};
}

// Joined, this gives "alter Table T\nadd definition". Every added column carries a default, which
// SQLite requires when adding a not null column.
QStringList addColumn(const char *table, const char *definition)
{
    return {QStringLiteral("alter Table ") + QLatin1String(table),
            QStringLiteral("add ") + QString::fromUtf8(definition)};
}

// Example: ("Source", 3) gives "IX_Source_03"; the number is padded to two digits.
QString indexName(const char *prefix, int number)
{
    return QStringLiteral("IX_%1_%2")
        .arg(QLatin1String(prefix))
        .arg(number, 2, 10, QLatin1Char('0'));
}

// Steps must keep their order: a new step goes at the end, since inserting one shifts the numbers
// that run checks and reports and breaks the count that run asserts.
QList<Step> upgradeSteps(const QString &towerFallback)
{
    QList<Step> steps;
    steps.append({Probe::Table,
                  "TB_Source_Price",
                  "",
                  {QStringLiteral("Create Table TB_Source_Price"), QStringLiteral("("),
                   QStringLiteral("outer_id nvarchar(128) not null default '',"),
                   QStringLiteral("Price Money not null default 0,"),
                   QStringLiteral("Uniqid  bigint identity(1,1)"), QStringLiteral(")")}});
    steps.append({Probe::Column, "TB_Source", "sku_properties",
                  addColumn("TB_Source", "sku_properties nvarchar(256) not null default ''")});
    steps.append({Probe::Column, "TB_Object", "Item_Price",
                  addColumn("TB_Object", "Item_Price Money not null default 0")});
    steps.append({Probe::Column, "_AppKey", "IsTower",
                  addColumn("_AppKey", "IsTower bit not null default 1")});
    steps.append({Probe::Column, "_AppKey", "SelectKey",
                  addColumn("_AppKey", "SelectKey int not null default 0")});
    steps.append({Probe::Column, "_AppKey", "IsRetry",
                  addColumn("_AppKey", "IsRetry bit not null default 0")});
    // The column default embeds the checked fallback address, passed through Text::sqlQuoted, as
    // literal SQL text.
    steps.append({Probe::Column,
                  "_AppKey",
                  "IP",
                  {QStringLiteral("alter Table _AppKey"),
                   QStringLiteral("add IP nvarchar(64) not null default '") +
                       Text::sqlQuoted(towerFallback) + u'\''}});
    steps.append({Probe::Column, "TB_Source", "oldcode",
                  addColumn("TB_Source", "oldcode nvarchar(64) not null default ''")});
    steps.append({Probe::Column, "TB_Source_Stock", "oldcode",
                  addColumn("TB_Source_Stock", "oldcode nvarchar(64) not null default ''")});
    steps.append({Probe::Column, "TB_Object", "sku_properties",
                  addColumn("TB_Object", "sku_properties nvarchar(256) not null default ''")});
    steps.append({Probe::Column, "TB_Object", "oldcode",
                  addColumn("TB_Object", "oldcode nvarchar(256) not null default ''")});
    steps.append(
        {Probe::Column, "TB_URL", "Tag", addColumn("TB_URL", "Tag int not null default 0")});
    // Inserts row 200 with value '0'; run reads its value into hideAmbiguous.
    steps.append({Probe::ParameterRow,
                  "_Parameter",
                  "200",
                  {QStringLiteral("Insert into _Parameter(NM,ParaDesc,ParaValue)"),
                   QStringLiteral("select 200,'不显示不是唯一关联值的宝贝','0'")}});
    // Step 14: when this column is first added, run also adds a second default group tagged 1 and
    // parameter row 5 that names it.
    steps.append(
        {Probe::Column, "TB_Groups", "Tag", addColumn("TB_Groups", "Tag int not null default 0")});
    steps.append(
        {Probe::Table, "TB_Source_Stock", "", stockTableLines(QStringLiteral("TB_Source_Stock"))});
    // SQLite accepts the optional COLUMN keyword after ADD, so "add column is_fenxiao …" is valid.
    steps.append({Probe::Column, "TB_Source", "is_fenxiao",
                  addColumn("TB_Source", "column is_fenxiao int not null default 0")});
    steps.append({Probe::Column, "TB_Object", "is_fenxiao",
                  addColumn("TB_Object", "column is_fenxiao int not null default 0")});
    // Sixteen index steps: Source 1 to 8, then Object 1 to 8, each over the same column list.
    for (const char *prefix : {"Source", "Object"}) {
        for (int i = 1; i <= 8; ++i) {
            const QString table = QStringLiteral("TB_") + QLatin1String(prefix);
            // Both names are empty, so indexNameOf takes the name from the first line.
            steps.append({Probe::Index,
                          "",
                          "",
                          {QStringLiteral("CREATE INDEX ") + indexName(prefix, i),
                           QStringLiteral("ON ") + table + u'(' +
                               QLatin1String(kSourceIndexColumns[i - 1]) + u')'}});
        }
    }
    steps.append({Probe::Table,
                  "TB_Object_Inventory",
                  "",
                  {QStringLiteral("Create Table TB_Object_Inventory"),
                   QStringLiteral("(bcheck bit not null default 1,"),
                   QStringLiteral(" title nvarchar(128) not null default '',"),
                   QStringLiteral(" outer_id  nvarchar(128) not null default '',"),
                   QStringLiteral(" color nvarchar(256) not null default '',"),
                   QStringLiteral(" sku   nvarchar(256) not null default '',"),
                   QStringLiteral(" outer_id_sku nvarchar(128) not null default '',"),
                   QStringLiteral(" num   int not null default 0,"),
                   QStringLiteral(" Price Money not null default 0,"),
                   QStringLiteral(" num_iid nvarchar(128) not null default '',"),
                   QStringLiteral(" sku_id nvarchar(128) not null default '',"),
                   QStringLiteral(" approve_status nvarchar(24) not null default '',"),
                   QStringLiteral(" nick nvarchar(128) not null default '',"),
                   QStringLiteral(" delist_time datetime,"),
                   QStringLiteral(" has_showcase nvarchar(128) not null default '',"),
                   QStringLiteral(" list_time  datetime,"),
                   QStringLiteral(" valid_thru int not null default 0,"),
                   QStringLiteral(" seller_cids nvarchar(64) not null default '',"),
                   QStringLiteral(" Uniqid  bigint identity(1,1)"),
                   QStringLiteral(")")}});
    // Both tables hold only a PKValue column.
    for (const char *table : {"TB_Object_Tmp", "TB_Source_Tmp"}) {
        steps.append(
            {Probe::Table,
             table,
             "",
             {QStringLiteral("Create Table ") + QLatin1String(table), QStringLiteral("("),
              QStringLiteral("PKValue nvarchar(128) not null default ''"), QStringLiteral(")")}});
    }
    // The name is given in object, and the index step probes it directly.
    steps.append({Probe::Index,
                  "",
                  "IX_Source_Tmp_01",
                  {QStringLiteral("CREATE INDEX IX_Source_Tmp_01"),
                   QStringLiteral("ON TB_Source_Tmp(PKValue)")}});
    steps.append({Probe::Index,
                  "",
                  "IX_Object_Tmp_01",
                  {QStringLiteral("CREATE INDEX IX_Object_Tmp_01"),
                   QStringLiteral("ON TB_Object_Tmp(PKValue)")}});
    // Created after step 9's table so both stock tables share a shape; step 40 then adds oldcode
    // to it.
    steps.append({Probe::Table, "TB_Source_Stock_Tmp", "",
                  stockTableLines(QStringLiteral("TB_Source_Stock_Tmp"))});
    steps.append({Probe::Column, "TB_Source_Stock_Tmp", "oldcode",
                  addColumn("TB_Source_Stock_Tmp", "oldcode nvarchar(64) not null default ''")});
    steps.append({Probe::Table,
                  "TB_Source_Promotion",
                  "",
                  {QStringLiteral("Create Table TB_Source_Promotion"), QStringLiteral("("),
                   QStringLiteral("start_time datetime,"), QStringLiteral("end_time datetime,"),
                   QStringLiteral("promotion_id nvarchar(128) not null default '',"),
                   QStringLiteral("name nvarchar(128) not null default '',"),
                   QStringLiteral("descr nvarchar(128) not null default '',"),
                   QStringLiteral("sku_id nvarchar(128) not null default '',"),
                   QStringLiteral("Price Money not null default 0,"),
                   QStringLiteral("Uniqid  bigint identity(1,1)"), QStringLiteral(")")}});
    steps.append({Probe::Column, "TB_Source", "Promo_Price",
                  addColumn("TB_Source", "Promo_Price money not null default 0")});
    steps.append({Probe::Column, "TB_Object", "Promo_Price",
                  addColumn("TB_Object", "Promo_Price money not null default 0")});
    // The session key kept for the command line, enciphered like the password.
    steps.append({Probe::Column, "_Account", "SessionKey",
                  addColumn("_Account", "SessionKey nvarchar(512) not null default ''")});
    // The mode of the account's last complete own-shop download: "full", "simple" or unknown.
    steps.append({Probe::Column, "_Account", "TargetDownloadMode",
                  addColumn("_Account", "TargetDownloadMode nvarchar(8) not null default ''")});
    // The sync journal: one line per change the marketplace accepted or refused.
    steps.append(
        {Probe::Table,
         "TB_SyncJournal",
         "",
         {QStringLiteral("Create Table TB_SyncJournal"), QStringLiteral("("),
          QStringLiteral("Uniqid  bigint identity(1,1),"),
          QStringLiteral("RunId nvarchar(32) not null default '',"),
          QStringLiteral("LogTime nvarchar(24) not null default '',"),
          QStringLiteral("UserID nvarchar(128) not null default '',"),
          QStringLiteral("num_iid nvarchar(64) not null default '',"),
          QStringLiteral("sku_id nvarchar(64) not null default '',"),
          QStringLiteral("title nvarchar(256) not null default '',"),
          QStringLiteral("color nvarchar(256) not null default '',"),
          QStringLiteral("sku nvarchar(256) not null default '',"),
          QStringLiteral("Field nvarchar(24) not null default '',"),
          QStringLiteral("OldValue nvarchar(64) not null default '',"),
          QStringLiteral("NewValue nvarchar(64) not null default '',"),
          QStringLiteral("Mode nvarchar(24) not null default '',"),
          QStringLiteral("Error nvarchar(512) not null default ''"), QStringLiteral(")")}});
    // Quantity increments sent and not yet written back, one per comparison row (its
    // TB_Object key): a run that ended without their answer has them read back first.
    steps.append({Probe::Table,
                  "TB_InFlightWrite",
                  "",
                  {QStringLiteral("Create Table TB_InFlightWrite"), QStringLiteral("("),
                   QStringLiteral("ObjectId bigint not null primary key,"),
                   QStringLiteral("num_iid nvarchar(64) not null default '',"),
                   QStringLiteral("sku_id nvarchar(64) not null default '',"),
                   QStringLiteral("OldNum bigint not null default 0,"),
                   QStringLiteral("Increment bigint not null default 0,"),
                   QStringLiteral("RunId nvarchar(32) not null default ''"), QStringLiteral(")")}});
    return steps;
}

// The index steps carry their name in the first line only.
QString indexNameOf(const Step &step)
{
    // A non-empty object wins.
    if (*step.object)
        return QString::fromLatin1(step.object);
    // Example: "CREATE INDEX IX_Source_01" split at spaces gives "IX_Source_01" as the third word.
    return step.lines.first().section(u' ', 2, 2);
}

// Parameter rows the program reads and that no upgrade step seeds, with their start values.
struct InitialParameter
{
    int nm;
    const char *value;
    const char *description;
};
// Row 4 starts empty; applyInitialSettings fills it with the default group on a new file.
const InitialParameter kInitialParameters[] = {
    {1, "", "源宝贝库存更新时间"},     {2, "", "目标店铺更新时间"},
    {3, "", "最后选择的帐号"},         {4, "", "URL分组1"},
    {10, "", "添加淘宝店铺地址"},      {11, "", "添加淘宝店铺地址-关键字"},
    {100, "10", "同步计划间隔(分钟)"}, {101, "1", "同步计划下载源"},
    {102, "1", "同步计划上传目标"},    {9998, "0", "库存更新方式"},
    {9999, "0", "关联值方式"},
};

// The database's own version number marks a file this program created whose first-start
// settings are still to be applied; older files (0) never get them.
constexpr int kInitialSettingsPending = 1;
// Written once the first-start settings are applied, so they never run again.
constexpr int kInitialSettingsApplied = 2;

} // namespace

// An address that fails AppConfig::isHostAddress is replaced by the configured default before it
// reaches step 7's statement.
SchemaUpgrade::SchemaUpgrade(QSqlDatabase db, const QString &towerFallbackAddress)
    : m_db(std::move(db))
    // The address becomes a column default, which cannot be a bound value.
    , m_towerFallbackAddress(AppConfig::isHostAddress(towerFallbackAddress)
                                 ? towerFallbackAddress
                                 : AppConfig::defaultValue(AppConfig::Key::TowerFallbackAddress))
{
}

// Example: "Uniqid  bigint identity(1,1)" becomes "Uniqid  INTEGER PRIMARY KEY AUTOINCREMENT",
// since SQLite numbers rows by itself only for an INTEGER PRIMARY KEY column. Other type names
// such as nvarchar, bit or Money pass through, as SQLite accepts any type name.
QString SchemaUpgrade::translate(const QString &sql)
{
    static const QRegularExpression identity(QStringLiteral("bigint\\s+identity\\(1,1\\)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString translated = sql;
    return translated.replace(identity, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
}

// Gives the create statement for a known index name, in any case, or empty text; ensureIndexes
// treats empty text as a failure.
QString SchemaUpgrade::indexStatement(const QString &name)
{
    // This index is not among the upgrade steps, so its statement is given here.
    if (name.compare(u"IX_TB_Source_Price_01", Qt::CaseInsensitive) == 0)
        return QStringLiteral("CREATE INDEX IX_TB_Source_Price_01\nON TB_Source_Price(outer_id)");
    // Only index lines are used, so the fallback address does not matter here.
    for (const Step &step : upgradeSteps(QString())) {
        if (step.probe == Probe::Index && indexNameOf(step).compare(name, Qt::CaseInsensitive) == 0)
            return step.lines.join(u'\n');
    }
    return {};
}

// A failed query reads as absent, so the caller then tries to create the table.
bool SchemaUpgrade::tableExists(const QString &table) const
{
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("select 1 from sqlite_master where type='table' and name=? collate nocase"));
    query.addBindValue(table);
    return query.exec() && query.next();
}

bool SchemaUpgrade::columnExists(const QString &table, const QString &column) const
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("select 1 from pragma_table_info(?) where name=? collate nocase"));
    query.addBindValue(table);
    query.addBindValue(column);
    return query.exec() && query.next();
}

bool SchemaUpgrade::indexExists(const QString &index) const
{
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("select 1 from sqlite_master where type='index' and name=? collate nocase"));
    query.addBindValue(index);
    return query.exec() && query.next();
}

// error must not be null. The message carries the engine's text, then CRLF and the statement
// before translation.
bool SchemaUpgrade::exec(const QString &sql, QString *error)
{
    QSqlQuery query(m_db);
    if (query.exec(translate(sql)))
        return true;
    *error = query.lastError().text() + u"\r\n"_s + sql;
    return false;
}

// Runs inside run's transaction, so a failure leaves none of the tables. It adds the single
// _AppKey row and the default group, and sets user_version to 1 to mark the first-start settings
// as pending.
bool SchemaUpgrade::createBaseTables(QString *error)
{
    for (const char *statement : kBaseTables) {
        if (!exec(QString::fromUtf8(statement), error))
            return false;
    }
    return exec(QStringLiteral("insert into _AppKey(bCheck,appkey,AppSecret) select 0,'',''"),
                error) &&
           exec(QStringLiteral("insert into TB_Groups(GroupName) select '默认组'"), error) &&
           exec(QStringLiteral("PRAGMA user_version=%1").arg(kInitialSettingsPending), error);
}

// Needs the IsTower column from step 4 and parameter rows 4 and 5, so run calls it last.
bool SchemaUpgrade::applyInitialSettings(QString *error)
{
    QSqlQuery version(m_db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        *error = version.lastError().text();
        return false;
    }
    // A file this code did not create (0) or one already done (2) is left alone.
    if (version.value(0).toInt() != kInitialSettingsPending)
        return true;
    // A new database starts without the tower relay, an outside paid service (older files
    // keep the column default of its upgrade step), and with the default group of each
    // side ticked, so the first item can be added without choosing a group.
    m_db.transaction();
    // Only an empty group value is set, so a group the user already chose stays.
    const bool ok =
        exec(QStringLiteral("update _AppKey set IsTower=0"), error) &&
        exec(QStringLiteral("update _Parameter set ParaValue='默认组' where NM in (4,5) and "
                            "ParaValue=''"),
             error) &&
        exec(QStringLiteral("PRAGMA user_version=%1").arg(kInitialSettingsApplied), error);
    // After a rollback user_version stays 1, so the settings are tried again on the next start.
    if (!ok || !m_db.commit()) {
        if (ok)
            *error = m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    return true;
}

// Checks each row on its own, without a transaction. A failed probe falls through to an insert,
// and a failed insert stops the loop, while rows already inserted stay.
bool SchemaUpgrade::seedInitialParameters(QString *error)
{
    for (const InitialParameter &p : kInitialParameters) {
        QSqlQuery probe(m_db);
        probe.prepare(QStringLiteral("select 1 from _Parameter where NM=?"));
        probe.addBindValue(p.nm);
        if (probe.exec() && probe.next())
            continue;
        QSqlQuery insert(m_db);
        insert.prepare(
            QStringLiteral("Insert Into _Parameter(NM,ParaValue,ParaDesc) values(?,?,?)"));
        insert.addBindValue(p.nm);
        insert.addBindValue(QString::fromUtf8(p.value));
        insert.addBindValue(QString::fromUtf8(p.description));
        if (!insert.exec()) {
            *error = insert.lastError().text();
            return false;
        }
    }
    return true;
}

// Each step commits on its own, so after a failure the finished steps stay and the next run's
// probes skip them.
SchemaUpgrade::Result SchemaUpgrade::run()
{
    Result result;
    // Returns a copy of the result: step 0 for the base tables, the step's number, or kStepCount
    // for the final seeding.
    auto fail = [&result](int step, const QString &text) {
        result.ok = false;
        result.failedStep = step;
        result.errorText = text;
        return result;
    };

    // _AppKey marks a database whose base tables exist; without it all base tables are created in
    // one transaction.
    if (!tableExists(QStringLiteral("_AppKey"))) {
        m_db.transaction();
        QString error;
        if (!createBaseTables(&error)) {
            m_db.rollback();
            return fail(0, error);
        }
        m_db.commit();
        result.createdBaseTables = true;
    }

    const QList<Step> steps = upgradeSteps(m_towerFallbackAddress);
    // The step count must match kStepCount, which failures after the steps report.
    Q_ASSERT(steps.size() == kStepCount);
    // A column step that meets a table a later step creates acts on a second pass, so the
    // first start already ends with the whole schema.
    bool changed = true;
    // Example: step 9 adds oldcode to TB_Source_Stock, which step 15 creates. The first pass skips
    // 9 and runs 15; the second pass runs 9. A second pass runs only when the first changed
    // something, so an up-to-date file costs one pass of probes.
    for (int pass = 0; pass < 2 && changed; ++pass) {
        changed = false;
        for (int i = 0; i < steps.size(); ++i) {
            const Step &step = steps.at(i);
            const int number = i + 1;
            const QString table = QString::fromLatin1(step.table);
            bool missing = false;
            switch (step.probe) {
            case Probe::Table:
                missing = !tableExists(table);
                break;
            case Probe::Column:
                // An added column needs its table.
                missing =
                    tableExists(table) && !columnExists(table, QString::fromLatin1(step.object));
                break;
            case Probe::Index:
                missing = !indexExists(indexNameOf(step));
                break;
            // Also runs on the second pass and reads the value again. Text that is not a number
            // gives 0 through toInt.
            case Probe::ParameterRow: {
                QSqlQuery query(m_db);
                if (query.exec(QStringLiteral("select ParaValue from _Parameter where nm=200")) &&
                    query.next()) {
                    result.hideAmbiguous = query.value(0).toString().trimmed().toInt();
                } else {
                    missing = true;
                }
                break;
            }
            }
            if (!missing)
                continue;

            m_db.transaction();
            QString error;
            // The lines are joined with newlines, then translated by exec.
            bool ok = exec(step.lines.join(u'\n'), &error);
            // Step 13 has just inserted '0', so the result matches it.
            if (ok && number == 13)
                result.hideAmbiguous = 0;
            // Same transaction as the column, so the group and row 5 are added exactly when Tag
            // first appears.
            if (ok && number == 14) {
                ok = exec(QStringLiteral("insert into TB_Groups(Tag,GroupName)\nselect 1,'默认组'"),
                          &error) &&
                     exec(QStringLiteral("Insert Into _Parameter(NM,ParaValue,ParaDesc)\n"
                                         "Select '5','默认组','URL分组2'"),
                          &error);
            }
            if (!ok) {
                m_db.rollback();
                return fail(number, error);
            }
            m_db.commit();
            changed = true;
        }
    }

    QString error;
    // Seeding first makes sure row 4 exists before applyInitialSettings fills it.
    if (!seedInitialParameters(&error) || !applyInitialSettings(&error))
        return fail(kStepCount, error);
    return result;
}

bool SchemaUpgrade::ensureIndexes(const QStringList &names, QString *error)
{
    // Stops at the first failure. An unknown name gives false without setting error.
    for (const QString &name : names) {
        if (indexExists(name))
            continue;
        const QString statement = indexStatement(name);
        if (statement.isEmpty() || !exec(statement, error))
            return false;
    }
    return true;
}
